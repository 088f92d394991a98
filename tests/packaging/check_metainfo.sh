#!/usr/bin/env bash
# check_metainfo.sh METAINFO TREE: the metainfo passes AppStream's pedantic
# validation, alone and together with the installed tree (its desktop entry
# and icons); no issue at all, not even a pedantic one.
. "$(dirname "$0")/lib.sh"
metainfo=$1 tree=$2
need appstreamcli appstream

check() { # what, command...
  local what=$1 out rc=0
  shift
  out=$("$@" 2>&1) || rc=$?
  if [ "$rc" -ne 0 ] || printf '%s\n' "$out" | grep -Eq '^[EWIP]: '; then
    fail "$what (status $rc):
$out"
  fi
}
check "appstreamcli validate $metainfo" appstreamcli validate --no-net --pedantic "$metainfo"
check "appstreamcli validate-tree $tree" appstreamcli validate-tree --no-net --pedantic "$tree"
