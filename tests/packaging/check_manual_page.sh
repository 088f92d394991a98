#!/usr/bin/env bash
# check_manual_page.sh PAGE VERSION DATE STAGE: the installed manual page
# renders without a single warning, and its footer gives this version and
# date; at the widths of common terminals no quotation and no variable's name
# is hyphenated; the game controllers are described, and
# each file that SEE ALSO names is installed (under STAGE, the DESTDIR).
. "$(dirname "$0")/lib.sh"
page=$1 version=$2 date=$3 stage=$4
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

for width in 72 78 79 80 100; do
  wrapped=$(MANWIDTH=$width man -l "$page" 2>/dev/null)
  # Hyphenated after an opening quotation mark, or inside the name of an
  # environment variable.
  broken=$(printf '%s\n' "$wrapped" | grep -E '(“|"|\<[A-Z][A-Z0-9]*_[A-Z0-9_]*)[‐-]$' || true)
  [ -z "$broken" ] || fail "at $width columns a word is broken where it cannot be:
$broken"
done
printf '%s\n' "$text" | grep -q 'Game controllers' || fail "no word of game controllers:
$text"
see_also=$(printf '%s\n' "$text" | sed -n '/^SEE ALSO$/,/^[A-Z]/p')
named=$(printf '%s\n' "$see_also" | grep -oE '/[^ ]+' || true)
[ -n "$named" ] || fail "SEE ALSO names no installed file:
$see_also"
for file in $named; do
  [ -f "$stage$file" ] || fail "SEE ALSO names $file, which the install does not hold"
done
