#!/usr/bin/env python3
"""Makes the composite-glyph bombs of the typeface_import corpus with fontTools.

composite_bomb_400.ttf: every code 32-255 maps to one glyph made of 400 overlapping copies of
a ring outline, offsets spread over +-50 units (rasterising it at large sizes once took many
seconds per import). composite_bomb_nested.ttf: a glyph of two copies of a glyph of two
copies ..., 12 levels: 4096 outlines from a few hundred bytes of glyph data.

Each file starts with the fuzz target's size byte (47: 48 px, antialiased).
Run: python3 fuzz/make_typeface_bombs.py (Debian python3-fonttools; writes fuzz/corpus/typeface_import/)
"""
import io
import os
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphComponent


def box(x0, y0, x1, y1, inner=None):
    pen = TTGlyphPen(None)
    pen.moveTo((x0, y0))
    pen.lineTo((x0, y1))
    pen.lineTo((x1, y1))
    pen.lineTo((x1, y0))
    pen.closePath()
    if inner:
        a, b, c, d = inner
        pen.moveTo((a, b))
        pen.lineTo((c, b))
        pen.lineTo((c, d))
        pen.lineTo((a, d))
        pen.closePath()
    return pen.glyph()


def composite(parts):
    g = Glyph()
    g.numberOfContours = -1
    g.components = []
    for name, x, y in parts:
        c = GlyphComponent()
        c.glyphName = name
        c.x, c.y = x, y
        c.flags = 0x4  # ROUND_XY_TO_GRID; fontTools adds the argument flags
        g.components.append(c)
    return g


def build(glyphs, mapped):
    order = list(glyphs)
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({code: mapped for code in range(32, 256)})
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({name: (600, 0) for name in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({"familyName": "Bomb", "styleName": "Regular"})
    fb.setupOS2(sTypoAscender=800, sTypoDescender=-200, usWinAscent=800, usWinDescent=200)
    fb.setupPost()
    out = io.BytesIO()
    fb.save(out)
    return bytes([47]) + out.getvalue()


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    corpus = os.path.join(here, "corpus", "typeface_import")
    os.makedirs(corpus, exist_ok=True)
    ring = box(100, 0, 500, 700, (200, 100, 400, 600))

    parts = [("at", (i * 37) % 101 - 50, (i * 53) % 101 - 50) for i in range(400)]
    flat = build({".notdef": box(50, 0, 450, 700), "at": ring, "bomb": composite(parts)}, "bomb")

    glyphs = {".notdef": box(50, 0, 450, 700), "g0": ring}
    for level in range(1, 13):
        glyphs["g%d" % level] = composite([("g%d" % (level - 1), 0, 0), ("g%d" % (level - 1), 10, 0)])
    nested = build(glyphs, "g12")

    for name, data in (("composite_bomb_400.ttf", flat), ("composite_bomb_nested.ttf", nested)):
        with open(os.path.join(corpus, name), "wb") as f:
            f.write(data)
        print(name, len(data), "bytes")


if __name__ == "__main__":
    sys.exit(main())
