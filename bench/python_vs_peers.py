#!/usr/bin/python3
"""tessavo from Python against the C++ paths and the Python peers, in one run.

    /usr/bin/python3 bench/python_vs_peers.py [--write-docs | --block] [BUILD_DIR]   (default: build)

--write-docs rewrites the speed table of docs/python.md (between its bench:python_vs_peers
markers) from this run's figures, naming the machine and its load; --block prints only that
block's Markdown on standard output (the rest of the report goes to standard error), for
scripts/bench.sh.

Needs a build with -DTESSAVO_PYTHON=ON -DTESSAVO_TESTS=ON (the package, the tessavo
executable and tessavo_pycheck), and python3-pil, python3-skimage, python3-opencv for the
peers (a missing peer is reported and skipped). Every figure is the median of several runs
on 1024 x 1024 images; goals:
  compositing through Python      within 10 % of the C++ bulk path (ratio <= 1.10)
  a game step                     <= 1.25 x the C++ headless frame time
  vs Pillow ImageChops            >= 5 x on the operations it has
  vs a float numpy formula        >= 20 x
  colour vs scikit-image          >= 10 x for every model it has (OpenCV beside)
  drawing text with font.draw     4096 x 4096 target <= 1.5 x a 256 x 256 one (Pillow beside)
"""
import os
import platform
import statistics
import subprocess
import sys
import time
from pathlib import Path

import numpy as np

ROOT = Path(__file__).resolve().parents[1]
ARGS = [a for a in sys.argv[1:] if a not in ("--write-docs", "--block")]
WRITE_DOCS = "--write-docs" in sys.argv[1:]
BLOCK = "--block" in sys.argv[1:]
if any(a.startswith("-") for a in ARGS) or len(ARGS) > 1 or (WRITE_DOCS and BLOCK):
    print(f"usage: {sys.argv[0]} [--write-docs | --block] [BUILD_DIR]", file=sys.stderr)
    sys.exit(2)
# With --block the report's lines go to standard error; the block alone to standard output.
BLOCK_OUT, sys.stdout = (sys.stdout, sys.stderr) if BLOCK else (sys.stdout, sys.stdout)
BUILD = Path(ARGS[0] if ARGS else ROOT / "build").resolve()
sys.path.insert(0, str(BUILD / "python"))
import tessavo  # noqa: E402
from tessavo import blend, color, font, game  # noqa: E402

N = 1024
PIX = N * N
verdicts = []
# The docs' table: one row per section, (what, ours, peer, ratio, goal), each a range over the run.
table = []


def span(values, fmt):
    lo, hi = min(values), max(values)
    return fmt.format(lo) if fmt.format(lo) == fmt.format(hi) else f"{fmt.format(lo)}–{fmt.format(hi)}"


def goal_text(labels, goal):
    missed = [label for label, met in verdicts if label in labels and not met]
    if not missed:
        return f"{goal} met"
    return f"{goal} missed: " + ", ".join(missed)


def machine():
    cpu = platform.processor() or platform.machine()
    try:
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    except OSError:
        pass
    load = os.getloadavg()[0] if hasattr(os, "getloadavg") else float("nan")
    return f"{platform.node()}: {cpu}, {os.cpu_count()} cores, load average {load:.1f} at the start"


MACHINE = machine()


def median_time(fn, reps, setup=None):
    times = []
    for _ in range(reps):
        if setup:
            setup()
        t0 = time.perf_counter()
        fn()
        times.append(time.perf_counter() - t0)
    return statistics.median(times)


def verdict(label, ratio, goal, higher_is_better):
    met = ratio >= goal if higher_is_better else ratio <= goal
    verdicts.append((label, met))
    sign = ">=" if higher_is_better else "<="
    return f"[{sign} {goal:g}x {'met' if met else 'MISSED'}]"


def mpix(seconds):
    return PIX / seconds / 1e6


rng = np.random.default_rng(1)
src = rng.integers(0, 256, (N, N, 4), dtype=np.uint8)
dst = rng.integers(0, 256, (N, N, 4), dtype=np.uint8)
work = dst.copy()
opaque = src.copy()
opaque[..., 3] = 255

print(f"tessavo {tessavo.__version__} from Python: {N} x {N}, median of repeated runs, single thread unless said; Mpix/s")
print()

