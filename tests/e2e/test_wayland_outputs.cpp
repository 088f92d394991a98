// The backend under a headless sway with two outputs of their own rates and
// scales: frames are paced by the output the window is on, again when it is
// moved to the other; the client's device size follows the output's scale
// (an Invalidated event says when), and a frame of that size is shown pixel
// for pixel, at the window's logical size.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "BackendTesting.h"
#include "NestedCompositor.h"
#include "Process.h"
#include "Required.h"
#include "SdlVersion.h"
#include "SwaySession.h"

namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

constexpr std::int32_t kWidth = 96;
constexpr std::int32_t kHeight = 64;

// A checker of single red and blue pixels, red at the top-left corner.
std::vector<TColor> Checker(std::int32_t w, std::int32_t h) {
  std::vector<TColor> checker(static_cast<std::size_t>(w) * h);
  for (std::int32_t y = 0; y < h; ++y)
    for (std::int32_t x = 0; x < w; ++x)
      checker[static_cast<std::size_t>(y) * w + x] = (x + y) & 1 ? RGB(0, 0, 255) : RGB(255, 0, 0);
  return checker;
}

// Where the screenshot shows the checker of w x h pixels exactly: empty
// then, otherwise what it shows instead. The checker is found by its pure
// red and blue, which nothing else on these screens has.
std::string CheckerShown(const e2e::TImage& shot, std::int32_t w, std::int32_t h) {
  int left = shot.Width, top = shot.Height, right = -1, bottom = -1;
  for (int y = 0; y < shot.Height; ++y) {
    for (int x = 0; x < shot.Width; ++x) {
      const std::uint32_t c = shot.At(x, y);
      if (c != RGB(255, 0, 0) && c != RGB(0, 0, 255)) continue;
      left = std::min(left, x);
      top = std::min(top, y);
      right = std::max(right, x);
      bottom = std::max(bottom, y);
    }
  }
  if (right < 0) return "no checker on the screen";
  if (right - left + 1 != w || bottom - top + 1 != h) {
    return "a checker of " + std::to_string(right - left + 1) + " x " +
           std::to_string(bottom - top + 1) + " screen pixels";
  }
  const std::vector<TColor> checker = Checker(w, h);
  for (std::int32_t y = 0; y < h; ++y) {
    for (std::int32_t x = 0; x < w; ++x) {
      const TColor expected = checker[static_cast<std::size_t>(y) * w + x];
      if (shot.At(left + x, top + y) != expected) {
        return "at (" + std::to_string(x) + ", " + std::to_string(y) + ") " +
               e2e::Describe(shot.At(left + x, top + y)) + " instead of " + e2e::Describe(expected);
      }
    }
  }
  return "";
}

// Why the backend leaves the frames at SDL's size or keeps to whole scales
// on the SDL running here; empty where it scales them as the compositor
// says. Asked once SDL has started.
std::string SkipUnlessSdlLeavesTheScaleToUs(bool fractional) {
  if (void* sdl3 = dlopen("libSDL3.so.0", RTLD_LAZY | RTLD_NOLOAD)) {
    dlclose(sdl3);
    return "SDL 3 (under sdl2-compat) resizes the window itself when its output's scale "
           "changes: the frames stay at SDL's size there";
  }
  const auto sdl = e2e::RunningSdl();
  if (fractional && sdl && sdl->AtLeast(2, 32)) {
    return "SDL " + sdl->Text() +
           " keeps a viewport of its own on its surface, which takes one: the backend keeps to "
           "whole scales there";
  }
  return "";
}

// sway's version as "1.7"; empty when it does not say.
std::string SwayVersion() {
  const e2e::TRunResult r = e2e::Run({"sway", "--version"}, {}, e2e::kToolTimeout);
  std::istringstream words(r.Out);
  std::string word, last;
  while (words >> word) last = word;
  return last;
}

bool SwayOffersFractionalScales() {
  // sway 1.8 brought wp_fractional_scale_manager_v1.
  int major = 0, minor = 0;
  char dot = 0;
  std::istringstream(SwayVersion()) >> major >> dot >> minor;
  return major > 1 || (major == 1 && minor >= 8);
}

