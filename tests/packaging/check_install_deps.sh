#!/usr/bin/env bash
# check_install_deps.sh SCRIPT: the dependency installer on a system without
# dpkg and apt: it ends with 0 and says nothing when everything is found (a
# library through pkg-config, or through CMake when pkg-config does not know
# it), names what is missing and ends with 1 when something is not, and
# installs nothing with TITLESCREEN_NO_INSTALL=1.
. "$(dirname "$0")/lib.sh"
script=$1
bin=$(mktemp -d)
trap 'rm -rf "$bin"' EXIT
# This system's commands, without dpkg's, apt's and sudo.
IFS=: read -r -a dirs <<<"$PATH"
for dir in "${dirs[@]}"; do
  for path in "$dir"/*; do
    name=${path##*/}
    case $name in dpkg* | apt* | sudo) continue ;; esac
    [ -x "$path" ] && [ ! -e "$bin/$name" ] && ln -s "$path" "$bin/$name"
  done
done
for tool in bash cc c++ make cmake pkg-config; do
  [ -e "$bin/$tool" ] || fail "no $tool here to run the installer with"
done

run() { # expected-status, expected-output pattern ('' for none), env...
  local status=$1 pattern=$2 out rc=0
  shift 2
  out=$(env -i HOME="$HOME" PATH="$bin" "$@" "$bin/bash" "$script" build 2>&1) || rc=$?
  [ "$rc" -eq "$status" ] || fail "with ${*:-no variable set} the installer ended with $rc, not $status:
$out"
  if [ -z "$pattern" ]; then
    [ -z "$out" ] || fail "with ${*:-no variable set} the installer printed:
$out"
  else
    printf '%s\n' "$out" | grep -q -- "$pattern" || fail "with ${*:-no variable set} the installer did not say \"$pattern\":
$out"
  fi
}

run 0 ''
run 0 '' PKG_CONFIG_LIBDIR="$bin"   # SDL2 found by CMake alone
rm "$bin/make"
run 1 'cmd:make (Debian package build-essential)'
run 0 'nothing installed' TITLESCREEN_NO_INSTALL=1
