#!/usr/bin/env bash
# Builds the Debian packages twice from this commit, in two folders of different names and
# depths (as two machines would), and compares the binary packages byte for byte: the build
# is reproducible when each pair is identical. Runs the two builds side by side, each with
# scripts/package.sh and DEB_BUILD_OPTIONS (default "nocheck": the suite runs elsewhere).
#   scripts/reproducible.sh [COMMIT]     (default HEAD)
# Exit 0 when every package is identical, 1 naming those that differ (with diffoscope's
# view when it is installed), 2 for a usage error. The folders go on every exit path.
set -euo pipefail
cd "$(dirname "$0")/.."

case "${1:-}" in
  -h|--help) sed -n '2,8p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
esac
[ $# -le 1 ] || { echo "usage: $0 [COMMIT]" >&2; exit 2; }
commit=$(git rev-parse --verify "${1:-HEAD}^{commit}" 2>/dev/null) || {
  echo "reproducible.sh: \"${1:-HEAD}\" names no commit" >&2
  exit 2
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP
export DEB_BUILD_OPTIONS=${DEB_BUILD_OPTIONS:-nocheck}
jobs=$(( ($(nproc) + 1) / 2 ))
case " $DEB_BUILD_OPTIONS " in *" parallel="*) ;; *) DEB_BUILD_OPTIONS="$DEB_BUILD_OPTIONS parallel=$jobs" ;; esac

first=$work/a/tessavo second=$work/bb/elsewhere/tessavo-build
pids=()
for tree in "$first" "$second"; do
  git clone --quiet --no-hardlinks . "$tree"
  git -C "$tree" checkout --quiet --detach "$commit"
  (cd "$tree" && scripts/package.sh >"$tree.log" 2>&1) &
  pids+=($!)
done
failed=0
for i in 0 1; do
  wait "${pids[$i]}" || failed=1
done
if [ "$failed" = 1 ]; then
  for tree in "$first" "$second"; do tail -n 20 "$tree.log" >&2; done
  echo "reproducible.sh: a package build failed" >&2
  exit 1
fi

differ=()
for a in "$first"/build/*.deb; do
  name=$(basename "$a")
  b=$second/build/$name
  if [ ! -f "$b" ]; then
    differ+=("$name (only in the first build)")
  elif ! cmp -s "$a" "$b"; then
    differ+=("$name")
    if command -v diffoscope >/dev/null; then diffoscope "$a" "$b" | head -n 60 >&2 || true; fi
  else
    echo "reproducible.sh: $name identical ($(sha256sum <"$a" | cut -c1-16))"
  fi
done
if [ ${#differ[@]} -gt 0 ]; then
  echo "reproducible.sh: differ between the two builds: ${differ[*]}" >&2
  exit 1
fi
echo "reproducible.sh: every package identical in two folders"