class OutputsUnderSway : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string missing = e2e::MissingWaylandTools(); !missing.empty()) {
      if (Required("WAYLAND")) FAIL() << "this test needs " << missing;
      GTEST_SKIP() << "this test needs " << missing
                   << " (TITLESCREEN_REQUIRE_WAYLAND=1 makes this a failure)";
    }
    std::string pattern = "/tmp/titlescreen-outputs-sway-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    Dir_ = pattern;
    Sway_ = std::make_unique<e2e::TSwaySession>(Dir_, false);
    Sway_->ShowThisProcess();
    // A second output beside the first, as a player's second monitor.
    Sway_->Command("create_output");
  }
  void TearDown() override {
    Window_.reset();
    backend::Stop();
    Sway_.reset();
    if (!Dir_.empty()) std::filesystem::remove_all(Dir_);
  }

  // Each output's mode and scale, HEADLESS-1 at (0, 0), HEADLESS-2 right
  // of it; 1152 x 864 pixels, whole logical pixels at 1.5, 2 and 3 (where
  // the logical size is not whole, grim resamples its shot).
  void Outputs(int rate1, int rate2, const char* scale1 = "1", const char* scale2 = "1") {
    Sway_->Command("output HEADLESS-1 mode 1152x864@" + std::to_string(rate1) +
                   "Hz pos 0 0 scale " + scale1);
    Sway_->Command("output HEADLESS-2 mode 1152x864@" + std::to_string(rate2) +
                   "Hz pos 2048 0 scale " + scale2);
  }

  std::optional<e2e::TSwayWindow> Ours() const {
    for (const e2e::TSwayWindow& w : Sway_->Windows())
      if (w.Pid == getpid() && w.Visible) return w;
    return std::nullopt;
  }

  // One frame loop step: the events (Invalidated counted), the wait for the
  // frame's time, and a frame of the client's device size whose corner
  // square changes colour each time.
  void Step() {
    backend::TEvent event;
    while (backend::PollEvent(event))
      if (event.Kind == backend::TEventKind::Invalidated) ++Invalidated_;
    backend::WaitForFrameTime();
    std::int32_t w = 0, h = 0;
    backend::ClientPixels(Window_.get(), w, h);
    Frame_.assign(static_cast<std::size_t>(w) * h, RGB(30, 30, 30));
    const TColor corner = (Steps_++ & 1) ? RGB(200, 0, 0) : RGB(0, 0, 200);
    for (std::int32_t y = 0; y < 8; ++y)
      for (std::int32_t x = 0; x < 8; ++x) Frame_[static_cast<std::size_t>(y) * w + x] = corner;
    backend::Present(Window_.get(), Frame_.data(), w, h, TRect{0, 0, 8, 8});
  }

  // A shown window, sway's view of it once it is there.
  std::optional<e2e::TSwayWindow> Open() {
    backend::Start();
    Window_ = backend::OpenWindow("outputs", 0, 0, kWidth, kHeight, backend::TWindowStyle{});
    if (!Window_) return std::nullopt;
    backend::TBorders borders;
    backend::MapWindow(Window_.get(), borders);
    std::optional<e2e::TSwayWindow> shown;
    e2e::WaitFor(e2e::kPatience, [&] {
      Step();
      shown = Ours();
      return shown.has_value();
    });
    return shown;
  }

  // Moves the window to the output, and goes on with frames meanwhile
  // until sway shows it there.
  void MoveTo(const std::string& output) {
    Sway_->Command("[pid=" + std::to_string(getpid()) + "] move container to output " + output);
    const bool moved = e2e::WaitFor(e2e::kPatience, [&] {
      Step();
      const auto w = Ours();
      return w && (output == "HEADLESS-2") == (w->Left >= 2048);
    });
    ASSERT_TRUE(moved) << "sway did not move the window to " << output;
    // What the output tells the window comes with its next frames.
    RunFor(milliseconds(300));
  }

  void RunFor(milliseconds span) {
    const auto end = steady_clock::now() + span;
    while (steady_clock::now() < end) Step();
  }

  // Frame loop steps a second, over a second and a half.
  double StepsASecond() {
    const long before = Steps_;
    const auto start = steady_clock::now();
    RunFor(milliseconds(1500));
    const double seconds = std::chrono::duration<double>(steady_clock::now() - start).count();
    return static_cast<double>(Steps_ - before) / seconds;
  }

  std::string Dir_;
  std::unique_ptr<e2e::TSwaySession> Sway_;
  backend::TWindowHandle Window_;
  std::vector<TColor> Frame_;
  long Steps_ = 0;
  int Invalidated_ = 0;
};

struct TRateCase {
  const char* Name;
  int Rate1, Rate2;                  // HEADLESS-1's and HEADLESS-2's
  std::vector<std::string> Through;  // where the window is moved, in turn
  int Expected;                      // the rate of the output where it ends
};

void PrintTo(const TRateCase& c, std::ostream* os) { *os << c.Name; }

class Rates : public OutputsUnderSway, public ::testing::WithParamInterface<TRateCase> {};

