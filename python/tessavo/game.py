"""The brick game, headless, stepped one frame at a time; and BrickEnv, an environment with
Gymnasium's interface on it.

    g = tessavo.game.Game()
    s = g.step(256, 480, "left")      # mouse at (256, 480), left button held
    s.score, s.ball, g.frame.shape    # (512, 512, 4) B,G,R,A view, no copy per step

BrickEnv follows Gymnasium's documented Env and space interface. When Gymnasium is
installed, BrickEnv is a gymnasium.Env, its spaces are gymnasium.spaces.Box, and it is
registered as ENV_ID ("tessavo/Brick-v0") for gymnasium.make. Without Gymnasium it works
the same with the package's own Box and base, and the same seed gives the same episode
either way.
"""
import operator as _operator
import warnings as _warnings

import numpy as _np

from ._tessavo.game import Game, Script, Step

try:  # Gymnasium is optional: a trainer that has it gets its own classes.
    import gymnasium as _gym
    from gymnasium import spaces as _spaces
except ImportError:
    _gym = None

__all__ = ["Game", "Script", "Step", "BrickEnv", "Box", "ENV_ID"]

#: The id BrickEnv is registered under when Gymnasium is installed: gymnasium.make(ENV_ID).
ENV_ID = "tessavo/Brick-v0"


def _seed_value(seed, what="seed"):
    """A seed as a Python int >= 0 (numpy integers too; any width: the random source mixes
    wide seeds down), or TypeError / ValueError naming it."""
    if isinstance(seed, (bool, _np.bool_)):
        raise TypeError(f"{what} must be a non-negative int or None, not bool")
    try:
        value = _operator.index(seed)
    except TypeError:
        raise TypeError(f"{what} must be a non-negative int or None, not {type(seed).__name__}") from None
    if value < 0:
        raise ValueError(f"{what} must be a non-negative int or None, not {value}")
    return value


def _np_random(seed=None):
    """A numpy Generator and the seed it came from, as Gymnasium seeds its random sources:
    PCG64 over a SeedSequence of the seed (fresh entropy for None)."""
    sequence = _np.random.SeedSequence(None if seed is None else _seed_value(seed))
    return _np.random.Generator(_np.random.PCG64(sequence)), sequence.entropy


class _Box:
    """A bounded array space with the interface of gymnasium.spaces.Box: low, high, shape,
    dtype, np_random, seed(), sample(), contains() and `in`."""

    def __init__(self, low, high, shape=None, dtype=_np.float32, seed=None):
        self.dtype = _np.dtype(dtype)
        if shape is None:
            shape = _np.broadcast(_np.asarray(low), _np.asarray(high)).shape
        self.shape = tuple(_operator.index(n) for n in shape)
        self.low = _np.broadcast_to(_np.asarray(low, self.dtype), self.shape).copy()
        self.high = _np.broadcast_to(_np.asarray(high, self.dtype), self.shape).copy()
        if _np.any(self.low > self.high):
            raise ValueError("low must not be above high")
        self._np_random = None
        if seed is not None:
            self.seed(seed)

    @property
    def np_random(self):
        """The space's random source, seeded with fresh entropy on first use unless seed()
        came first."""
        if self._np_random is None:
            self.seed()
        return self._np_random

    @np_random.setter
    def np_random(self, value):
        self._np_random = value

    def seed(self, seed=None):
        """Seeds the space's random source; returns [the seed used]."""
        self._np_random, used = _np_random(seed)
        return [used]

    @property
    def is_np_flattenable(self):
        return True

    @property
    def bounded_below(self):
        return _np.ones(self.shape, bool) if self.dtype.kind in "iub" else -_np.inf < self.low

    @property
    def bounded_above(self):
        return _np.ones(self.shape, bool) if self.dtype.kind in "iub" else self.high < _np.inf

    def is_bounded(self, manner="both"):
        below, above = bool(_np.all(self.bounded_below)), bool(_np.all(self.bounded_above))
        if manner == "both":
            return below and above
        if manner == "below":
            return below
        if manner == "above":
            return above
        raise ValueError(f"manner must be 'both', 'below' or 'above', not {manner!r}")

    def sample(self, mask=None):
        """A value drawn uniformly from the space with its random source."""
        if mask is not None:
            raise ValueError("a Box space takes no sample mask")
        if self.dtype.kind in "iu":
            return self.np_random.integers(self.low, self.high, endpoint=True, dtype=self.dtype)
        return self.np_random.uniform(self.low, self.high).astype(self.dtype)

    def contains(self, x):
        """True when x has the space's shape, a dtype that casts to its dtype, and lies within
        its bounds."""
        if not isinstance(x, _np.ndarray):
            try:
                x = _np.asarray(x, dtype=self.dtype)
            except (ValueError, TypeError, OverflowError):
                return False
        return bool(_np.can_cast(x.dtype, self.dtype) and x.shape == self.shape and _np.all(x >= self.low)
                    and _np.all(x <= self.high))

    def __contains__(self, x):
        return self.contains(x)

    def to_jsonable(self, sample_n):
        return [_np.asarray(s).tolist() for s in sample_n]

    def from_jsonable(self, sample_n):
        return [_np.asarray(s, dtype=self.dtype) for s in sample_n]

    def __eq__(self, other):
        return (isinstance(other, _Box) and self.shape == other.shape and self.dtype == other.dtype
                and _np.array_equal(self.low, other.low) and _np.array_equal(self.high, other.high))

    def __repr__(self):
        def bound(a):
            return str(a.flat[0]) if a.size and _np.all(a == a.flat[0]) else str(a)
        return f"Box({bound(self.low)}, {bound(self.high)}, {self.shape}, {self.dtype})"


