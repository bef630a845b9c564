"""The brick game as a reinforcement-learning environment with Gymnasium's interface:
BrickEnv (one game) and BrickVectorEnv (N games stepped together in C++ across threads).

    env = tessavo.env.BrickEnv(observation="grey", size=84, action="discrete", frameskip=4)
    obs, info = env.reset(seed=1)
    obs, reward, terminated, truncated, info = env.step(env.action_space.sample())

Every decision (how an action becomes the mouse, the observation forms, the episode rules,
frame skipping, sticky actions, no-op starts, snapshots, the threads) is the environment
library's; this module maps Gymnasium's calls onto it. When Gymnasium is installed the
classes are gymnasium.Env and gymnasium.vector.VectorEnv, the spaces are Gymnasium's, and
the ids of REGISTERED are registered for gymnasium.make and gymnasium.make_vec. Without
Gymnasium everything works the same with the package's own spaces and bases, and a seed
gives the same episodes either way.

The game's rules, as the environment sees them:
  - the paddle follows the cursor's column; the left button launches a waiting ball, but only
    on a new press: the environment turns "fire" into press-and-release, so fire held step
    after step presses every other frame and a lost ball is always launched again;
  - the reward is the change of the score: a brick pays 200 when its flash ends, about a
    second (63 frames) after the hit; losing the ball halves the score (so the penalty grows
    with the score) and counts one in info["deaths"];
  - an episode terminates when the wall is cleared, or, with end_on_ball_lost=True, when a
    ball is lost; the registered ids truncate it after their max_episode_steps.
"""
import functools as _functools
import operator as _operator
import warnings as _warnings

import numpy as _np

from ._tessavo import env as _core

try:  # Gymnasium is optional: a trainer that has it gets its own classes.
    import gymnasium as _gym
    from gymnasium import spaces as _spaces
except ImportError:
    _gym = None

__all__ = ["BrickEnv", "BrickVectorEnv", "Box", "Discrete", "MultiDiscrete", "ResetNeeded", "ENV_ID", "REGISTERED",
           "STATE_SIZE", "STATE_FIELDS"]

#: The first id, kept as it was registered: gymnasium.make(ENV_ID).
ENV_ID = "tessavo/Brick-v0"

#: Length of the state observation, and what its entries are.
STATE_SIZE = _core.STATE_SIZE
STATE_FIELDS = list(_core.STATE_FIELDS)

#: The registered ids: id -> (BrickEnv keyword arguments, max_episode_steps). Episodes last
#: at most 18,000 frames (five minutes of play at 60 frames a second) whatever the frame skip.
REGISTERED = {
    "tessavo/Brick-v0": ({}, 18000),
    "tessavo/Brick-v1": ({"observation": "rgb", "action": "multi_discrete"}, 18000),
    "tessavo/Brick84-v1": ({"observation": "grey", "size": 84, "action": "discrete", "frameskip": 4,
                            "repeat_action_probability": 0.25}, 4500),
    "tessavo/BrickRGB84-v1": ({"observation": "rgb", "size": 84, "action": "discrete", "frameskip": 4,
                               "repeat_action_probability": 0.25}, 4500),
    "tessavo/BrickState-v1": ({"observation": "state", "action": "discrete", "frameskip": 2}, 9000),
    "tessavo/BrickStateContinuous-v1": ({"observation": "state", "action": "unit", "frameskip": 2}, 9000),
}



# ---------------------------------------------------------------- seeds and random sources

def _seed_value(seed, what="seed"):
    """A seed as a Python int >= 0 (numpy integers too; any width), or TypeError / ValueError
    naming it."""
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


def _game_seed(seed):
    """The environment library's 64-bit seed for a seed of any width: its SeedSequence's first
    word, so wide seeds are mixed down, never cut."""
    return int(_np.random.SeedSequence(seed).generate_state(1, _np.uint64)[0])


# ---------------------------------------------------------------- spaces without Gymnasium