TEST_P(Rates, FramesFollowTheOutputTheWindowIsOn) {
  const TRateCase& c = GetParam();
  Outputs(c.Rate1, c.Rate2);
  ASSERT_TRUE(Open()) << "no window of ours in sway's tree";
  for (const std::string& output : c.Through) MoveTo(output);
  // sway's headless outputs refresh every whole millisecond below the
  // period asked for (6 ms for 144 Hz: 166 a second; 16 ms for 60 Hz).
  const double refreshes = 1000.0 / (1000 / c.Expected);
  const double rate = StepsASecond();
  EXPECT_NEAR(rate, refreshes, refreshes * 0.1)
      << "frames a second on the window's output, whose rate is " << c.Expected << " Hz";
}

INSTANTIATE_TEST_SUITE_P(
    Sway, Rates,
    ::testing::Values(TRateCase{"At30Beside60", 60, 30, {"HEADLESS-2"}, 30},
                      TRateCase{"At144Beside60", 60, 144, {"HEADLESS-2"}, 144},
                      TRateCase{"At60Beside144", 144, 60, {"HEADLESS-2"}, 60},
                      TRateCase{"BackFrom30To60", 60, 30, {"HEADLESS-2", "HEADLESS-1"}, 60},
                      TRateCase{"At30WhereItOpens", 30, 60, {}, 30}),
    [](const auto& info) { return std::string(info.param.Name); });

struct TScaleCase {
  const char* Name;
  const char* Scale;  // sway's for HEADLESS-2, where the window ends
  int Scale120;       // the device pixels per 120 logical ones expected
  bool Fractional;    // crisp only where the compositor offers fractional scales
};

void PrintTo(const TScaleCase& c, std::ostream* os) { *os << c.Name; }

class Scales : public OutputsUnderSway, public ::testing::WithParamInterface<TScaleCase> {};

// Opened at scale 1 and moved to the other output: the device size follows
// it, told by an Invalidated event, and a checker of single red and blue
// device pixels is shown exactly, in a window of the logical size asked
// for; back again, all as before.
TEST_P(Scales, TheDeviceSizeFollowsTheOutputAndTheFrameIsShownPixelForPixel) {
  const TScaleCase& c = GetParam();
  if (c.Fractional && !SwayOffersFractionalScales()) {
    GTEST_SKIP() << "sway " << SwayVersion()
                 << " offers no fractional scales (wp_fractional_scale_v1 came with 1.8): it "
                    "gives the window its next whole scale and shrinks what it draws";
  }
  Outputs(60, 60, "1", c.Scale);
  ASSERT_TRUE(Open()) << "no window of ours in sway's tree";
  if (const std::string skip = SkipUnlessSdlLeavesTheScaleToUs(c.Fractional); !skip.empty())
    GTEST_SKIP() << skip;
  std::int32_t w = 0, h = 0;
  backend::ClientPixels(Window_.get(), w, h);
  EXPECT_EQ(w, kWidth);
  EXPECT_EQ(h, kHeight);

  Invalidated_ = 0;
  MoveTo("HEADLESS-2");
  const std::int32_t deviceWidth = (kWidth * c.Scale120 + 60) / 120;
  const std::int32_t deviceHeight = (kHeight * c.Scale120 + 60) / 120;
  backend::ClientPixels(Window_.get(), w, h);
  EXPECT_EQ(w, deviceWidth);
  EXPECT_EQ(h, deviceHeight);
  EXPECT_EQ(Invalidated_, 1) << "Invalidated events for one change of scale";

  // The checker, sent whole.
  const std::vector<TColor> checker = Checker(w, h);
  std::string seen = "nothing shown";
  const bool shown = e2e::WaitFor(e2e::kPatience, [&] {
    backend::TEvent event;
    while (backend::PollEvent(event)) {
    }
    backend::WaitForFrameTime();
    backend::Present(Window_.get(), checker.data(), w, h, TRect{0, 0, w, h});
    const auto window = Ours();
    if (!window) return false;
    if (window->Width != kWidth || window->Height != kHeight) {
      seen = "a window of " + std::to_string(window->Width) + " x " +
             std::to_string(window->Height) + " logical pixels";
      return false;
    }
    const e2e::TImage shot = Sway_->DeviceScreenshot(*window);
    if (shot.Width != w || shot.Height != h) {
      seen = "a screenshot of " + std::to_string(shot.Width) + " x " + std::to_string(shot.Height);
      return false;
    }
    for (std::int32_t y = 0; y < h; ++y) {
      for (std::int32_t x = 0; x < w; ++x) {
        const TColor expected = checker[static_cast<std::size_t>(y) * w + x];
        if (shot.At(x, y) != expected) {
          seen = "at (" + std::to_string(x) + ", " + std::to_string(y) + ") " +
                 e2e::Describe(shot.At(x, y)) + " instead of " + e2e::Describe(expected);
          return false;
        }
      }
    }
    return true;
  });
  EXPECT_TRUE(shown) << seen;

  Invalidated_ = 0;
  MoveTo("HEADLESS-1");
  backend::ClientPixels(Window_.get(), w, h);
  EXPECT_EQ(w, kWidth);
  EXPECT_EQ(h, kHeight);
  EXPECT_EQ(Invalidated_, 1) << "Invalidated events for the way back";
}

