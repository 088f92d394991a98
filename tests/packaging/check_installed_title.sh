#!/usr/bin/env bash
# check_installed_title.sh PROGRAM PICTURES: the program as a package
# installed it, started in its pictures' folder as its desktop entry starts
# it, on a virtual X server of its own without a window manager. Its window
# is the background picture's size and shows the picture with the menu's
# box over it: no more than the box's 100 x 60 pixels differ from the
# picture, and the box's green border is among them. Escape then ends the
# program with status 0, and it wrote no line of its own.
#   (scripts/test-sdl-matrix.sh runs it on the .deb in a Debian 13 root)
. "$(dirname "$0")/lib.sh"
program=$(realpath "$1") pictures=$(realpath "$2")
need Xvfb xvfb
need xwininfo x11-utils
need xdotool xdotool
need compare imagemagick
[ -x "$program" ] || fail "no program at $program"
[ -f "$pictures/bkg1.bmp" ] || fail "no $pictures/bkg1.bmp"

work=$(mktemp -d)
xvfb='' pid=''
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
# until SECONDS COMMAND...: the command succeeds within that many seconds.
until_true() {
  local tries=$(($1 * 10))
  shift
  while [ "$tries" -gt 0 ]; do
    "$@" && return 0
    sleep 0.1
    tries=$((tries - 1))
  done
  return 1
}

"$(dirname "$0")/../e2e/start-xvfb.sh" "$work/display" 2>"$work/xvfb.log" &
xvfb=$!
until_true 10 grep -qs . "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
DISPLAY=":$(head -1 "$work/display")"
export DISPLAY

(cd "$pictures" && exec env -u WAYLAND_DISPLAY "$program") >"$work/program.log" 2>&1 &
pid=$!
window() { xwininfo -root -tree | awk '/ "Form1": / { print $1; exit }'; }
has_window() { [ -n "$(window)" ]; }
until_true 10 has_window || fail "no window; the program wrote: $(cat "$work/program.log")"
id=$(window)
value() { xwininfo -id "$id" | awk -v key="$1" '$0 ~ key { print $NF }'; }
until_true 10 sh -c "xwininfo -id $id | grep -q IsViewable" || fail "the window is not shown"
left=$(value 'Absolute upper-left X:') top=$(value 'Absolute upper-left Y:')
width=$(value 'Width:') height=$(value 'Height:')
size=$(identify -format '%wx%h' "$pictures/bkg1.bmp")
[ "${width}x$height" = "$size" ] || fail "the window is ${width}x$height, the picture $size"

green() { # the pixels of the box's border colour in an image
  convert "$1" -fill black +opaque 'rgb(0,128,0)' -fill white -opaque 'rgb(0,128,0)' \
    -format '%[fx:round(mean*w*h)]' info:
}
picture_green=$(green "$pictures/bkg1.bmp")
shows_title() {
  import -window root -crop "${width}x$height+$left+$top" +repage "$work/shot.png" 2>/dev/null ||
    return 1
  differing=$(compare -metric AE "$pictures/bkg1.bmp" "$work/shot.png" null: 2>&1) || true
  [ "$differing" -gt 0 ] && [ "$differing" -le 6000 ] &&
    [ "$(green "$work/shot.png")" -gt "$picture_green" ]
}
until_true 10 shows_title ||
  fail "the window does not show the picture with the box: $differing pixels differ"

xdotool windowfocus "$id" key Escape
until_true 10 sh -c "! kill -0 $pid 2>/dev/null" || fail "Escape did not end the program"
status=0
wait "$pid" || status=$?
pid=
[ "$status" -eq 0 ] || fail "the program ended with status $status"
if grep -q '^titlescreen: ' "$work/program.log"; then
  fail "the program wrote: $(cat "$work/program.log")"
fi
echo "the installed program showed the title at ${width}x$height+$left+$top and ended with 0"
