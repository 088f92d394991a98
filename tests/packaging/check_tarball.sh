#!/usr/bin/env bash
# check_tarball.sh TREE STAGE VERSION: the .tar.gz that CPack makes from the
# Debian build holds, under one top folder, the very files that installing
# that build (staged in STAGE) gives.
. "$(dirname "$0")/lib.sh"
tree=$1 stage=$2 version=$3
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
log=$(cd "$tree" && cpack -G TGZ -B "$out" 2>&1) || fail "cpack failed:
$log"
top=titlescreen-$version-$(uname -s)
tarball=$out/$top.tar.gz
[ -f "$tarball" ] || fail "no $tarball:
$log"
packed=$(tar -tzf "$tarball" | grep -v '/$' | sort)
installed=$(cd "$stage" && find . -type f | sed "s|^\./|$top/|" | sort)
[ "$packed" = "$installed" ] || fail "the tarball differs from the install:
$(diff <(printf '%s\n' "$installed") <(printf '%s\n' "$packed"))"
tar -xzf "$tarball" -C "$out" "$top/usr/games/titlescreen"
[ -x "$out/$top/usr/games/titlescreen" ] || fail "the program in the tarball is not executable"
