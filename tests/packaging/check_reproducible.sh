#!/usr/bin/env bash
# check_reproducible.sh SOURCE TREE GENERATOR C-COMPILER C++-COMPILER VERSION
# WORK: a second Debian build of the same source in another folder, built
# under another umask than this run's (077, or 022 where this run's is 077),
# gives the same .deb and .tar.gz, byte for byte, as the Debian build TREE,
# both with SOURCE_DATE_EPOCH set; and the packages are those same bytes
# whatever the umask of the one who packages them (022, 077 and 002 here).
# The packages' folders are 0755 and their files 0644, the program 0755, all
# owned by root.
. "$(dirname "$0")/lib.sh"
source=$1 tree=$2 generator=$3 cc=$4 cxx=$5 version=$6 work=$7
need dpkg-deb dpkg
need dpkg-shlibdeps dpkg-dev
export SOURCE_DATE_EPOCH=1766016000 # 2025-12-18, any fixed time will do
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
second=$work/another/folder/tree

build_umask=077
[ "$(umask)" != 0077 ] || build_umask=022
(umask $build_umask && "$(dirname "$0")/build_debian_tree.sh" "$source" "$second" "$generator" "$cc" "$cxx") ||
  fail "the second build (umask $build_umask) failed"

package() { # TREE OUTPUT UMASK
  local log
  log=$(cd "$1" && umask "$3" && cpack -G "DEB;TGZ" -B "$2" 2>&1) || fail "cpack in $1 failed:
$log"
}
# NAME TREE UMASK: what each packaging is, each compared with the first.
packagings=("first $tree 022" "second $second 077" "group $tree 002")
for packaging in "${packagings[@]}"; do
  read -r name from mask <<<"$packaging"
  package "$from" "$work/$name" "$mask"
done

deb=titlescreen_${version}_$(dpkg --print-architecture).deb
tarball=titlescreen-$version-$(uname -s).tar.gz
# cmp names the first byte that differs; in a .deb's member headers (ar's
# 60 bytes of text each) that may be a member's mode, so the headers are
# shown too.
headers() {
  grep -a -o -E '(debian-binary|control\.tar\.[a-z]+|data\.tar\.[a-z]+) +[0-9]+ +[0-9]+ +[0-9]+ +[0-7]+ +[0-9]+ +`' "$1" || true
}
for file in "$deb" "$tarball"; do
  for packaging in "${packagings[@]}"; do
    read -r name from mask <<<"$packaging"
    [ -f "$work/$name/$file" ] || fail "cpack made no $file in $from under umask $mask"
    [ "$name" = first ] && continue
    cmp -s "$work/first/$file" "$work/$name/$file" ||
      fail "$file differs between $tree packaged under umask 022 and $from packaged under umask $mask: $(cmp "$work/first/$file" "$work/$name/$file")
$(headers "$work/first/$file")
against
$(headers "$work/$name/$file")"
  done
done

# Each line of the listing: mode, owner/group, size, date, time, path.
wrong=$(dpkg-deb -c "$work/second/$deb" | awk '
  { mode = $1; owner = $2; path = $6 }
  owner != "root/root" { print; next }
  mode ~ /^d/ { if (mode != "drwxr-xr-x") print; next }
  path == "./usr/games/titlescreen" { if (mode != "-rwxr-xr-x") print; next }
  mode != "-rw-r--r--" { print }')
[ -z "$wrong" ] || fail "entries of the .deb with other modes or owners than 0755/0644 root:
$wrong"
wrong=$(tar -tvzf "$work/second/$tarball" | awk '
  { mode = $1; path = $6 }
  mode ~ /^d/ { if (mode != "drwxr-xr-x") print; next }
  path ~ /\/usr\/games\/titlescreen$/ { if (mode != "-rwxr-xr-x") print; next }
  mode != "-rw-r--r--" { print }')
[ -z "$wrong" ] || fail "entries of the .tar.gz with other modes than 0755/0644:
$wrong"
