#!/usr/bin/env bash
# The SDL matrix: the project built in a Debian 13 root
# (scripts/debian13-root.sh) and its unit, end-to-end (X11, openbox, sway,
# mutter) and packaging tests run there twice, on Debian 13's SDL 2 and on
# sdl2-compat over SDL 3, swapped in the same root; the build against the
# one runs on the other, so it is built once. On each, the .deb that the
# Debian 12 build makes installs in the root and shows the title.
#   scripts/test-sdl-matrix.sh [--suite SUITE] [BUILD]
#     BUILD: the Debian 12 build whose Debian tree (the packaging tests make
#            it) gives the .deb; default build
#     SUITE: another Debian suite's root instead (sid, by hand, as an early
#            warning of the next Debian's SDL; CI keeps trixie), built in
#            build-debian13/build-SUITE; a suite whose SDL 2 is sdl2-compat
#            already runs on that one SDL
# Where no root can be made here (not root, no debootstrap, no mirror) the
# matrix is skipped with the reason, or fails when TITLESCREEN_REQUIRE_DEBIAN13
# is set and not 0 (./test.sh --ci sets it). Ends non-zero when a test fails
# on either SDL; both run first. TITLESCREEN_DEBIAN13_CACHE names the folder
# of the roots (default build-debian13, beside the build there).
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=scripts/common.sh
. scripts/common.sh
src=$PWD
suite=trixie
if [ "${1:-}" = --suite ]; then
  suite=${2:?"--suite needs a suite's name"}
  shift 2
fi
build12=$(realpath -m "${1:-build}")
work=$src/build-debian13
cache=${TITLESCREEN_DEBIAN13_CACHE:-$work}
build13=$work/build
suite_name="Debian 13"
if [ "$suite" != trixie ]; then
  build13=$work/build-$suite
  suite_name="Debian $suite"
fi
mkdir -p "$work"

start=$SECONDS
rc=0
root=$(scripts/debian13-root.sh --suite "$suite" "$cache") || rc=$?
if [ "$rc" -eq 2 ]; then
  if required DEBIAN13; then
    echo "The Debian 13 matrix is required (TITLESCREEN_REQUIRE_DEBIAN13), but no root can be made here (above)" >&2
    exit 1
  fi
  echo "Debian 13 SDL matrix skipped (above); TITLESCREEN_REQUIRE_DEBIAN13=1 makes this a failure"
  exit 0
fi
[ "$rc" -eq 0 ] || exit "$rc"
echo "$suite_name root ready in $((SECONDS - start)) s: $root"

# One matrix at a time in a root: it swaps the root's SDL.
exec 8>"$root.lock"
flock 8

# The root's view of this machine: the kernel's folders, the devices, the
# temporary folder (where the tests' servers put their sockets) and this
# tree at its own path. Unmounted again whatever happens.
tmp=${TMPDIR:-/tmp}
mounted=()
unmount_all() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" || true
  done
  mounted=()
}
trap unmount_all EXIT
trap 'exit 130' INT TERM
# The bitmap corpus where this run has it (scripts/common.sh), at its path.
shares=(/proc /sys /dev /dev/shm "$tmp" "$src")
corpus_dir=${TITLESCREEN_BMPSUITE_DIR:-}
[ -n "$corpus_dir" ] && shares+=("$corpus_dir")
for dir in "${shares[@]}"; do
  mkdir -p "$root$dir"
  # Left by a run that was killed outright:
  if mountpoint -q "$root$dir"; then umount -l "$root$dir"; fi
  mount --bind "$dir" "$root$dir"
  mounted+=("$root$dir")
done

# A command in the root, with a clean environment and the run's demands.
in_root() {
  local pass=("CMAKE_BUILD_PARALLEL_LEVEL=$CMAKE_BUILD_PARALLEL_LEVEL"
    "CTEST_PARALLEL_LEVEL=$CTEST_PARALLEL_LEVEL") name
  [ -n "$corpus_dir" ] && pass+=("TITLESCREEN_BMPSUITE=$corpus_dir")
  for name in E2E WAYLAND PACKAGING CORPUS; do
    local variable=TITLESCREEN_REQUIRE_$name
    [ -n "${!variable:-}" ] && pass+=("$variable=${!variable}")
  done
  chroot "$root" env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    HOME=/root LANG=C.UTF-8 TMPDIR="$tmp" DEBIAN_FRONTEND=noninteractive "${pass[@]}" "$@"
}
apt_in_root() { in_root apt-get -q -y -o Dpkg::Use-Pty=0 --no-install-recommends "$@"; }
# Which SDL libSDL2-2.0.so.0 is, by its package.
which_sdl() {
  in_root sh -c 'f=$(ldconfig -p | awk "/libSDL2-2.0.so.0 / { print \$NF; exit }")
    p=$(dpkg -S "$(readlink -f "$f")" | cut -d: -f1)
    dpkg-query -W -f "\${Package} \${Version}" "$p"
    case $p in libsdl2-compat*) dpkg-query -W -f " over \${Package} \${Version}" libsdl3-0 ;; esac'
}
# sdl2-compat apart from SDL 2 where the suite has both (trixie); where its
# SDL 2 is sdl2-compat (sid) that one alone.
sdls=(sdl2)
if [ "$(in_root dpkg-query -W -f '${Source}' libsdl2-2.0-0 2>/dev/null)" != sdl2-compat ] &&
  in_root apt-cache show libsdl2-compat-shim >/dev/null 2>&1; then
  sdls+=(compat)
