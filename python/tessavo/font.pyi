""".ift bitmap fonts: load, measure, render, draw, import typefaces, save, export."""
from typing import List, Optional, Tuple

import numpy as np
import numpy.typing as npt

class Font:
    """A bitmap font of 256 glyphs (one per 8-bit character code) and its metrics."""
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
    def measure(self, text: str, *, wrap: int = 0, max_height: int = 0, max_chars: int = 0,
                word_wrap: bool = False, encoding: Optional[str] = None) -> Tuple[int, int, int]:
        """(widest line, block height, code units laid out), as `tessavo font measure`."""
    def render(self, text: str, *, color: Optional[int] = None, background: int = 0, blend: str = "normal",
               align: str = "left", wrap: int = 0, max_height: int = 0, max_chars: int = 0,
               word_wrap: bool = False, size: Optional[Tuple[int, int]] = None,
               encoding: Optional[str] = None) -> npt.NDArray[np.uint8]:
        """The text drawn into a new uint8 RGBA (H, W, 4) array, as `tessavo font render`."""
    def draw(self, target: npt.NDArray[np.uint8], text: str, x: int = 0, y: int = 0, *, color: Optional[int] = None,
             blend: str = "normal", align: str = "left", wrap: int = 0, max_height: int = 0, max_chars: int = 0,
             word_wrap: bool = False, order: str = "rgba", encoding: Optional[str] = None) -> Tuple[int, int, int]:
        """Draws the text onto a writable uint8 (H, W, 4) array through a blend function."""
    def sheet(self) -> Optional[npt.NDArray[np.uint8]]:
        """The 16 x 16-cell glyph sheet as RGBA, or None without glyphs."""
    def save(self, path: str) -> None:
        """Writes the font as an .ift file, atomically."""
    def to_bytes(self) -> bytes:
        """The .ift file as bytes."""
    def export(self, path: str) -> None:
        """Writes PATH.png (glyph sheet) and PATH.dat."""
    def export_bmfont(self, out: str) -> Tuple[str, str]:
        """Writes OUT.fnt and OUT_0.png (BMFont text format), all or nothing; returns both paths."""

def load(path: Optional[str] = None) -> Font:
    """Reads an .ift font, or the built-in font when path is None."""

def import_typeface(path: str, size: int, *, mono: bool = False, hspacing: Optional[int] = None,
                    vspacing: Optional[int] = None, name: Optional[str] = None,
                    author: Optional[str] = None, encoding: str = "latin1") -> Font:
    """Rasterises a TrueType, OpenType, BDF, PCF or FNT typeface at pixel size 1..256."""
def import_console(path: str, *, encoding: str = "latin1") -> Font:
    """Reads a Linux console font (PSF1/PSF2, gzip too) or a Unifont .hex file."""