# --- 1. binding overhead: Python composite vs the C++ bulk path ---
print("== compositing through Python vs the C++ bulk path (pixel::blendpixmap, same images)")
print(f"{'member':<14}{'C++':>10}{'Python':>10}{'ratio':>8}   {'new array':>10}")
pycheck = BUILD / "tessavo_pycheck"
s1 = {"ours": [], "peer": [], "ratio": [], "labels": [], "names": []}
for name in ["normal", "multiply", "screen", "overlay", "softlight", "hslhue", "lab"]:
    if name not in blend.names():
        continue
    cpp_ns = float(subprocess.run([str(pycheck), "composite", name, str(N), str(N), "21"], capture_output=True,
                                  text=True, check=True).stdout)
    py = median_time(lambda: blend.composite(src, work, name, out=work), 21, lambda: np.copyto(work, dst))
    fresh = median_time(lambda: blend.composite(src, dst, name), 21)
    ratio = py / (cpp_ns / 1e9)
    print(f"{name:<14}{mpix(cpp_ns / 1e9):>10.1f}{mpix(py):>10.1f}{ratio:>8.3f}   {mpix(fresh):>10.1f}  "
          + verdict(f"overhead {name}", ratio, 1.10, False))
    s1["ours"].append(mpix(py)); s1["peer"].append(mpix(cpp_ns / 1e9)); s1["ratio"].append(ratio)
    s1["labels"].append(f"overhead {name}"); s1["names"].append(name)
table.append((f"composite in place vs the C++ bulk path ({', '.join(s1['names'])})", span(s1["ours"], "{:.0f}"),
              span(s1["peer"], "{:.0f}") + " (C++)", span(s1["ratio"], "{:.2f}") + "× the C++ time",
              goal_text(s1["labels"], "≤ 1.10")))
print("(ratio: Python time / C++ time, compositing in place with out=; 'new array' composites into a new array)")
print()

# --- 2. Pillow ImageChops and 3. float numpy formulas ---
PEERS = [  # ImageChops name, our member, float formula of the member on s, d in 0..1
    ("multiply", "multiply", lambda s, d: s * d),
    ("screen", "screen", lambda s, d: s + d - s * d),
    ("soft_light", "softlight", lambda s, d: (1 - 2 * s) * d * d + 2 * s * d),
    ("hard_light", "hardlight", lambda s, d: np.where(s < 0.5, 2 * s * d, 1 - 2 * (1 - s) * (1 - d))),
    ("overlay", "overlay", lambda s, d: np.where(d < 0.5, 2 * s * d, 1 - 2 * (1 - s) * (1 - d))),
    ("difference", "difference", lambda s, d: np.abs(s - d)),
    ("darker", "darken", np.minimum),
    ("lighter", "lighten", np.maximum),
    ("add", "lineardodge", lambda s, d: np.minimum(1, s + d)),
    ("subtract", "subtract", lambda s, d: np.maximum(0, d - s)),
]


def numpy_formula(formula):
    """How the member is written in numpy today: floats in 0..1, blend, mix by alpha, back to bytes."""
    s = src[..., :3].astype(np.float32) / 255
    d = dst[..., :3].astype(np.float32) / 255
    a = src[..., 3:4].astype(np.float32) / 255
    out = np.empty_like(dst)
    out[..., :3] = (np.clip(d + (formula(s, d) - d) * a, 0, 1) * 255).astype(np.uint8)
    out[..., 3] = dst[..., 3]
    return out


try:
    from PIL import Image, ImageChops
except ImportError:
    ImageChops = None
print("== vs Pillow ImageChops (RGB, no alpha; ours: RGBA with an opaque source) and a float numpy formula")
print(f"{'operation':<12}{'ours':>10}{'Pillow':>10}{'ratio':>8}{'':22}{'numpy':>10}{'ratio':>9}")
s2 = {"ours": [], "pil": [], "pilr": [], "np": [], "npr": [], "ours_alpha": []}
for chops, member, formula in PEERS:
    ours = median_time(lambda: blend.composite(opaque, work, member, out=work), 15, lambda: np.copyto(work, dst))
    ours_alpha = median_time(lambda: blend.composite(src, work, member, out=work), 15, lambda: np.copyto(work, dst))
    line = f"{chops:<12}{mpix(ours):>10.1f}"
    if ImageChops:
        a = Image.fromarray(np.ascontiguousarray(dst[..., :3]))
        b = Image.fromarray(np.ascontiguousarray(src[..., :3]))
        op = getattr(ImageChops, chops)
        pil = median_time(lambda: op(a, b), 15)
        r = pil / ours
        line += f"{mpix(pil):>10.1f}{r:>7.1f}x {verdict(f'Pillow {chops}', r, 5, True):<20}"
        s2["pil"].append(mpix(pil)); s2["pilr"].append(r)
    else:
        line += f"{'(no PIL)':>10}{'':30}"
    npt = median_time(lambda: numpy_formula(formula), 5)
    r = npt / ours_alpha
    line += f"{mpix(npt):>10.1f}{r:>8.1f}x {verdict(f'numpy {member}', r, 20, True)}"
    print(line)
    s2["ours"].append(mpix(ours)); s2["ours_alpha"].append(mpix(ours_alpha)); s2["np"].append(mpix(npt))
    s2["npr"].append(r)
