#!/usr/bin/env bash
# Runs a headless sway for tests and benchmarks: no X server, no input
# devices, one 1024 x 768 output (or the size given), every window floating,
# or with --tiling sway's own default: windows tiled, save those that float
# by themselves (a fixed size, a dialog), as on a player's desktop.
#   start-sway.sh [--tiling] [--nested SOCKET] RUNTIME_DIR [WIDTHxHEIGHT]
# With --nested, sway runs inside another compositor (SOCKET: the full path
# of its Wayland socket, reachable by the uid sway runs as) instead of
# headless: its one output WL-1 is a window there, and goes when that window
# is closed (swaymsg create_output makes another).
# RUNTIME_DIR is an empty folder of the caller's; it becomes sway's 0700
# XDG_RUNTIME_DIR, holding the config, the Wayland socket (wayland-N) and
# the IPC socket (sway-ipc.*.sock). Clients use them as sway's user or as
# root (XDG_RUNTIME_DIR=RUNTIME_DIR WAYLAND_DISPLAY=wayland-N, and for
# swaymsg SWAYSOCK). The script becomes sway (exec), so its pid is sway's:
# stop sway by that pid and then remove the folder. sway refuses to run as
# root; then it runs as a numeric uid that no account uses, and the folder
# must lie where that uid can reach it (/tmp does).
# sway starts without a keyboard. To type into a client with wtype, hold one
# keyboard for the whole session before the client starts (wtype -s 86400000
# in the background): otherwise every wtype call adds and removes the seat's
# only keyboard, and a client may lose the key or, with SDL 2.26, crash.
set -euo pipefail

floating='for_window [app_id=".*"] floating enable'
if [ "${1:-}" = --tiling ]; then
  floating=""
  shift
fi
backend=(WLR_BACKENDS=headless)
output=HEADLESS-1
if [ "${1:-}" = --nested ] && [ $# -ge 2 ]; then
  backend=(WLR_BACKENDS=wayland WLR_WL_OUTPUTS=1 WAYLAND_DISPLAY="$2")
  output=WL-1
  shift 2
fi
if [ $# -lt 1 ] || [ $# -gt 2 ] || [ ! -d "$1" ]; then
  echo "usage: $0 [--tiling] [--nested SOCKET] RUNTIME_DIR [WIDTHxHEIGHT]" >&2
  exit 2
fi
runtime=$(cd "$1" && pwd)
size=${2:-1024x768}

cat >"$runtime/config" <<CONFIG
xwayland disable
output $output resolution $size
$floating
CONFIG

as=()
if [ "$(id -u)" -eq 0 ]; then
  uid=60100
  while getent passwd "$uid" >/dev/null || getent group "$uid" >/dev/null; do
    uid=$((uid + 1))
  done
  chown -R "$uid:$uid" "$runtime"
  # The uid change would clear the parent-death signal that the caller
  # may have set; keep it, so that sway dies with its caller.
  as=(setpriv --reuid="$uid" --regid="$uid" --clear-groups --pdeathsig keep)
fi
chmod 0700 "$runtime"

exec env -u DISPLAY -u WAYLAND_DISPLAY -u WAYLAND_SOCKET -u SWAYSOCK -u I3SOCK \
  HOME="$runtime" XDG_RUNTIME_DIR="$runtime" XDG_CONFIG_HOME="$runtime" \
  "${backend[@]}" WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
  "${as[@]}" sway -c "$runtime/config"