INSTANTIATE_TEST_SUITE_P(Sway, Scales,
                         ::testing::Values(TScaleCase{"Two", "2", 240, false},
                                           TScaleCase{"Three", "3", 360, false},
                                           TScaleCase{"OneAndAHalf", "1.5", 180, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

// A compositor nested in a virtual X server, its screen an X window
// there: what its players see is the X server's screenshot.
struct TNestedCase {
  const char* Name;
  const char* Compositor;  // "kwin" or "mutter"
  const char* Scale;
  int Scale120;
  bool Fractional;
};

void PrintTo(const TNestedCase& c, std::ostream* os) { *os << c.Name; }

class NestedScales : public ::testing::TestWithParam<TNestedCase> {
 protected:
  void SetUp() override {
    const TNestedCase& c = GetParam();
    if (const std::string missing = e2e::TNestedCompositor::Missing(c.Compositor);
        !missing.empty()) {
      if (Required("WAYLAND")) FAIL() << "this test needs " << missing;
      GTEST_SKIP() << "this test needs " << missing
                   << " (TITLESCREEN_REQUIRE_WAYLAND=1 makes this a failure)";
    }
    std::string pattern = "/tmp/titlescreen-nested-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    Dir_ = pattern;
    Compositor_ = std::make_unique<e2e::TNestedCompositor>(Dir_, c.Compositor, c.Scale);
    if (!Compositor_->Skip().empty()) GTEST_SKIP() << Compositor_->Skip();
    for (const char* name : {"DISPLAY", "SDL_VIDEODRIVER", "SDL_VIDEO_EGL_DRIVER"}) unsetenv(name);
    for (const std::string& entry : Compositor_->ClientEnvironment()) {
      const std::size_t equals = entry.find('=');
      setenv(entry.substr(0, equals).c_str(), entry.substr(equals + 1).c_str(), 1);
    }
  }
  void TearDown() override {
    Window_.reset();
    backend::Stop();
    Compositor_.reset();
    if (!Dir_.empty()) std::filesystem::remove_all(Dir_);
  }

  std::string Dir_;
  std::unique_ptr<e2e::TNestedCompositor> Compositor_;
  backend::TWindowHandle Window_;
};

// The window opens on the scaled output: an Invalidated event, the device
// size at the output's scale (mutter's libdecor title bar may make the
// window wider than asked, never taller), and the checker at that size
// shown exactly, pixel for pixel.
TEST_P(NestedScales, TheCheckerAtTheDeviceSizeIsShownPixelForPixel) {
  const TNestedCase& c = GetParam();
  backend::Start();
  if (const std::string skip = SkipUnlessSdlLeavesTheScaleToUs(c.Fractional); !skip.empty())
    GTEST_SKIP() << skip;
  Window_ = backend::OpenWindow("nested", 0, 0, kWidth, kHeight, backend::TWindowStyle{});
  ASSERT_TRUE(Window_);
  backend::TBorders borders;
  backend::MapWindow(Window_.get(), borders);
  std::int32_t w = 0, h = 0;
  int invalidated = 0;
  std::vector<TColor> frame;
  std::string seen = "nothing shown";
  const std::int32_t deviceHeight = (kHeight * c.Scale120 + 60) / 120;
  const bool shown = e2e::WaitFor(e2e::kPatience, [&] {
    backend::TEvent event;
    while (backend::PollEvent(event))
      if (event.Kind == backend::TEventKind::Invalidated) ++invalidated;
    backend::WaitForFrameTime();
    backend::ClientPixels(Window_.get(), w, h);
    frame = Checker(w, h);
    backend::Present(Window_.get(), frame.data(), w, h, TRect{0, 0, w, h});
    if (h != deviceHeight) {
      seen = "a client of " + std::to_string(w) + " x " + std::to_string(h) + " device pixels";
      return false;
    }
    seen = CheckerShown(Compositor_->Screenshot(), w, h);
    return seen.empty();
  });
  EXPECT_TRUE(shown) << seen;
  EXPECT_GE(invalidated, 1) << "no Invalidated event for the scale";
  EXPECT_GE(w, (kWidth * c.Scale120 + 60) / 120);
}

INSTANTIATE_TEST_SUITE_P(E2e, NestedScales,
                         ::testing::Values(TNestedCase{"KWinAt150", "kwin", "1.5", 180, true},
                                           TNestedCase{"KWinAt200", "kwin", "2", 240, false},
                                           TNestedCase{"MutterAt200", "mutter", "2", 240, false}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
