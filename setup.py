"""Builds the tessavo extension with the repository's CMake tree (its python-wheel preset, only
the targets the extension needs) for the interpreter running this script, then lets setuptools
package it with the Python files under python/tessavo. The metadata lives in pyproject.toml;
the version and the homepage are the CMake project's (CMakeLists.txt), read here."""
import os
import re
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


def project_identity() -> tuple[str, str]:
    """The version and homepage given in CMakeLists.txt's project() call."""
    text = (ROOT / "CMakeLists.txt").read_text(encoding="utf-8")
    call = re.search(r"^project\(tessavo\b(.*?)\)", text, re.S | re.M)
    if not call:
        raise SystemExit("setup.py: CMakeLists.txt has no project(tessavo ...) call")
    version = re.search(r"\bVERSION\s+([0-9][0-9.]*)", call.group(1))
    homepage = re.search(r'\bHOMEPAGE_URL\s+"([^"]+)"', call.group(1))
    if not version or not homepage:
        raise SystemExit("setup.py: project(tessavo ...) in CMakeLists.txt names no VERSION or HOMEPAGE_URL")
    return version.group(1), homepage.group(1)


def python_section() -> str:
    """The README's section for Python users, the package's description."""
    text = (ROOT / "README.md").read_text(encoding="utf-8")
    section = re.search(r"^## Python\n(.*?)(?=^## )", text, re.S | re.M)
    if not section:
        raise SystemExit("setup.py: README.md has no '## Python' section")
    return "# tessavo\n" + section.group(1).rstrip() + "\n"


class CMakeExtension(Extension):
    def __init__(self, name: str) -> None:
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext: Extension) -> None:
        target = Path(self.get_ext_fullpath(ext.name)).resolve()
        build = Path(self.build_temp).resolve() / "cmake"
        package = build / "package"
        configure = [
            "cmake", "--preset", "python-wheel", "-S", str(ROOT), "-B", str(build),
            f"-DPython_EXECUTABLE={sys.executable}", f"-DTESSAVO_PYTHON_PACKAGE_DIR={package}",
        ]
        configure += os.environ.get("TESSAVO_CMAKE_ARGS", "").split()
        subprocess.run(configure, check=True, cwd=ROOT)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 2)
        subprocess.run(["cmake", "--build", str(build), "--target", "_tessavo", "-j", jobs], check=True)
        built = next(package.glob("_tessavo*.so"))
        target.parent.mkdir(parents=True, exist_ok=True)
        self.copy_file(str(built), str(target))
        # The version module the build made from the project's version goes beside it.
        self.copy_file(str(package / "_version.py"), str(target.parent / "_version.py"))


version, homepage = project_identity()
setup(
    version=version,
    project_urls={"Homepage": homepage},
    long_description=python_section(),
    long_description_content_type="text/markdown",
    ext_modules=[CMakeExtension("tessavo._tessavo")],
    cmdclass={"build_ext": CMakeBuild},
)
