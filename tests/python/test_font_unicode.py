"""Unicode fonts from Python: import of a 512-glyph PSF whole, text in two scripts measured,
rendered and drawn, the .uift file and PSF2 bytes round trip, and the errors."""
import os
import struct
import warnings

import numpy as np
import pytest

import tessavo
from tessavo import font


def _psf512(tmp_path):
    """A PSF2 of 512 glyphs 8 x 8: glyph g's rows are all g's low byte; glyphs 0-255 are
    U+0000-U+00FF, 256 + k is U+0400 + k, and glyph 'A' is also Cyrillic A and Greek Alpha."""
    out = bytearray(b"\x72\xb5\x4a\x86" + struct.pack("<7I", 0, 32, 1, 512, 8, 8, 8))
    for g in range(512):
        out += bytes([g & 0xFF]) * 8
    for g in range(512):
        c = g if g < 256 else 0x400 + g - 256
        if c != 0x410:
            out += chr(c).encode()
        if g == ord("A"):
            out += "\u0410\u0391".encode()
        out.append(0xFF)
    path = tmp_path / "f.psf"
    path.write_bytes(bytes(out))
    return path


def test_two_scripts_measure_render_and_draw(tmp_path):
    f = font.import_unicode(_psf512(tmp_path))
    assert (f.characters, f.glyphs, f.pages, f.line_height) == (513, 511, 2, 8)
    assert f.has("\u0391") and not f.has("\u4e16")
    assert tuple(f.measure("A\u0431\nмир!")) == (32, 16, 7)
    pic = f.render("\u0391\u0431", background=0xFF000000)
    assert pic.shape == (8, 16, 4)
    row = pic[3, :, 0] > 0
    want = [bool((0x41 >> (7 - x)) & 1) for x in range(8)] + [bool((0x31 >> (7 - x)) & 1) for x in range(8)]
    assert list(row) == want
    # draw() onto a larger target gives the same pixels where the text lands.
    target = np.zeros((20, 30, 4), np.uint8)
    target[..., 3] = 255
    assert tuple(f.draw(target, "\u0391\u0431", 5, 7)) == (16, 8, 2)
    assert np.array_equal(target[7:15, 5:21], pic)
    # A missing character warns, naming it, and draws the notdef.
    with pytest.warns(UserWarning, match="U\\+4E16"):
        assert tuple(f.measure("\u4e16")) == (8, 8, 1)


def test_file_and_psf_round_trip(tmp_path):
    f = font.import_unicode(_psf512(tmp_path))
    f.save(tmp_path / "f.uift")
    back = font.load_unicode(tmp_path / "f.uift")
    assert (back.characters, back.glyphs, back.pages) == (f.characters, f.glyphs, f.pages)
    psf = f.to_psf()
    assert struct.unpack("<I", psf[16:20])[0] == 512
    assert psf[32:32 + 512 * 8] == _psf512(tmp_path).read_bytes()[32:32 + 512 * 8]
    assert back.to_psf() == psf
    bdf = f.to_bdf()
    assert bdf.startswith(b"STARTFONT 2.1\n") and bdf.count(b"STARTCHAR") == f.characters


def test_export_bmfont_writes_a_page_per_font_page(tmp_path):
    f = font.import_unicode(_psf512(tmp_path))
    fnt, pages = f.export_bmfont(str(tmp_path / "bm"), spacing=1)
    assert fnt == str(tmp_path / "bm.fnt")
    assert pages == [str(tmp_path / f"bm_{i}.png") for i in range(f.pages)]
    text = (tmp_path / "bm.fnt").read_text(encoding="utf-8")
    assert f" pages={f.pages} " in text and " unicode=1 " in text
    chars = {}
    for line in text.splitlines():
        if line.startswith("char "):
            fields = dict(kv.split("=") for kv in line.split()[1:])
            chars[int(fields.pop("id"))] = fields
    assert len(chars) == f.characters
    assert chars[0x410] == chars[0x41] == chars[0x391]  # one glyph, one rectangle
    assert chars[0x401]["page"] == "1"
    bfnt, bpages = f.export_bmfont(os.fsencode(tmp_path / "b"))
    assert isinstance(bfnt, bytes) and all(isinstance(p, bytes) for p in bpages)
    with pytest.raises(ValueError, match="spacing"):
        f.export_bmfont(str(tmp_path / "bad"), spacing=65)
    assert not (tmp_path / "bad.fnt").exists()


def test_errors(tmp_path):
    with pytest.raises(TypeError, match="not made by calling the class"):
        font.UnicodeFont()
    with pytest.raises(tessavo.FileError):
        font.load_unicode(tmp_path / "missing.uift")
    bad = tmp_path / "bad.uift"
    bad.write_bytes(b"uift" + b"\0" * 10)
    with pytest.raises(tessavo.Error, match="bad.uift"):
        font.load_unicode(bad)
    with pytest.raises(ValueError, match="first must not be above last"):
        font.import_unicode(_psf512(tmp_path), first=10, last=5)
    f = font.import_unicode(_psf512(tmp_path), first=0x400, last=0x4FF)
    assert f.characters == 256  # U+0400-U+04FF, U+0410 among them (on A's glyph)
    assert not f.has("A")
    with pytest.raises(ValueError, match="wrap"):
        f.measure("x", wrap=-1)
