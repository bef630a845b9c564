"""Prime factors, divisors and factor pairs of ints within 64 bits."""
from ._tessavo.factor import *  # noqa: F401,F403
from ._tessavo import factor as _compiled

__all__ = [n for n in dir(_compiled) if not n.startswith("_")]