class _Space:
    """What the package's own spaces share: a random source seeded by seed()."""

    _np_random = None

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

    def __contains__(self, x):
        return self.contains(x)

    def to_jsonable(self, sample_n):
        return [_np.asarray(s).tolist() for s in sample_n]

    def from_jsonable(self, sample_n):
        return [_np.asarray(s, dtype=self.dtype) for s in sample_n]


class _Box(_Space):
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
        if seed is not None:
            self.seed(seed)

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

    def __eq__(self, other):
        return (isinstance(other, _Box) and self.shape == other.shape and self.dtype == other.dtype
                and _np.array_equal(self.low, other.low) and _np.array_equal(self.high, other.high))

    def __repr__(self):
        def bound(a):
            return str(a.flat[0]) if a.size and _np.all(a == a.flat[0]) else str(a)
        return f"Box({bound(self.low)}, {bound(self.high)}, {self.shape}, {self.dtype})"


class _MultiDiscrete(_Space):
    """Whole numbers 0 <= x[i] < nvec[i], as gymnasium.spaces.MultiDiscrete."""

    def __init__(self, nvec, dtype=_np.int64, seed=None):
        self.dtype = _np.dtype(dtype)
        self.nvec = _np.asarray(nvec, self.dtype)
        self.shape = self.nvec.shape
        self.start = _np.zeros(self.shape, self.dtype)
        if seed is not None:
            self.seed(seed)

    def sample(self, mask=None):
        if mask is not None:
            raise ValueError("this space takes no sample mask")
        return self.np_random.integers(0, self.nvec, dtype=self.dtype)

    def contains(self, x):
        x = _np.asarray(x)
        return bool(x.shape == self.shape and x.dtype.kind in "iu" and _np.all(x >= 0) and _np.all(x < self.nvec))

    def __eq__(self, other):
        return isinstance(other, _MultiDiscrete) and _np.array_equal(self.nvec, other.nvec)

    def __repr__(self):
        return f"MultiDiscrete({self.nvec})"


class _Discrete(_Space):
    """A whole number 0 <= x < n, as gymnasium.spaces.Discrete."""

    def __init__(self, n, seed=None, start=0):
        self.n = _np.int64(n)
        self.start = _np.int64(start)
        self.shape = ()
        self.dtype = _np.dtype(_np.int64)
        if seed is not None:
            self.seed(seed)

    def sample(self, mask=None):
        if mask is not None:
            raise ValueError("this space takes no sample mask")
        return _np.int64(self.start + self.np_random.integers(self.n))

    def contains(self, x):
        if isinstance(x, int) and not isinstance(x, bool):
            value = x
        elif isinstance(x, (_np.generic, _np.ndarray)) and x.dtype.kind in "iu" and x.shape == ():
            value = int(x)
        else:
            return False
        return bool(self.start <= value < self.start + self.n)

    def __eq__(self, other):
        return isinstance(other, _Discrete) and self.n == other.n and self.start == other.start

    def __repr__(self):
        return f"Discrete({self.n})"


class _ResetNeeded(Exception):
    """Raised by step() or render() before the first reset()."""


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


class _VectorEnv:
    """The part of gymnasium.vector.VectorEnv's interface BrickVectorEnv relies on."""

    metadata = {}
    render_mode = None
    spec = None
    closed = False

    @property
    def unwrapped(self):
        return self

    def close(self):
        self.closed = True

    def __enter__(self):
        return self

    def __exit__(self, *args):
        self.close()
        return False


if _gym is not None:
    Box = _spaces.Box
    Discrete = getattr(_spaces, "Discrete", _Discrete)
    MultiDiscrete = getattr(_spaces, "MultiDiscrete", _MultiDiscrete)
    _EnvBase = _gym.Env
    try:
        from gymnasium.error import ResetNeeded
    except ImportError:
        ResetNeeded = _ResetNeeded
    try:
        from gymnasium.vector import VectorEnv as _VectorBase
    except ImportError:  # a Gymnasium without the vector module
        _VectorBase = _VectorEnv
