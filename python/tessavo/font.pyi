""".ift bitmap fonts: load, measure, render, draw, import typefaces, save, export."""
import os
from typing import NoReturn, Protocol, Sequence, overload, List, NamedTuple, Optional, SupportsIndex, Tuple, Union

import numpy as np
import numpy.typing as npt

_PathArg = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
_Colour = Union[SupportsIndex, Tuple[SupportsIndex, SupportsIndex, SupportsIndex],
                Tuple[SupportsIndex, SupportsIndex, SupportsIndex, SupportsIndex], Sequence[SupportsIndex], str]
"""An int (0xRRGGBB for a text colour, 0xAARRGGBB for a background), (r, g, b[, a]) ints 0..255, or "#rrggbb[aa]"."""

class _Readable(Protocol):
    def read(self, size: int = ..., /) -> bytes: ...

class Measure(NamedTuple):
    """A text's measure, also a plain 3-tuple."""
    width: int
    """The widest line, in pixels."""
    height: int
    """The block's height in pixels, without the last line's vspacing."""
    units: int
    """The code units of the whole text (max_chars and max_height do not reduce it)."""

class Font:
    """A bitmap font of 256 glyphs (one per 8-bit character code) and its metrics. Made by
    load() or import_typeface(); calling Font() raises TypeError."""
    def __init__(self, _made_by_load_or_import: NoReturn, /) -> None: ...
    @property
    def name(self) -> str: ...
    @property
    def author(self) -> str: ...
    @property
    def charh(self) -> int: ...
    @property
    def maxw(self) -> int: ...
    @property
    def base(self) -> int: ...
    @property
    def top(self) -> int: ...
    @property
    def hspacing(self) -> int: ...
    @property
    def vspacing(self) -> int: ...
    @property
    def height(self) -> int: ...
    @property
    def widths(self) -> List[int]: ...
    def measure(self, text: str, *, wrap: SupportsIndex = 0, max_height: SupportsIndex = 0, max_chars: SupportsIndex = 0,
                word_wrap: bool = False, encoding: Optional[str] = None) -> Measure:
        """Measure(width, height, units), as `tessavo font measure` prints them."""
    def render(self, text: str, *, color: Optional[_Colour] = None, background: _Colour = 0, blend: str = "normal",
               size: Optional[Tuple[SupportsIndex, int]] = None, premultiplied: bool = False,
               align: str = "left", wrap: SupportsIndex = 0, max_height: SupportsIndex = 0, max_chars: SupportsIndex = 0,
               word_wrap: bool = False, encoding: Optional[str] = None) -> npt.NDArray[np.uint8]:
        """The text drawn into a new uint8 RGBA (H, W, 4) array, as `tessavo font render`, with
        straight alpha (premultiplied=True: the colour scaled by alpha)."""
    def draw(self, target: npt.NDArray[np.uint8], text: str, x: SupportsIndex = 0, y: SupportsIndex = 0, *, color: Optional[_Colour] = None,
             blend: str = "normal", order: str = "rgba", align: str = "left", wrap: SupportsIndex = 0, max_height: SupportsIndex = 0,
             max_chars: SupportsIndex = 0, word_wrap: bool = False, encoding: Optional[str] = None) -> Measure:
        """Draws the text onto a writable uint8 (H, W, 4) or (H, W, 3) array of any layout through a
        blend function, reading and writing only the pixels its glyphs cover (the GIL released)."""
    def sheet(self) -> Optional[npt.NDArray[np.uint8]]:
        """The 16 x 16-cell glyph sheet as RGBA, or None without glyphs."""
    def save(self, path: _PathArg) -> None:
        """Writes the font as an .ift file, atomically (the GIL released). ValueError for an
        empty path or one holding a NUL; tessavo.Error naming a path that cannot be written."""
    def to_bytes(self) -> bytes:
        """The .ift file as bytes."""
    def export(self, path: _PathArg) -> None:
        """Writes PATH.png (glyph sheet) and PATH.dat (extension dropped), both or neither.
        ValueError for an empty path, one naming only a folder ("out/") or holding a NUL."""
    @overload
    def export_bdf(self, out: bytes, *, encoding: str = "latin1") -> bytes: ...
    @overload
    def export_bdf(self, out: Union[str, "os.PathLike[str]", "os.PathLike[bytes]"], *, encoding: str = "latin1") -> str:
        """Writes the font as BDF, ENCODING the character the code page gives each code."""
    @overload
    def export_bmfont(self, out: bytes, *, encoding: str = "latin1", size: Optional[SupportsIndex] = None,
                      spacing: SupportsIndex = 0) -> Tuple[bytes, bytes]: ...
    @overload
    def export_bmfont(self, out: Union[str, "os.PathLike[str]", "os.PathLike[bytes]"], *, encoding: str = "latin1",
                      size: Optional[SupportsIndex] = None, spacing: SupportsIndex = 0) -> Tuple[str, str]:
        """Writes OUT.fnt and OUT_0.png (BMFont text format), all or nothing; returns both paths.
        Char ids are the characters the code page `encoding` gives the codes; `size` the info
        size (default charh); `spacing` pixels between the page's cells."""

