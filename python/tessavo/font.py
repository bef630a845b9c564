""".ift bitmap fonts: load, measure, render, draw, import typefaces, save, export."""
from ._tessavo.font import *  # noqa: F401,F403
from ._tessavo import font as _compiled

__all__ = [n for n in dir(_compiled) if not n.startswith("_")]
