#!/usr/bin/env bash
# check_compose.sh STAGE PREFIX ID: appstreamcli compose, offline, takes the
# staged install into a software catalog with no hint at all, and caches the
# icon at 64 and 128 pixels (it refuses icons smaller than 64).
. "$(dirname "$0")/lib.sh"
stage=$1 prefix=$2 id=$3
need appstreamcli appstream
[ -x /usr/libexec/appstreamcli-compose ] || ls /usr/lib/*/appstreamcli-compose >/dev/null 2>&1 ||
  need appstreamcli-compose appstream-compose

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
rc=0
report=$(appstreamcli compose --no-net --no-color --print-report=full --prefix="$prefix" \
  --origin=titlescreen --result-root="$out" --hints-dir="$out/hints" "$stage" 2>&1) || rc=$?
[ "$rc" -eq 0 ] || fail "compose failed (status $rc):
$report"
printf '%s\n' "$report" | grep -q '^Success!$' || fail "compose did not succeed:
$report"
# No hint, but the unknown <developer> of AppStream before 1.0 (lib.sh).
hints=$out/hints/titlescreen.hints.yaml
only_unknown_developer() {
  appstream_before_1 && [ "$(grep -c -- '- tag: ' "$hints")" = 1 ] &&
    grep -q -- '- tag: asv-unknown-tag$' "$hints" && grep -q ' hint: developer$' "$hints"
}
if ! grep -q '^  Hints: \[\]$' "$hints" && ! only_unknown_developer; then
  fail "compose left hints:
$(sed -n '/^- Unit:/,$p' "$hints")"
fi
xml=$(find "$out" -name titlescreen.xml.gz)
[ -n "$xml" ] || fail "compose wrote no catalog:
$report"
catalog=$(zcat "$xml")
printf '%s\n' "$catalog" | grep -q "<id>$id</id>" || fail "the catalog lacks $id:
$catalog"
for size in 64 128; do
  printf '%s\n' "$catalog" | grep -q "<icon type=\"cached\" width=\"$size\" height=\"$size\">" ||
    fail "the catalog has no cached $size-pixel icon:
$catalog"
done
