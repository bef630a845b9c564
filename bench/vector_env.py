"""Steps per second of the native vector env (tessavo.env.BrickVectorEnv) against N single
BrickEnvs stepped in turn, as Gymnasium's SyncVectorEnv steps them (Gymnasium's own class when
gymnasium imports), for the state and the 84 x 84 grey observations; and one BrickEnv's raw
step and render() rates.

    /usr/bin/python3 bench/vector_env.py [--build build] [--seconds 2] [--write docs/performance.md]

With --write the table replaces the block between the markers <!-- bench:vector-env --> and
<!-- /bench:vector-env --> of that file (written whole to a temporary file, then renamed).
Every figure is the best of three runs of about --seconds each; the machine's load average
at the start goes in the table, since other work on the machine slows every row.
"""
import argparse
import os
import platform
import sys
import tempfile
import time
from pathlib import Path

import numpy as np

ROOT = Path(__file__).resolve().parents[1]
BEGIN, END = "<!-- bench:vector-env -->", "<!-- /bench:vector-env -->"


def rate(step, units_per_call, seconds):
    """Best of three: units per second of calling step() for about `seconds`."""
    best = 0.0
    for _ in range(3):
        calls, start = 0, time.perf_counter()
        while True:
            step()
            calls += 1
            elapsed = time.perf_counter() - start
            if elapsed >= seconds:
                break
        best = max(best, calls * units_per_call / elapsed)
    return best


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=str(ROOT / "build"), help="the build tree (its python folder is imported)")
    parser.add_argument("--seconds", type=float, default=2.0, help="length of each timed run")
    parser.add_argument("--threads", type=int, default=0, help="vector env threads (0: one per processor this process may use)")
    parser.add_argument("--write", metavar="FILE", help="replace the vector-env block of this Markdown file")
    args = parser.parse_args()
    if args.seconds <= 0:
        parser.error("--seconds must be above 0")
    sys.path.insert(0, str(Path(args.build) / "python"))
    from tessavo import env as tenv

    try:
        import gymnasium
        from gymnasium.vector import SyncVectorEnv
        peer = f"Gymnasium {gymnasium.__version__} SyncVectorEnv"
    except ImportError:
        SyncVectorEnv = None
        peer = "8 BrickEnvs stepped in turn (Gymnasium not installed: SyncVectorEnv's loop)"

    # The processors this process may use (taskset limits them), which the native env's
    # threads=0 takes too.
    cores = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else (os.cpu_count() or 1)
    load = os.getloadavg()[0]
    # Envs per thread: enough to keep every thread busy between wake-ups (a state step costs a
    # few microseconds) and to spread a thread the system holds back over a long batch; the
    # grey envs hold a 1 MiB frame each, so fewer of them (32 a thread: about 40 MiB).
    forms = [("state", 64, dict(observation="state", action="discrete")),
             ("grey 84 x 84", 32, dict(observation="grey", size=84, action="discrete"))]
    rows = []
    threads = args.threads or cores
    for label, per_thread, kw in forms:
        vec = tenv.BrickVectorEnv(per_thread * threads, threads=threads, **kw)
        vec.reset(seed=0)
        vec.action_space.seed(0)
        batch = vec.action_space.sample()
        native = rate(lambda: vec.step(batch), vec.num_envs, args.seconds)

        # The same env, observation and frame skip on every side, and the same kind of actions:
        # the first 8 of the native batch (half of them fire, so balls are in play, as in the
        # native envs; an action that never fires leaves the ball waiting and the frame still).
        actions = [batch[i] for i in range(8)]
        if SyncVectorEnv is not None:
            sync = SyncVectorEnv([lambda: tenv.BrickEnv(**kw) for _ in range(8)])
            sync.reset(seed=0)
            sample = np.asarray(actions)
            synced = rate(lambda: sync.step(sample), 8, args.seconds)
        else:
            singles = [tenv.BrickEnv(**kw) for _ in range(8)]
            for i, s in enumerate(singles):
                s.reset(seed=i)

            def in_turn():
                for s, a in zip(singles, actions):
                    s.step(a)
            synced = rate(in_turn, 8, args.seconds)

        one = tenv.BrickEnv(**kw)
        one.reset(seed=0)
        firing = actions[0]
        single = rate(lambda: one.step(firing), 1, args.seconds)
        rows.append((label, vec.num_envs, vec._core.threads, native, synced, native / synced, single))

    render_env = tenv.BrickEnv()
    render_env.reset(seed=0)
    render_env.step((300, 1))
    renders = rate(render_env.render, 1, args.seconds)

    lines = [
        f"Steps per second, frame skip 1; {cores} processors used of {os.cpu_count()} ({platform.machine()}), load average "
        f"{load:.1f} at the start (other builds and tests were running on the machine, so the figures are "
        f"lower than an idle machine gives). Written by `/usr/bin/python3 bench/vector_env.py --write "
        f"docs/performance.md`.",
        "",
        f"| observation | native vector env (envs, threads) | {peer} (8 envs) | native / sync | one BrickEnv |",
        "|---|---|---|---|---|",
    ]
    for label, n, threads, native, synced, ratio, single in rows:
        lines.append(f"| {label} | {native:,.0f} ({n}, {threads}) | {synced:,.0f} | {ratio:.1f}x | {single:,.0f} |")
    lines += ["", f"render() of the 512 x 512 RGB frame: {renders:,.0f} frames per second."]
    table = "\n".join(lines)
    print(table)

    if args.write:
        path = Path(args.write)
        text = path.read_text()
        if BEGIN in text and END in text:
            head, rest = text.split(BEGIN, 1)
            _, tail = rest.split(END, 1)
            text = f"{head}{BEGIN}\n{table}\n{END}{tail}"
        else:
            text = text.rstrip("\n") + f"\n\n{BEGIN}\n{table}\n{END}\n"
        real = path.resolve()
        fd, tmp = tempfile.mkstemp(dir=real.parent, prefix=f".{real.name}.")
        try:
            with os.fdopen(fd, "w") as f:
                f.write(text)
            os.chmod(tmp, os.stat(real).st_mode & 0o777)
            os.replace(tmp, real)
        except BaseException:
            os.unlink(tmp)
            raise


if __name__ == "__main__":
    main()
