#!/usr/bin/env bash
# check_icons.sh HICOLOR MAKEICON ICON.txt: the icon theme's icons and the
# Windows icon file that makeicon makes are the drawing at each size.
# - The 32 x 32 PNG is the drawing (at least its 8 colours); every other size
#   is it resampled by area, which ImageMagick's -scale does independently of
#   our code: the same pixels, give or take 1 in 255 for rounding. At 64, 128
#   and 256 that is an exact enlargement, every pixel an N x N square.
# - Every PNG is compressed (under a quarter of its pixels' bytes).
# - The icon file holds 16, 24, 32, 48 and 256 pixels, each in true colour
#   with transparency, the 256 as a PNG, each the same drawing at that size.
. "$(dirname "$0")/lib.sh"
hicolor=$1 makeicon=$2 drawing=$3
need convert imagemagick
need identify imagemagick
need python3 python3

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

small=$hicolor/32x32/apps/titlescreen.png
[ "$(identify -format '%wx%h' "$small")" = 32x32 ] || fail "$small is not 32 x 32"
colours=$(convert "$small" -format '%k' info:)
[ "$colours" -ge 8 ] || fail "$small has $colours colours: not the drawing"

# same_pixels EXPECTED.rgba ACTUAL.rgba TOLERANCE WHAT
same_pixels() {
  python3 - "$@" <<'PY' || exit 1
import sys
expected, actual, tolerance, what = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
a, b = open(expected, "rb").read(), open(actual, "rb").read()
if len(a) != len(b):
    sys.exit(f"FAIL: {what}: {len(b)} bytes of pixels, expected {len(a)}")
for i in range(0, len(a), 4):
    pa, pb = a[i:i + 4], b[i:i + 4]
    if pa[3] == 0 and pb[3] == 0:
        continue  # both fully transparent: the colour does not show
    if any(abs(x - y) > tolerance for x, y in zip(pa, pb)):
        n = i // 4
        sys.exit(f"FAIL: {what}: pixel {n} is {tuple(pb)}, expected {tuple(pa)} (±{tolerance})")
PY
}

# check_resampled PICTURE SIZE WHAT
check_resampled() {
  local picture=$1 size=$2 what=$3 tolerance=1
  [ "$(identify -format '%wx%h' "$picture")" = "${size}x$size" ] || fail "$what is not $size x $size"
  [ $((size % 32)) -eq 0 ] && tolerance=0
  convert "$small" -scale "${size}x$size" -depth 8 "rgba:$tmp/expected"
  convert "$picture" -depth 8 "rgba:$tmp/actual"
  same_pixels "$tmp/expected" "$tmp/actual" $tolerance "$what is not the drawing at $size x $size"
}

for size in 48 64 128 256; do
  png=$hicolor/${size}x${size}/apps/titlescreen.png
  check_resampled "$png" $size "$png"
done
for size in 32 48 64 128 256; do
  png=$hicolor/${size}x${size}/apps/titlescreen.png
  bytes=$(stat -c %s "$png")
  [ "$bytes" -lt $((size * size * 4 / 4)) ] ||
    fail "$png takes $bytes bytes for $((size * size * 4)) bytes of pixels: not compressed"
done

ico=$tmp/titlescreen.ico
"$makeicon" "$drawing" ico "$ico" || fail "makeicon did not write the icon file"
listing=$(identify -format '%wx%h %[channels] %m\n' "$ico") || fail "ImageMagick cannot read $ico"
images=$(printf '%s\n' "$listing" | awk '{print $1}' | tr '\n' ' ')
[ "$images" = "16x16 24x24 32x32 48x48 256x256 " ] ||
  fail "the icon file holds $images instead of 16, 24, 32, 48 and 256:
$listing"
# The image table: 16 bytes an image after a 6-byte header; each image's
# bits per pixel, and the 256's first bytes (PNG's signature).
python3 - "$ico" <<'PY' || exit 1
import struct, sys
data = open(sys.argv[1], "rb").read()
_, kind, count = struct.unpack_from("<HHH", data, 0)
for i in range(count):
    w, h, colours, _, planes, bits, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
    w = w or 256
    if bits != 32 or colours != 0:
        sys.exit(f"FAIL: the {w} x {w} image has {bits} bits a pixel and {colours} colours, not true colour")
    png = data[offset:offset + 8] == b"\x89PNG\r\n\x1a\n"
    if png != (w == 256):
        sys.exit(f"FAIL: the {w} x {w} image is {'' if png else 'not '}a PNG")
PY
index=0
for size in 16 24 32 48 256; do
  convert "$ico[$index]" -depth 8 "rgba:$tmp/actual"
  convert "$small" -scale "${size}x$size" -depth 8 "rgba:$tmp/expected"
  tolerance=1
  [ $((size % 32)) -eq 0 ] && tolerance=0
  same_pixels "$tmp/expected" "$tmp/actual" $tolerance "the icon file's $size x $size image"
  index=$((index + 1))
done
