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
# size.
#
#   bench/run_program_bench.sh BUILD_DIR [--seconds N] [--repetitions N]
#                              [--starts N] [--wayland] [--wine PATH_TO_EXE]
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
  echo "usage: $0 BUILD_DIR [--seconds N] [--repetitions N] [--starts N] [--wayland] [--wine PATH_TO_EXE]" >&2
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
while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) [ $# -ge 2 ] || usage; window_seconds=$2; shift 2 ;;
    --repetitions) [ $# -ge 2 ] || usage; repetitions=$2; shift 2 ;;
    --starts) [ $# -ge 2 ] || usage; starts=$2; shift 2 ;;
    --wayland) wayland=1; shift ;;
    --wine) [ $# -ge 2 ] || usage; wine_exe=$2; shift 2 ;;
    *) usage ;;
  esac
done

root=$(cd "$(dirname "$0")/.." && pwd)
program=$build_dir/app/titlescreen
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

# ---- measuring -------------------------------------------------------------

results=$work/results
: >"$results"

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

echo "Measuring ${window_seconds} s windows, $repetitions runs of each case..." >&2
# The playing state needs a key, sent with xdotool: under X11 only.
playing=0
command -v xdotool >/dev/null && playing=1
run_cases "X11, no window manager" "$x_pid" "$playing"
start_wm
run_cases "X11, openbox" "$x_pid" "$playing"
stop_wm
if [ "$wayland" -eq 1 ]; then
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
echo "medians of $repetitions runs, ${window_seconds} s each; CPU in % of one core"
if [ "$starts" -gt 0 ]; then
  echo "start-up: medians of $((repetitions * (starts + 1))) starts of the title screen and the anchor"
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