class _Env:
    """The part of gymnasium.Env's interface BrickEnv relies on, for use without Gymnasium."""

    metadata = {"render_modes": []}
    render_mode = None
    spec = None
    _np_random = None
    _np_random_seed = None

    @property
    def np_random(self):
        """The environment's random source: seeded by reset(seed=...), else fresh entropy."""
        if self._np_random is None:
            self._np_random, self._np_random_seed = _np_random()
        return self._np_random

    @np_random.setter
    def np_random(self, value):
        self._np_random, self._np_random_seed = value, -1

    @property
    def np_random_seed(self):
        """The seed of np_random (-1 when np_random was set directly)."""
        if self._np_random is None:
            self._np_random, self._np_random_seed = _np_random()
        return self._np_random_seed

    def reset(self, *, seed=None, options=None):
        if seed is not None:
            self._np_random, self._np_random_seed = _np_random(seed)

    def close(self):
        pass

    @property
    def unwrapped(self):
        return self

    def get_wrapper_attr(self, name):
        return getattr(self, name)

    def has_wrapper_attr(self, name):
        return hasattr(self, name)

    def set_wrapper_attr(self, name, value):
        setattr(self, name, value)

    def __enter__(self):
        return self

    def __exit__(self, *args):
        self.close()
        return False

    def __str__(self):
        return f"<{type(self).__name__} instance>"


if _gym is not None:
    Box = _spaces.Box
    _EnvBase = _gym.Env
else:
    Box = _Box
    Box.__name__ = Box.__qualname__ = "Box"
    _EnvBase = _Env


def _int_of(value, what):
    if isinstance(value, (bool, _np.bool_)):
        raise TypeError(f"{what} must be an int, not bool")
    try:
        return _operator.index(value)
    except TypeError:
        raise TypeError(f"{what} must be an int, not {type(value).__name__}") from None


