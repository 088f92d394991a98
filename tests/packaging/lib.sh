# Sourced by the packaging tests.
set -euo pipefail

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# need COMMAND DEBIAN-PACKAGE: without the command the test skips (status 77,
# which ctest reports as skipped), or fails when the run asks for every test.
need() {
  command -v "$1" >/dev/null 2>&1 && return 0
  if [ "${TITLESCREEN_REQUIRE_PACKAGING:-0}" != 0 ]; then
    fail "needs $1 (Debian package $2); ./test.sh installs it"
  fi
  echo "SKIP: needs $1 (Debian package $2); TITLESCREEN_REQUIRE_PACKAGING=1 fails instead"
  exit 77
}

# quiet_or_fail WHAT COMMAND...: the command must succeed and print nothing.
quiet_or_fail() {
  local what=$1 out rc=0
  shift
  out=$("$@" 2>&1) || rc=$?
  [ "$rc" -eq 0 ] && [ -z "$out" ] && return 0
  fail "$what (status $rc):
$out"
}

# AppStream 1.0 deprecates <developer_name> for <developer id><name>, which
# the tools before it (Debian 12's 0.16) do not know: they note it as an
# unknown tag, and that one note is expected from them.
appstream_before_1() {
  case $(appstreamcli --version) in
    *" 0."*) return 0 ;;
  esac
  return 1
}
