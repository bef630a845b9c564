"""pip install from a clean clone into a virtual environment, offline, with the build
requirements from Debian (setuptools, wheel, pybind11, cmake): then `import tessavo` works
in the environment and gives the build tree's results. Run as its own ctest entry
(python_pip_install): it builds the extension from scratch."""
import os
import shutil
import subprocess
import sys
from pathlib import Path

from conftest import ROOT


def test_pip_install_into_a_venv_from_a_clean_clone(tmp_path):
    clone = tmp_path / "src"
    if (ROOT / ".git").exists():
        subprocess.run(["git", "clone", "--quiet", "--no-hardlinks", str(ROOT), str(clone)], check=True)
    else:  # an unpacked release tarball: a copy of it without its build folders
        shutil.copytree(ROOT, clone, ignore=shutil.ignore_patterns("build*", "dist", "obj-*", "__pycache__"))
    venv = tmp_path / "v"
    subprocess.run(["/usr/bin/python3", "-m", "venv", "--system-site-packages", str(venv)], check=True)
    env = dict(os.environ, PIP_NO_INDEX="1", PIP_DISABLE_PIP_VERSION_CHECK="1", CMAKE_BUILD_PARALLEL_LEVEL="2")
    if shutil.which("ccache"):
        env["TESSAVO_CMAKE_ARGS"] = "-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
    env.pop("PYTHONPATH", None)
    r = subprocess.run([str(venv / "bin" / "pip"), "install", "--no-build-isolation", "--quiet", str(clone)],
                       env=env, capture_output=True, text=True)
    if r.returncode != 0:
        # The build's own error lines first: pip's traceback alone fills the tail of its output.
        log = r.stdout + r.stderr
        (tmp_path / "pip.log").write_text(log)
        errors = [line for line in log.splitlines() if "error" in line.lower() and "Traceback" not in line]
        raise AssertionError("pip install failed; the build's error lines:\n" + "\n".join(errors[:40]) +
                             "\n... the output's end:\n" + log[-2000:])
    check = """
import tessavo, numpy as np
from tessavo import blend, color, factor, font, game
assert tessavo.__file__.startswith(%r), tessavo.__file__
assert len(blend.names()) == 144
assert factor.prime_factors(2**64 - 1) == [3, 5, 17, 257, 641, 65537, 6700417]
assert color.convert(np.float32([[1, 0, 0]]), "rgb", "hsl").tolist() == [[0.0, 1.0, 0.5]]
assert font.load().measure("Hi")[2] == 2
g = game.Game(); assert g.step(1, 1).frame.shape == (512, 512, 4)
print("ok")
""" % str(venv)
    r = subprocess.run([str(venv / "bin" / "python"), "-c", check], env=env, capture_output=True, text=True,
                       cwd=tmp_path)
    assert r.returncode == 0 and r.stdout.strip() == "ok", r.stderr
    installed = list((venv / "lib").glob("python3*/site-packages/tessavo"))
    assert installed and (installed[0] / "py.typed").exists() and (installed[0] / "blend.pyi").exists()