names = ", ".join(c for c, _, _ in PEERS)
if s2["pil"]:
    table.append((f"vs Pillow `ImageChops` ({names}; ours with an opaque source)", span(s2["ours"], "{:.0f}"),
                  span(s2["pil"], "{:.1f}"), span(s2["pilr"], "{:.1f}") + "×",
                  goal_text([f"Pillow {c}" for c, _, _ in PEERS], "≥ 5×")))
table.append(("vs a float numpy formula of the same member (ours with the source's alpha)",
              span(s2["ours_alpha"], "{:.0f}"), span(s2["np"], "{:.1f}"), span(s2["npr"], "{:.1f}") + "×",
              goal_text([f"numpy {m}" for _, m, _ in PEERS], "≥ 20×")))
print("(numpy ratio against ours with the source's own alpha, as the formula mixes by it)")
print()

# --- 4. colour ---
print("== colour: float32 1024 x 1024 RGB images; ours vs scikit-image (>= 10x) and OpenCV (figures)")
rgb = rng.uniform(0, 1, (N, N, 3)).astype(np.float32)
try:
    import skimage.color as skc
except ImportError:
    skc = None
try:
    import cv2
    cv2.setNumThreads(1)
except ImportError:
    cv2 = None
COLOUR = [  # our models, scikit-image forward/back, OpenCV forward/back codes
    ("lab", "rgb2lab", "lab2rgb", "COLOR_RGB2Lab", "COLOR_Lab2RGB"),
    ("xyz", "rgb2xyz", "xyz2rgb", "COLOR_RGB2XYZ", "COLOR_XYZ2RGB"),
    ("hsv", "rgb2hsv", "hsv2rgb", "COLOR_RGB2HSV", "COLOR_HSV2RGB"),
    ("hsl", None, None, "COLOR_RGB2HLS", "COLOR_HLS2RGB"),
    ("yiq", "rgb2yiq", "yiq2rgb", None, None),
    ("yuv", "rgb2yuv", "yuv2rgb", "COLOR_RGB2YUV", "COLOR_YUV2RGB"),
    ("yuv", None, None, "COLOR_RGB2YCrCb", "COLOR_YCrCb2RGB"),
]
print(f"{'conversion':<14}{'ours':>10}{'skimage':>10}{'ratio':>8}{'':22}{'OpenCV':>10}  {'(its form)'}")
s4 = {"ours": [], "sk": [], "r": [], "labels": []}
for model, skf, skb, cvf, cvb in COLOUR:
    there = color.convert(rgb, "rgb", model)
    for direction, data, sk, cv in (("rgb->" + model, rgb, skf, cvf), (model + "->rgb", there, skb, cvb)):
        a, b = direction.split("->")
        ours = median_time(lambda: color.convert(data, a, b), 7)
        line = f"{direction:<14}{mpix(ours):>10.1f}"
        if skc and sk:
            t = median_time(lambda: getattr(skc, sk)(data), 3)
            r = t / ours
            line += f"{mpix(t):>10.1f}{r:>7.1f}x {verdict(f'skimage {direction}', r, 10, True):<20}"
            s4["ours"].append(mpix(ours)); s4["sk"].append(mpix(t)); s4["r"].append(r)
            s4["labels"].append(f"skimage {direction}")
        else:
            line += f"{'-':>10}{'':30}"
        if cv2 and cv:
            t = median_time(lambda: cv2.cvtColor(data, getattr(cv2, cv)), 7)
            line += f"{mpix(t):>10.1f}  ({cv[6:]})"
        print(line)
print()

if s4["r"]:
    table.append(("colour vs scikit-image (lab, xyz, hsv, yiq, yuv, both ways)", span(s4["ours"], "{:.1f}"),
                  span(s4["sk"], "{:.1f}"), span(s4["r"], "{:.1f}") + "×", goal_text(s4["labels"], "≥ 10×")))

