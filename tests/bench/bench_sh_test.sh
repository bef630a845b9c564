#!/usr/bin/env bash
# scripts/bench.sh and bench/tables.py on a scratch page and registry:
#   tests/bench/bench_sh_test.sh BUILD_DIR
# - a block's text is replaced between its markers, headed by the machine, the rest of the
#   page byte for byte as it was; running it twice leaves one block, not two
# - a failing command leaves the page as it was and the run exits 1; the other block is written
# - an unknown name, an unknown level and a page without the markers are refused
# - tables.py turns each benchmark's kind of output into its table and refuses output it
#   cannot read
# - --only picks blocks by a comma list
# - tests/bench/blocks_test.py reports each kind of mismatch between the pages and a registry
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "bench_sh_test: FAILED: $*" >&2; exit 1; }
bench() { BENCH_NO_BUILD=1 BUILD_DIR="$build" BENCH_REGISTRY="$work/blocks" "$root/scripts/bench.sh" "$@"; }

printf 'Top text.\n\n<!-- bench:alpha -->\nold alpha\n<!-- /bench:alpha -->\n\nMiddle.\n<!-- bench:beta -->\nold beta\n<!-- /bench:beta -->\nEnd.\n' >"$work/page.md"
cat >"$work/blocks" <<BLOCKS
# a comment line
alpha $work/page.md : \$LEVEL_ARGS; printf '| a | b |\n|---|---|\n| 1 | 2 |\n'
beta  $work/page.md echo broken >&2; exit 3
BLOCKS
cp "$work/page.md" "$work/before.md"

status=0
bench >"$work/out" 2>"$work/err" || status=$?
[ "$status" = 1 ] || fail "a failing block gave exit status $status, not 1"
grep -q 'beta failed' "$work/err" || fail "the failing block is not named: $(cat "$work/err")"
grep -q '^old beta$' "$work/page.md" || fail "the failing block's old text is gone"
grep -q '^| 1 | 2 |$' "$work/page.md" || fail "alpha's table was not written"
grep -q '^old alpha$' "$work/page.md" && fail "alpha's old text stayed"
grep -q "^Measured by \`scripts/bench.sh alpha\` on .* cores, the library's instruction set .*, load average .* at the start and .* at the end\.$" \
  "$work/page.md" || fail "alpha's block has no machine heading: $(cat "$work/page.md")"
# Everything outside alpha's block is as it was.
outside() { awk '/<!-- bench:alpha -->/ {skip = 1} !skip {print} /<!-- \/bench:alpha -->/ {skip = 0}' "$1"; }
[ "$(outside "$work/page.md")" = "$(outside "$work/before.md")" ] || fail "text outside the block changed"
bench alpha >/dev/null 2>&1 || fail "running alpha alone failed"
[ "$(grep -c '^| 1 | 2 |$' "$work/page.md")" = 1 ] || fail "a second run left two tables"
# With a level: the heading names the capped choice.
bench --level baseline alpha >/dev/null 2>&1 || fail "--level baseline alpha failed"
grep -q "bench.sh --level baseline alpha\` on .*instruction set baseline" "$work/page.md" || fail "the capped level is not named"

for bad in "nosuch" "--level avx9 alpha" "--bogus"; do
  status=0
  # shellcheck disable=SC2086
  bench $bad >/dev/null 2>&1 || status=$?
  [ "$status" = 2 ] || fail "\"$bad\" gave exit status $status, not 2"
done
printf 'no markers\n' >"$work/page.md"
status=0
bench alpha >/dev/null 2>"$work/err" || status=$?
[ "$status" = 1 ] && grep -q 'has no <!-- bench:alpha -->' "$work/err" || fail "a page without the markers was not refused ($status)"

# tables.py on the forms each benchmark prints.
tables="$root/bench/tables.py"
color=$(printf '%s\n' 'vector level: avx2' '' \
  'conversion       ours    OpenCV   ratio   skimage   ratio  goals' \
  'rgb->hsl        299.7    1215.4   0.25x         -          OpenCV MISSED' \
  'rgb->hcy        394.0         -                 -          ' \
  'yiq->rgb       1066.7         -              71.5   14.9x  skimage met' | python3 "$tables" color 2>&1) && fail "3 conversion rows were taken for a whole table: $color"
