#!/bin/sh
# Usage: fuzz/run_fuzz.sh SECONDS
# Builds bmp_fuzzer with clang into build-fuzz/ beside this folder's project,
# seeds a temporary corpus from the bitmap suite (g, b, q) and the saved
# regressions, and fuzzes for SECONDS. Ends non-zero when the fuzzer finds a
# crash, leak or timeout; the input is left in build-fuzz/findings/.
# FUZZ_ARGS adds libFuzzer options, e.g. FUZZ_ARGS=-fork=4 for four processes.
set -eu

seconds=${1:?usage: run_fuzz.sh SECONDS}
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
build="$root/build-fuzz"
suite=${TITLESCREEN_BMPSUITE:-"$root/../shared/bmpsuite"}
cxx=${CXX_FUZZ:-$(command -v clang++-14 || command -v clang++ || echo clang++)}
cc=${CC_FUZZ:-$(command -v clang-14 || command -v clang || echo clang)}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_C_COMPILER="$cc" \
  -DTITLESCREEN_FUZZ=ON -DBUILD_TESTING=OFF -DTITLESCREEN_BENCH=OFF >/dev/null
cmake --build "$build" --target bmp_fuzzer -j2

corpus=$(mktemp -d)
trap 'rm -rf "$corpus"' EXIT
for folder in g b q; do
  if [ -d "$suite/$folder" ]; then cp "$suite/$folder"/*.bmp "$corpus"/ 2>/dev/null || true; fi
done
cp "$here"/regressions/*.bmp "$corpus"/ 2>/dev/null || true
if [ -z "$(ls -A "$corpus")" ]; then
  echo "no seeds: bitmap suite not found at $suite" >&2
fi

mkdir -p "$build/findings"
# A decoded picture may take up to 256 MiB, so allow for it and its copy.
"$build/fuzz/bmp_fuzzer" "$corpus" -max_total_time="$seconds" -max_len=65536 \
  -rss_limit_mb=2048 -malloc_limit_mb=600 -timeout=10 -print_final_stats=1 \
  -artifact_prefix="$build/findings/" ${FUZZ_ARGS:-}
