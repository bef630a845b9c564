"""tessavo.env: every registered form against the interface checker (and Gymnasium's own
check_env when gymnasium imports), the action forms trainers send, fresh observations,
order enforcing, determinism, snapshots and pickling, the vector env against single envs,
and a learner that beats the random policy."""
import copy
import hashlib
import pickle

import numpy as np
import pytest

from tessavo import env as tenv
from test_gym import check_brick_env

try:
    import gymnasium
except ImportError:
    gymnasium = None


def make(env_id, **extra):
    kwargs, _ = tenv.REGISTERED[env_id]
    return tenv.BrickEnv(**dict(kwargs, **extra))


def digest(obs):
    return hashlib.sha1(np.ascontiguousarray(obs)).digest()


def trajectory(env, seed, steps, actions_seed=3):
    env.action_space.seed(actions_seed)
    obs, _ = env.reset(seed=seed)
    out = [digest(obs)]
    for _ in range(steps):
        obs, reward, terminated, truncated, info = env.step(env.action_space.sample())
        out.append((digest(obs), reward, terminated, truncated, info["score"], info["deaths"], info["ball"]))
    return out


@pytest.mark.parametrize("env_id", list(tenv.REGISTERED))
def test_every_registered_form_passes_the_checker(env_id):
    check_brick_env(make(env_id))
    check_brick_env(make(env_id, copy_observations=False))


@pytest.mark.parametrize("env_id", list(tenv.REGISTERED))
def test_every_registered_id_passes_gymnasiums_own_checker(env_id):
    gym = pytest.importorskip("gymnasium")
    from gymnasium.utils.env_checker import check_env

    made = gym.make(env_id)
    assert made.spec.max_episode_steps == tenv.REGISTERED[env_id][1]
    check_env(made.unwrapped)
    check_brick_env(made)
    made.close()


@pytest.mark.parametrize("env_id", list(tenv.REGISTERED))
def test_the_same_seed_gives_the_same_trajectory(env_id):
    extra = {"noop_max": 8, "repeat_action_probability": 0.3} if "State" in env_id else {}
    a, b = make(env_id, **extra), make(env_id, **extra)
    first = trajectory(a, 17, 600)
    assert trajectory(b, 17, 600) == first
    assert trajectory(a, 18, 600) != first


@pytest.mark.parametrize("action,space_type", [("box", "Box"), ("multi_discrete", "MultiDiscrete"),
                                               ("discrete", "Discrete"), ("unit", "Box")])
def test_each_action_form_takes_what_its_space_samples(action, space_type):
    env = tenv.BrickEnv(action=action, observation="state")
    assert type(env.action_space).__name__ == space_type
    env.action_space.seed(0)
    env.reset(seed=0)
    for _ in range(50):
        a = env.action_space.sample()
        assert a in env.action_space
        env.step(a)


@pytest.mark.parametrize("action", [np.array([0.3, -0.2], np.float32), (0.3, -0.2), [np.float64(0.3), -0.2],
                                    np.array([[0.3, -0.2]]).reshape(2)])
def test_the_unit_form_takes_floats_as_trainers_send_them(action):
    a, b = tenv.BrickEnv(action="unit", observation="state"), tenv.BrickEnv(action="unit", observation="state")
    a.reset(seed=1)
    b.reset(seed=1)
    for _ in range(20):
        assert a.step(action)[4] == b.step((0.3, -0.2))[4]
    # -1..1 spans the field: -1 is the left edge, 1 the right one.
    for value, paddle in [(-1.0, 0.0), (1.0, 56.0)]:
        a.step((value, 0.0))
        assert a.game.json() and a.step((value, 0.0))[4]["paddle"][0] == paddle


@pytest.mark.parametrize("action,exc", [(np.float64(3.0), TypeError), (32, ValueError), (-1, ValueError),
                                        (True, TypeError), ("1", TypeError)])
def test_discrete_actions_are_ints_in_range(action, exc):
    env = tenv.BrickEnv(action="discrete", columns=16, observation="state")
    env.reset(seed=0)
    with pytest.raises(exc, match="action"):
        env.step(action)


