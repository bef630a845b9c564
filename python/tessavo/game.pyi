"""The brick game stepped one frame at a time, and BrickEnv, an environment with Gymnasium's interface."""
import os
from typing import Any, Dict, List, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

Buttons = Union[int, str, Sequence[str]]

class Step:
    """The state after one frame (a trace record) and the frame view."""
    @property
    def frame_number(self) -> int: ...
    @property
    def ms(self) -> int: ...
    @property
    def score(self) -> int: ...
    @property
    def deaths(self) -> int: ...
    @property
    def paused(self) -> int: ...
    @property
    def winner(self) -> int: ...
    @property
    def entities(self) -> int: ...
    @property
    def ball(self) -> Tuple[float, float, float, float, int]: ...
    @property
    def paddle(self) -> Tuple[float, float]: ...
    @property
    def frame(self) -> Optional[npt.NDArray[np.uint8]]: ...
    def json(self) -> str:
        """The record as the trace's JSON line."""

class Game:
    """The game, headless and deterministic as `tessavo play --headless`."""
    def __init__(self, *, seed: Optional[int] = None) -> None: ...
    def reset(self, *, seed: Optional[int] = None) -> None:
        """Starts a new game; the random source from `seed` (None: the game's own sequence)."""
    def step(self, x: int, y: int, buttons: Buttons = 0, wheel: int = 0) -> Step:
        """Runs one frame with the mouse at (x, y) and `buttons` held; returns the Step."""
    @property
    def frame(self) -> npt.NDArray[np.uint8]:
        """Read-only (512, 512, 4) uint8 view of the canvas, B,G,R,A."""
    @property
    def frame_number(self) -> int: ...
    @property
    def score(self) -> int: ...
    @property
    def deaths(self) -> int: ...
    @property
    def winner(self) -> int: ...
    def autopilot(self) -> Tuple[int, int, int, int]:
        """The built-in player's mouse for the next frame: (x, y, buttons, wheel)."""
    def state(self) -> Step:
        """The current state (frame None)."""

class Script:
    """A mouse script as `tessavo play --script` reads it."""
    @staticmethod
    def load(path: Union[str, bytes, os.PathLike]) -> "Script": ...
    @staticmethod
    def parse(text: str, name: str = "<script>") -> "Script": ...
    @property
    def last_frame(self) -> int: ...
    def at(self, frame: int) -> Tuple[int, int, int, int]:
        """The mouse at `frame`: (x, y, buttons, wheel)."""

ENV_ID: str
"""The id BrickEnv is registered under when Gymnasium is installed ("tessavo/Brick-v0")."""

class Box:
    """A bounded array space: gymnasium.spaces.Box when Gymnasium is installed, else the
    package's own class with the same interface."""
    low: npt.NDArray[Any]
    high: npt.NDArray[Any]
    shape: Tuple[int, ...]
    dtype: np.dtype[Any]
    def __init__(self, low: Any, high: Any, shape: Optional[Sequence[int]] = None, dtype: Any = np.float32,
                 seed: Optional[int] = None) -> None: ...
    @property
    def np_random(self) -> np.random.Generator: ...
    def seed(self, seed: Optional[int] = None) -> List[int]:
        """Seeds the space's random source; returns [the seed used]."""
    def sample(self, mask: None = None) -> npt.NDArray[Any]:
        """A value drawn uniformly from the space with its random source."""
    def contains(self, x: Any) -> bool: ...
    def __contains__(self, x: Any) -> bool: ...
    @property
    def is_np_flattenable(self) -> bool: ...
    def is_bounded(self, manner: str = "both") -> bool: ...

class BrickEnv:
    """The game with Gymnasium's Env interface (a gymnasium.Env when Gymnasium is installed).

    reset(seed=n) seeds np_random (any int >= 0, numpy integers too, wide ones mixed down);
    every reset draws the game's seed from np_random, so reset() after a seeded reset
    continues that source. render_mode "rgb_array" (default) or None."""
    metadata: Dict[str, Any]
    render_mode: Optional[str]
    spec: Any
    max_steps: Optional[int]
    copy_observations: bool
    game: Game
    observation_space: Box
    action_space: Box
    def __init__(self, max_steps: Optional[int] = None, copy_observations: bool = False,
                 render_mode: Optional[str] = "rgb_array") -> None: ...
    @property
    def np_random(self) -> np.random.Generator: ...
    @property
    def unwrapped(self) -> "BrickEnv": ...
    def reset(self, seed: Optional[int] = None, options: Optional[Dict[str, Any]] = None) -> Tuple[npt.NDArray[np.uint8], Dict[str, Any]]: ...
    def step(self, action: Union[int, Sequence[int], npt.NDArray[np.integer[Any]]]) -> Tuple[npt.NDArray[np.uint8], int, bool, bool, Dict[str, Any]]: ...
    def render(self) -> Optional[npt.NDArray[np.uint8]]: ...
    def close(self) -> None: ...
    def __enter__(self) -> "BrickEnv": ...
    def __exit__(self, *args: Any) -> bool: ...