printf '%s\n' '{"benchmarks": [{"name": "BM_A/1", "run_name": "BM_A/1", "run_type": "aggregate", "aggregate_name": "median",' \
  '"cpu_time": 100, "real_time": 200, "time_unit": "ms", "frames/s": 1000.0}]}' | python3 "$tables" game >"$work/game.md"
grep -q '^| BM_A/1 | 1,000 | 500 |$' "$work/game.md" || fail "the game table reads $(cat "$work/game.md")"
printf '%s\n' '    50.35%  [.] platform::PixmapCanvas::fillrows                      -      -' \
  '     0.50%  [.] small' | python3 "$tables" profile >"$work/profile.md"
grep -q '^| 50.35 % | `platform::PixmapCanvas::fillrows` |$' "$work/profile.md" || fail "the profile reads $(cat "$work/profile.md")"
grep -q small "$work/profile.md" && fail "a function under 1 % was listed"
if echo 'nothing' | python3 "$tables" blend >/dev/null 2>&1; then fail "tables.py read a blend table from nothing"; fi

# --only picks blocks by a comma list, as names do; an empty or unknown one is refused.
printf 'Top.\n<!-- bench:alpha -->\nold alpha\n<!-- /bench:alpha -->\n<!-- bench:gamma -->\nold gamma\n<!-- /bench:gamma -->\n' >"$work/page.md"
printf '# only\nalpha %s echo one\ngamma %s echo two\n' "$work/page.md" "$work/page.md" >"$work/blocks"
bench --only gamma >/dev/null 2>&1 || fail "--only gamma failed"
grep -q '^old alpha$' "$work/page.md" || fail "--only gamma rewrote alpha too"
grep -q '^two$' "$work/page.md" || fail "--only gamma did not write gamma"
# A block whose command takes no level is headed by the library's unasked choice.
bench --level baseline --only gamma >/dev/null 2>&1 || fail "--level baseline --only gamma failed"
grep -q "bench.sh --level baseline gamma\` on .*instruction set $("$build/bench/bench_vector_level")," "$work/page.md" ||
  fail "a block without a level is not headed by the unasked choice: $(grep 'gamma`' "$work/page.md")"
bench --only alpha,gamma >/dev/null 2>&1 || fail "--only alpha,gamma failed"
grep -q '^one$' "$work/page.md" || fail "--only alpha,gamma did not write alpha"
for bad in "--only" "--only ," "--only alpha,nosuch"; do
  status=0
  # shellcheck disable=SC2086
  bench $bad >/dev/null 2>&1 || status=$?
  [ "$status" = 2 ] || fail "\"$bad\" gave exit status $status, not 2"
done

# The registry check: a block without a line, a line without a block, a block in another
# page than its line names, a block twice and one left open are each reported.
check="$root/tests/bench/blocks_test.py"
mkdir -p "$work/root/docs"
printf 'a\n<!-- bench:one -->\nx\n<!-- /bench:one -->\n' >"$work/root/docs/a.md"
printf 'one docs/a.md echo 1\n' >"$work/root/blocks"
python3 "$check" "$work/root" "$work/root/blocks" >/dev/null 2>&1 || fail "blocks_test refused a matching page and registry"
refused() {
  if python3 "$check" "$work/root" "$work/root/blocks" >/dev/null 2>"$work/err"; then fail "blocks_test took $1"; fi
  grep -q "$2" "$work/err" || fail "blocks_test on $1 said: $(cat "$work/err")"
}
printf '<!-- bench:two -->\n<!-- /bench:two -->\n' >>"$work/root/docs/a.md"
refused "a block without a registry line" 'the block two has no line'
printf 'two docs/b.md echo 2\n' >>"$work/root/blocks"
refused "a block in another page than its line names" 'two names docs/b.md'
printf 'two docs/a.md echo 2\nthree docs/a.md echo 3\n' >"$work/root/blocks.tail"
{ head -n 1 "$work/root/blocks"; cat "$work/root/blocks.tail"; } >"$work/root/blocks.new" && mv "$work/root/blocks.new" "$work/root/blocks"
refused "a registry line without a block" 'three has no <!-- bench:three -->'
head -n 2 "$work/root/blocks" >"$work/root/blocks.new" && mv "$work/root/blocks.new" "$work/root/blocks"
printf '<!-- bench:one -->\n<!-- /bench:one -->\n' >"$work/root/README.md"
refused "a block twice" 'one has 2 blocks'
printf '<!-- bench:two -->\n' >"$work/root/README.md"
refused "a block left open" 'two is never closed'
echo "bench_sh_test: ok"
