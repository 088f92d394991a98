#!/usr/bin/env bash
# The running program, measured from outside: the built title screen and two
# bare SDL presenters (bench/bare_presenter.cpp) side by side at 320 x 200 and
# 1920 x 1080, in a virtual X server of its own with and without a window
# manager (openbox): the cheapest correct one (the window's own framebuffer,
# only the changed rectangle sent, paced by sleeping to the next 1/60 s; the
# anchor of the ratios) and one with a renderer (vsync, one streaming texture
# uploaded and presented whole every frame; the anchor where there is no
# window framebuffer, as under Wayland). Prints, per case, the medians over
# the repetitions of: frames a second, the rectangles sent a second, CPU (% of
# one core), that CPU over the anchor's at the same size, resident memory,
# threads, the time from starting the program to its first frame and to the
# first frame that shows a picture (not the empty form's grey) and that over
# the anchor's, how many starts showed something else first (black or the
# form's grey: "1st not", of the starts), the display
# server's own CPU (and the wineserver's, for Wine), and, from one more run
# of each case traced with strace (whose figures are otherwise left out, as
# tracing slows the program), the system calls a frame. Under X11 the title
# screen is also measured in the playing state, after Enter on "begin game",
# whose picture never changes (xdotool sends the key), and at the desktop's
# scale of 200 % (GDK_SCALE=2): the 320 x 200 picture in a 640 x 400
# client, beside the title at 640 x 400 at 100 % and the anchor at that
# size. Under openbox the time from a key to the screen is measured too:
# Down sent through XTest, timed to the first drawing that shows the band on
# the menu's second line (program_probe --keys), with no input method and
# with each of fcitx5 and IBus that is installed, running as a desktop runs
# it (a session bus of its own, XMODIFIERS, SDL_IM_MODULE, GTK_IM_MODULE and
# QT_IM_MODULE set for the program; fcitx5 with its keyboard-us, IBus with
# its English engine); the table gives the median and the spread over every
# press of every repetition.
#
#   bench/run_program_bench.sh BUILD_DIR [--seconds N] [--repetitions N]
#                              [--starts N] [--wayland] [--wine PATH_TO_EXE]
#                              [--keys N] [--keys-only] [--program PATH]
#
#   --seconds N      length of each measured window (default 10), after 1 s of warm-up
#   --repetitions N  runs of each case (default 3), the cases taking turns
#   --starts N       N more short runs of the title screen and the anchor
#                    in each repetition, alternating, whose start-up times
#                    join those of the measured runs (default 0): a start at
#                    1920 x 1080 moves by a third from one run to the next
#   --wayland        the same cases under a headless sway as well, and the
#                    first size's at the output's scale of 200 %
#   --wine EXE       titlescreen.exe under Wine as well, in the X sessions
#   --keys N         presses of Down in each key-to-screen run (default 100;
#                    0 leaves those runs out)
#   --keys-only      only the key-to-screen runs
#   --program PATH   the title screen to measure, in place of BUILD_DIR's
#
# bench/program_probe.cpp starts each program, counts its frames and reads its
# figures; its opening comment says how. In short: under X11 a frame is a burst
# of damage the X server reports on the program's windows (DAMAGE extension),
# which holds for any way of presenting (a GL swap, XShmPutImage of SDL's
# window surface, Wine's GDI) without a switch in the program or a look at its
# pixels (a count of system calls cannot tell frames from other X traffic,
# and screenshots sample and load the server they measure); under Wayland,
# where no client sees another's damage, a frame is a wl_surface.commit seen
# in WAYLAND_DEBUG output on a pipe; writing that output costs the program
# CPU, so there CPU, memory and threads come from one more run of each case
# without it (which counts no frames). CPU comes from
# /proc/PID/task/*/schedstat, memory and threads from /proc/PID/status. The program reads its pictures from the
# current directory, so each case runs in a folder of its own pictures, made
# by tools/makesamples. Nothing is written outside a temporary folder, which
# goes at the end, also on Ctrl-C, with every process started here.
set -euo pipefail