def load(path: Union[_PathArg, _Readable, None] = None) -> Font:
    """Reads an .ift font from a path or an open binary file, or the built-in font when path is
    None (the GIL released while reading). A file that cannot be opened raises
    tessavo.FileError (an OSError with errno and filename); one that is not a font tessavo.Error."""

def from_bytes(data: Union[bytes, bytearray, memoryview]) -> Font:
    """A font from the bytes of an .ift file (at most 64 MiB), as Font.to_bytes() gives them."""

def import_typeface(path: _PathArg, size: SupportsIndex, *, mono: bool = False, hspacing: Optional[SupportsIndex] = None,
                    vspacing: Optional[SupportsIndex] = None, name: Optional[str] = None,
                    author: Optional[str] = None, encoding: str = "latin1") -> Font:
    """Rasterises a TrueType, OpenType, BDF, PCF or FNT typeface at a pixel size, codes 0-255
    those of the code page `encoding` (any single-byte encoding iconv knows).

    size is taken in 1..256, but the real bound is the glyph cell: at most 16,384 pixels
    (charh x maxw) and 1024 a side. For Latin text faces that is reached between about 110
    and 150 px (DejaVu Sans: 115 px at most, DejaVu Sans Mono: 151); a larger size raises
    tessavo.Error naming the cell."""

def import_font(path: _PathArg, size: Optional[SupportsIndex] = None, *, mono: bool = False,
                hspacing: Optional[SupportsIndex] = None, vspacing: Optional[SupportsIndex] = None,
                name: Optional[str] = None, author: Optional[str] = None,
                encoding: str = "latin1") -> Font:
    """Imports any font file, its format told from its contents (then its name), as
    `tessavo font import`: .ift, PSF, .hex, or a typeface at pixel size `size` (required for
    a typeface, refused with mono and the spacings for the other formats)."""

def import_console(path: _PathArg, *, encoding: str = "latin1") -> Font:
    """Reads a Linux console font (PSF1/PSF2, gzip too) or a Unifont .hex file."""

class UnicodeFont:
    """A bitmap font of any set of Unicode characters: pages of 256 glyphs and a map from each
    character to its glyph. Made by load_unicode() or import_unicode()."""
    def __init__(self, *args: object, **kwargs: object) -> NoReturn: ...
    @property
    def characters(self) -> int: ...
    @property
    def glyphs(self) -> int: ...
    @property
    def pages(self) -> int: ...
    @property
    def line_height(self) -> int: ...
    @property
    def name(self) -> str: ...
    @property
    def author(self) -> str: ...
    def has(self, char: str) -> bool: ...
    def measure(self, text: str, *, wrap: SupportsIndex = 0, max_height: SupportsIndex = 0, max_chars: SupportsIndex = 0,
                word_wrap: bool = False) -> Measure:
        """Measure(width, height, units) of UTF-8 text on the font; missing characters warn."""
    def render(self, text: str, *, color: Optional[_Colour] = None, background: _Colour = 0, blend: str = "normal",
               size: Optional[Tuple[SupportsIndex, SupportsIndex]] = None, premultiplied: bool = False,
               align: str = "left", wrap: SupportsIndex = 0, max_height: SupportsIndex = 0, max_chars: SupportsIndex = 0,
               word_wrap: bool = False) -> npt.NDArray[np.uint8]: ...
    def draw(self, target: npt.NDArray[np.uint8], text: str, x: SupportsIndex = 0, y: SupportsIndex = 0, *,
             color: Optional[_Colour] = None, blend: str = "normal", order: str = "rgba", align: str = "left",
             wrap: SupportsIndex = 0, max_height: SupportsIndex = 0, max_chars: SupportsIndex = 0,
             word_wrap: bool = False) -> Measure: ...
    def save(self, path: _PathArg) -> None: ...
    def to_psf(self) -> bytes: ...
    def to_bdf(self) -> bytes: ...
    @overload
    def export_bmfont(self, out: bytes, *, size: Optional[SupportsIndex] = None,
                      spacing: SupportsIndex = 0) -> Tuple[bytes, List[bytes]]: ...
    @overload
    def export_bmfont(self, out: Union[str, "os.PathLike[str]", "os.PathLike[bytes]"], *,
                      size: Optional[SupportsIndex] = None, spacing: SupportsIndex = 0) -> Tuple[str, List[str]]:
        """Writes OUT.fnt and a page OUT_N.png per font page (BMFont text format), all or nothing;
        returns the .fnt's path and the page paths. Char ids are the code points; `size` the info
        size (default charh); `spacing` pixels between each page's cells."""

def load_unicode(path: _PathArg) -> UnicodeFont:
    """Reads a Unicode font (.uift)."""

def import_unicode(path: _PathArg, size: Optional[SupportsIndex] = None, *, first: SupportsIndex = 0,
                   last: SupportsIndex = 0x10FFFF, mono: bool = False, name: Optional[str] = None,
                   author: Optional[str] = None, encoding: str = "latin1") -> UnicodeFont:
    """Every glyph and character of any font file, as `tessavo font import --unicode`."""
