#!/usr/bin/env bash
# Runs every libFuzzer harness of the fuzz preset for SECONDS each (default 60), one after the
# other, and prints how many inputs each ran. New inputs go to build/fuzz/corpus/<harness>, seeded
# from fuzz/<harness>/corpus and fuzz/<harness>/regressions, which stay as committed. A crash,
# leak, timeout or memory blow-up stops with the failing input in build/fuzz/artifacts/: commit it
# to fuzz/<harness>/regressions once fixed, and the normal suite replays it (FuzzReplay.<harness>).
# Build first: cmake --preset fuzz && cmake --build --preset fuzz
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build/fuzz
status=0
for harness in blur_engine filter_main png_read; do
  corpus=$build/corpus/$harness
  artifacts=$build/artifacts/$harness
  log=$build/$harness.log
  mkdir -p "$corpus" "$artifacts"
  echo "-- $harness: ${seconds} s"
  if "$build/fuzz/fuzz_$harness" "$corpus" "fuzz/$harness/corpus" "fuzz/$harness/regressions" \
      -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=20 -print_final_stats=1 \
      -artifact_prefix="$artifacts/" >"$log" 2>&1; then
    grep -E '^stat::number_of_executed_units' "$log" | sed "s/^/   /"
  else
    status=1
    tail -n 40 "$log"
    echo "   $harness failed; the input is in $artifacts/ (commit it to fuzz/$harness/regressions once fixed)"
  fi
done
exit $status
