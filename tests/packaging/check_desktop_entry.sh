#!/usr/bin/env bash
# check_desktop_entry.sh ENTRY: desktop-file-validate has nothing to say.
. "$(dirname "$0")/lib.sh"
need desktop-file-validate desktop-file-utils
quiet_or_fail "desktop-file-validate $1" desktop-file-validate "$1"
