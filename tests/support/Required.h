// Whether a run requires the tests of one kind: TITLESCREEN_REQUIRE_<NAME>
// set and not "0" (./test.sh sets them). A test that lacks a tool, a
// program or a file it needs then fails instead of skipping with the reason.
// The scripts ask the same through scripts/common.sh's required.
#pragma once

#include <cstdlib>
#include <string>

// name: E2E, WAYLAND, DESKTOPS, WINDOWS, CORPUS, PACKAGING.
inline bool Required(const std::string& name) {
  const char* value = std::getenv(("TITLESCREEN_REQUIRE_" + name).c_str());
  return value && *value && std::string(value) != "0";
}