else:
    Box, Discrete, MultiDiscrete, ResetNeeded = _Box, _Discrete, _MultiDiscrete, _ResetNeeded
    for _cls, _name in ((_Box, "Box"), (_Discrete, "Discrete"), (_MultiDiscrete, "MultiDiscrete"),
                        (_ResetNeeded, "ResetNeeded")):
        _cls.__name__ = _cls.__qualname__ = _name
    _EnvBase = _Env
    _VectorBase = _VectorEnv


# ---------------------------------------------------------------- arguments

def _int_of(value, what):
    if isinstance(value, (bool, _np.bool_)):
        raise TypeError(f"{what} must be an int, not bool")
    try:
        return _operator.index(value)
    except TypeError:
        raise TypeError(f"{what} must be an int, not {type(value).__name__}") from None


def _real_of(value, what):
    if isinstance(value, (bool, _np.bool_)) or not isinstance(value, (int, float, _np.integer, _np.floating)):
        raise TypeError(f"{what} must be a real number, not {type(value).__name__}")
    return float(value)


def _flag(value, what):
    if not isinstance(value, bool):
        raise TypeError(f"{what} must be True or False, not {type(value).__name__}")
    return value


def _choice(value, what, canonical):
    """A kind's own name, by the library's `canonical` (which names the choices when it fails)."""
    if not isinstance(value, str):
        raise TypeError(f"{what} must be a str, not {type(value).__name__}")
    return canonical(value)


def _size_of(size, observation):
    """(height, width) of an image observation from None (the 512 x 512 frame), an int n (n x n)
    or a pair (height, width)."""
    if size is None:
        return _core.FRAME_SIDE, _core.FRAME_SIDE
    if observation in ("bgra", "state"):
        raise ValueError(f"size applies to the rgb and grey observations, not {observation!r}")
    if isinstance(size, (tuple, list)):
        if len(size) != 2:
            raise ValueError(f"size must be an int or (height, width), not {len(size)} values")
        return _int_of(size[0], "size height"), _int_of(size[1], "size width")
    n = _int_of(size, "size")
    return n, n


def _core_options(action, columns, observation, size, frameskip, maxpool, repeat_action_probability, noop_max,
                  end_on_ball_lost, max_episode_steps):
    observation = _choice(observation, "observation", _core.observation_kind)
    height, width = _size_of(size, observation)
    return dict(action=_choice(action, "action", _core.action_kind), columns=_int_of(columns, "columns"),
                observation=observation, width=width, height=height, frameskip=_int_of(frameskip, "frameskip"),
                maxpool=_flag(maxpool, "maxpool"),
                repeat_action_probability=_real_of(repeat_action_probability, "repeat_action_probability"),
                noop_max=_int_of(noop_max, "noop_max"), end_on_ball_lost=_flag(end_on_ball_lost, "end_on_ball_lost"),
                max_episode_steps=max_episode_steps)


def _spaces_of(options):
    """The observation and action spaces, as the environment library describes them."""
    (shape, dtype, low, high), (form, adtype, alow, ahigh, counts) = _core.spaces(**options)
    dtype = _np.dtype(dtype)
    if len(low) == 1:  # one bound for every element (an image): a scalar, as Box takes it
        low, high = dtype.type(low[0]), dtype.type(high[0])
    else:
        low, high = _np.asarray(low, dtype), _np.asarray(high, dtype)
    observation = Box(low, high, tuple(shape), dtype)
    if form == "box":
        action = Box(_np.asarray(alow, adtype), _np.asarray(ahigh, adtype), (len(alow),), _np.dtype(adtype))
    elif form == "multi_discrete":
        action = MultiDiscrete(list(counts))
    else:
        action = Discrete(counts[0])
    return observation, action


