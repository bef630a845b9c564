"""The brick game, headless, stepped one frame at a time; and BrickEnv, a Gymnasium-shaped
environment on it that needs no Gymnasium installed.

    g = tessavo.game.Game()
    s = g.step(256, 480, "left")      # mouse at (256, 480), left button held
    s.score, s.ball, g.frame.shape    # (512, 512, 4) B,G,R,A view, no copy per step
"""
from typing import Any, Dict, Optional, Tuple

import numpy as np

from ._tessavo.game import Game, Script, Step

__all__ = ["Game", "Script", "Step", "BrickEnv", "Box"]


class Box:
    """A description of a bounded array space (low, high, shape, dtype), shaped like
    gymnasium.spaces.Box so code that reads those attributes works without Gymnasium."""

    def __init__(self, low: Any, high: Any, shape: Tuple[int, ...], dtype: Any) -> None:
        self.low = np.full(shape, low, dtype=dtype)
        self.high = np.full(shape, high, dtype=dtype)
        self.shape = tuple(shape)
        self.dtype = np.dtype(dtype)
        self._rng = np.random.default_rng()

    def sample(self) -> np.ndarray:
        """A uniformly drawn value of the space."""
        if np.issubdtype(self.dtype, np.integer):
            return self._rng.integers(self.low, self.high, endpoint=True, dtype=self.dtype)
        return self._rng.uniform(self.low, self.high).astype(self.dtype)

    def contains(self, x: Any) -> bool:
        """True when x has the space's shape and lies within its bounds."""
        a = np.asarray(x)
        return a.shape == self.shape and bool(np.all(a >= self.low)) and bool(np.all(a <= self.high))

    def __repr__(self) -> str:
        return f"Box({self.low.flat[0]}, {self.high.flat[0]}, {self.shape}, {self.dtype})"


class BrickEnv:
    """The game as a reinforcement-learning environment with Gymnasium's interface:

        reset(seed=None, options=None) -> (observation, info)
        step(action) -> (observation, reward, terminated, truncated, info)

    action: (x, press) with x the paddle's target column 0..511 and press 0 or 1 (the left
      button, which launches the waiting ball); a bare int is x without the button.
    observation: the frame, a read-only (512, 512, 4) uint8 array, B,G,R,A; by default the
      game's own view (no copy, so it changes with the next step): copy_observations=True
      hands out copies instead.
    reward: the change of the score in the step.
    terminated: the wall is cleared. truncated: max_steps frames were run (None: never).
    info: score, deaths, frame, ball (x, y, xv, yv, hidden), paddle (x, realxv).
    """

    metadata = {"render_modes": ["rgb_array"], "render_fps": 60}

    def __init__(self, max_steps: Optional[int] = None, copy_observations: bool = False) -> None:
        if max_steps is not None and (not isinstance(max_steps, int) or max_steps < 1):
            raise ValueError(f"max_steps must be a positive int or None, not {max_steps!r}")
        self.max_steps = max_steps
        self.copy_observations = bool(copy_observations)
        self.game = Game()
        self.observation_space = Box(0, 255, (512, 512, 4), np.uint8)
        self.action_space = Box(0, 511, (2,), np.int64)
        self.action_space.high[1] = 1
        self.render_mode = "rgb_array"
        self._score = 0

    def _observation(self) -> np.ndarray:
        frame = self.game.frame
        return frame.copy() if self.copy_observations else frame

    @staticmethod
    def _info(s: Step) -> Dict[str, Any]:
        return {"score": s.score, "deaths": s.deaths, "frame": s.frame_number, "ball": s.ball, "paddle": s.paddle}

    def reset(self, seed: Optional[int] = None, options: Optional[Dict[str, Any]] = None) -> Tuple[np.ndarray, Dict[str, Any]]:
        """Starts a new game (the random source from `seed` when given) and returns the first
        observation: the frame drawn with the mouse at rest."""
        self.game.reset(seed=seed)
        s = self.game.step(0, 0)
        self._score = s.score
        return self._observation(), self._info(s)

    def step(self, action: Any) -> Tuple[np.ndarray, int, bool, bool, Dict[str, Any]]:
        """Runs one frame with the action; see the class description."""
        if isinstance(action, (int, np.integer)) and not isinstance(action, bool):
            x, press = int(action), 0
        else:
            try:
                x, press = (int(v) for v in action)
            except (TypeError, ValueError):
                raise TypeError(f"action must be x or (x, press), not {action!r}") from None
        if not 0 <= x <= 511 or press not in (0, 1):
            raise ValueError(f"action must have x in 0..511 and press 0 or 1, not {action!r}")
        s = self.game.step(x, 480, 1 if press else 0)
        reward = s.score - self._score
        self._score = s.score
        truncated = self.max_steps is not None and s.frame_number >= self.max_steps + 1
        return self._observation(), reward, bool(s.winner), bool(truncated), self._info(s)

    def render(self) -> np.ndarray:
        """The current frame as a new (512, 512, 3) uint8 R,G,B array."""
        return np.ascontiguousarray(self.game.frame[..., 2::-1])

    def close(self) -> None:
        """Nothing to release; present for the interface."""
