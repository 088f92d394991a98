#!/usr/bin/env bash
# Runs a real X server (Xorg on its dummy video driver) for tests that need
# several monitors: its RandR outputs DUMMY0, DUMMY1 ... take the modes
# below with `xrandr --addmode`, and `xrandr --output ... --mode ... --pos
# ... [--primary]` lays them out on one screen of up to 4096 x 2160.
#   start-xorg-dummy.sh DISPLAY_FILE
# Its configuration and log go beside DISPLAY_FILE; like start-xvfb.sh it
# writes its display number and a newline there once it takes clients, and
# becomes the server (exec).
# The modes, named by size and rate: 1920x1080_60, 1920x1080_30,
# 1280x1024_60, 1280x1024_144 (the dummy driver takes no mode of a higher
# pixel clock than 300 MHz).
set -euo pipefail

if [ $# -ne 1 ]; then
  echo "usage: $0 DISPLAY_FILE" >&2
  exit 2
fi
file="$1"
dir=$(dirname "$file")
: >"$file"
mkdir -p "$dir/xorg.conf.d"
cat >"$dir/xorg.conf" <<'CONF'
Section "ServerFlags"
  Option "AutoAddDevices" "false"
  Option "AutoEnableDevices" "false"
  Option "DontVTSwitch" "true"
EndSection
Section "Device"
  Identifier "dummy"
  Driver "dummy"
  VideoRam 256000
EndSection
Section "Monitor"
  Identifier "monitor"
  HorizSync 5.0-1000.0
  VertRefresh 5.0-200.0
  Modeline "1920x1080_60" 148.50 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync
  Modeline "1920x1080_30" 74.25 1920 2008 2052 2200 1080 1084 1089 1125 +hsync +vsync
  Modeline "1280x1024_144" 259.12 1280 1328 1440 1688 1024 1025 1028 1066 +hsync +vsync
  Modeline "1280x1024_60" 108.00 1280 1328 1440 1688 1024 1025 1028 1066 +hsync +vsync
EndSection
Section "Screen"
  Identifier "screen"
  Device "dummy"
  Monitor "monitor"
  DefaultDepth 24
  SubSection "Display"
    Depth 24
    Virtual 4096 2160
  EndSubSection
EndSection
CONF
# No virtual terminal of its own, no input devices but XTEST's; without
# -noreset it would start afresh whenever its last client leaves.
exec env -u DISPLAY Xorg -displayfd 3 -config "$dir/xorg.conf" -configdir "$dir/xorg.conf.d" \
  -logfile "$dir/xorg.log" -nolisten tcp -noreset -novtswitch -sharevts 3>"$file"
