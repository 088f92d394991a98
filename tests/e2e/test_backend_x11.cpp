// The backend itself on real X servers: what it sets for Xlib's start alone
// is taken back once SDL's video has started, and on a server of monitors
// (Xorg on its dummy driver) it sends nothing while every monitor is off,
// at the frame rate all the same, and the whole client once one is on again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BackendTesting.h"
#include "Required.h"
#include "XSession.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

// A server of its own for each test: Xvfb's one screen, or monitors.
class BackendUnderX11 : public ::testing::Test {
 protected:
  void Open(const std::optional<std::vector<e2e::TMonitor>>& monitors) {
    std::string missing = e2e::MissingTools(false);
    if (monitors && missing.empty()) missing = e2e::MissingMonitorTools();
    if (!missing.empty()) {
      if (Required("E2E")) FAIL() << "this test needs " << missing << "; ./test.sh installs them";
      GTEST_SKIP() << "this test needs " << missing
                   << " (TITLESCREEN_REQUIRE_E2E=1 makes this a failure)";
    }
    std::string pattern = "/tmp/titlescreen-backendx-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    Dir_ = pattern;
    Session_ = monitors ? std::make_unique<e2e::TXSession>(Dir_, false, *monitors)
                        : std::make_unique<e2e::TXSession>(Dir_, false);
    setenv("DISPLAY", Session_->Display().c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
    unsetenv("WAYLAND_DISPLAY");
  }
  void TearDown() override {
    backend::Stop();
    Session_.reset();
    if (!Dir_.empty()) std::filesystem::remove_all(Dir_);
  }

  std::string Dir_;
  std::unique_ptr<e2e::TXSession> Session_;
};

struct TStartVariableCase {
  const char* Name;
  const char* Variable;  // set by the X11 platform for SDL's start alone
  const char* Before;    // its value before the start; null: unset
};

void PrintTo(const TStartVariableCase& c, std::ostream* os) { *os << c.Name; }

class XlibStartVariables : public BackendUnderX11,
                           public ::testing::WithParamInterface<TStartVariableCase> {};

// Xlib is given no table of compose sequences and no input method server
// for SDL's start alone; afterwards each variable is as it was, so what the
// program starts (the error box's helper) never inherits them.
TEST_P(XlibStartVariables, AreAsTheyWereOnceVideoHasStarted) {
  const TStartVariableCase& c = GetParam();
  Open(std::nullopt);
  if (IsSkipped() || HasFatalFailure()) return;
  if (c.Before) {
    setenv(c.Variable, c.Before, 1);
  } else {
    unsetenv(c.Variable);
  }
  backend::Start();
  const char* after = std::getenv(c.Variable);
  if (c.Before) {
    ASSERT_NE(after, nullptr);
    EXPECT_STREQ(after, c.Before);
  } else {
    EXPECT_EQ(after, nullptr) << after;
  }
  unsetenv(c.Variable);
}

INSTANTIATE_TEST_SUITE_P(
    Backend, XlibStartVariables,
    ::testing::Values(TStartVariableCase{"ComposeUnset", "XCOMPOSEFILE", nullptr},
                      TStartVariableCase{"ComposeChosenBySomebody", "XCOMPOSEFILE",
                                         "/usr/share/X11/locale/C/Compose"},
                      TStartVariableCase{"InputMethodUnset", "XMODIFIERS", nullptr},
                      TStartVariableCase{"InputMethodTheDesktops", "XMODIFIERS", "@im=fcitx"}),
    [](const auto& info) { return std::string(info.param.Name); });

const std::vector<e2e::TMonitor> kMonitors = {{"DUMMY0", "1920x1080_60", 0, 0, false},
                                              {"DUMMY1", "1280x1024_60", 1920, 0, true}};

class NoMonitorOn : public BackendUnderX11 {};

TEST_F(NoMonitorOn, NothingIsSentButFramesRunOnAndTheWholeClientGoesOnceOneIsOn) {
  Open(kMonitors);
  if (IsSkipped() || HasFatalFailure()) return;
  backend::Start();
  constexpr int kWidth = 64, kHeight = 48;
  backend::TWindowHandle window =
      backend::OpenWindow("monitors", 2000, 100, kWidth, kHeight, backend::TWindowStyle{});
  backend::TBorders borders;
  backend::MapWindow(window.get(), borders);
  const std::vector<TColor> pixels(kWidth * kHeight, RGB(10, 20, 30));
  const TRect part{8, 8, 24, 24};
  // One frame as the title runs it, once its time has come; false when a
  // message came first.
  const auto frame = [&] {
    backend::TEvent event;
    while (backend::PollEvent(event)) {
    }
    if (!backend::WaitForFrameTime()) return false;
    backend::Present(window.get(), pixels.data(), kWidth, kHeight, part);
    return true;
  };
  // Frames for a while: how many ran.
  const auto runFrames = [&](milliseconds during) {
    int frames = 0;
    const auto end = steady_clock::now() + during;
    while (steady_clock::now() < end) frames += frame() ? 1 : 0;
    return frames;
  };
  runFrames(milliseconds(300));
  ASSERT_GT(backend::PresentCount(), 0);
  EXPECT_EQ(backend::LastSent(window.get()), part);

  Session_->SwitchOff(kMonitors);
  // The backend looks at the monitors a few times a second.
  runFrames(milliseconds(500));
  const long sent = backend::PresentCount();
  const int frames = runFrames(milliseconds(1000));
  EXPECT_EQ(backend::PresentCount(), sent) << "frames sent while no monitor is on";
  // At the rate of a monitor (60 a second where none says), not back to back.
  EXPECT_GT(frames, 40);
  EXPECT_LT(frames, 80);

  // The first present once they are on again sends the whole client, those
  // after it their part again.
  Session_->LayOut(kMonitors);
  const auto end = steady_clock::now() + milliseconds(5000);
  while (backend::PresentCount() == sent && steady_clock::now() < end) frame();
  ASSERT_GT(backend::PresentCount(), sent) << "nothing sent once the monitors were on again";
  EXPECT_EQ(backend::LastSent(window.get()), (TRect{0, 0, kWidth, kHeight}));
  while (backend::PresentCount() == sent + 1) frame();
  EXPECT_EQ(backend::LastSent(window.get()), part);
  window.reset();
}

}  // namespace
