from . import blend as blend, color as color, factor as factor, font as font, game as game

__version__: str

class Error(RuntimeError):
    """A failure reported by the tessavo libraries (a file that cannot be read or written, a budget exceeded)."""
