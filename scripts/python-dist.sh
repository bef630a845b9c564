#!/usr/bin/env bash
# The Python package as files to hand on, made and proven offline:
#   scripts/python-dist.sh [--no-test]
# 1. dist/tessavo-VERSION.tar.gz and dist/tessavo-VERSION-*.whl with `python3 -m build
#    --no-isolation` (Debian's python3-build; the build requirements are Debian packages): the
#    wheel is built from the sdist alone, so the sdist carries every file it needs;
# 2. `twine check` on both;
# 3. the wheel installed with pip (no index) into a fresh virtual environment that sees
#    Debian's numpy, and the Python test suite run against that installed package (the build
#    tree's tessavo and tessavo_pycheck, BUILD_DIR (default build), are its references);
# 4. the sdist installed with pip into a second fresh environment, and imported there.
# DIST_DIR chooses the output folder (default dist).
set -euo pipefail
cd "$(dirname "$0")/.."
python=/usr/bin/python3   # Debian's interpreter, whatever python3 comes first on PATH
dist=${DIST_DIR:-dist}
build=${BUILD_DIR:-build}
test=1
case "${1:-}" in
  "") ;;
  --no-test) test=0 ;;
  *) echo "usage: $0 [--no-test]" >&2; exit 2 ;;
esac
version=$(scripts/identity.sh)

rm -rf "$dist"
export PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1 CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-2}
echo "python-dist: python3 -m build --no-isolation"
mkdir -p build
"$python" -m build --no-isolation --outdir "$dist" . >build/python-dist.log 2>&1 || { tail -n 40 build/python-dist.log >&2; exit 1; }
sdist=$dist/tessavo-$version.tar.gz
mapfile -t wheels < <(ls "$dist"/tessavo-"$version"-*.whl 2>/dev/null)
[ -f "$sdist" ] && [ ${#wheels[@]} = 1 ] || { echo "python-dist: expected $sdist and one wheel in $dist" >&2; ls "$dist" >&2; exit 1; }
wheel=${wheels[0]}
"$python" -m twine check --strict "$sdist" "$wheel"

# What the wheel and the sdist hold: the extension, the Python files, stubs and marker, the
# version module, the license; the sdist the CMake tree the extension is built from.
"$python" - "$wheel" "$sdist" "$version" <<'PY'
import sys, tarfile, zipfile
wheel, sdist, version = sys.argv[1:]
names = zipfile.ZipFile(wheel).namelist()
need = ["tessavo/__init__.py", "tessavo/_version.py", "tessavo/py.typed", "tessavo/blend.pyi",
        f"tessavo-{version}.dist-info/METADATA"]
missing = [n for n in need if n not in names]
if not any(n.startswith("tessavo/_tessavo") and n.endswith(".so") for n in names):
    missing.append("tessavo/_tessavo*.so")
if not any(n.endswith("/LICENSE") for n in names):
    missing.append("LICENSE")
meta = zipfile.ZipFile(wheel).read(f"tessavo-{version}.dist-info/METADATA").decode()
for line in (f"Version: {version}", "License: MIT", "Requires-Dist: numpy", "Requires-Python: >=3.9"):
    if line not in meta.splitlines():
        missing.append(f"METADATA line {line!r}")
if "## Python" in meta or "import tessavo" not in meta:
    missing.append("the README's Python section as the description")
src = tarfile.open(sdist).getnames()
for n in ("CMakeLists.txt", "CMakePresets.json", "LICENSE", "setup.py", "pyproject.toml", "README.md",
          "cmake/install.cmake", "pixel/src/members.h", "python/src", "tools/main.cpp", "assets/font_data/mentor.ift"):
    if f"tessavo-{version}/{n}" not in src:
        missing.append(f"sdist: {n}")
if missing:
    sys.exit("python-dist: missing from the distribution files: " + ", ".join(missing))
print(f"python-dist: {wheel} and {sdist} hold what they should")
PY
[ "$test" = 1 ] || exit 0

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "python-dist: the wheel in a fresh virtual environment, the Python tests against it"
"$python" -m venv --system-site-packages "$work/wheel-env"
"$work/wheel-env/bin/pip" install --quiet --no-build-isolation "$wheel"
[ -x "$build/tessavo" ] && [ -x "$build/tessavo_pycheck" ] ||
  { echo "python-dist: the tests need $build/tessavo and $build/tessavo_pycheck (scripts/setup.sh test)" >&2; exit 1; }
(cd "$work" && "$work/wheel-env/bin/python" -c "import tessavo, sys; sys.exit(0 if tessavo.__file__.startswith('$work/wheel-env/') else 'tessavo comes from ' + tessavo.__file__)")
buildabs=$(cd "$build" && pwd)
src=$PWD
(
  cd "$work"
  TESSAVO_TEST_INSTALLED=1 TESSAVO_BUILD_DIR=$buildabs PYTHONDONTWRITEBYTECODE=1 \
    "$work/wheel-env/bin/python" -m pytest -q -p no:cacheprovider \
    "$src/tests/python" --ignore="$src/tests/python/test_pip_install.py"
)

echo "python-dist: pip install of the sdist into a second fresh environment"
"$python" -m venv --system-site-packages "$work/sdist-env"
"$work/sdist-env/bin/pip" install --quiet --no-build-isolation "$sdist"
(cd "$work" && "$work/sdist-env/bin/python" -c "
import tessavo, numpy as np
assert tessavo.__file__.startswith('$work/sdist-env/'), tessavo.__file__
assert tessavo.__version__ == '$version', tessavo.__version__
assert tessavo.factor.prime_factors(12) == [2, 2, 3]
print('python-dist: the sdist installs and imports (tessavo', tessavo.__version__ + ')')")