def _action_pair(kind, action):
    """An action as the two numbers the environment library decodes."""
    if isinstance(action, _np.ndarray) and action.ndim == 0:
        action = action[()]
    if isinstance(action, (str, bytes)):
        raise TypeError(f"action must be numbers, not {type(action).__name__}")
    if kind == "discrete":
        if isinstance(action, _np.ndarray) and action.shape == (1,):
            action = action[0]
        return _int_of(action, "action"), 0
    if kind == "unit":
        if not hasattr(action, "__len__") or len(action) != 2:
            raise ValueError("action must be two real numbers in -1..1 (cursor, fire)")
        return _real_of(action[0], "action cursor"), _real_of(action[1], "action fire")
    if isinstance(action, (bool, _np.bool_)) or not hasattr(action, "__len__"):
        return _int_of(action, "action"), 0
    if len(action) != 2:
        raise ValueError(f"action must be x or (x, press), not {len(action)} values")
    return _int_of(action[0], "action x"), _int_of(action[1], "action press")


def _vector_actions(kind, actions, n):
    """A batch of actions as the (n, 2) float64 array the vector library decodes."""
    a = _np.asarray(actions)
    if kind != "unit" and a.dtype.kind not in "iu":
        raise TypeError(f"actions must be ints for the {kind} action space, not an array of {a.dtype}")
    if kind == "unit" and a.dtype.kind not in "iuf":
        raise TypeError(f"actions must be real numbers, not an array of {a.dtype}")
    if kind == "discrete":
        a = a.reshape(-1)
        if a.shape != (n,):
            raise ValueError(f"actions must be {n} ints, not shape {_np.shape(actions)}")
        out = _np.zeros((n, 2), _np.float64)
        out[:, 0] = a
        return out
    if a.shape != (n, 2):
        raise ValueError(f"actions must have shape ({n}, 2), not {a.shape}")
    return a.astype(_np.float64)


# ---------------------------------------------------------------- one environment

