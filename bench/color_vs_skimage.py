#!/usr/bin/env python3
"""scikit-image's colour conversions on a 1024 x 1024 float32 sRGB image, one call each way
per model, best of a few runs (thread CPU time); prints "rgb2lab 9.8" lines (Mpix/s) for bench_color_vs_peers,
which prints them beside ours. scikit-image computes in float64 (it converts the input)."""
import sys
import time

import numpy as np

try:
    from skimage import color
except ImportError:
    sys.exit("scikit-image is not installed (Debian: python3-skimage)")

SIDE = 1024
REPS = 3


def best(work):
    times = []
    for _ in range(REPS):
        start = time.thread_time()
        work()
        times.append(time.thread_time() - start)
    return SIDE * SIDE / min(times) / 1e6


def main():
    rgb = np.random.default_rng(2).random((SIDE, SIDE, 3), dtype=np.float32)
    for name in ("hsv", "xyz", "lab", "yiq", "yuv"):
        to = getattr(color, "rgb2" + name)
        back = getattr(color, name + "2rgb")
        converted = to(rgb)
        print(f"rgb2{name} {best(lambda: to(rgb)):.2f}", flush=True)
        print(f"{name}2rgb {best(lambda: back(converted)):.2f}", flush=True)


if __name__ == "__main__":
    main()
