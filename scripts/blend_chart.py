#!/usr/bin/env python3
"""Bar chart (SVG) of every blend member's throughput from bench_blend_vs_pixman's output.

    build/bench/bench_blend_vs_pixman > bench.txt
    scripts/blend_chart.py bench.txt docs/blend_throughput.svg

Reads the rows of the "== members" table (name, Mpix/s, and pixman's figure where there
is one) and draws one horizontal bar per member in catalogue order, on a logarithmic
scale, with the 24 and 300 Mpix/s goal lines and pixman's figure as a tick. Uses only the
Python standard library. Exits 1 with a message when the input holds no member rows.
"""
import math
import sys
from xml.sax.saxutils import escape


def parse(lines):
    """The (name, ours, pixman or None) rows of the members table."""
    rows, inside = [], False
    for line in lines:
        if line.startswith("== members"):
            inside = True
            continue
        if not inside:
            continue
        if not line.strip():
            break
        fields = line.split()
        if fields[0] == "member":
            continue
        try:
            ours = float(fields[1])
            theirs = float(fields[3]) if len(fields) > 3 else None
        except (IndexError, ValueError):
            raise ValueError(f"unreadable member row: {line.rstrip()}")
        rows.append((fields[0], ours, theirs))
    return rows


def chart(rows):
    bar_h, gap, left, right, top = 11, 2, 150, 40, 40
    width = 900
    plot_w = width - left - right
    height = top + len(rows) * (bar_h + gap) + 40
    lo, hi = 1.0, 10 ** math.ceil(math.log10(max(max(r[1] for r in rows), 10)))

    def x(v):
        v = min(max(v, lo), hi)
        return left + plot_w * math.log10(v / lo) / math.log10(hi / lo)

    out = [
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
        f'font-family="sans-serif" font-size="9">',
        f'<rect width="{width}" height="{height}" fill="white"/>',
        f'<text x="{left}" y="16" font-size="13">Blend members, bulk path, 1024 x 1024 ARGB, '
        f'single-threaded (Mpix/s, log scale)</text>',
        f'<text x="{left}" y="30" fill="#555">bars: this library; black ticks: pixman where it has '
        f'the operation; dashed: 24 and 300 Mpix/s</text>',
    ]
    decade = lo
    while decade <= hi:
        gx = x(decade)
        out.append(f'<line x1="{gx:.1f}" y1="{top - 4}" x2="{gx:.1f}" y2="{height - 30}" stroke="#ddd"/>')
        out.append(f'<text x="{gx:.1f}" y="{height - 18}" text-anchor="middle">{decade:g}</text>')
        decade *= 10
    for goal in (24, 300):
        gx = x(goal)
        out.append(f'<line x1="{gx:.1f}" y1="{top - 4}" x2="{gx:.1f}" y2="{height - 30}" '
                   f'stroke="#c00" stroke-dasharray="4,3"/>')
    for i, (name, ours, theirs) in enumerate(rows):
        y = top + i * (bar_h + gap)
        colour = "#4a7bd0" if ours >= 300 else ("#7fb069" if ours >= 24 else "#d9534f")
        out.append(f'<text x="{left - 4}" y="{y + bar_h - 2}" text-anchor="end">{escape(name)}</text>')
        out.append(f'<rect x="{left}" y="{y}" width="{x(ours) - left:.1f}" height="{bar_h}" fill="{colour}"/>')
        out.append(f'<text x="{x(ours) + 3:.1f}" y="{y + bar_h - 2}">{ours:.0f}</text>')
        if theirs is not None:
            tx = x(theirs)
            out.append(f'<line x1="{tx:.1f}" y1="{y - 1}" x2="{tx:.1f}" y2="{y + bar_h + 1}" '
                       f'stroke="black" stroke-width="2"/>')
    out.append("</svg>")
    return "\n".join(out) + "\n"


def main(argv):
    if len(argv) != 3:
        print(f"usage: {argv[0]} BENCH_OUTPUT OUT.svg", file=sys.stderr)
        return 2
    try:
        with open(argv[1], encoding="utf-8") as f:
            rows = parse(f.readlines())
    except (OSError, ValueError) as e:
        print(f"blend_chart: {e}", file=sys.stderr)
        return 1
    if not rows:
        print(f"blend_chart: no member rows in {argv[1]}", file=sys.stderr)
        return 1
    try:
        with open(argv[2] + ".tmp", "w", encoding="utf-8") as f:
            f.write(chart(rows))
        import os
        os.replace(argv[2] + ".tmp", argv[2])
    except OSError as e:
        print(f"blend_chart: cannot write {argv[2]}: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
