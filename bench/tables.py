#!/usr/bin/env python3
"""Turns a benchmark's printed output (standard input) into the Markdown of its block in the
docs, for scripts/bench.sh:

    bench_blend_vs_pixman ... | bench/tables.py blend
    bench_color_vs_peers ...  | bench/tables.py color
    bench_game_frames --benchmark_format=json | bench/tables.py game
    bench_factor_vs_gnu ...   | bench/tables.py factor
    bench_font_layout --benchmark_format=json | bench/tables.py gbench COUNTER
    bench_game_window ...     | bench/tables.py lines
    perf report --stdio --no-children --sort symbol | bench/tables.py profile

Every figure comes from the input; a line the converter expects and does not find fails the
run (exit 1) rather than leaving a table with holes.
"""
import json
import re
import sys


def fail(what):
    print(f"tables.py: {what}", file=sys.stderr)
    sys.exit(1)


# --- the shapes every converter shares ---

def need(pattern, text, what):
    """The first match of a multi-line pattern, or the run fails naming what is missing."""
    m = re.search(pattern, text, re.M)
    if not m:
        fail(what)
    return m


def rows(pattern, text, what, least=1):
    """Every match of a multi-line pattern (its groups), at least `least` of them."""
    found = re.findall(pattern, text, re.M)
    if len(found) < least:
        fail(what if least == 1 else f"{len(found)} {what}, {least} expected")
    return found


def head(*cells):
    """A Markdown table's heading and rule."""
    return ["| " + " | ".join(cells) + " |", "|" + "---|" * len(cells)]


def line(*cells):
    return "| " + " | ".join(str(c) for c in cells) + " |"


def times(ratio):
    """A benchmark's "2.5x" as the page writes it, "2.5×"."""
    return ratio.replace("x", "×")


def arrow(conversion):
    return conversion.replace("->", " → ")


UNITS = {"ms": 1e3, "us": 1e6, "ns": 1e9, "s": 1}


def gbench_runs(text, what):
    """A Google Benchmark JSON run: its medians where it repeated (--benchmark_repetitions),
    else its single runs; and whether they are medians."""
    try:
        runs = json.loads(text)["benchmarks"]
    except (ValueError, KeyError, TypeError) as e:
        fail(f"{what}'s JSON output does not read: {e}")
    medians = [r for r in runs if r.get("aggregate_name") == "median"]
    runs = medians or [r for r in runs if r.get("run_type", "iteration") == "iteration"]
    if not runs:
        fail(f"no benchmark in {what}'s output")
    return runs, bool(medians)


def runname(run):
    return run.get("run_name", run["name"])


def counter(run, name):
    if name not in run:
        fail(f"{run['name']} has no {name} counter")
    return run[name]


# --- one converter per kind of output ---

def blend(text):
    header = need(r"^== members: (.*)$", text, "no '== members' line in bench_blend_vs_pixman's output")
    out = [f"Members ({header.group(1)}), those with a pixman twin:\n"]
    out += head("member", "tessavo", "pixman", "ratio", "goal")
    for member, ours, op, theirs, ratio, goal in rows(
            r"^(\S+)\s+([\d.]+)\s+(\S+)\s+([\d.]+)\s+([\d.]+x)\s+\[(.*)\]$", text,
            "no member paired with pixman in the output"):
        out.append(line(f"{member} vs {op}", ours, theirs, times(ratio), goal))
    out.append("")
    for key in (r"^members measured: .*$", r"^median member: .*$"):
        out.append(f"- {need(key, text, f'no line matching {key!r}').group(0)}")
    par = re.search(r"^== parallel: (.*)$", text, re.M)
    if par:
        out += ["", f"Parallel form ({par.group(1)}):\n"]
        out += head("member", "one thread", "parallel", "speed-up", "kind", "bands alone")
        memory = need(r"^\(memory pass\)\s+([\d.]+)\s+([\d.]+)\s+([\d.]+x)", text,
                      "no memory pass line in the parallel section")
        out.append(line("(memory pass: a plain copy)", memory.group(1), memory.group(2), times(memory.group(3)),
                        "ceiling", ""))
        for member, one, many, speed, kind, bands in re.findall(
                r"^(\S+)\s+([\d.]+)\s+([\d.]+)\s+([\d.]+x)\s+(per channel|colour model)\s+bands on their own threads ([\d.]+x)$",
                text, re.M):
            out.append(line(member, one, many, times(speed), kind, times(bands)))
        out.append("")
        for finding in re.findall(r"^(?:the parallel form against|smallest speed-up|of the memory limit).*$", text, re.M):
            out.append(f"- {finding}")
    return "\n".join(out)


