#!/usr/bin/env bash
# Installs what is missing, builds the title screen (Release, in build/),
# makes the sample pictures and starts it in the folder that holds them.
set -euo pipefail
cd "$(dirname "$0")"
. scripts/common.sh
scripts/install-deps.sh build
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build --target titlescreen samples
cd build/samples
exec ../app/titlescreen
