#!/usr/bin/env bash
# check_reproducible.sh SOURCE TREE GENERATOR C-COMPILER C++-COMPILER VERSION
# WORK: a second Debian build of the same source in another folder, built
# and packaged under umask 077, gives the same .deb and .tar.gz, byte for
# byte, as the Debian build TREE, both with SOURCE_DATE_EPOCH set. Packaged
# under umask 002 too, the packages hold the same files with the same modes
# (only the modes of the .deb's own members, which dpkg does not read, follow
# the umask). The packages' folders are 0755 and their files 0644, the
# program 0755, all owned by root, whatever the umask.
. "$(dirname "$0")/lib.sh"
source=$1 tree=$2 generator=$3 cc=$4 cxx=$5 version=$6 work=$7
need dpkg-deb dpkg
need dpkg-shlibdeps dpkg-dev
export SOURCE_DATE_EPOCH=1766016000 # 2025-12-18, any fixed time will do
rm -rf "$work"
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT
second=$work/another/folder/tree

(umask 077 && "$(dirname "$0")/build_debian_tree.sh" "$source" "$second" "$generator" "$cc" "$cxx") ||
  fail "the second build failed"

package() { # TREE OUTPUT UMASK
  local log
  log=$(cd "$1" && umask "$3" && cpack -G "DEB;TGZ" -B "$2" 2>&1) || fail "cpack in $1 failed:
$log"
}
package "$tree" "$work/first" 077
package "$second" "$work/second" 077
package "$tree" "$work/group" 002

deb=titlescreen_${version}_$(dpkg --print-architecture).deb
tarball=titlescreen-$version-$(uname -s).tar.gz
for file in "$deb" "$tarball"; do
  [ -f "$work/first/$file" ] && [ -f "$work/second/$file" ] || fail "cpack made no $file"
  cmp -s "$work/first/$file" "$work/second/$file" ||
    fail "$file differs between the two builds: $(cmp "$work/first/$file" "$work/second/$file")"
done

for member in control.tar.gz data.tar.gz; do
  cmp -s <(ar p "$work/group/$deb" $member) <(ar p "$work/second/$deb" $member) ||
    fail "the .deb's $member differs between umask 002 and 077"
done
cmp -s "$work/group/$tarball" "$work/second/$tarball" ||
  fail "the .tar.gz differs between umask 002 and 077"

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
