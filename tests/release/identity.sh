#!/usr/bin/env bash
# The release's identity as the built tree shows it: the program's --version (its own and
# factor's) and the manual page's header carry the project's version and date and the
# license, the Python package's version module the project's version; and every copy kept by
# hand agrees (scripts/identity.sh --check).
#   tests/release/identity.sh TESSAVO_EXE VERSION DATE BUILD_DIR
set -euo pipefail
exe=$1 version=$2 date=$3 build=$4
fail() { echo "identity: $*" >&2; exit 1; }

out=$("$exe" --version)
[ "$(printf '%s\n' "$out" | head -n 1)" = "tessavo (Tessavo Toy) $version" ] || fail "tessavo --version said: $out"
printf '%s\n' "$out" | grep -q '^License MIT' || fail "tessavo --version names no license: $out"
out=$("$exe" factor --version)
[ "$(printf '%s\n' "$out" | head -n 1)" = "tessavo factor (Tessavo Toy) $version" ] || fail "tessavo factor --version said: $out"
printf '%s\n' "$out" | grep -q '^License MIT' || fail "tessavo factor --version names no license: $out"
page=$("$exe" manual)   # whole, then its first line: a pipe into head could close early
head=${page%%$'\n'*}
[ "$head" = ".TH TESSAVO 6 \"$date\" \"tessavo $version\" \"Games\"" ] || fail "the manual page begins: $head"
if [ -f "$build/python/tessavo/_version.py" ]; then
  grep -qx "__version__ = \"$version\"" "$build/python/tessavo/_version.py" || fail "the Python package's version module: $(cat "$build/python/tessavo/_version.py")"
fi
"$(dirname "$0")/../../scripts/identity.sh" --check >/dev/null
echo "identity: tessavo $version ($date) everywhere"