class BrickEnv(_EnvBase):
    """The game as a reinforcement-learning environment with Gymnasium's interface:

        reset(seed=None, options=None) -> (observation, info)
        step(action) -> (observation, reward, terminated, truncated, info)

    action (the action_space follows it):
      "box"             (x, press): ints, x the cursor's column 0..511, press 0 or 1; a bare
                        int is x without fire (Box(0, [511, 1], int64), the first form);
      "multi_discrete"  the same pair as MultiDiscrete([512, 2]);
      "discrete"        Discrete(2 * columns): column c = a % columns (its band's centre),
                        fire when a >= columns;
      "unit"            Box(-1, 1, (2,), float32): cursor -1..1 across the field, fire when
                        the second value is above 0 (values outside -1..1 are clipped).
      Fire is a press: the button goes down when fire is asked for and was up in the frame
      before, so held fire keeps relaunching. Floats are refused by the integer forms.
    observation:
      "bgra"   the frame as the game draws it, (512, 512, 4) uint8 B, G, R, A;
      "rgb"    (H, W, 3) uint8, the frame at 512 x 512 or area-averaged to `size`;
      "grey"   (H, W, 1) uint8 luma, area-averaged to `size` (84 gives the Atari form);
      "state"  STATE_SIZE float32 (STATE_FIELDS: ball, paddle, the 64 bricks, score, deaths),
               bounded by observation_space.low and high.
      size: None (512), an int n (n x n) or (height, width). A new array every step unless
      copy_observations=False, which hands out one read-only array that the next step rewrites.
    frameskip: frames per step (the reward is summed); image observations are then the maximum
      of the last two frames (maxpool=False: the last frame). repeat_action_probability: the
      chance, each frame, that the previous frame's action is kept (sticky actions).
      noop_max: reset() runs 0..noop_max frames without action. All of them draw from the
      environment's seeded random source, so a seed repeats them exactly.
    reward: the change of the score in the step (see the module's description).
    terminated: the wall is cleared, or a ball was lost with end_on_ball_lost=True.
    truncated: max_steps steps were run (None: never; the registered ids set a limit).
    info: score, deaths (balls lost), bricks (left on the field), frame, steps, noops, winner,
      ball (x, y, xv, yv, hidden), paddle (x, realxv).

    Random source (Gymnasium's rule): reset(seed=n) seeds np_random and the game's own source
    from n (any int >= 0, numpy integers too; wide seeds are mixed down); reset() without a
    seed goes on with the game's source (a new game, the same sequence of games on every run);
    an environment never seeded starts from fresh entropy.

    Snapshots: clone_state() returns bytes (a few kilobytes) holding everything the next frames
    depend on; restore_state(state) makes the following steps exactly those that followed the
    clone. pickle and copy.deepcopy go through them.

    step() and render() before the first reset() raise ResetNeeded, as Gymnasium's order
    enforcing does. render_mode: "rgb_array" (the default; render() returns a new (512, 512, 3)
    uint8 R, G, B frame) or None (render() returns None).
    """

    metadata = {"render_modes": ["rgb_array"], "render_fps": 60}

    def __init__(self, max_steps=None, copy_observations=True, render_mode="rgb_array", *, action="box", columns=16,
                 observation="bgra", size=None, frameskip=1, maxpool=True, repeat_action_probability=0.0, noop_max=0,
                 end_on_ball_lost=False):
        if max_steps is not None:
            max_steps = _int_of(max_steps, "max_steps")
            if max_steps < 1:
                raise ValueError(f"max_steps must be a positive int or None, not {max_steps!r}")
        if render_mode is not None and (not isinstance(render_mode, str) or render_mode not in self.metadata["render_modes"]):
            raise ValueError(f"render_mode must be None or one of {self.metadata['render_modes']}, not {render_mode!r}")
        self._arguments = dict(max_steps=max_steps, copy_observations=copy_observations, render_mode=render_mode,
                               action=action, columns=columns, observation=observation, size=size, frameskip=frameskip,
                               maxpool=maxpool, repeat_action_probability=repeat_action_probability,
                               noop_max=noop_max, end_on_ball_lost=end_on_ball_lost)
        self.copy_observations = _flag(copy_observations, "copy_observations")
        options = _core_options(action, columns, observation, size, frameskip, maxpool, repeat_action_probability,
                                noop_max, end_on_ball_lost, max_steps or 0)
        self.max_steps = max_steps
        self.render_mode = render_mode
        self._kind = options["action"]
        self._core = _core.BrickEnv(**options)
        #: The game under the environment: autopilot() (the built-in player's next mouse),
        #: frame() (a copy of the (512, 512, 4) B, G, R, A frame) and json() (its trace line).
        self.game = self._core
        self.observation_space, self.action_space = _spaces_of(options)

    def _observation(self):
        return self._core.observation(self.copy_observations)

    def reset(self, seed=None, options=None):
        """Starts a new game and returns (observation, info). seed: None or an int >= 0 that
        seeds np_random and the game; options: None or a dict (no options are read)."""
        if seed is not None:
            seed = _seed_value(seed)
        if options is not None and not isinstance(options, dict):
            raise TypeError(f"options must be a dict or None, not {type(options).__name__}")
        super().reset(seed=seed)
        if seed is not None:
            self._core.reset(_game_seed(seed))
        elif not self._core.started():
            self._core.reset(int(self.np_random.integers(0, 2**63)))
        else:
            self._core.reset(None)
        return self._observation(), self._core.info()

    def step(self, action):
        """Runs one step with the action; see the class description."""
        if not self._core.started():
            raise ResetNeeded("Cannot call env.step() before calling env.reset()")
        a0, a1 = _action_pair(self._kind, action)
        reward, terminated, truncated = self._core.step(a0, a1)
        return self._observation(), reward, terminated, truncated, self._core.info()

    def render(self):
        """With render_mode "rgb_array", the current frame as a new (512, 512, 3) uint8 R, G, B
        array; with render_mode None, None."""
        if self.render_mode is None:
            return None
        if not self._core.started():
            raise ResetNeeded("Cannot call env.render() before calling env.reset()")
        return self._core.render()

    def clone_state(self):
        """The game and the environment's own state as bytes, for restore_state()."""
        if not self._core.started():
            raise ResetNeeded("Cannot clone the state before calling env.reset()")
        return self._core.save()

    def restore_state(self, state):
        """Goes back to a clone_state() value of an environment with the same options;
        ValueError for bytes that are not one."""
        if not isinstance(state, (bytes, bytearray, memoryview)):
            raise TypeError(f"state must be bytes from clone_state(), not {type(state).__name__}")
        self._core.restore(bytes(state))

    def close(self):
        """Nothing to release; present for the interface."""

    # pickle and deepcopy: the arguments, the snapshot and the random source.
    def __getstate__(self):
        return {"arguments": self._arguments, "state": self._core.save() if self._core.started() else None,
                "np_random": self._np_random, "np_random_seed": getattr(self, "_np_random_seed", None),
                "spec": self.spec}

    def __setstate__(self, saved):
        BrickEnv.__init__(self, **saved["arguments"])
        if saved["state"] is not None:
            self._core.restore(saved["state"])
        self._np_random = saved["np_random"]
        self._np_random_seed = saved["np_random_seed"]
        self.spec = saved["spec"]


