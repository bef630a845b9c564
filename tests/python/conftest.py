"""Finds the build tree (TESSAVO_BUILD_DIR, else ./build) and puts its assembled tessavo
package first on the import path (with TESSAVO_TEST_INSTALLED=1 the installed package the
interpreter finds is tested instead); fixtures name the tessavo executable and the C++
reference tool, and run them."""
import os
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("TESSAVO_BUILD_DIR", ROOT / "build")).resolve()
if not os.environ.get("TESSAVO_TEST_INSTALLED"):
    sys.path.insert(0, str(BUILD / "python"))


def _tool(name: str) -> Path:
    path = BUILD / name
    if not path.exists():
        pytest.fail(f"{path} is missing: build the tree first (cmake --build {BUILD})")
    return path


class Cli:
    """Runs `tessavo ...` from the build tree."""

    def __init__(self) -> None:
        self.exe = _tool("tessavo")

    def __call__(self, *args, input=None, check=True, text=True):
        r = subprocess.run([str(self.exe), *map(str, args)], input=input, capture_output=True, text=text)
        if check and r.returncode != 0:
            raise AssertionError(f"tessavo {' '.join(map(str, args))} failed ({r.returncode}): {r.stderr}")
        return r


@pytest.fixture(scope="session")
def cli() -> Cli:
    return Cli()


@pytest.fixture(scope="session")
def pycheck() -> Path:
    return _tool("tessavo_pycheck")


@pytest.fixture()
def rng() -> np.random.Generator:
    return np.random.default_rng(20240601)


class Child:
    """Runs Python code in a child interpreter with the build tree's tessavo on its path, so a
    crash (a signal), a hang (the timeout) or a leak ends only the child. `memory` caps the
    child's address space in bytes, so an allocation too large fails at once instead of
    leaning on the machine."""

    def __call__(self, code, *, timeout=60, memory=None):
        prelude = "import sys\nsys.path.insert(0, %r)\n" % str(BUILD / "python")
        if memory:
            prelude += "import resource\nresource.setrlimit(resource.RLIMIT_AS, (%d, %d))\n" % (memory, memory)
        return subprocess.run([sys.executable, "-c", prelude + code], capture_output=True, text=True, timeout=timeout)

    def ok(self, code, **kw):
        """Runs the code and returns its standard output; fails naming a crash by its signal."""
        r = self(code, **kw)
        if r.returncode < 0:
            raise AssertionError(f"the child died of signal {-r.returncode}: {r.stderr[-2000:]}")
        assert r.returncode == 0, r.stderr[-2000:]
        return r.stdout


@pytest.fixture(scope="session")
def child() -> Child:
    return Child()