# --- 5. game steps ---
FRAMES = 12000
print(f"== game: {FRAMES} frames of the built-in player, headless (C++: tessavo play --headless --autopilot)")
exe = BUILD / "tessavo"
cpp = median_time(lambda: subprocess.run([str(exe), "play", "--headless", "--autopilot", "--frames", str(FRAMES)],
                                         check=True, stdout=subprocess.DEVNULL), 5)


def python_run():
    g = game.Game()
    for _ in range(FRAMES):
        g.step(*g.autopilot())


py = median_time(python_run, 5)
r = py / cpp
print(f"C++   {FRAMES / cpp:>10.0f} frames/s  {cpp / FRAMES * 1e6:7.2f} us/frame (process start included)")
print(f"Python{FRAMES / py:>10.0f} frames/s  {py / FRAMES * 1e6:7.2f} us/frame  ratio {r:.3f} "
      + verdict("game step", r, 1.25, False))
print()
table.append((f"game step ({FRAMES:,} autopilot frames) vs `tessavo play --headless`", f"{FRAMES / py:.0f} frames/s",
              f"{FRAMES / cpp:.0f} frames/s", f"{r:.2f}× the C++ time", goal_text(["game step"], "≤ 1.25")))

# --- 6. drawing text: the cost of the glyphs, not of the target ---
LABEL = "Label 42"
print(f"== font.draw of {LABEL!r} with the built-in font: a 4096 x 4096 target against a 256 x 256 one")
f = font.load()
times = {}
for side in (256, 4096):
    target = np.zeros((side, side, 4), np.uint8)
    times[side] = median_time(lambda: f.draw(target, LABEL, 10, 10, color=0xFFFFFF), 201)
    print(f"{side:>5} x {side:<5} {times[side] * 1e6:9.1f} us")
r = times[4096] / times[256]
print(f"ratio {r:.2f} " + verdict("draw 4096 vs 256", r, 1.5, False))
pil_line = "-"
try:
    from PIL import Image, ImageDraw
    page = Image.new("RGBA", (4096, 4096))
    pen = ImageDraw.Draw(page)
    pil = median_time(lambda: pen.text((10, 10), LABEL, fill=(255, 255, 255, 255)), 201)
    pil_line = f"{pil * 1e6:.1f} µs (Pillow `ImageDraw.text`, 4096²)"
    print(f"Pillow ImageDraw.text on 4096 x 4096: {pil * 1e6:.1f} us")
except ImportError:
    pass
print()
table.append((f"`Font.draw` of \"{LABEL}\" onto 4096² against 256²", f"{times[4096] * 1e6:.1f} µs (4096²)",
              pil_line, f"{r:.2f}× the 256² time ({times[256] * 1e6:.1f} µs)",
              goal_text(["draw 4096 vs 256"], "≤ 1.5")))

missed = [label for label, met in verdicts if not met]
print(f"goals: {len(verdicts) - len(missed)} of {len(verdicts)} met" + (f"; missed: {', '.join(missed)}" if missed else ""))

if WRITE_DOCS or BLOCK:
    BEGIN, END = "<!-- bench:python_vs_peers -->", "<!-- /bench:python_vs_peers -->"
    lines = [BEGIN, "",
             f"One run of tessavo {tessavo.__version__} on {MACHINE}; {N} × {N} images, medians, Mpix/s unless said.",
             "", "| | ours | peer | ratio | goal |", "|---|---|---|---|---|"]
    lines += ["| " + " | ".join(row) + " |" for row in table]
    lines += ["", f"Goals: {len(verdicts) - len(missed)} of {len(verdicts)} met"
              + (f"; missed: {', '.join(missed)}." if missed else "."), "", END]
if BLOCK:
    print("\n".join(lines[2:-2]), file=BLOCK_OUT)
if WRITE_DOCS:
    docs = ROOT / "docs" / "python.md"
    text = docs.read_text()
    if BEGIN not in text or END not in text:
        print(f"{docs}: no {BEGIN} ... {END} block to rewrite", file=sys.stderr)
        sys.exit(1)
    head, rest = text.split(BEGIN, 1)
    tail = rest.split(END, 1)[1]
    real = docs.resolve()  # a symlink's target is rewritten, the link kept
    tmp = real.with_name(f".{real.name}.{os.getpid()}.tmp")
    try:
        tmp.write_text(head + "\n".join(lines) + tail)
        os.replace(tmp, real)
    finally:
        tmp.unlink(missing_ok=True)
    print(f"wrote the table into {docs}")
