#!/usr/bin/env bash
# check_versions.sh SOURCE DATAROOT DEBIAN-CHANGELOG VERSION DATE: the project's
# version and release date reach NEWS.md's latest entry, the metainfo's
# latest release, the manual page's title line and the Debian changelog.
. "$(dirname "$0")/lib.sh"
source=$1 dataroot=$2 changelog=$3 version=$4 date=$5

latest=$(grep -m1 '^## ' "$source/NEWS.md")
[ "$latest" = "## $version ($date)" ] || fail "NEWS.md's latest entry is \"$latest\", not $version ($date)"
release=$(grep -m1 '<release ' "$dataroot"/metainfo/*.metainfo.xml)
case $release in
  *"version=\"$version\" date=\"$date\""*) ;;
  *) fail "the metainfo's latest release is $release" ;;
esac
title=$(grep -m1 '^\.TH ' "$dataroot/man/man6/titlescreen.6")
[ "$title" = ".TH TITLESCREEN 6 $date \"titlescreen $version\" \"Games Manual\"" ] ||
  fail "the manual page's title line is $title"
entry=$(head -n1 "$changelog")
[ "$entry" = "titlescreen ($version) unstable; urgency=medium" ] ||
  fail "the Debian changelog starts with $entry"
