#!/usr/bin/env bash
# check_icons.sh HICOLOR: each icon of the theme is the 32 x 32 one enlarged
# by a whole number without smoothing: every pixel an exact N x N square, the
# transparency included. ImageMagick reads the files, not our own code.
. "$(dirname "$0")/lib.sh"
hicolor=$1
need convert imagemagick
need identify imagemagick

small=$hicolor/32x32/apps/titlescreen.png
[ "$(identify -format '%wx%h' "$small")" = 32x32 ] || fail "$small is not 32 x 32"
colours=$(convert "$small" -format '%k' info:)
[ "$colours" -ge 8 ] || fail "$small has $colours colours: not the drawing"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
for size in 64 128 256; do
  big=$hicolor/${size}x${size}/apps/titlescreen.png
  [ "$(identify -format '%wx%h' "$big")" = "${size}x$size" ] || fail "$big is not $size x $size"
  # -sample copies pixels and never blends them.
  convert "$small" -sample "${size}x$size" -depth 8 "rgba:$tmp/expected"
  convert "$big" -depth 8 "rgba:$tmp/actual"
  cmp -s "$tmp/expected" "$tmp/actual" ||
    fail "$big is not the 32 x 32 icon with each pixel a $((size / 32)) x $((size / 32)) square"
done
