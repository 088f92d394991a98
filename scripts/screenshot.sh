#!/usr/bin/env bash
# Makes the README's picture of the title screen from the real program: builds
# it and the sample pictures if needed, runs it in the samples folder under a
# virtual X server of its own (no window manager, so the picture is the
# client area alone), grabs the screen once the title is drawn and crops it
# to the window.
#   scripts/screenshot.sh [BUILD_DIR] [OUTPUT_PNG]
# BUILD_DIR defaults to build, OUTPUT_PNG to doc/titlescreen.png. Needs Xvfb,
# xwininfo and ImageMagick (scripts/install-deps.sh e2e). The menu box moves
# a pixel a frame, so two runs differ in where the box is.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/common.sh
build=${1:-build}
out=${2:-doc/titlescreen.png}
case "$build" in -*) echo "usage: $0 [BUILD_DIR] [OUTPUT_PNG]" >&2; exit 2 ;; esac
case "$out" in /*) ;; *) out=$PWD/$out ;; esac

for tool in Xvfb xwininfo import convert; do
  command -v "$tool" >/dev/null || {
    echo "$0: $tool is missing (scripts/install-deps.sh e2e installs it)" >&2
    exit 1
  }
done
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" --target titlescreen samples

work=$(mktemp -d)
xvfb=
program=
cleanup() {
  [ -n "$program" ] && kill "$program" 2>/dev/null && wait "$program" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
tests/e2e/start-xvfb.sh "$work/display" 1024x768 2>"$work/xvfb.log" &
xvfb=$!
for _ in $(seq 100); do
  grep -q . "$work/display" 2>/dev/null && break
  sleep 0.1
done
export DISPLAY=:$(head -n1 "$work/display")

(cd "$build/samples" && exec ../app/titlescreen) &
program=$!
geometry=
for _ in $(seq 100); do
  if info=$(xwininfo -name Form1 2>/dev/null) && grep -q 'Map State: IsViewable' <<<"$info"; then
    geometry=$(awk '/Absolute upper-left X/ {x=$NF} /Absolute upper-left Y/ {y=$NF}
                    /^ *Width:/ {w=$NF} /^ *Height:/ {h=$NF}
                    END {printf "%dx%d+%d+%d", w, h, x, y}' <<<"$info")
    break
  fi
  sleep 0.1
done
[ -n "$geometry" ] || { echo "$0: the title screen's window did not appear" >&2; exit 1; }

# The window is mapped with its first frame; a few frames later the box has
# moved off its first place, as a player sees it.
sleep 0.5
import -window root "$work/root.png"
mkdir -p "$(dirname "$out")"
convert "$work/root.png" -crop "$geometry" +repage -strip -colors 64 \
  -define png:compression-level=9 -define png:exclude-chunks=date,time "PNG8:$out"
echo "$out: $geometry, $(stat -c %s "$out") bytes"