fi
use_sdl2() {
  if [ ${#sdls[@]} -gt 1 ]; then
    apt_in_root install libsdl2-2.0-0 libsdl2-dev libsdl2-compat- >/dev/null
  fi
}
use_compat() { apt_in_root install libsdl2-compat-shim libsdl2-compat-dev >/dev/null; }

# The .deb of the Debian 12 build, from its Debian tree.
deb=
tree=$build12/tests/packaging/debian-build
if [ -f "$tree/CPackConfig.cmake" ]; then
  rm -rf "$work/deb"
  (cd "$tree" && cpack -G DEB -B "$work/deb" >"$work/cpack.log" 2>&1) ||
    { cat "$work/cpack.log" >&2; exit 1; }
  deb=$(ls "$work"/deb/titlescreen_*.deb)
else
  echo "No Debian tree in $build12 (its packaging tests make it): the .deb is not tried"
  required PACKAGING && { echo "The packaging tests are required" >&2; exit 1; }
fi

failed=()
use_sdl2
step "$suite_name: building on $(which_sdl)"
t=$SECONDS
in_root cmake -S "$src" -B "$build13" -DCMAKE_BUILD_TYPE=Release -DTITLESCREEN_BENCH=OFF \
  "${corpus[@]}" >"$work/configure.log" || { cat "$work/configure.log" >&2; exit 1; }
in_root cmake --build "$build13" >"$work/build.log" 2>&1 ||
  { tail -50 "$work/build.log" >&2; exit 1; }
warnings=$(grep -c 'warning:' "$work/build.log" || true)
echo "built in $((SECONDS - t)) s, $warnings warnings"
[ "$warnings" -eq 0 ] || { grep -A3 'warning:' "$work/build.log" >&2; failed+=("the build's warnings"); }

for sdl in "${sdls[@]}"; do
  "use_$sdl"
  what=$(which_sdl)
  step "$suite_name on $what: tests"
  t=$SECONDS
  # The Windows and browser tests are Debian 12's steps; the long
  # stability run is left to it too, and so are the desktops' sessions
  # (GNOME's and KDE's), whose packages the root does not carry: they show
  # the compositors, which SDL's version does not change.
  if ! in_root ctest --test-dir "$build13" --output-on-failure \
    -LE 'windows|e2e-web|stability|e2e-gnome|e2e-kde' 2>&1 | tee "$work/ctest-$sdl.log"; then
    failed+=("the tests on $what:
$(grep -E '^[[:space:]]+[0-9]+ - .*\((Failed|Timeout|Not Run|.*Exception|SEGFAULT|Subprocess.*)\)' \
        "$work/ctest-$sdl.log" | sed -E 's/^[[:space:]]+[0-9]+ - /  /; s/  # GetParam.*//')")
  fi
  if [ -n "$deb" ]; then
    in_root dpkg --purge titlescreen >/dev/null 2>&1 || true
    if ! { in_root dpkg -i "$deb" >"$work/dpkg.log" 2>&1 || apt_in_root -f install >>"$work/dpkg.log" 2>&1; } ||
      ! in_root "$src/tests/packaging/check_installed_title.sh" /usr/games/titlescreen \
        /usr/share/games/titlescreen; then
      cat "$work/dpkg.log" >&2
      failed+=("the Debian 12 .deb on $what")
    fi
    in_root dpkg --purge titlescreen >/dev/null
  fi
  echo "$suite_name on $what: $((SECONDS - t)) s"
done
use_sdl2
unmount_all
echo "$suite_name SDL matrix: $((SECONDS - start)) s"
if [ ${#failed[@]} -gt 0 ]; then
  printf "$suite_name SDL matrix failed: %s\n" "${failed[@]}" >&2
  exit 1
fi
echo "$suite_name SDL matrix passed"
