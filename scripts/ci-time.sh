#!/usr/bin/env bash
# How long CI takes on a small machine with nothing cached: clones COMMIT (default HEAD) into a
# temporary folder and runs .ci/run there on CPUS (default two: "0,1", taskset's list) with
# every cache the run would otherwise find empty - the compiler cache, the web build's Debian
# sources, npm's cache, the Debian root's tarball and apt cache, and emscripten's cache back to
# what Debian's emscripten package installs - then prints each step's time as a Markdown table.
#   scripts/ci-time.sh [--write FILE] [COMMIT] [CPUS]
# --write FILE replaces the block between <!-- ci-time --> and <!-- /ci-time --> in FILE with the
# table. What it cannot empty: the Debian packages scripts/setup.sh would install on a fresh
# machine (already installed here: the table says so) and the network between the machine and
# Debian's and npm's mirrors. The run's log is kept in the printed folder when a step fails.
set -euo pipefail
cd "$(dirname "$0")/.."
write=
if [ "${1:-}" = --write ]; then write=${2:?--write needs a file}; shift 2; fi
commit=${1:-HEAD}
cpus=${2:-0,1}
for tool in taskset git dpkg; do
  command -v "$tool" >/dev/null || { echo "ci-time.sh: $tool is missing" >&2; exit 1; }
done
rev=$(git rev-parse --short "$commit^{commit}") || { echo "ci-time.sh: no commit $commit" >&2; exit 2; }
[ -z "$write" ] || [ -f "$write" ] || { echo "ci-time.sh: no file $write" >&2; exit 2; }

work=$(mktemp -d "${TMPDIR:-/tmp}/tessavo-ci-time.XXXXXX")
keep=0
cleanup() { if [ "$keep" = 0 ]; then rm -rf "$work"; fi; }
trap cleanup EXIT
trap 'exit 130' INT TERM HUP
git clone -q --no-hardlinks . "$work/src"
git -C "$work/src" checkout -q "$rev"

# emscripten's cache as the package installs it (its prebuilt system libraries, nothing this
# project built into it since).
emcache=$work/cache/emscripten
mkdir -p "$emcache"
if dpkg -L emscripten >/dev/null 2>&1; then
  dpkg -L emscripten | { grep '^/usr/share/emscripten/cache/' || true; } | while IFS= read -r p; do
    rel=${p#/usr/share/emscripten/cache/}
    if [ -d "$p" ]; then mkdir -p "$emcache/$rel"; else cp -a "$p" "$emcache/$rel"; fi
  done
fi

log=$work/ci.log
cores=$(taskset -c "$cpus" nproc)
echo "ci-time.sh: .ci/run of $rev on $cores CPUs ($cpus), caches empty; log $log" >&2
status=0
(cd "$work/src" && taskset -c "$cpus" env CI=true XDG_CACHE_HOME="$work/cache" CCACHE_DIR="$work/cache/ccache" \
   npm_config_cache="$work/cache/npm" EM_CACHE="$emcache" TESSAVO_ROOT_CACHE="$work/cache/root" \
   TESSAVO_WEB_CACHE="$work/cache/tessavo-web" bash .ci/run </dev/null >"$log" 2>&1) || status=$?

cpu=$(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//')
table() {
  echo "\`scripts/ci-time.sh\` on $(date -u +%Y-%m-%d), commit $rev: \`.ci/run\` on $cores of the $(nproc --all) CPUs of a $cpu, every cache empty, the Debian packages of \`scripts/setup.sh\` already installed; load average $(cut -d' ' -f1-3 /proc/loadavg) at the end."
  echo
  echo "| step | seconds |"
  echo "|---|---|"
  sed -n 's/^== ci: \(.*\) took \([0-9]*\) s .*/| \1 | \2 |/p' "$log"
  sed -n 's/^== ci: \(.* skipped: .*\)/| \1 | — |/p' "$log"
  if [ "$status" = 0 ]; then
    sed -n 's/^== ci: passed in \([0-9]*\) s/| **whole run** | **\1** |/p' "$log"
  else
    echo "| **failed** (exit $status) | — |"
  fi
}
out=$(table)
echo "$out"
if [ "$status" != 0 ]; then
  keep=1
  echo "ci-time.sh: .ci/run failed (exit $status); its log is $log" >&2
  exit 1
fi
if [ -n "$write" ]; then
  block=$work/block.md
  printf '%s\n' "$out" >"$block"
  python3 - "$write" "$block" <<'EOF'
import os, sys, tempfile
path, block = sys.argv[1], open(sys.argv[2], encoding="utf-8").read()
text = open(path, encoding="utf-8").read()
start, end = "<!-- ci-time -->", "<!-- /ci-time -->"
if text.count(start) != 1 or text.count(end) != 1 or text.index(start) > text.index(end):
    sys.exit(f"ci-time.sh: {path} needs one {start} ... {end} block")
a, b = text.index(start) + len(start), text.index(end)
text = text[:a] + "\n" + block + text[b:]
target = os.path.realpath(path)
fd, tmp = tempfile.mkstemp(dir=os.path.dirname(target), prefix=".ci-time.")
with os.fdopen(fd, "w", encoding="utf-8") as f:
    f.write(text)
os.chmod(tmp, os.stat(target).st_mode & 0o777)
os.replace(tmp, target)
EOF
  echo "ci-time.sh: wrote the table into $write" >&2
fi
