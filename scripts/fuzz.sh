#!/usr/bin/env bash
# Bounded fuzzing of the parsers of untrusted input: builds every fuzz/*.cpp with clang,
# libFuzzer, AddressSanitizer (with leak checking) and UndefinedBehaviorSanitizer in its own
# build folder, then runs each target for SECONDS (default 60) from its seeds in
# fuzz/corpus/<name>/. Any crash, leak, sanitizer report or failed build fails the script,
# and so does any input that makes a target hold more than 512 MB, ask for more than 256 MB
# in one allocation or run longer than 25 s: a memory or time bomb is a failure too.
#   scripts/fuzz.sh [SECONDS]
# FUZZ_BUILD_DIR chooses the build folder (default: build-fuzz); FUZZ_JOBS the build jobs (2).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
case "$seconds" in ''|*[!0-9]*) echo "usage: $0 [SECONDS]" >&2; exit 2 ;; esac
build=${FUZZ_BUILD_DIR:-build-fuzz}
jobs=${FUZZ_JOBS:-2}

cmake --preset fuzz -B "$build" >/dev/null

targets=()
for src in fuzz/*.cpp; do
  targets+=("fuzz_$(basename "$src" .cpp)")
done
cmake --build "$build" -j "$jobs" --target "${targets[@]}"

# ASan keeps freed blocks in a quarantine (256 MB by default) to catch late uses; a target that
# frees a large picture per input (a typeface at the cell budget makes about 20 MB) would fill
# it and pass the memory limit while holding little. A smaller quarantine keeps the limit a
# measure of what an input makes the target hold.
export ASAN_OPTIONS=${ASAN_OPTIONS:-halt_on_error=1:detect_leaks=1:quarantine_size_mb=64}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
for target in "${targets[@]}"; do
  name=${target#fuzz_}
  work="$build/fuzz-work/$name"
  artifacts="$build/fuzz-artifacts/$name/"
  mkdir -p "$work" "$artifacts"
  seeds=()
  if [ -d "fuzz/corpus/$name" ]; then seeds=("fuzz/corpus/$name"); fi
  echo "== $target for ${seconds}s"
  # New inputs go to the work folder; the seeds in the tree are only read.
  "$build/fuzz/$target" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=512 -malloc_limit_mb=256 -max_len=16384 \
    -artifact_prefix="$artifacts" -print_final_stats=1 "$work" "${seeds[@]}" 2>"$build/fuzz-$name.log" || {
    status=$?
    tail -n 60 "$build/fuzz-$name.log" >&2
    echo "$target failed (status $status); reproducer in $artifacts" >&2
    exit 1
  }
  grep -E '^stat::number_of_executed_units|^Done' "$build/fuzz-$name.log" || true
done
echo "fuzzing passed"
