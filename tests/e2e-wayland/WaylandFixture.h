// One test: a temporary folder with its pictures, a headless sway of its
// own and the real program, which sees only the Wayland display.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Pictures.h"
#include "Process.h"
#include "ScreenCheck.h"
#include "SwaySession.h"

namespace e2e {

// TITLESCREEN_REQUIRE_WAYLAND set and not 0 (./test.sh and CI set it to 1):
// a missing tool fails the tests instead of skipping them.
bool WaylandRequired();

class TitleScreenWayland : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string PathOf(const std::string& name) const { return Dir_ + "/" + name; }
  void WritePicture(const std::string& name, const TImage& picture);

  // Starts the program in the work folder with these variables set on top
  // of the session's (NAME=value).
  void StartProgram(const std::vector<std::string>& extra = {});
  // Writes both pictures, starts the program and returns its window once
  // mapped (nothing, with the test failed, when it never is).
  std::optional<TSwayWindow> StartWithPictures(const TImage& background, const TImage& playing);
  // The program's own window, or the first window with this app id when it
  // is another's, once mapped; fails the test otherwise.
  std::optional<TSwayWindow> WaitForWindow(const std::string& appId, bool ours = true);
  // Screenshots of the window's client area until the check passes; the
  // check's last complaint when the time is up, else an empty string.
  std::string WaitForScreen(const TSwayWindow& window,
                            const std::function<std::string(const TImage&)>& check);
  // A title frame with this line selected; its glyphs go into seen.
  std::string WaitForTitle(const TSwayWindow& window, const TImage& background, int selected,
                           TTitleFrame* seen = nullptr);
  // The program ends by itself with status 0.
  void ExpectCleanExit();
  std::string ProgramLog() const;

  std::unique_ptr<TSwaySession> Session;
  std::unique_ptr<TProcess> Program;

 private:
  std::string Dir_;
};

}  // namespace e2e
