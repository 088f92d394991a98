#!/usr/bin/env bash
# check_metainfo.sh METAINFO TREE: the metainfo passes AppStream's pedantic
# validation, alone and together with the installed tree (its desktop entry
# and icons); no issue at all, not even a pedantic one. It says that the
# program is played with the keyboard or a game controller.
. "$(dirname "$0")/lib.sh"
metainfo=$1 tree=$2
need appstreamcli appstream

# The one note expected from AppStream before 1.0 (lib.sh).
unknown_developer=
appstream_before_1 && unknown_developer='^I: [^ ]+:[0-9]+: unknown-tag developer$'

check() { # what, command...
  local what=$1 out rc=0
  shift
  out=$("$@" 2>&1) || rc=$?
  [ -n "$unknown_developer" ] && out=$(printf '%s\n' "$out" | grep -Ev "$unknown_developer" || true)
  if [ "$rc" -ne 0 ] || printf '%s\n' "$out" | grep -Eq '^[EWIP]: '; then
    fail "$what (status $rc):
$out"
  fi
}
check "appstreamcli validate $metainfo" appstreamcli validate --no-net --pedantic "$metainfo"
check "appstreamcli validate-tree $tree" appstreamcli validate-tree --no-net --pedantic "$tree"
for control in keyboard gamepad; do
  grep -q "<control>$control</control>" "$metainfo" || fail "the metainfo does not name $control"
done