class BrickEnv(_EnvBase):
    """The game as a reinforcement-learning environment with Gymnasium's interface:

        reset(seed=None, options=None) -> (observation, info)
        step(action) -> (observation, reward, terminated, truncated, info)

    action: (x, press) with x the paddle's target column 0..511 and press 0 or 1 (the left
      button, which launches the waiting ball), as ints (numpy integers, an int64 array such
      as action_space.sample() gives); a bare int is x without the button. Floats are refused.
    observation: the frame, a read-only (512, 512, 4) uint8 array, B,G,R,A; by default the
      game's own view (no copy, so it changes with the next step): copy_observations=True
      hands out copies instead.
    reward: the change of the score in the step.
    terminated: the wall is cleared. truncated: max_steps frames were run (None: never).
    info: score, deaths, frame, ball (x, y, xv, yv, hidden), paddle (x, realxv).

    Random source (Gymnasium's rule): reset(seed=n) seeds np_random from n (any int >= 0,
    numpy integers too; wide seeds are mixed down, not refused), and every reset draws the
    game's seed from np_random. So reset(seed=None) after a seeded reset continues that
    source (a new game, the same sequence of games on every run), and an environment never
    seeded starts from fresh entropy. The fixed game `tessavo play` runs is Game().

    render_mode: "rgb_array" (the default; render() returns a (512, 512, 3) uint8 R,G,B
    copy of the frame) or None (render() returns None). The environment holds nothing to
    release; close() and use as a context manager are there for the interface.
    """

    metadata = {"render_modes": ["rgb_array"], "render_fps": 60}

    def __init__(self, max_steps=None, copy_observations=False, render_mode="rgb_array"):
        if max_steps is not None:
            max_steps = _int_of(max_steps, "max_steps")
            if max_steps < 1:
                raise ValueError(f"max_steps must be a positive int or None, not {max_steps!r}")
        if render_mode is not None and (not isinstance(render_mode, str) or render_mode not in self.metadata["render_modes"]):
            raise ValueError(f"render_mode must be None or one of {self.metadata['render_modes']}, not {render_mode!r}")
        self.max_steps = max_steps
        self.copy_observations = bool(copy_observations)
        self.render_mode = render_mode
        self.game = Game()
        self.observation_space = Box(0, 255, (512, 512, 4), _np.uint8)
        self.action_space = Box(_np.array([0, 0], _np.int64), _np.array([511, 1], _np.int64), (2,), _np.int64)
        self._score = 0

    def _observation(self):
        frame = self.game.frame
        return frame.copy() if self.copy_observations else frame

    @staticmethod
    def _info(s):
        return {"score": s.score, "deaths": s.deaths, "frame": s.frame_number, "ball": s.ball, "paddle": s.paddle}

    def reset(self, seed=None, options=None):
        """Starts a new game and returns (observation, info): the frame drawn with the mouse at
        rest. seed: None or an int >= 0 seeding np_random; the game's seed is drawn from
        np_random. options: None or a dict (no options are read)."""
        if seed is not None:
            seed = _seed_value(seed)
        if options is not None and not isinstance(options, dict):
            raise TypeError(f"options must be a dict or None, not {type(options).__name__}")
        super().reset(seed=seed)
        self.game.reset(seed=int(self.np_random.integers(0, 2**32)))
        s = self.game.step(0, 0)
        self._score = s.score
        return self._observation(), self._info(s)

    def _action(self, action):
        if isinstance(action, _np.ndarray) and action.ndim == 0:
            action = action[()]
        if isinstance(action, (str, bytes)):
            raise TypeError(f"action must be x or (x, press) of ints, not {type(action).__name__}")
        if isinstance(action, (bool, _np.bool_)) or not hasattr(action, "__len__"):
            return _int_of(action, "action"), 0
        if len(action) != 2:
            raise ValueError(f"action must be x or (x, press), not {len(action)} values")
        return _int_of(action[0], "action x"), _int_of(action[1], "action press")

    def step(self, action):
        """Runs one frame with the action; see the class description."""
        x, press = self._action(action)
        if not 0 <= x <= 511 or press not in (0, 1):
            raise ValueError(f"action must have x in 0..511 and press 0 or 1, not ({x}, {press})")
        s = self.game.step(x, 480, 1 if press else 0)
        reward = s.score - self._score
        self._score = s.score
        truncated = self.max_steps is not None and s.frame_number >= self.max_steps + 1
        return self._observation(), reward, bool(s.winner), bool(truncated), self._info(s)

    def render(self):
        """With render_mode "rgb_array", the current frame as a new (512, 512, 3) uint8 R,G,B
        array; with render_mode None, None."""
        if self.render_mode is None:
            return None
        return _np.ascontiguousarray(self.game.frame[..., 2::-1])

    def close(self):
        """Nothing to release; present for the interface."""


if _gym is not None:
    try:
        if ENV_ID not in _gym.registry:
            _gym.register(id=ENV_ID, entry_point="tessavo.game:BrickEnv")
    except Exception as e:  # registering is a convenience: the class works without it
        _warnings.warn(f"tessavo.game: could not register {ENV_ID} with Gymnasium: {e}", RuntimeWarning)
