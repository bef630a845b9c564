#!/usr/bin/env bash
# Runs the registered benchmarks in one run and rewrites their blocks in the docs, each block
# headed by the machine it ran on (processor, cores, the instruction set the library chose,
# load average at the start and the end, date):
#   scripts/bench.sh [--level avx512|avx2|baseline] [--only NAME[,NAME...]] [NAME...]
#                                           (default: every block; --only and NAME both pick)
#   scripts/bench.sh --list                 the registered blocks
# The blocks are registered in bench/blocks (name, docs file, command printing the block's
# Markdown); the docs hold each between <!-- bench:NAME --> and <!-- /bench:NAME -->. --level
# caps the library's instruction set, so an AVX-512 machine measures what an AVX2-only one
# would (a block whose command takes no level is headed by the instruction set the library
# chooses unasked). BUILD_DIR (default build) is a build with the benchmarks (scripts/setup.sh
# test); the tree is brought up to date first (BENCH_NO_BUILD=1: not). BENCH_REGISTRY names
# another registry than bench/blocks. A block whose command fails leaves its file untouched
# and the run exits 1 after the others; each file is rewritten whole or not at all.
set -euo pipefail
cd "$(dirname "$0")/.."

level=""
names=()
list=0
while [ $# -gt 0 ]; do
  case "$1" in
    --level)
      [ $# -ge 2 ] || { echo "usage: $0 [--level avx512|avx2|baseline] [NAME...]" >&2; exit 2; }
      case "$2" in avx512|avx2|baseline) level=$2 ;; *) echo "bench.sh: unknown level \"$2\" (avx512, avx2 or baseline)" >&2; exit 2 ;; esac
      shift 2 ;;
    --only)
      if [ $# -lt 2 ] || [ -z "$2" ]; then
        echo "usage: $0 [--level avx512|avx2|baseline] [--only NAME[,NAME...]] [NAME...]" >&2
        exit 2
      fi
      IFS=, read -r -a picked <<<"$2"
      before=${#names[@]}
      for n in "${picked[@]}"; do [ -z "$n" ] || names+=("$n"); done
      [ ${#names[@]} -gt "$before" ] || { echo "bench.sh: --only \"$2\" names no block" >&2; exit 2; }
      shift 2 ;;
    --list) list=1; shift ;;
    -h|--help) sed -n '2,15p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "usage: $0 [--level avx512|avx2|baseline] [--only NAME[,NAME...]] [--list] [NAME...]" >&2; exit 2 ;;
    *) names+=("$1"); shift ;;
  esac
done

registry=${BENCH_REGISTRY:-bench/blocks}
declare -A file command
order=()
while read -r name doc rest; do
  case "$name" in ''|'#'*) continue ;; esac
  [ -n "$rest" ] || { echo "bench.sh: $registry: the line of $name has no command" >&2; exit 1; }
  file[$name]=$doc
  command[$name]=$rest
  order+=("$name")
done <"$registry"
if [ "$list" = 1 ]; then
  for n in "${order[@]}"; do printf '%-28s %s\n' "$n" "${file[$n]}"; done
  exit 0
fi
[ ${#names[@]} -gt 0 ] || names=("${order[@]}")
for n in "${names[@]}"; do
  [ -n "${file[$n]:-}" ] || { echo "bench.sh: no block named \"$n\" in $registry (scripts/bench.sh --list)" >&2; exit 2; }
  grep -qF "<!-- bench:$n -->" "${file[$n]}" && grep -qF "<!-- /bench:$n -->" "${file[$n]}" ||
    { echo "bench.sh: ${file[$n]} has no <!-- bench:$n --> ... <!-- /bench:$n --> block" >&2; exit 1; }
done

export BUILD=${BUILD_DIR:-build}
[ -f "$BUILD/CMakeCache.txt" ] || { echo "bench.sh: $BUILD is not a build folder (scripts/setup.sh test makes one)" >&2; exit 1; }
grep -q '^TESSAVO_BENCH:BOOL=ON' "$BUILD/CMakeCache.txt" ||
  { echo "bench.sh: $BUILD builds no benchmarks (configure it with -DTESSAVO_BENCH=ON)" >&2; exit 1; }
if [ "${BENCH_NO_BUILD:-0}" != 1 ]; then
  echo "bench.sh: bringing $BUILD up to date"
  cmake --build "$BUILD" -j "$(nproc)" >/dev/null
fi
export LEVEL_ARGS=${level:+--level $level}

processor=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
cores=$(nproc)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0
for n in "${names[@]}"; do
  # The instruction set the block ran with: its own --level, else the run's if its command
  # takes it, else the library's own choice.
  own=$(grep -o -- '--level [a-z0-9]*' <<<"${command[$n]}" | head -n 1 || true)
  # shellcheck disable=SC2016
  case "${command[$n]}" in *'$LEVEL_ARGS'*) own=${own:-$LEVEL_ARGS} ;; esac
  # shellcheck disable=SC2086
  chosen=$("$BUILD/bench/bench_vector_level" $own)
  load_start=$(cut -d' ' -f1 /proc/loadavg)
  started=$(date -u '+%Y-%m-%d %H:%M UTC')
  echo "bench.sh: $n: ${command[$n]}"
  t=$SECONDS
  if ! bash -o pipefail -c "${command[$n]}" >"$work/$n.md" 2>"$work/$n.err"; then
    tail -n 20 "$work/$n.err" >&2
    echo "bench.sh: $n failed; ${file[$n]} keeps its old block" >&2
    status=1
    continue
  fi
  load_end=$(cut -d' ' -f1 /proc/loadavg)
  {
    echo "Measured by \`scripts/bench.sh${level:+ --level $level} $n\` on $started ($((SECONDS - t)) s):" \
         "$processor, $cores cores, the library's instruction set $chosen," \
         "load average $load_start at the start and $load_end at the end."
    echo
    cat "$work/$n.md"
  } >"$work/$n.block"
  # The block's new text between its markers; the file replaced whole.
  python3 - "${file[$n]}" "$n" "$work/$n.block" <<'PY'
import os, sys, tempfile
path, name, block = sys.argv[1], sys.argv[2], open(sys.argv[3]).read().rstrip("\n")
text = open(path).read()
begin, end = f"<!-- bench:{name} -->", f"<!-- /bench:{name} -->"
i, j = text.index(begin) + len(begin), text.index(end)
if j < i:
    sys.exit(f"bench.sh: {path}: {end} comes before {begin}")
text = text[:i] + "\n" + block + "\n" + text[j:]
target = os.path.realpath(path)
fd, tmp = tempfile.mkstemp(dir=os.path.dirname(target), prefix=".bench.")
with os.fdopen(fd, "w") as f:
    f.write(text)
os.chmod(tmp, os.stat(target).st_mode & 0o777)
os.replace(tmp, target)
PY
  echo "bench.sh: $n written to ${file[$n]}"
done
exit "$status"
