#!/usr/bin/env bash
# check_desktop_entry.sh ENTRY: desktop-file-validate has nothing to say, and
# the entry's StartupWMClass is its desktop ID (the file's name without
# .desktop), the window's X11 class and Wayland app id, by which docks and
# task switchers match the window to the entry.
. "$(dirname "$0")/lib.sh"
entry=$1
need desktop-file-validate desktop-file-utils
quiet_or_fail "desktop-file-validate $entry" desktop-file-validate "$entry"
id=$(basename "$entry" .desktop)
classes=$(sed -n 's/^StartupWMClass=//p' "$entry")
[ "$classes" = "$id" ] || fail "StartupWMClass is '$classes', not the desktop ID $id"
