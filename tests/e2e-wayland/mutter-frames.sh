#!/usr/bin/env bash
# The program under a second compositor: GNOME's mutter, headless, in a
# D-Bus session of its own. mutter offers no screenshots or keys without its
# screen-cast and remote-desktop services, so this reads what the program
# sends, from its Wayland log (WAYLAND_DEBUG): frames in buffers of its own,
# each sent only after the frame callback asked for with the one before,
# and a clean end on SIGTERM.
#   mutter-frames.sh PROGRAM MAKESAMPLES
# Ends with 77 (skipped) when mutter or dbus-run-session is missing, unless
# TITLESCREEN_REQUIRE_WAYLAND is set and not 0.
set -euo pipefail
. "$(dirname "$0")/../../scripts/common.sh"
program=$1
makesamples=$2

for tool in mutter dbus-run-session; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is missing (Debian packages mutter, dbus)" >&2
    required WAYLAND && exit 1
    exit 77
  fi
done

work=$(mktemp -d /tmp/titlescreen-mutter-XXXXXX)
trap 'rm -rf "$work"' EXIT
mkdir -m 0700 "$work/runtime"
mkdir "$work/pictures"
"$makesamples" "$work/pictures" 320x200 >/dev/null

# The program's own frames, from its Wayland log: what the xdg_toplevel's
# surface is sent. libdecor's plugin (libdecor-0-plugin-1-cairo, which apt
# installs with SDL as a desktop has it) draws the title bar and the shadow
# on subsurfaces with buffers of their own: those are not the program's
# frames. An attach of a buffer, then a frame callback asked for before
# the commit; the next attach must come after that callback's done event.
# libwayland writes objects as wl_surface@12 up to 1.22 and as
# wl_surface#12 from 1.23 on; the stamp before each line (milliseconds, or
# from 1.26 on the wall clock) is not read. Prints "N frames sent, M before
# the last one's frame callback".
cat >"$work/frames.awk" <<'AWK'
/-> xdg_wm_base[@#][0-9]+\.get_xdg_surface\(/ {
  match($0, /xdg_surface[@#][0-9]+/)
  xdg = substr($0, RSTART, RLENGTH)
  match($0, /wl_surface[@#][0-9]+\)/)
  surface_of[xdg] = substr($0, RSTART, RLENGTH - 1)
  next
}
/-> xdg_surface[@#][0-9]+\.get_toplevel\(/ {
  match($0, /xdg_surface[@#][0-9]+/)
  own = surface_of[substr($0, RSTART, RLENGTH)]
  next
}
own == "" { next }
index($0, "-> " own ".attach(wl_buffer") {
  if (waiting != "") { early++ }
  frames++
  want = 1
  next
}
want && index($0, "-> " own ".frame(new id wl_callback") {
  match($0, /wl_callback[@#][0-9]+/)
  waiting = substr($0, RSTART, RLENGTH)
  want = 0
  next
}
waiting != "" && index($0, waiting ".done(") { waiting = "" }
index($0, "-> " own ".destroy(") { own = "" }
END { printf "%d frames sent, %d before the last one\047s frame callback\n", frames, early }
AWK
frames() { awk -f "$work/frames.awk" "$1"; }

# Inside mutter's session: the program until it has sent enough frames (or
# 30 s have passed), then SIGTERM, and its status into a file.
client='
  cd "$1"
  WAYLAND_DEBUG=1 "$2" 2>"$3/program.log" &
  pid=$!
  for _ in $(seq 300); do
    [ "$(awk -f "$3/frames.awk" "$3/program.log" | cut -d" " -f1)" -ge 60 ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -TERM "$pid" 2>/dev/null
  status=0
  wait "$pid" || status=$?
  echo "$status" >"$3/status"
'
# As in the sway tests, no leak check for the program under a sanitizer:
# the Wayland client libraries and GL drivers keep memory to the end.
env -u DISPLAY -u WAYLAND_DISPLAY -u WAYLAND_SOCKET -u SDL_VIDEODRIVER \
  XDG_RUNTIME_DIR="$work/runtime" HOME="$work" \
  ASAN_OPTIONS="${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0" \
  timeout 60 dbus-run-session -- mutter --wayland --no-x11 --headless \
  --virtual-monitor 1024x768 --wayland-display=titlescreen-test \
  -- sh -c "$client" client "$work/pictures" "$program" "$work" >"$work/mutter.log" 2>&1 || true

fail() {
  echo "$*" >&2
  echo "--- mutter's log:" >&2
  tail -20 "$work/mutter.log" >&2
  exit 1
}
[ -f "$work/status" ] || fail "the program did not run under mutter"
[ "$(cat "$work/status")" = 0 ] || fail "the program ended with status $(cat "$work/status")"

counted=$(frames "$work/program.log")
echo "$counted"
read -r sent _ _ early _ <<<"$counted"
if [ "$sent" -lt 60 ] || [ "$early" -ne 0 ]; then
  fail "the frames did not follow the frame callbacks"
fi
grep -Eq 'wl_shm_pool[@#][0-9]*\.create_buffer' "$work/program.log" ||
  fail "no shared-memory buffer in the program's log"
