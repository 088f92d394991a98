#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs them, then prints each case's
# median time and its ratio to copying a frame of the same size with memcpy.
#   ./run_bench.sh [benchmark options...]
#   BUILD_DIR=dir ./run_bench.sh        builds in dir instead of build/
#   REPETITIONS=n ./run_bench.sh        repetitions per case (default 5)
# With --program it measures the running program instead, beside a bare SDL
# presenter, in a virtual X server (bench/run_program_bench.sh; its options
# follow: --seconds N, --repetitions N, --starts N, --wayland, --wine
# PATH_TO_EXE).
# With --program --web it measures the web build's page in headless
# Chromium, at 4 x and at 1 x, beside a plain JavaScript page
# (bench/run_web_bench.js; options --seconds N, --repetitions N, --settle N).
set -euo pipefail
cd "$(dirname "$0")"

if [ "${1:-}" = --program ] && [ "${2:-}" = --web ]; then
  shift 2
  scripts/install-deps.sh web
  scripts/build-web.sh build-web >/dev/null
  exec node bench/run_web_bench.js build-web/app "$@"
fi

build_dir=${BUILD_DIR:-build}
repetitions=${REPETITIONS:-5}
. scripts/common.sh

scripts/install-deps.sh bench
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DTITLESCREEN_BENCH=ON >/dev/null
if [ "${1:-}" = --program ]; then
  shift
  cmake --build "$build_dir" --target titlescreen makesamples bare_presenter program_probe
  exec bench/run_program_bench.sh "$build_dir" "$@"
fi
cmake --build "$build_dir" --target titlescreen_bench

json=$(mktemp /tmp/titlescreen-bench-XXXXXX.json)
trap 'rm -f "$json"' EXIT
SDL_VIDEODRIVER=dummy "$build_dir/bench/titlescreen_bench" \
  --benchmark_repetitions="$repetitions" --benchmark_report_aggregates_only=true \
  --benchmark_out="$json" --benchmark_out_format=json "$@" >/dev/null

# The reporter writes one field a line. A case's floor is BM_Memcpy with the
# same arguments (a frame's width and height); a case without them has none.
awk '
  function ns(v, unit) {
    if (unit == "us") return v * 1e3
    if (unit == "ms") return v * 1e6
    if (unit == "s") return v * 1e9
    return v
  }
  function field(line) {
    sub(/^[^:]*: */, "", line); sub(/,$/, "", line); gsub(/"/, "", line)
    return line
  }
  /"name":/ { name = field($0); aggregate = ""; real = "" }
  /"aggregate_name":/ { aggregate = field($0) }
  /"real_time":/ { real = field($0) }
  /"time_unit":/ {
    if (aggregate != "median") next
    sub(/_median$/, "", name)
    if (!(name in time)) order[n++] = name
    time[name] = ns(real + 0, field($0))
  }
  END {
    printf "%-30s %14s %10s\n", "case", "median (us)", "x memcpy"
    for (i = 0; i < n; ++i) {
      c = order[i]
      args = c; sub(/^[^\/]*/, "", args)
      floor = args == "" ? "" : "BM_Memcpy" args
      ratio = (floor in time && time[floor] > 0) ? sprintf("%10.2f", time[c] / time[floor]) : "         -"
      printf "%-30s %14.2f %s\n", c, time[c] / 1e3, ratio
    }
  }
' "$json"
