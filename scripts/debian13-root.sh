#!/usr/bin/env bash
# Makes a Debian 13 (trixie) root with what building the project and its
# unit, end-to-end and packaging tests need, from Debian's archive at the
# mirror this machine's apt sources name, and prints its folder. The root is
# kept: a second run with the same packages (and the same version of this
# script) prints the same folder at once.
#   scripts/debian13-root.sh [--suite SUITE] [CACHE]
#     CACHE: default build-debian13 in the tree
#     SUITE: Debian's name of another suite to make the root of instead
#            (sid: what the next Debian will ship), by hand; default trixie
# The packages are those scripts/install-deps.sh names for unit, e2e and
# packaging, with the suite's SDL 2; where the suite has sdl2-compat apart
# from SDL 2 (trixie), its packages are downloaded beside them, so that
# scripts/test-sdl-matrix.sh swaps the SDLs without the archive (sid's SDL 2
# is sdl2-compat already). Needs root and debootstrap
# (scripts/install-deps.sh matrix).
# Ends with 2 and the reason when a root cannot be made here (not root, no
# debootstrap, no mirror), with 1 when making one fails.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
suite=trixie
if [ "${1:-}" = --suite ]; then
  suite=${2:?"--suite needs a suite's name"}
  shift 2
fi
cache=${1:-$here/../build-debian13}

cannot() {
  echo "No Debian $suite root: $*" >&2
  exit 2
}
[ "$(id -u)" -eq 0 ] || cannot "making one needs root (debootstrap, chroot, mount)"
command -v debootstrap >/dev/null || cannot "debootstrap is missing (scripts/install-deps.sh matrix installs it)"

# The first Debian archive among the apt sources: not the security archive,
# whose suites are named apart.
mirror() {
  local f
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    awk '
      /^[ \t]*$/ { if (uri != "" && suites !~ /-security/) { print uri; exit } uri = ""; suites = ""; next }
      tolower($1) == "uris:" { uri = $2 }
      tolower($1) == "suites:" { suites = $0 }
      END { if (uri != "" && suites !~ /-security/) print uri }
    ' /etc/apt/sources.list.d/debian.sources | head -1
  fi
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk '$1 == "deb" { i = 2; if ($2 ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
                       if ($(i + 1) !~ /-security/) print $i }' "$f"
  done | head -1
}
url=$(mirror | head -1)
[ -n "$url" ] || cannot "no Debian mirror in /etc/apt/sources.list.d/debian.sources or sources.list"

mapfile -t packages < <("$here/install-deps.sh" --packages unit e2e packaging)
compat=(libsdl2-compat-shim libsdl2-compat-dev)
key=$( (
  echo "$suite" minbase
  printf '%s\n' "${packages[@]}" "${compat[@]}"
  cat "$0"
) | sha256sum | cut -c1-16)
mkdir -p "$cache"
cache=$(cd "$cache" && pwd)
# Trixie's roots keep the name they always had.
root=$cache/root-$key
[ "$suite" = trixie ] || root=$cache/root-$suite-$key

# One maker at a time; a finished root has its stamp.
exec 9>"$cache/make.lock"
flock 9
if [ -f "$root/.titlescreen-root" ]; then
  echo "$root"
  exit 0
fi

start=$SECONDS
rm -rf "$root.new"
log=$cache/root-$key.log
echo "Making a Debian $suite root in $root (once; a few minutes)" >&2
debootstrap --variant=minbase "$suite" "$root.new" "$url" >"$log" 2>&1 ||
  { tail -30 "$log" >&2; exit 1; }
# Nothing inside starts services while packages install.
printf '#!/bin/sh\nexit 101\n' >"$root.new/usr/sbin/policy-rc.d"
chmod +x "$root.new/usr/sbin/policy-rc.d"
# A suite that moves (sid) has a Release file that is valid for a week only,
# which a mirror that keeps a day's archive outlives.
apt_in() {
  chroot "$root.new" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive \
    apt-get -q -o Dpkg::Use-Pty=0 -o Acquire::Check-Valid-Until=false "$@"
}
# /proc for the packages' scripts; unmounted again whatever happens.
mount -t proc proc "$root.new/proc"
trap 'umount "$root.new/proc" 2>/dev/null || true' EXIT
{
  apt_in update &&
    apt_in install -y --no-install-recommends "${packages[@]}" &&
    if chroot "$root.new" apt-cache show "${compat[0]}" >/dev/null 2>&1; then
      apt_in install -y --no-install-recommends --download-only "${compat[@]}"
    fi
} >>"$log" 2>&1 || { tail -30 "$log" >&2; exit 1; }
umount "$root.new/proc"
trap - EXIT
mv "$root.new" "$root"
printf '%s\n' "${packages[@]}" >"$root/.titlescreen-root"
echo "Debian $suite root made in $((SECONDS - start)) s" >&2
echo "$root"