usage() {
  echo "usage: $0 BUILD_DIR [--seconds N] [--repetitions N] [--starts N] [--wayland] [--wine PATH_TO_EXE] [--keys N] [--keys-only] [--program PATH]" >&2
  exit 2
}

[ $# -ge 1 ] || usage
build_dir=$(cd "$1" && pwd)
shift
window_seconds=10
repetitions=3
starts=0
wayland=0
wine_exe=""
keys=100
keys_only=0
program=$build_dir/app/titlescreen
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) [ $# -ge 2 ] || usage; window_seconds=$2; shift 2 ;;
    --repetitions) [ $# -ge 2 ] || usage; repetitions=$2; shift 2 ;;
    --starts) [ $# -ge 2 ] || usage; starts=$2; shift 2 ;;
    --wayland) wayland=1; shift ;;
    --wine) [ $# -ge 2 ] || usage; wine_exe=$2; shift 2 ;;
    --keys) [ $# -ge 2 ] || usage; keys=$2; shift 2 ;;
    --keys-only) keys_only=1; shift ;;
    --program) [ $# -ge 2 ] || usage; program=$(cd "$(dirname "$2")" && pwd)/$(basename "$2"); shift 2 ;;
    *) usage ;;
  esac
done

root=$(cd "$(dirname "$0")/.." && pwd)
probe=$build_dir/bench/program_probe
bare=$build_dir/bench/bare_presenter
makesamples=$build_dir/tools/makesamples
for f in "$program" "$probe" "$bare" "$makesamples"; do
  [ -x "$f" ] || { echo "$0: $f is missing (configure with -DTITLESCREEN_BENCH=ON)" >&2; exit 1; }
done
for tool in Xvfb openbox wmctrl; do
  command -v "$tool" >/dev/null || { echo "$0: $tool is missing (scripts/install-deps.sh bench)" >&2; exit 1; }
done

sizes=(320x200 1920x1080)
# The client at 200 % of the first size's picture, under X11.
scaled_size=640x400
screen=2048x1200

work=$(mktemp -d /tmp/titlescreen-progbench-XXXXXX)
runtime=""      # sway's XDG_RUNTIME_DIR, owned by its unprivileged uid
started=()      # pids to stop, in the order they were started
wine_prefix=""

