#!/usr/bin/env python3
"""Three-channel against four-channel tessavo.blend.composite on one image size.

    PYTHONPATH=build/python python3 bench/python_composite_channels.py [--size 1024] [--runs 15]

For each blend mode: the median milliseconds of composite() on (S, S, 4) RGBA images (random
alpha, and opaque), on (S, S, 3) RGB images, and the ratio of RGB to opaque RGBA (the same
pixels to blend: a three-channel image counts as opaque). One thread, the default.
"""
import argparse
import statistics
import time

import numpy as np

from tessavo import blend


def median_ms(runs, fn):
    fn()  # warm-up: first-touch pages, caches
    times = []
    for _ in range(runs):
        t0 = time.perf_counter()
        fn()
        times.append((time.perf_counter() - t0) * 1000)
    return statistics.median(times)


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--size", type=int, default=1024)
    p.add_argument("--runs", type=int, default=15)
    p.add_argument("--modes", default="normal,multiply,screen,overlay,hslhue")
    a = p.parse_args()
    rng = np.random.default_rng(1)
    s = a.size
    src4 = rng.integers(0, 256, (s, s, 4), dtype=np.uint8)
    dst4 = rng.integers(0, 256, (s, s, 4), dtype=np.uint8)
    opaque_src, opaque_dst = src4.copy(), dst4.copy()
    opaque_src[..., 3] = 255
    opaque_dst[..., 3] = 255
    src3, dst3 = np.ascontiguousarray(src4[..., :3]), np.ascontiguousarray(dst4[..., :3])
    out4, out3 = np.empty_like(dst4), np.empty_like(dst3)
    print(f"{s} x {s}, median of {a.runs} runs, ms")
    print(f"{'mode':10} {'rgba':>8} {'rgba opaque':>12} {'rgb':>8} {'rgb/opaque':>11} {'rgb/rgba':>9}")
    for mode in a.modes.split(","):
        t4 = median_ms(a.runs, lambda: blend.composite(src4, dst4, mode, out=out4))
        t4o = median_ms(a.runs, lambda: blend.composite(opaque_src, opaque_dst, mode, out=out4))
        t3 = median_ms(a.runs, lambda: blend.composite(src3, dst3, mode, out=out3))
        print(f"{mode:10} {t4:8.2f} {t4o:12.2f} {t3:8.2f} {t3 / t4o:11.2f} {t3 / t4:9.2f}")


if __name__ == "__main__":
    main()
