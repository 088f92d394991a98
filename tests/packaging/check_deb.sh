#!/usr/bin/env bash
# check_deb.sh TREE VERSION PICTURES [STANDIN]: CPack makes the .deb from the Debian
# build, with Debian's fields, the dependencies that dpkg-shlibdeps reads
# from the binary, the program's pictures (PICTURES: a.bmp|b.bmp), the
# copyright file, the changelog and the compressed manual page; lintian then
# finds no error and no warning.
. "$(dirname "$0")/lib.sh"
tree=$1 version=$2 pictures=$3 standin=${4:-}
need dpkg-deb dpkg
need dpkg-shlibdeps dpkg-dev
need lintian lintian
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
log=$(cd "$tree" && cpack -G DEB -B "$out" 2>&1) || fail "cpack failed:
$log"
deb=$out/titlescreen_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $deb:
$log"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = titlescreen ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Section)" = games ] || fail "Section: $(field Section)"
case $(field Depends) in
  *libsdl2-2.0-0*) ;;
  *) fail "Depends does not name SDL: $(field Depends)" ;;
esac
[ "$(field Description | wc -l)" -ge 3 ] || fail "no extended description: $(field Description)"

files=$(dpkg-deb -c "$deb" | awk '{print $NF}')
IFS='|' read -ra pictures <<<"$pictures"
for f in ./usr/games/titlescreen "${pictures[@]/#/./usr/share/games/titlescreen/}" \
  ./usr/share/doc/titlescreen/copyright ./usr/share/doc/titlescreen/changelog.gz \
  ./usr/share/man/man6/titlescreen.6.gz \
  ./usr/share/applications/io.github.titlescreen.titlescreen.desktop \
  ./usr/share/icons/hicolor/256x256/apps/titlescreen.png ${standin:+./usr/$standin}; do
  printf '%s\n' "$files" | grep -qxF "$f" || fail "the package lacks $f:
$files"
done
entry=$(dpkg-deb --fsys-tarfile "$deb" |
  tar -xOf - ./usr/share/applications/io.github.titlescreen.titlescreen.desktop)
printf '%s\n' "$entry" | grep -qx 'Exec=/usr/games/titlescreen' || fail "desktop entry: $entry"
printf '%s\n' "$entry" | grep -qx 'Path=/usr/share/games/titlescreen' || fail "desktop entry: $entry"

# Information and pedantic tags are shown, not counted. doc/packaging.md lists
# any warning that is left and why; there is none.
report=$(lintian --pedantic --fail-on error,warning "$deb" 2>&1) || fail "lintian:
$report"
printf '%s\n' "$report" | grep -E '^[EW]: ' && fail "lintian:
$report"
printf '%s\n' "$report" | grep -E '^[IPX]: ' || true