def color(text):
    level = need(r"^vector level: (\S+)", text, "no 'vector level' line in bench_color_vs_peers's output")
    out = [f"`convertcolors` at {level.group(1)}, Mpix/s of thread CPU time:\n"]
    out += head("conversion", "tessavo", "OpenCV", "ratio", "scikit-image", "ratio", "goals")
    table = text.split("\nLab ")[0]
    found = rows(r"^([a-z]+->[a-z]+) +([\d.]+) +(-|[\d.]+) +(?:([\d.]+x) +)?(-|[\d.]+) *(?:([\d.]+x))? *(.*?) *$",
                 table, "conversion rows in the output", least=18)
    for conv, ours, cv, cvr, sk, skr, goals in found[:18]:
        out.append(line(arrow(conv), ours, cv, times(cvr), sk, times(skr), goals))
    out.append("")
    out += head("Lab", "tessavo", "Little CMS", "ratio", "goal")
    lab = re.findall(r"^(rgb->lab(?: one by one)?|lab->rgb) +([\d.]+) +([\d.]+) +([\d.]+x) +(.*?) *$",
                     text.split("\nLab ")[-1], re.M)
    if len(lab) != 3:
        fail("the Little CMS rows are missing")
    for conv, ours, lcms, ratio, goal in lab:
        out.append(line(arrow(conv), ours, lcms, times(ratio), goal))
    ycc = re.search(r"^\(OpenCV YCrCb.*\)$", text, re.M)
    if ycc:
        out += ["", ycc.group(0)]
    return "\n".join(out)


def game(text):
    runs, medians = gbench_runs(text, "bench_game_frames")
    title = "median of repetitions, " if medians else ""
    out = head(f"benchmark ({title}12,000-frame games or 3,000 traced frames)", "frames per CPU second",
               "frames per second (wall)")
    for run in runs:
        rate = counter(run, "frames/s")
        # The counter is a rate of CPU time; the wall rate from the same iterations.
        unit = UNITS[run["time_unit"]]
        frames = rate * run["cpu_time"] / unit
        out.append(line(runname(run), f"{rate:,.0f}", f"{frames / (run['real_time'] / unit):,.0f}"))
    return "\n".join(out)


def factor(text):
    out = head("set", "GNU", "tessavo", "ratio or difference", "goal")
    found = 0
    for part in re.split(r"^\n?(?=\S.*: \d+ runs each, alternating$)", text, flags=re.M):
        name = re.match(r"(\S.*): (\d+) runs each", part)
        if not name:
            continue
        cpu = re.search(r"^cpu time: gnu ([\d.]+) s, tessavo ([\d.]+) s, ratio ([\d.]+)$", part, re.M)
        ratio = re.search(r"^ratio tessavo/gnu: ([\d.]+) \(goal (.*)\)$", part, re.M)
        med = re.search(r"^median: gnu ([\d.]+) ms, tessavo ([\d.]+) ms, difference ([+-][\d.]+) ms \(goal (.*)\)$",
                        part, re.M)
        total = re.search(r"^median: gnu ([\d.]+) s, tessavo ([\d.]+) s$", part, re.M)
        if ratio and total:
            note = f" (CPU {cpu.group(3)})" if cpu else ""
            out.append(line(name.group(1), f"{total.group(1)} s", f"{total.group(2)} s", f"{ratio.group(1)}{note}",
                            ratio.group(2)))
            found += 1
        elif med:
            out.append(line(name.group(1), f"{med.group(1)} ms", f"{med.group(2)} ms", f"{med.group(3)} ms",
                            med.group(4)))
            found += 1
    if "outputs identical" not in text:
        fail("bench_factor_vs_gnu did not report identical outputs")
    if not found:
        fail("no set in bench_factor_vs_gnu's output")
    return "\n".join(out)


def gbench(text, name):
    """A Google Benchmark JSON run: each benchmark's median (or single run) of one counter."""
    runs, medians = gbench_runs(text, "the benchmark")
    out = head("benchmark", f"{name}{' (median of repetitions)' if medians else ''}")
    out += [line(runname(run), f"{counter(run, name):,.0f}") for run in runs]
    return "\n".join(out)


def lines(text):
    """A benchmark that prints one finding a line: each line a list item."""
    found = [l.strip() for l in text.splitlines() if l.strip()]
    if not found:
        fail("the benchmark printed nothing")
    return "\n".join(f"- {l}" for l in found)


def profile(text):
    """perf report --stdio --no-children --sort symbol: the functions above 1 % of the samples."""
    found = rows(r"^ +([\d.]+)% +\[\.\] (\S+(?: \S+)*?)(?:  .*)?$", text, "no samples in perf report's output")
    out = head("share of the samples", "function")
    out += [line(f"{share} %", f"`{name}`") for share, name in found if float(share) >= 1.0]
    return "\n".join(out)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "gbench":
        print(gbench(sys.stdin.read(), sys.argv[2]))
        return
    kinds = {"blend": blend, "color": color, "game": game, "factor": factor, "lines": lines, "profile": profile}
    if len(sys.argv) != 2 or sys.argv[1] not in kinds:
        print(f"usage: {sys.argv[0]} {'|'.join(kinds)}|gbench COUNTER < OUTPUT", file=sys.stderr)
        sys.exit(2)
    print(kinds[sys.argv[1]](sys.stdin.read()))


if __name__ == "__main__":
    main()