def test_discrete_fire_held_keeps_relaunching():
    # Fire held every step with the paddle swapping sides now and then, so balls are missed:
    # every lost ball is launched again and the losses keep counting (the game launches only
    # on a new press).
    env = tenv.BrickEnv(action="discrete", columns=16, observation="state")
    env.reset(seed=4)
    for step in range(3000):
        _, _, _, _, info = env.step(16 if (step // 400) % 2 else 31)
    assert info["deaths"] >= 3


def test_observations_are_fresh_arrays_by_default():
    env = tenv.BrickEnv()
    o1, _ = env.reset(seed=2)
    o2 = env.step((256, 1))[0]
    assert o1 is not o2 and not np.shares_memory(o1, o2)
    kept = o2.copy()
    for _ in range(30):
        env.step((500, 1))
    assert np.array_equal(o2, kept), "a handed-out observation changed under its holder"
    shared = tenv.BrickEnv(copy_observations=False)
    s1, _ = shared.reset(seed=2)
    s2 = shared.step((256, 1))[0]
    assert s1 is s2 and not s2.flags.writeable


@pytest.mark.parametrize("value", [1, 0, None, "yes", np.bool_(True), 1.0])
def test_flags_are_strictly_bool(value):
    with pytest.raises(TypeError, match="copy_observations"):
        tenv.BrickEnv(copy_observations=value)
    with pytest.raises(TypeError, match="end_on_ball_lost"):
        tenv.BrickEnv(end_on_ball_lost=value)


@pytest.mark.parametrize("kwargs,exc,word", [
    ({"observation": "hsv"}, ValueError, "observation"), ({"action": "float"}, ValueError, "action"),
    ({"observation": "grey", "size": 0}, ValueError, "size"), ({"observation": "bgra", "size": 84}, ValueError, "size"),
    ({"frameskip": 0}, ValueError, "frameskip"), ({"frameskip": 2.0}, TypeError, "frameskip"),
    ({"repeat_action_probability": 2}, ValueError, "repeat_action_probability"),
    ({"noop_max": -1}, ValueError, "noop_max"), ({"columns": 0}, ValueError, "columns"),
    ({"observation": "grey", "size": (84, 84, 1)}, ValueError, "size")])
def test_bad_options_name_themselves(kwargs, exc, word):
    with pytest.raises(exc, match=word):
        tenv.BrickEnv(**kwargs)


def test_step_and_render_before_reset_raise_reset_needed():
    env = tenv.BrickEnv()
    with pytest.raises(tenv.ResetNeeded):
        env.step((0, 0))
    with pytest.raises(tenv.ResetNeeded):
        env.render()
    if gymnasium is not None:
        assert tenv.ResetNeeded is gymnasium.error.ResetNeeded


@pytest.mark.parametrize("observation,shape,dtype", [("bgra", (512, 512, 4), np.uint8), ("rgb", (512, 512, 3), np.uint8),
                                                      ("grey", (512, 512, 1), np.uint8),
                                                      ("state", (tenv.STATE_SIZE,), np.float32)])
def test_observation_forms_view_the_same_frame(observation, shape, dtype):
    env = tenv.BrickEnv(observation=observation)
    obs, _ = env.reset(seed=3)
    for _ in range(40):
        obs = env.step((300, 1))[0]
    assert obs.shape == shape and obs.dtype == dtype and obs in env.observation_space
    frame = env.game.frame  # B, G, R, A
    rgb = frame[..., [2, 1, 0]]
    if observation == "bgra":
        assert np.array_equal(obs, frame)
    elif observation == "rgb":
        assert np.array_equal(obs, rgb) and np.array_equal(env.render(), rgb)
    elif observation == "grey":
        luma = rgb.astype(np.float64) @ np.array([0.299, 0.587, 0.114])
        assert np.max(np.abs(obs[..., 0] - luma)) <= 1.0
    else:
        info = env.step((300, 1))[4]
        obs = env._observation()
        assert obs[7:71].sum() == info["bricks"] and obs[72] == info["deaths"]
        assert obs[0] * 64 == pytest.approx(info["ball"][0]) and obs[5] * 64 == pytest.approx(info["paddle"][0])
        assert len(tenv.STATE_FIELDS) == tenv.STATE_SIZE


def test_grey84_is_the_area_average_of_the_frame():
    env = tenv.BrickEnv(observation="grey", size=84)
    env.reset(seed=5)
    for _ in range(60):
        obs = env.step((200, 1))[0]
    rgb = env.game.frame[..., [2, 1, 0]].astype(np.float64)
    luma = rgb @ np.array([0.299, 0.587, 0.114])
    # The exact average over each output pixel's area: A[o, j] is the share of frame pixel j
    # inside output pixel o's span [o * 512 / 84, (o + 1) * 512 / 84).
    edges = np.arange(85) * 512 / 84
    j = np.arange(512)
    A = np.clip(np.minimum(edges[1:, None], j + 1) - np.maximum(edges[:-1, None], j), 0, None) / (512 / 84)
    fine = A @ luma @ A.T
    assert obs.shape == (84, 84, 1)
    assert np.max(np.abs(obs[..., 0] - fine)) <= 1.0
    assert fine.max() > 100  # the wall is in the picture


def test_episodes_end_on_a_lost_ball_when_asked():
    env = tenv.BrickEnv(observation="state", end_on_ball_lost=True)
    env.reset(seed=0)
    for step in range(5000):
        _, _, terminated, _, info = env.step((256 if step < 2 else 0, 1))
        if terminated:
            break
    assert terminated and info["deaths"] == 1


def test_registered_episodes_are_truncated():
    gym = pytest.importorskip("gymnasium")
    made = gym.make("tessavo/BrickState-v1", max_episode_steps=30)
    made.reset(seed=0)
    truncated = [made.step(0)[3] for _ in range(30)]
    assert truncated == [False] * 29 + [True]


@pytest.mark.parametrize("env_id", ["tessavo/BrickState-v1", "tessavo/Brick84-v1", "tessavo/Brick-v0"])
def test_a_restored_snapshot_repeats_the_next_steps_exactly(env_id):
    env = make(env_id, **({"repeat_action_probability": 0.25} if "State" in env_id else {}))
    env.action_space.seed(9)
    env.reset(seed=9)
    for _ in range(200):
        env.step(env.action_space.sample())
    state = env.clone_state()
    assert isinstance(state, bytes) and len(state) < 16384
    actions = [env.action_space.sample() for _ in range(1000 if "State" in env_id else 250)]

    def run(e):
        return [(digest(o), r, t) for o, r, t, _, _ in (e.step(a) for a in actions)]

    expected = run(env)
    env.restore_state(state)
    assert run(env) == expected
    other = make(env_id, **({"repeat_action_probability": 0.25} if "State" in env_id else {}))
    other.reset(seed=1)
    other.restore_state(state)
    assert run(other) == expected
    for clone in (pickle.loads(pickle.dumps(env)), copy.deepcopy(env)):
        clone.restore_state(state)
        assert run(clone) == expected


def test_pickle_and_deepcopy_carry_the_game_on():
    env = tenv.BrickEnv(observation="state", action="discrete", repeat_action_probability=0.2)
    env.reset(seed=3)
    for _ in range(100):
        env.step(20)
    twins = [pickle.loads(pickle.dumps(env)), copy.deepcopy(env)]
    expected = [digest(env.step(a)[0]) for a in range(32)]
    for twin in twins:
        assert [digest(twin.step(a)[0]) for a in range(32)] == expected
        assert twin.np_random.bit_generator.state == env.np_random.bit_generator.state
    assert pickle.loads(pickle.dumps(tenv.BrickEnv())).observation_space == tenv.BrickEnv().observation_space


@pytest.mark.parametrize("state,exc", [(b"", ValueError), (b"TSVSNAP1", ValueError), (b"x" * 100, ValueError),
                                       ("text", TypeError), (None, TypeError)])
def test_a_bad_state_is_refused(state, exc):
    env = tenv.BrickEnv(observation="state")
    env.reset(seed=0)
    before = env.clone_state()
    with pytest.raises(exc):
        env.restore_state(state)
    assert env.clone_state() == before


@pytest.mark.parametrize("observation,size,action,threads", [("state", None, "discrete", 3), ("grey", 84, "discrete", 2),
                                                              ("rgb", 32, "unit", 0), ("bgra", None, "box", 1)])
def test_the_vector_env_equals_single_envs_stepped_in_turn(observation, size, action, threads):
    n = 4
    kw = dict(observation=observation, size=size, action=action, frameskip=2, noop_max=3,
              repeat_action_probability=0.1, end_on_ball_lost=True)
    vec = tenv.BrickVectorEnv(n, threads=threads, max_episode_steps=60, **kw)
    singles = [tenv.BrickEnv(max_steps=60, **kw) for _ in range(n)]
    obs, _ = vec.reset(seed=40)
    for i, s in enumerate(singles):
        assert np.array_equal(s.reset(seed=40 + i)[0], obs[i])
    vec.action_space.seed(1)
    done = [False] * n
    resets = 0
    for _ in range(200):
        actions = vec.action_space.sample()
        obs, rewards, terminated, truncated, infos = vec.step(actions)
        assert obs.shape == (n,) + vec.single_observation_space.shape and obs in vec.observation_space
        for i, s in enumerate(singles):
            if done[i]:
                o, _ = s.reset()
                r, t, u = 0, False, False
                resets += 1
            else:
                o, r, t, u, _ = s.step(actions[i])
            assert np.array_equal(o, obs[i]) and r == rewards[i] and t == terminated[i] and u == truncated[i]
            done[i] = t or u
        assert list(vec._core.autoresetting()) == done
    assert resets > n


def test_the_vector_env_refuses_bad_batches():
    vec = tenv.BrickVectorEnv(3, observation="state", action="discrete")
    with pytest.raises(tenv.ResetNeeded):
        vec.step(np.zeros(3, np.int64))
    vec.reset(seed=0)
    with pytest.raises(ValueError, match="3"):
        vec.step(np.zeros(4, np.int64))
    with pytest.raises(TypeError, match="ints"):
        vec.step(np.zeros(3))
    with pytest.raises(ValueError, match="environment 1"):
        vec.step(np.array([0, 99, 0]))
    with pytest.raises(ValueError, match="seeds"):
        vec.reset(seed=[1, 2])


def test_a_simple_learner_beats_the_random_policy():
    """Cross-entropy search over a two-number policy (the paddle's target column is a * the
    ball's column + b) on the state observation, a few thousand steps in all, against the
    random policy's mean return over the same episodes."""
    def episode(policy, seed, steps):
        env = tenv.BrickEnv(observation="state", action="discrete", columns=16, frameskip=2)
        env.action_space.seed(seed)
        obs, _ = env.reset(seed=seed)
        total = 0.0
        for _ in range(steps):
            obs, reward, _, _, _ = env.step(policy(env, obs))
            total += reward
        return total

    def linear(theta):
        def policy(env, obs):
            target = theta[0] * obs[0] * 64 + theta[1]  # playfield units
            column = int(np.clip(target / 4.0, 0, 15))   # 16 columns of 4 units
            return 16 + column                           # always fire
        return policy

    rng = np.random.default_rng(0)
    mean, std = np.array([0.0, 32.0]), np.array([1.0, 16.0])
    for _ in range(4):
        candidates = mean + std * rng.standard_normal((8, 2))
        scores = [episode(linear(c), 100, 400) for c in candidates]
        elite = candidates[np.argsort(scores)[-3:]]
        mean, std = elite.mean(axis=0), elite.std(axis=0) + 0.05
    seeds = [1, 2, 3]
    learned = np.mean([episode(linear(mean), s, 2000) for s in seeds])
    randomly = np.mean([episode(lambda env, obs: env.action_space.sample(), s, 2000) for s in seeds])
    assert learned > randomly, (learned, randomly, mean)


def test_the_docs_table_lists_the_registered_ids():
    from pathlib import Path

    text = (Path(__file__).resolve().parents[2] / "docs" / "python.md").read_text()
    rows = {}
    for line in text.splitlines():
        if line.startswith("| `tessavo/"):
            cells = [c.strip() for c in line.strip("|").split("|")]
            rows[cells[0].strip("`")] = cells[1:]
    assert set(rows) == set(tenv.REGISTERED)
    for env_id, (kwargs, limit) in tenv.REGISTERED.items():
        observation, action, frameskip, sticky, steps = rows[env_id]
        env = tenv.BrickEnv(**kwargs)
        kind = kwargs.get("observation", "bgra")
        shape = env.observation_space.shape
        assert observation == (kind if kind == "state" else f"{kind} {shape[1]} x {shape[0]}"), env_id
        assert action == kwargs.get("action", "box"), env_id
        assert int(frameskip) == kwargs.get("frameskip", 1) and float(sticky) == kwargs.get("repeat_action_probability", 0)
        assert int(steps) == limit and limit * kwargs.get("frameskip", 1) == 18000, env_id


@pytest.mark.parametrize("env_id", ["tessavo/Brick84-v1", "tessavo/BrickState-v1"])
def test_make_vec_builds_the_native_vector_env_of_the_id_on_gymnasium_1(env_id):
    gym = pytest.importorskip("gymnasium")
    if int(gym.__version__.split(".")[0]) < 1:
        # 0.29 would hand the vector env none of the id's options: no vector entry point there
        assert gym.spec(env_id).vector_entry_point is None
        return
    vec = gym.make_vec(env_id, num_envs=3, vectorization_mode="vector_entry_point")
    assert isinstance(vec.unwrapped, tenv.BrickVectorEnv)
    single = make(env_id)
    assert vec.single_observation_space == single.observation_space
    obs, _ = vec.reset(seed=4)
    assert obs.shape == (3,) + single.observation_space.shape
    first, _ = single.reset(seed=4)
    assert np.array_equal(obs[0], first)