# ---------------------------------------------------------------- N environments

class BrickVectorEnv(_VectorBase):
    """num_envs games stepped together by the environment library, across `threads` threads
    (0: one per processor the process may use), the GIL released; Gymnasium's VectorEnv interface:

        reset(seed=None, options=None) -> (observations, infos)
        step(actions) -> (observations, rewards, terminations, truncations, infos)

    It takes BrickEnv's keyword arguments (action, columns, observation, size, frameskip,
    maxpool, repeat_action_probability, noop_max, end_on_ball_lost) and max_episode_steps
    (None: no limit). Autoreset is Gymnasium 1.x's next-step mode: an environment whose episode
    ended is reset in the following step, whose action it ignores (reward 0, both flags
    False, the reset's observation). reset(seed=n) seeds environment i with n + i; a list
    gives each its own. Environment i runs exactly the episodes of a BrickEnv with the same
    arguments and seed, reset whenever its episode ends. Every step returns new arrays.
    infos: score, deaths, bricks, frame (each an array, with the "_" masks Gymnasium uses).
    """

    metadata = {"render_modes": [], "autoreset_mode": "NextStep"}

    def __init__(self, num_envs, threads=0, max_episode_steps=None, *, action="box", columns=16, observation="bgra",
                 size=None, frameskip=1, maxpool=True, repeat_action_probability=0.0, noop_max=0,
                 end_on_ball_lost=False, render_mode=None):
        if render_mode is not None:
            raise ValueError(f"render_mode must be None for the vector environment, not {render_mode!r}")
        if max_episode_steps is not None:
            max_episode_steps = _int_of(max_episode_steps, "max_episode_steps")
            if max_episode_steps < 1:
                raise ValueError(f"max_episode_steps must be a positive int or None, not {max_episode_steps!r}")
        options = _core_options(action, columns, observation, size, frameskip, maxpool, repeat_action_probability,
                                noop_max, end_on_ball_lost, max_episode_steps or 0)
        self._kind = options["action"]
        self._core = _core.VectorEnv(num_envs=_int_of(num_envs, "num_envs"), threads=_int_of(threads, "threads"),
                                     **options)
        self.num_envs = self._core.num_envs
        self.single_observation_space, self.single_action_space = _spaces_of(options)
        self.observation_space = self._batch(self.single_observation_space)
        self.action_space = self._batch(self.single_action_space)
        if _gym is not None:
            try:
                from gymnasium.vector import AutoresetMode
                self.metadata = dict(self.metadata, autoreset_mode=AutoresetMode.NEXT_STEP)
            except ImportError:  # Gymnasium before 1.1 names no modes: next-step is its only one
                pass
        self.render_mode = None
        self._started = False

    def _batch(self, space):
        if _gym is not None:
            try:
                from gymnasium.vector.utils import batch_space
                return batch_space(space, self.num_envs)
            except ImportError:
                pass
        if isinstance(space, _Discrete):
            return _MultiDiscrete(_np.full(self.num_envs, space.n))
        if isinstance(space, _MultiDiscrete):
            return _MultiDiscrete(_np.tile(space.nvec, (self.num_envs, 1)))
        return _Box(_np.broadcast_to(space.low, (self.num_envs,) + space.shape),
                    _np.broadcast_to(space.high, (self.num_envs,) + space.shape), (self.num_envs,) + space.shape,
                    space.dtype)

    def _infos(self):
        infos = self._core.infos()
        mask = _np.ones(self.num_envs, bool)
        for key in list(infos):
            infos["_" + key] = mask
        return infos

    def reset(self, seed=None, options=None):
        """Resets every environment; returns (observations, infos)."""
        if options is not None and not isinstance(options, dict):
            raise TypeError(f"options must be a dict or None, not {type(options).__name__}")
        if seed is None:
            seeds = [None] * self.num_envs if self._started else [
                _game_seed(s) for s in _np.random.SeedSequence().generate_state(self.num_envs, _np.uint32)]
        elif isinstance(seed, (list, tuple)):
            if len(seed) != self.num_envs:
                raise ValueError(f"seed must give {self.num_envs} seeds, not {len(seed)}")
            seeds = [None if s is None else _game_seed(_seed_value(s)) for s in seed]
        else:
            base = _seed_value(seed)
            seeds = [_game_seed(base + i) for i in range(self.num_envs)]
        obs = self._core.reset(seeds)
        self._started = True
        return obs, self._infos()

    def step(self, actions):
        """Steps every environment; returns (observations, rewards, terminations, truncations, infos)."""
        if not self._started:
            raise ResetNeeded("Cannot call step() before calling reset()")
        obs, rewards, terminated, truncated = self._core.step(_vector_actions(self._kind, actions, self.num_envs))
        return obs, rewards, terminated, truncated, self._infos()

    def close(self, **kwargs):
        self.closed = True

    def close_extras(self, **kwargs):
        pass


