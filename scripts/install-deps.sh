#!/usr/bin/env bash
# Installs the Debian packages a set of features needs, only those missing.
# Usage: scripts/install-deps.sh build|test|ci|bench
set -euo pipefail

build=(build-essential cmake pkg-config libsdl2-dev)
test=("${build[@]}" googletest libgtest-dev libbenchmark-dev
  xvfb xdotool imagemagick openbox wmctrl xfonts-base x11-utils)
ci=("${test[@]}" clang libclang-rt-dev valgrind)
bench=("${build[@]}" libbenchmark-dev libx11-dev libxdamage-dev xvfb openbox wmctrl sway)

case "${1:-build}" in
  build) wanted=("${build[@]}") ;;
  test) wanted=("${test[@]}") ;;
  ci) wanted=("${ci[@]}") ;;
  bench) wanted=("${bench[@]}") ;;
  *) echo "usage: $0 build|test|ci|bench" >&2; exit 2 ;;
esac

missing=()
for p in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
echo "Installing: ${missing[*]}"
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q
"${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
