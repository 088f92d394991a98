// What an end-to-end test does before its session: without the tools the
// session needs it skips with the reason, or fails where the run requires
// that session's tests (TITLESCREEN_REQUIRE_<NAME>, which ./test.sh sets);
// then it makes a folder of its own for the session, which goes with the
// test (its logs shown first where the test failed).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Process.h"
#include "Required.h"

namespace e2e {

// Skips or fails the test when missing names anything: needer ("the X11
// session") needs it, and requirement is the TITLESCREEN_REQUIRE_ name.
// The caller returns when the test was skipped or failed.
inline void SkipOrFailWithout(const std::string& needer, const std::string& missing,
                              const std::string& requirement) {
  if (missing.empty()) return;
  const std::string variable = "TITLESCREEN_REQUIRE_" + requirement;
  if (Required(requirement)) {
    FAIL() << needer << " needs " << missing << " (" << variable
           << " is set; ./test.sh installs them)";
  }
  GTEST_SKIP() << needer << " needs " << missing << " (" << variable << "=1 makes this a failure)";
}

// A test that starts a session of its own in its own process (the
// backend's tests on a real window system). A derived SetUp calls Prepare
// first and returns when it gives false; a derived TearDown ends its
// session and then calls ToolsTest::TearDown, which removes the folder.
class ToolsTest : public ::testing::Test {
 protected:
  bool Prepare(const std::string& missing, const std::string& requirement) {
    SkipOrFailWithout("this test", missing, requirement);
    if (IsSkipped() || HasFatalFailure()) return false;
    Dir_ = MakeTestFolder();
    EXPECT_FALSE(Dir_.empty()) << "cannot make a folder for the test";
    return !Dir_.empty();
  }
  void TearDown() override { RemoveTestFolder(Dir_, HasFailure()); }

  std::string Dir_;
};

}  // namespace e2e
