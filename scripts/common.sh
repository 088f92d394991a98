# shellcheck shell=bash
# What the project's scripts share; sourced, not run:
#   . "$root/scripts/common.sh"

# required NAME: whether this run requires the tests of one kind, that is
# TITLESCREEN_REQUIRE_NAME set and not "0" (the tests ask the same through
# tests/support/Required.h). What they need is then missing at a failure,
# not a skip. ./test.sh sets them.
required() {
  local variable="TITLESCREEN_REQUIRE_$1"
  [ -n "${!variable:-}" ] && [ "${!variable}" != 0 ]
}

# How many jobs a build or a test run may use: the cores, at most 4, so
# that a shared machine keeps some for others.
build_jobs() {
  local n
  n=$(nproc)
  [ "$n" -gt 4 ] && n=4
  echo "$n"
}

# corpus: the CMake option that points a build at the bitmap corpus when
# TITLESCREEN_BMPSUITE_DIR names it, else nothing ("${corpus[@]}").
# shellcheck disable=SC2034 # used by the scripts that source this
corpus=()
if [ -n "${TITLESCREEN_BMPSUITE_DIR:-}" ]; then
  # shellcheck disable=SC2034
  corpus=(-DTITLESCREEN_BMPSUITE="$TITLESCREEN_BMPSUITE_DIR")
fi
