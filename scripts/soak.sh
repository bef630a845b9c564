#!/usr/bin/env bash
# Soak run of the game: the built-in player plays headless for FRAMES frames (default
# 1,000,000), with a new game started (middle click) every 10,000 frames. Fails when the
# program fails (under AddressSanitizer/LeakSanitizer that includes any leak), when the
# entity count ever exceeds 66, when a frame is missing from the trace, or when the
# resident memory keeps growing after the first half of the run (under AddressSanitizer the
# allocator's quarantine and caches take tens of thousands of frames to fill).
#
#   scripts/soak.sh [TESSAVO] [FRAMES]
#   scripts/soak.sh build/tessavo              # the full run (about 1.5 min in a release build, 6 min under ASan)
#   scripts/soak.sh build-asan/tessavo 100000  # the short run CI makes under the sanitizers
set -euo pipefail

exe=${1:-build/tessavo}
frames=${2:-1000000}
restart_every=10000

if [ ! -x "$exe" ]; then
  echo "soak: no executable at $exe" >&2
  exit 2
fi
case "$frames" in '' | *[!0-9]*) echo "soak: FRAMES must be a whole number, not '$frames'" >&2; exit 2 ;; esac
if [ "$frames" -lt 1 ]; then
  echo "soak: FRAMES must be at least 1" >&2
  exit 2
fi

tmp=$(mktemp -d)
pid=""
cleanup() {
  if [ -n "$pid" ]; then kill "$pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT

# Restarts: the middle button held for two frames every $restart_every frames.
: > "$tmp/restarts.txt"
for ((f = restart_every; f <= frames; f += restart_every)); do
  printf '%d 0 0 middle\n%d 0 0\n' "$f" "$((f + 2))" >> "$tmp/restarts.txt"
done

# A small quarantine keeps AddressSanitizer's own memory flat, so growth means the program's.
export ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=16"

mkfifo "$tmp/trace"
awk -v want="$frames" '
  {
    n++
    if (match($0, /"frame":[0-9]+/)) { f = substr($0, RSTART + 8, RLENGTH - 8) + 0 }
    if (f != n) { print "frame " n " missing (got " f ")"; bad = 1; exit }
    if (match($0, /"entities":[0-9]+/)) { e = substr($0, RSTART + 11, RLENGTH - 11) + 0 } else { print "no entity count in frame " n; bad = 1; exit }
    if (e > maxe) maxe = e
    if (e > 66) { print "frame " n ": " e " entities"; bad = 1; exit }
    if ($0 ~ /"winner":1/) wins++
  }
  END {
    if (!bad && n != want) { print "trace has " n " frames, expected " want; bad = 1 }
    printf "frames %d, most entities %d, frames showing WINNER! %d\n", n, maxe, wins
    exit bad
  }' "$tmp/trace" > "$tmp/summary" &
awkpid=$!

start=$(date +%s)
"$exe" play --headless --autopilot --frames "$frames" --script "$tmp/restarts.txt" --trace - > "$tmp/trace" &
pid=$!

# Resident memory, sampled every half second while the run lasts.
: > "$tmp/rss"
while kill -0 "$pid" 2>/dev/null; do
  awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2>/dev/null >> "$tmp/rss" || true
  sleep 0.5
done
status=0
wait "$pid" || status=$?
pid=""
awkstatus=0
wait "$awkpid" || awkstatus=$?
elapsed=$(( $(date +%s) - start ))

cat "$tmp/summary"
fail=0
if [ "$status" -ne 0 ]; then
  echo "soak: tessavo play exited with status $status" >&2
  fail=1
fi
if [ "$awkstatus" -ne 0 ]; then
  echo "soak: the trace check failed" >&2
  fail=1
fi

# Growth: the last sample against the sample half-way through the run (after warm-up).
samples=$(wc -l < "$tmp/rss")
if [ "$samples" -ge 10 ]; then
  early=$(sed -n "$((samples / 2 + 1))p" "$tmp/rss")
  late=$(tail -n 1 "$tmp/rss")
  peak=$(sort -n "$tmp/rss" | tail -n 1)
  echo "resident memory: ${early} kB after warm-up, ${late} kB at the end, peak ${peak} kB"
  if [ "$late" -gt $((early + early / 4 + 4096)) ]; then
    echo "soak: memory grew from ${early} kB to ${late} kB" >&2
    fail=1
  fi
else
  echo "resident memory: too short a run to judge growth ($samples samples)"
fi
echo "soak: $frames frames in ${elapsed} s: $([ $fail -eq 0 ] && echo passed || echo FAILED)"
exit $fail