stop_pid() {
  local pid=$1
  kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
cleanup() {
  local i
  if [ -n "$wine_prefix" ]; then
    WINEPREFIX=$wine_prefix wineserver -k 2>/dev/null || true
    WINEPREFIX=$wine_prefix wineserver -w 2>/dev/null || true
  fi
  for ((i = ${#started[@]} - 1; i >= 0; --i)); do stop_pid "${started[i]}"; done
  rm -rf "$work"
  if [ -n "$runtime" ]; then rm -rf "$runtime"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# Mesa keeps a shader cache under XDG_CACHE_HOME; keep it in the work folder.
export XDG_CACHE_HOME=$work/cache
mkdir -p "$XDG_CACHE_HOME"

for size in "${sizes[@]}" "$scaled_size"; do
  mkdir -p "$work/pictures/$size"
  "$makesamples" "$work/pictures/$size" "$size"
done

# ---- display servers -------------------------------------------------------
# Each in a session of its own, so that Ctrl-C reaches the programs under
# measurement and this script, which then stops the servers in order.

x_pid=""
start_x() {
  # The end-to-end tests' server (tests/e2e/start-xvfb.sh), which writes its
  # number and a newline once it takes clients; the script becomes Xvfb.
  local file=$work/display
  setsid "$root/tests/e2e/start-xvfb.sh" "$file" "$screen" >/dev/null 2>&1 &
  x_pid=$!
  started+=("$x_pid")
  for _ in $(seq 200); do
    if [ -s "$file" ] && [ -z "$(tail -c 1 "$file")" ]; then
      DISPLAY=:$(cat "$file")
      export DISPLAY
      return 0
    fi
    sleep 0.05
  done
  echo "$0: Xvfb did not start" >&2
  exit 1
}

wm_pid=""
start_wm() {
  setsid openbox --sm-disable >/dev/null 2>&1 &
  wm_pid=$!
  started+=("$wm_pid")
  for _ in $(seq 100); do
    wmctrl -m >/dev/null 2>&1 && return 0
    sleep 0.05
  done
  echo "$0: openbox did not start" >&2
  exit 1
}
stop_wm() {
  stop_pid "$wm_pid"
  wm_pid=""
}

# The end-to-end tests' headless sway (tests/e2e-wayland/start-sway.sh): as a
# spare uid when run as root, with its own 0700 runtime folder, which a
# program running as root can still connect to. The script becomes sway.
sway_pid=""
wayland_display=""
start_sway() {
  runtime=$(mktemp -d /tmp/titlescreen-progbench-sway-XXXXXX)
  setsid "$root/tests/e2e-wayland/start-sway.sh" "$runtime" "$screen" >"$work/sway.log" 2>&1 &
  sway_pid=$!
  started+=("$sway_pid")
  local socket
  for _ in $(seq 100); do
    for socket in "$runtime"/wayland-*; do
      if [ -S "$socket" ]; then
        wayland_display=${socket##*/}
        return 0
      fi
    done
    kill -0 "$sway_pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "$0: sway did not start; its output:" >&2
  cat "$work/sway.log" >&2
  return 1
}

# A Wine prefix of its own, booted once (about 25 s), with Wine's fonts and
# Wine's own window frames, and one warm wineserver for every run.
wineserver_pid=""
start_wine() {
  wine_prefix=$work/wine
  export WINEPREFIX=$wine_prefix WINEDEBUG=-all
  echo "Preparing a Wine prefix..."
  wineboot --init >/dev/null 2>&1
  mkdir -p "$WINEPREFIX/drive_c/windows/Fonts"
  cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/" 2>/dev/null || true
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Decorated /d N /f >/dev/null 2>&1
  # wineboot leaves a server that ends with its last client: replace it.
  wineserver -k 2>/dev/null || true
  wineserver -w
  wineserver -p
  wine cmd /c exit >/dev/null 2>&1 || true
  # The wineserver of this prefix, found by the prefix in its environment.
  local pid
  for pid in $(pgrep -x 'wineserver(64)?' || true); do
    if { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qx "WINEPREFIX=$WINEPREFIX"; then
      wineserver_pid=$pid
    fi
  done
}

# An input method as a desktop runs it, in a session bus of its own, in
# the X server's display: fcitx5 with keyboard-us first (the group's first
# input method, as a new user's), IBus with its English engine. Sets
# im_environment, the variables the program then runs with.
im_environment=()
im_pids=()
start_input_method() {
  local method=$1 name
  local dir=$work/im-$method
  im_environment=()
  [ "$method" = none ] && return 0
  mkdir -p "$dir/config/fcitx5"
  printf '%s' "<busconfig><type>session</type><listen>unix:path=$dir/bus</listen>" \
    '<auth>EXTERNAL</auth><policy context="default"><allow send_destination="*" ' \
    'eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/></policy></busconfig>' \
    >"$dir/bus.conf"
  setsid dbus-daemon --config-file="$dir/bus.conf" --nofork --nopidfile >"$dir/dbus.log" 2>&1 &
  im_pids+=($!)
  started+=($!)
  for _ in $(seq 100); do
    [ -S "$dir/bus" ] && break
    sleep 0.05
  done
  name=fcitx
  [ "$method" = ibus ] && name=ibus
  local base=(DBUS_SESSION_BUS_ADDRESS="unix:path=$dir/bus" HOME="$dir"
    XDG_CONFIG_HOME="$dir/config" XDG_DATA_HOME="$dir/data" XDG_CACHE_HOME="$dir/cache"
    GSETTINGS_BACKEND=memory NO_AT_BRIDGE=1)
  if [ "$method" = fcitx5 ]; then
    printf '%s\n' '[Groups/0]' 'Name=Default' 'Default Layout=us' 'DefaultIM=keyboard-us' '' \
      '[Groups/0/Items/0]' 'Name=keyboard-us' 'Layout=' '' '[GroupOrder]' '0=Default' \
      >"$dir/config/fcitx5/profile"
    printf '%s\n' '[Behavior]' 'ActiveByDefault=False' 'ShareInputState=No' \
      >"$dir/config/fcitx5/config"
    env "${base[@]}" setsid fcitx5 --keep --disable \
      ibusfrontend,fcitx4frontend,kimpanel,notificationitem,notifications,clipboard,emoji,quickphrase,unicode,spell \
      >"$dir/im.log" 2>&1 &
  else
    env "${base[@]}" setsid ibus-daemon --xim --panel=disable --emoji-extension=disable \
      --config=disable --cache=none >"$dir/im.log" 2>&1 &
  fi
  im_pids+=($!)
  started+=($!)
  local up=0
  for _ in $(seq 200); do
    if [ "$method" = ibus ]; then
      env "${base[@]}" ibus engine xkb:us::eng >/dev/null 2>&1 || true
      if [ "$(env "${base[@]}" ibus engine 2>/dev/null)" != xkb:us::eng ]; then
        sleep 0.05
        continue
      fi
    fi
    if xprop -root XIM_SERVERS 2>/dev/null | grep -q "@server=$name"; then
      up=1
      break
    fi
    sleep 0.05
  done
  if [ "$up" -eq 0 ]; then
    echo "  ($method did not come up; its output:)" >&2
    cat "$dir/im.log" >&2
    stop_input_method
    return 1
  fi
  im_environment=("${base[@]}" XMODIFIERS="@im=$name" SDL_IM_MODULE="$name"
    GTK_IM_MODULE="$name" QT_IM_MODULE="$name")
}
stop_input_method() {
  local i
  for ((i = ${#im_pids[@]} - 1; i >= 0; --i)); do stop_pid "${im_pids[i]}"; done
  im_pids=()
  im_environment=()
}

# The input methods to measure the keys with: none, and each installed.
methods=(none)
if command -v dbus-daemon >/dev/null && command -v xprop >/dev/null; then
  if command -v fcitx5 >/dev/null; then methods+=(fcitx5); fi
  if command -v ibus-daemon >/dev/null && command -v ibus >/dev/null; then methods+=(ibus); fi
fi
if [ "$keys" -gt 0 ] && [ ${#methods[@]} -eq 1 ]; then
  echo "Keys: neither fcitx5 nor IBus (with dbus-daemon and xprop) is installed; no input method only" >&2
fi

# ---- measuring -------------------------------------------------------------

results=$work/results
: >"$results"
key_results=$work/keys
: >"$key_results"

# run_keys: the key-to-screen runs of the first size's window, each input
# method in turn, one place further round in each repetition.
run_keys() {
  local rep method i line status
  for rep in $(seq "$repetitions"); do
    for ((i = 0; i < ${#methods[@]}; ++i)); do
      method=${methods[(i + rep - 1) % ${#methods[@]}]}
      echo "  keys: $method, run $rep of $repetitions" >&2
      start_input_method "$method" || continue
      status=0
      line=$(cd "$work/pictures/${sizes[0]}" &&
        "$probe" --keys "$keys" -- env "${im_environment[@]}" "$program") || status=$?
      stop_input_method
      if [ "$status" -eq 0 ]; then
        echo "$method|$line" >>"$key_results"
      elif [ "$status" -ge 128 ]; then
        exit 130
      else
        echo "  (keys with $method failed)" >&2
      fi
    done
  done
}

# measure SESSION CASE SIZE REPETITION WATCHED_PIDS PROBE_OPTIONS... -- COMMAND...
measure() {
  local session=$1 case=$2 size=$3 rep=$4 watched=$5
  shift 5
  local watch=() pid line
  for pid in $watched; do watch+=(--watch "$pid"); done
  local status=0
  line=$(cd "$work/pictures/${pictures:-$size}" && "$probe" --seconds "$window_seconds" "${watch[@]}" "$@") ||
    status=$?
  if [ "$status" -eq 0 ]; then
    echo "$session|$case|$size|$rep|$line" >>"$results"
  elif [ "$status" -ge 128 ]; then
    exit 130 # interrupted: the probe has stopped the program
  else
    echo "  ($case $size under $session failed)" >&2
  fi
}

surface=1
trace=0
command -v strace >/dev/null && trace=1
unlogged=0
# run_case SESSION WATCHED_PIDS CASE SIZE REPETITION PROBE_OPTIONS...
run_case() {
  local session=$1 watched=$2 case=$3 size=$4 rep=$5
  shift 5
  case "$case" in
    titlescreen) measure "$session" titlescreen "$size" "$rep" "$watched" "$@" -- "$program" ;;
    playing)
      measure "$session" playing "$size" "$rep" "$watched" "$@" --then "xdotool key Return" \
        -- "$program"
      ;;
    scaled)
      # The first size's pictures at the desktop's 200 %: a client of this size.
      pictures=${sizes[0]} measure "$session" scaled "$size" "$rep" "$watched" "$@" \
        -- env GDK_SCALE=2 "$program"
      ;;
    bare) measure "$session" bare "$size" "$rep" "$watched" "$@" -- "$bare" "${size%x*}" "${size#*x}" ;;
    surface)
      measure "$session" surface "$size" "$rep" "$watched" "$@" -- "$bare" --surface \
        "${size%x*}" "${size#*x}"
      ;;
  esac
}

# run_cases SESSION WATCHED_PIDS PLAYING PROBE_OPTIONS...: every case of the
# session; PLAYING 1 adds the title screen after Enter on "begin game", and
# with it (X11) the cases at 200 % (scaled_size). The
# window-surface presenter runs where there is a window framebuffer
# (surface=1), the traced runs where strace is (trace=1). A start-up depends
# on what ran just before it (the same title screen started 30 ms later
# after the surface presenter than after itself, at 1920 x 1080), so each
# repetition starts the cases one place further round.
run_cases() {
  local session=$1 watched=$2 playing=$3 rep size i
  shift 3
  local cases=(titlescreen)
  if [ "$playing" -eq 1 ]; then cases+=(playing); fi
  cases+=(bare)
  if [ "$surface" -eq 1 ]; then cases+=(surface); fi
  for rep in $(seq "$repetitions"); do
    for size in "${sizes[@]}"; do
      echo "  $session: $size, run $rep of $repetitions" >&2
      for ((i = 0; i < ${#cases[@]}; ++i)); do
        run_case "$session" "$watched" "${cases[(i + rep - 1) % ${#cases[@]}]}" "$size" "$rep" "$@"
      done
      for ((i = 0; i < starts; ++i)); do
        measure "$session" "titlescreen:start" "$size" "$rep" "$watched" "$@" --seconds 0.2 \
          --warmup 0.1 -- "$program"
        if [ "$surface" -eq 1 ]; then
          measure "$session" "surface:start" "$size" "$rep" "$watched" "$@" --seconds 0.2 \
            --warmup 0.1 -- "$bare" --surface "${size%x*}" "${size#*x}"
        else
          measure "$session" "bare:start" "$size" "$rep" "$watched" "$@" --seconds 0.2 \
            --warmup 0.1 -- "$bare" "${size%x*}" "${size#*x}"
        fi
      done
      if [ "$rep" -eq 1 ] && [ "$trace" -eq 1 ]; then
        measure "$session" "titlescreen:traced" "$size" "$rep" "$watched" "$@" --syscalls \
          -- "$program"
        if [ "$surface" -eq 1 ]; then
          measure "$session" "surface:traced" "$size" "$rep" "$watched" "$@" --syscalls \
            -- "$bare" --surface "${size%x*}" "${size#*x}"
        fi
      fi
      if [ "$unlogged" -eq 1 ]; then
        measure "$session" "titlescreen:unlogged" "$size" "$rep" "$watched" --unlogged \
          -- "$program"
        measure "$session" "bare:unlogged" "$size" "$rep" "$watched" --unlogged \
          -- "$bare" "${size%x*}" "${size#*x}"
      fi
      if [ -n "$wine_exe" ]; then
        measure "$session" wine "$size" "$rep" "$watched $wineserver_pid" "$@" -- wine "$wine_exe"
      fi
    done
    if [ "$playing" -eq 1 ]; then
      echo "  $session: $scaled_size at 200 %, run $rep of $repetitions" >&2
      local scaled_cases=(scaled titlescreen surface)
      for ((i = 0; i < ${#scaled_cases[@]}; ++i)); do
        run_case "$session" "$watched" "${scaled_cases[(i + rep - 1) % ${#scaled_cases[@]}]}" \
          "$scaled_size" "$rep" "$@"
      done
    fi
  done
}

# Which SDL the program runs on, by the Debian package of the libSDL2 it
# loads (sdl2-compat with the SDL 3 under it); the version SDL reports
# where the package is not known.
sdl_in_use() {
  local lib package
  lib=$(ldd "$program" | awk '/libSDL2-2.0.so.0/ { print $3; exit }')
  [ -n "$lib" ] || { echo "unknown"; return; }
  package=$(dpkg -S "$(readlink -f "$lib")" 2>/dev/null | head -1 | cut -d: -f1)
  if [ -z "$package" ]; then
    echo "$(readlink -f "$lib")"
    return
  fi
  dpkg-query -W -f '${Package} ${Version}' "$package"
  case $package in
    libsdl2-compat* | libsdl2-2.0-0)
      if dpkg-query -W -f '${Source}' "$package" 2>/dev/null | grep -q sdl2-compat; then
        dpkg-query -W -f ' (sdl2-compat) over ${Package} ${Version}' libsdl3-0 2>/dev/null || true
      fi
      ;;
  esac
}

load_before=$(uptime)
start_x
if [ -n "$wine_exe" ]; then
  if [ ! -f "$wine_exe" ]; then
    echo "Wine: $wine_exe does not exist; skipping titlescreen.exe" >&2
    wine_exe=""
  elif ! command -v wine >/dev/null || ! command -v wineserver >/dev/null; then
    echo "Wine: wine is not installed; skipping titlescreen.exe" >&2
    wine_exe=""
  else
    wine_exe=$(cd "$(dirname "$wine_exe")" && pwd)/$(basename "$wine_exe")
    start_wine
  fi
fi

if [ "$keys_only" -eq 0 ]; then
  echo "Measuring ${window_seconds} s windows, $repetitions runs of each case..." >&2
  # The playing state needs a key, sent with xdotool: under X11 only.
  playing=0
  command -v xdotool >/dev/null && playing=1
  run_cases "X11, no window manager" "$x_pid" "$playing"
  start_wm
  run_cases "X11, openbox" "$x_pid" "$playing"
else
  start_wm
fi
if [ "$keys" -gt 0 ]; then
  echo "Measuring the time from a key to the screen, $keys presses a run..." >&2
  run_keys
fi
stop_wm
if [ "$wayland" -eq 1 ] && [ "$keys_only" -eq 0 ]; then
  if ! command -v sway >/dev/null; then
    echo "Wayland: sway is not installed (Debian package sway); skipping" >&2
  elif start_sway; then
    (
      unset DISPLAY
      export XDG_RUNTIME_DIR=$runtime WAYLAND_DISPLAY=$wayland_display
      wine_exe=""
      surface=0 # SDL 2.26 has no window framebuffer under Wayland
      trace=0
      unlogged=1 # CPU, memory and threads from runs without WAYLAND_DEBUG
      run_cases "Wayland, sway" "$sway_pid" 0 --wayland
      # The output at scale 2: the title of the first size's pictures in
      # its window of that logical size, drawn at the device size (640 x 400
      # for 320 x 200), beside the bare presenter at the same logical size.
      sway_socket=$(find "$runtime" -maxdepth 1 -name 'sway-ipc.*.sock' | head -1)
      if [ -n "$sway_socket" ] && SWAYSOCK=$sway_socket swaymsg output '*' scale 2 >/dev/null; then
        for rep in $(seq "$repetitions"); do
          echo "  Wayland, sway at 200 %: ${sizes[0]}, run $rep of $repetitions" >&2
          for c in titlescreen bare; do
            run_case "Wayland, sway, 200 %" "$sway_pid" "$c" "${sizes[0]}" "$rep" --wayland
          done
          measure "Wayland, sway, 200 %" "titlescreen:unlogged" "${sizes[0]}" "$rep" "$sway_pid" \
            --unlogged -- "$program"
          measure "Wayland, sway, 200 %" "bare:unlogged" "${sizes[0]}" "$rep" "$sway_pid" \
            --unlogged -- "$bare" "${sizes[0]%x*}" "${sizes[0]#*x}"
        done
      else
        echo "Wayland: sway did not take scale 2; skipping the 200 % case" >&2
      fi
    )
  fi
fi
load_after=$(uptime)

# ---- the table -------------------------------------------------------------

echo
echo "SDL: $(sdl_in_use)"
echo "load before: ${load_before#*load average: }; after: ${load_after#*load average: }"
if [ -s "$results" ]; then
  echo "medians of $repetitions runs, ${window_seconds} s each; CPU in % of one core"
  if [ "$starts" -gt 0 ]; then
    echo "start-up: medians of $((repetitions * (starts + 1))) starts of the title screen and the anchor"
  fi
fi
awk -F'|' '
  function median(key,    n, i, j, v, t) {
    n = count[key]
    if (n == 0) return ""
    for (i = 1; i <= n; ++i) v[i] = values[key, i]
    for (i = 2; i <= n; ++i)
      for (j = i; j > 1 && v[j - 1] > v[j]; --j) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  function add(key, value) { values[key, ++count[key]] = value }
  # What the first frames showed: how many starts showed something other
  # than the picture first ("-": nothing read, as under Wayland).
  function shown(row, what) {
    if (what == "-") return
    ++starts[row]
    if (what != "picture") ++notPicture[row]
  }
  {
    # A traced run gives its case the system calls a frame, and nothing else;
    # an unlogged one (Wayland) its CPU, memory, threads and the server CPU;
    # a short one its start-up times.
    if (split($2, traced, ":") == 2) {
      if (traced[2] == "start") {
        nfields = split($5, pairs, " ")
        for (i = 1; i <= nfields; ++i) {
          split(pairs[i], kv, "=")
          if (kv[1] == "startup_ms" || kv[1] == "picture_ms") add($1 "|" traced[1] "|" $3 "|" kv[1], kv[2])
          if (kv[1] == "first_shown") shown($1 "|" traced[1] "|" $3, kv[2])
        }
      } else if (traced[2] == "unlogged") {
        nfields = split($5, pairs, " ")
        for (i = 1; i <= nfields; ++i) {
          split(pairs[i], kv, "=")
          if (kv[1] == "watch_cpu") kv[1] = "server1"
          add($1 "|" traced[1] "|" $3 "|unlogged_" kv[1], kv[2])
        }
      } else if (match($5, /syscalls_per_frame=[0-9.]+/)) {
        add($1 "|" traced[1] "|" $3 "|syscalls", substr($5, RSTART + 19, RLENGTH - 19))
      }
      next
    }
    row = $1 "|" $2 "|" $3
    if (!(row in seen)) { seen[row] = 1; rows[++nrows] = row }
    nfields = split($5, pairs, " ")
    for (i = 1; i <= nfields; ++i) {
      split(pairs[i], kv, "=")
      if (kv[1] == "first_shown") {
        shown(row, kv[2])
      } else if (kv[1] == "watch_cpu") {
        nw = split(kv[2], watch, ",")
        for (w = 1; w <= nw; ++w) add(row "|server" w, watch[w])
      } else {
        add(row "|" kv[1], kv[2])
      }
    }
  }
  END {
    names["titlescreen"] = "titlescreen"
    names["playing"] = "titlescreen, playing"
    names["bare"] = "bare presenter, GL"
    names["surface"] = "bare presenter, surface"
    names["wine"] = "titlescreen.exe, Wine"
    names["scaled"] = "titlescreen, 200 %"
    session = ""
    # Figures of unlogged runs take the place of those of the logged runs.
    for (r = 1; r <= nrows; ++r) {
      split("cpu rss_mb threads server1", keys, " ")
      for (k = 1; k <= 4; ++k) {
        if (!count[rows[r] "|unlogged_" keys[k]]) continue
        n = count[rows[r] "|unlogged_" keys[k]]
        count[rows[r] "|" keys[k]] = n
        for (i = 1; i <= n; ++i) values[rows[r] "|" keys[k], i] = values[rows[r] "|unlogged_" keys[k], i]
      }
    }
    for (r = 1; r <= nrows; ++r) {
      split(rows[r], part, "|")
      if (part[1] != session) {
        session = part[1]
        printf "\n%s\n", session
        printf "%-24s %-9s %6s %7s %6s %8s %6s %7s %8s %10s %9s %8s %8s %s\n", "case", "size",
               "fps", "rects/s", "CPU", "CPU/bare", "RSS MB", "threads", "start ms", "picture ms",
               "pic/bare", "1st not", "calls/fr", "server CPU"
      }
      cpu = median(rows[r] "|cpu")
      # The anchor: the surface presenter where it ran, else the GL one.
      anchor = median(part[1] "|surface|" part[3] "|cpu")
      if (anchor == "") anchor = median(part[1] "|bare|" part[3] "|cpu")
      ratio = (anchor != "" && anchor > 0) ? sprintf("%8.3f", cpu / anchor) : sprintf("%8s", "-")
      # The first picture beside that of the anchor, over every start of both.
      picture = median(rows[r] "|picture_ms")
      if (count[rows[r] "|picture_ms"] == 0) picture = ""
      anchorKey = part[1] "|" (count[part[1] "|surface|" part[3] "|picture_ms"] ? "surface" : "bare") "|" part[3]
      anchorPicture = median(anchorKey "|picture_ms")
      pictureRatio = sprintf("%9s", "-")
      if (picture != "" && anchorPicture != "" && anchorPicture > 0) pictureRatio = sprintf("%9.2f", picture / anchorPicture)
      firsts = starts[rows[r]] ? sprintf("%d/%d", notPicture[rows[r]], starts[rows[r]]) : "-"
      calls = median(rows[r] "|syscalls")
      calls = calls == "" ? sprintf("%8s", "-") : sprintf("%8.1f", calls)
      server = sprintf("%.1f", median(rows[r] "|server1"))
      if (count[rows[r] "|server2"]) server = server sprintf(" + wineserver %.1f", median(rows[r] "|server2"))
      printf "%-24s %-9s %6.1f %7.0f %6.2f %s %6.1f %7d %8.0f %10.0f %s %8s %s %s\n", names[part[2]],
             part[3], median(rows[r] "|fps"), median(rows[r] "|rects_per_s"), cpu, ratio,
             median(rows[r] "|rss_mb"), median(rows[r] "|threads"), median(rows[r] "|startup_ms"),
             median(rows[r] "|picture_ms"), pictureRatio, firsts, calls, server
    }
  }
' "$results"

if [ -s "$key_results" ]; then
  echo
  echo "X11, openbox: Down to the band on the second line, in ms, over every press of"
  echo "$repetitions runs of $keys presses ($program)"
  printf '%-14s %7s %5s %7s %7s %7s %7s %7s\n' "input method" presses late median p10 p90 min max
  awk -F'|' '
    {
      if (!($1 in seen)) { seen[$1] = 1; order[++methods] = $1 }
      n = split($2, pairs, " ")
      for (i = 1; i <= n; ++i) {
        split(pairs[i], kv, "=")
        if (kv[1] == "late") late[$1] += kv[2]
        if (kv[1] == "key_ms" && kv[2] != "-") {
          m = split(kv[2], times, ",")
          for (j = 1; j <= m; ++j) values[$1, ++count[$1]] = times[j]
        }
      }
    }
    # The value at this share of the sorted v[1..n], to the nearest rank.
    function at(v, n, q) { return v[int(q * (n - 1) + 0.5) + 1] }
    END {
      for (r = 1; r <= methods; ++r) {
        method = order[r]
        n = count[method]
        if (n == 0) { printf "%-14s %7d %5d\n", method, 0, late[method]; continue }
        split("", v)
        for (i = 1; i <= n; ++i) v[i] = values[method, i] + 0
        for (i = 2; i <= n; ++i)
          for (j = i; j > 1 && v[j - 1] > v[j]; --j) { t = v[j]; v[j] = v[j - 1]; v[j - 1] = t }
        median = n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
        printf "%-14s %7d %5d %7.1f %7.1f %7.1f %7.1f %7.1f\n", method, n, late[method], median,
               at(v, n, 0.1), at(v, n, 0.9), v[1], v[n]
      }
    }
  ' "$key_results"
fi
