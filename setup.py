"""Builds the tessavo extension with the repository's CMake tree (only the targets the
extension needs) for the interpreter running this script, then lets setuptools package it
with the Python files under python/tessavo. Metadata lives in pyproject.toml."""
import os
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent


class CMakeExtension(Extension):
    def __init__(self, name: str) -> None:
        super().__init__(name, sources=[])


class CMakeBuild(build_ext):
    def build_extension(self, ext: Extension) -> None:
        target = Path(self.get_ext_fullpath(ext.name)).resolve()
        build = Path(self.build_temp).resolve() / "cmake"
        package = build / "package"
        configure = [
            "cmake", "-S", str(ROOT), "-B", str(build), "-G", "Ninja",
            "-DCMAKE_BUILD_TYPE=Release", "-DTESSAVO_PYTHON=ON", "-DTESSAVO_TESTS=OFF",
            f"-DPython_EXECUTABLE={sys.executable}", f"-DTESSAVO_PYTHON_PACKAGE_DIR={package}",
        ]
        configure += os.environ.get("TESSAVO_CMAKE_ARGS", "").split()
        subprocess.run(configure, check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 2)
        subprocess.run(["cmake", "--build", str(build), "--target", "_tessavo", "-j", jobs], check=True)
        built = next(package.glob("_tessavo*.so"))
        target.parent.mkdir(parents=True, exist_ok=True)
        self.copy_file(str(built), str(target))


setup(ext_modules=[CMakeExtension("tessavo._tessavo")], cmdclass={"build_ext": CMakeBuild})
