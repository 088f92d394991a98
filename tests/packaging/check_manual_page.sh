#!/usr/bin/env bash
# check_manual_page.sh PAGE VERSION DATE: the installed manual page renders
# without a single warning, and its footer gives this version and date.
. "$(dirname "$0")/lib.sh"
page=$1 version=$2 date=$3
need groff groff-base
need man man-db
export LC_ALL=C.UTF-8 MANWIDTH=80

quiet_or_fail "groff warns about $page" groff -man -Tutf8 -ww -z "$page"
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
text=$(man --warnings -l "$page" 2>"$errors") || fail "man -l $page failed: $(cat "$errors")"
[ ! -s "$errors" ] || fail "man warns about $page:
$(cat "$errors")"
footer=$(printf '%s\n' "$text" | sed -n '$p')
case $footer in
  *"titlescreen $version"*"$date"*"TITLESCREEN(6)"*) ;;
  *) fail "the footer does not give version $version and date $date: $footer" ;;
esac
printf '%s\n' "$text" | grep -q '^NAME$' || fail "no NAME section:
$text"
printf '%s\n' "$text" | grep -q '^ *titlescreen - the title screen of a small windowed game$' ||
  fail "the NAME line is not what whatis and apropos read:
$text"
