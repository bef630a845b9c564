#!/usr/bin/python3
"""Makes docs/python_gallery.png from Python: blend functions over a colour ramp, a Lab
lightness strip, text drawn through blend functions, and game frames of the built-in player.

    PYTHONPATH=build/python /usr/bin/python3 examples/python_gallery.py [OUT.png]
"""
import sys

import numpy as np
from PIL import Image

from tessavo import blend, color, font, game

OUT = sys.argv[1] if len(sys.argv) > 1 else "docs/python_gallery.png"
S = 256
f = font.load()

# A hue ramp across, fading to transparent downwards, over diagonal bands.
hue = np.linspace(0, 1, S, endpoint=False, dtype=np.float32)
hsv = np.stack(np.broadcast_arrays(hue[None, :], np.float32(0.9), np.float32(1.0)), axis=-1)
rgb = color.convert(np.ascontiguousarray(hsv, dtype=np.float32), "hsv", "rgb")
top = np.empty((S, S, 4), np.uint8)
top[..., :3] = color.to_bytes(color.clamp(rgb))
top[..., 3] = np.linspace(255, 0, S).astype(np.uint8)[:, None]
y, x = np.mgrid[0:S, 0:S]
bottom = np.empty((S, S, 4), np.uint8)
bottom[..., 0] = ((x + y) * 2 % 256).astype(np.uint8)
bottom[..., 1] = (np.abs(x - y)).astype(np.uint8)
bottom[..., 2] = (255 - y).astype(np.uint8)
bottom[..., 3] = 255

panels = []
for name in ["normal", "softlight", "difference", "hslhue", "labmix", "xor"]:
    p = blend.composite(top, bottom, name)
    f.draw(p, name, 6, 6, blend="normal", color=0xFFFFFF)
    panels.append(p)

# Lab lightness 0..100 at a fixed a*, b*: the model's own steps, back to 8 bits.
lab = np.stack(np.broadcast_arrays(np.linspace(0, 100, S, dtype=np.float32)[None, :], np.float32(20),
                                   np.float32(-40)), axis=-1)
lab = np.ascontiguousarray(np.repeat(lab, S, axis=0), dtype=np.float32)
strip = np.full((S, S, 4), 255, np.uint8)
strip[..., :3] = color.to_bytes(color.clamp(color.convert(lab, "lab", "rgb")))
f.draw(strip, "Lab L* 0..100", 6, 6, color=0xFFFFFF)
f.draw(strip, "drawn through\nscreen", 6, 120, blend="screen", color=0xFF8040)
f.draw(strip, "and multiply", 6, 200, blend="multiply", color=0x2040FF)
panels.append(strip)

# The game: the built-in player after 600 frames, halved.
g = game.Game()
for _ in range(600):
    g.step(*g.autopilot())
frame = np.ascontiguousarray(g.frame[::2, ::2, [2, 1, 0, 3]])
panels.append(frame)

rows = [np.concatenate(panels[i:i + 4], axis=1) for i in (0, 4)]
Image.fromarray(np.concatenate(rows, axis=0), "RGBA").save(OUT, optimize=True)
print(OUT)