# ---------------------------------------------------------------- registration

def _vector_maker(max_episode_steps):
    return _functools.partial(BrickVectorEnv, max_episode_steps=max_episode_steps)


def _gymnasium_major():
    try:
        return int(str(_gym.__version__).split(".")[0])
    except (AttributeError, ValueError):
        return 0


if _gym is not None:
    # gymnasium.make_vec(id, vectorization_mode="vector_entry_point") makes a BrickVectorEnv on
    # Gymnasium 1.x, which hands it the id's options and whose vector envs autoreset in the next
    # step as BrickVectorEnv does. Gymnasium 0.29's "custom" mode hands over no options (every id
    # would get the default form) and its vector envs autoreset in the same step, so there the
    # ids have no vector entry point: make_vec says so, and BrickVectorEnv is made directly.
    _VECTOR_ENTRY_POINTS = _gymnasium_major() >= 1
    for _id, (_kwargs, _limit) in REGISTERED.items():
        _maker = f"_make_vector_{_id.split('/')[1].replace('-', '_')}"
        globals()[_maker] = _vector_maker(_limit)
        try:
            if _id in _gym.registry:
                continue
            if _VECTOR_ENTRY_POINTS:
                _gym.register(id=_id, entry_point="tessavo.env:BrickEnv", kwargs=dict(_kwargs),
                              max_episode_steps=_limit, vector_entry_point=f"tessavo.env:{_maker}")
            else:
                _gym.register(id=_id, entry_point="tessavo.env:BrickEnv", kwargs=dict(_kwargs),
                              max_episode_steps=_limit)
        except Exception as e:  # registering is a convenience: the classes work without it
            _warnings.warn(f"tessavo.env: could not register {_id} with Gymnasium: {e}", RuntimeWarning)
