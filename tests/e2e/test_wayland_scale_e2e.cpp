// The whole program on a Wayland output of scale 2 or 1.5, as a player sees
// it: under a headless sway, a nested mutter (GNOME) and a nested KWin
// (KDE). The window's logical size is the picture's, its buffer the
// client's device size, and the stage's stretch without smoothing fills
// it: a checker of single red and blue picture pixels shows as blocks of
// whole screen pixels (2 x 2 at 200 %, 1 and 2 at 150 %), with no colour
// the picture and the menu box do not have.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "NestedCompositor.h"
#include "Pictures.h"
#include "Process.h"
#include "Required.h"
#include "ScreenCheck.h"
#include "SdlVersion.h"
#include "SwaySession.h"

namespace e2e {
namespace {

constexpr int kPictureWidth = 320;
constexpr int kPictureHeight = 200;
constexpr int kChecker = 80;
constexpr std::uint32_t kRed = Rgb(255, 0, 0);
constexpr std::uint32_t kBlue = Rgb(0, 0, 255);
// The rest of the background: a colour no compositor, frame or box has.
constexpr std::uint32_t kGround = Rgb(37, 171, 83);

// The background: the checker of single red and blue pixels at the
// top-left corner, red there, on the ground colour.
TImage CheckerBackground() {
  TImage picture{kPictureWidth, kPictureHeight,
                 std::vector<std::uint32_t>(kPictureWidth * kPictureHeight, kGround)};
  for (int y = 0; y < kChecker; ++y)
    for (int x = 0; x < kChecker; ++x)
      picture.Pixels[static_cast<std::size_t>(y) * kPictureWidth + x] = (x + y) & 1 ? kBlue : kRed;
  return picture;
}

bool OfBackground(std::uint32_t c) { return c == kRed || c == kBlue || c == kGround; }

// The widths of the runs of one colour along the checker's top row (or its
// left column), as "1 2" for the widths seen, from a client shot. Only a
// run between two of the other colour counts: the checker's edges and the
// menu box, where it lies over the row, cut the runs they end.
std::string RunWidths(const TImage& client, int device, bool columns) {
  std::set<int> widths;
  int run = 0;
  bool bounded = false;  // whether the run began where the other colour ended
  for (int i = 0; i < device; ++i) {
    const std::uint32_t c = columns ? client.At(0, i) : client.At(i, 0);
    const std::uint32_t before = i > 0 ? (columns ? client.At(0, i - 1) : client.At(i - 1, 0)) : 0;
    const bool checker = c == kRed || c == kBlue;
    const bool afterChecker = before == kRed || before == kBlue;
    if (checker && c == before) {
      ++run;
      continue;
    }
    if (bounded && checker && afterChecker) widths.insert(run);
    bounded = checker && afterChecker;
    run = checker ? 1 : 0;
  }
  std::string out;
  for (const int w : widths) out += (out.empty() ? "" : " ") + std::to_string(w);
  return out;
}

// The size of the last buffer of the picture's shape that the program
// made, as "640 x 400", from its Wayland log (WAYLAND_DEBUG=client):
// "wl_shm_pool@12.create_buffer(new id wl_buffer@13, 0, 640, 400, 2560, 1)"
// ('#' from libwayland 1.23 on). The buffers of a title bar, its shadow and
// the cursor have other shapes. Empty when there is none.
std::string LastFrameBuffer(const std::string& log) {
  const std::string call = ".create_buffer(new id ";
  std::string last;
  for (std::size_t at = log.find(call); at != std::string::npos; at = log.find(call, at + 1)) {
    const std::size_t from = at + call.size();
    std::istringstream fields(log.substr(from, log.find(')', from) - from));
    std::string id, offset, width, height;
    std::getline(fields, id, ',');
    std::getline(fields, offset, ',');
    std::getline(fields, width, ',');
    std::getline(fields, height, ',');
    const int w = std::atoi(width.c_str()), h = std::atoi(height.c_str());
    if (w > 0 && w * kPictureHeight == h * kPictureWidth)
      last = std::to_string(w) + " x " + std::to_string(h);
  }
  return last;
}

enum class TCompositor { Sway, Mutter, Kwin };

struct TScaleCase {
  const char* Name;  // ends in the session's name: its CTest label
  TCompositor Compositor;
  const char* Scale;
  int Scale120;        // device pixels per 120 logical ones
  bool Fractional;     // a scale that is not whole
  const char* Blocks;  // the widths of a picture pixel in screen pixels
};

void PrintTo(const TScaleCase& c, std::ostream* os) { *os << c.Name; }

// Why the program cannot be crisp at this scale on the SDL running here;
// empty where it can.
std::string SkipForSdl(const TScaleCase& c) {
  const auto sdl = RunningSdl();
  if (!sdl) return "";
  if (sdl->AtLeast(2, 30) && sdl->Patch >= 50) {
    return "SDL " + sdl->Text() +
           " is sdl2-compat over SDL 3, which sizes the window itself at the output's scale: "
           "the frames stay at SDL's size there";
  }
  if (c.Fractional && sdl->AtLeast(2, 32)) {
    return "SDL " + sdl->Text() +
           " keeps a viewport of its own on its surface, which takes one: the program keeps to "
           "whole scales there";
  }
  return "";
}

// sway's version as "1.7"; empty when it does not say.
std::string SwayVersion() {
  const TRunResult r = Run({"sway", "--version"}, {}, kToolTimeout);
  std::istringstream words(r.Out);
  std::string word, last;
  while (words >> word) last = word;
  return last;
}

class ProgramAtTheOutputsScale : public ::testing::TestWithParam<TScaleCase> {
 protected:
  void SetUp() override {
    const TScaleCase& c = GetParam();
    const bool sway = c.Compositor == TCompositor::Sway;
    const std::string compositor = c.Compositor == TCompositor::Kwin ? "kwin" : "mutter";
    const std::string missing =
        sway ? MissingWaylandTools() : TNestedCompositor::Missing(compositor);
    const char* requirement = sway ? "WAYLAND" : "DESKTOPS";
    if (!missing.empty()) {
      if (Required(requirement)) FAIL() << "this test needs " << missing;
      GTEST_SKIP() << "this test needs " << missing << " (TITLESCREEN_REQUIRE_" << requirement
                   << "=1 makes this a failure)";
    }
    if (sway && c.Fractional) {
      int major = 0, minor = 0;
      char dot = 0;
      const std::string version = SwayVersion();
      std::istringstream(version) >> major >> dot >> minor;
      if (major == 1 && minor < 8) {
        GTEST_SKIP() << "sway " << version
                     << " offers no fractional scales (wp_fractional_scale_v1 came with 1.8): it "
                        "gives the window its next whole scale and shrinks what it draws";
      }
    }
    if (const std::string skip = SkipForSdl(c); !skip.empty()) GTEST_SKIP() << skip;
    std::string pattern = "/tmp/titlescreen-scale-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    Dir_ = pattern;
    std::vector<std::string> env;
    if (sway) {
      Sway_ = std::make_unique<TSwaySession>(Dir_, false);
      // Whole logical pixels at 1.5 and 2 (where they are not, grim
      // resamples its shot).
      Sway_->Command(std::string("output HEADLESS-1 mode 1152x864 scale ") + c.Scale);
      env = Sway_->ProgramEnvironment({"WAYLAND_DEBUG=client"});
    } else {
      Nested_ = std::make_unique<TNestedCompositor>(Dir_, compositor, c.Scale);
      if (!Nested_->Skip().empty()) GTEST_SKIP() << Nested_->Skip();
      std::vector<std::string> set = Nested_->ClientEnvironment();
      set.push_back("WAYLAND_DEBUG=client");
      env = MakeEnvironment(set, {"DISPLAY", "WAYLAND_SOCKET", "SDL_VIDEODRIVER",
                                  "SDL_VIDEO_EGL_DRIVER", "DBUS_SESSION_BUS_ADDRESS"});
    }
    WriteBytes(Dir_ + "/bkg1.bmp", EncodeBmp24(Background_, false));
    WriteBytes(Dir_ + "/op00.bmp",
               EncodeBmp24(CodedPicture(kPictureWidth, kPictureHeight, 2), false));
    Program_ = std::make_unique<TProcess>(std::vector<std::string>{TITLESCREEN_EXE}, env, Dir_,
                                          Dir_ + "/program.log");
  }
  void TearDown() override {
    Program_.reset();
    Sway_.reset();
    Nested_.reset();
    if (!Dir_.empty() && !HasFailure()) std::filesystem::remove_all(Dir_);
  }

  // The client area in screen pixels, and its logical size: sway's tree
  // tells where the window is and its logical size; a nested compositor
  // tells nothing, and the client is where the background's colours are,
  // its logical size the device size at the output's scale.
  struct TShot {
    TImage Client;
    int LogicalWidth = 0, LogicalHeight = 0;
  };
  std::optional<TShot> Shoot() {
    const int scale120 = GetParam().Scale120;
    if (Sway_) {
      for (const TSwayWindow& w : Sway_->Windows()) {
        if (w.Pid != Program_->Pid() || !w.Visible) continue;
        return TShot{Sway_->DeviceScreenshot(w), w.Width, w.Height};
      }
      return std::nullopt;
    }
    const TImage screen = Nested_->Screenshot();
    int left = screen.Width, top = screen.Height, right = -1, bottom = -1;
    for (int y = 0; y < screen.Height; ++y)
      for (int x = 0; x < screen.Width; ++x)
        if (OfBackground(screen.At(x, y))) {
          left = std::min(left, x);
          top = std::min(top, y);
          right = std::max(right, x);
          bottom = std::max(bottom, y);
        }
    if (right < 0) return std::nullopt;
    const int width = right - left + 1, height = bottom - top + 1;
    return TShot{screen.Crop(left, top, width, height), width * 120 / scale120,
                 height * 120 / scale120};
  }

  const TImage Background_ = CheckerBackground();
  std::string Dir_;
  std::unique_ptr<TSwaySession> Sway_;
  std::unique_ptr<TNestedCompositor> Nested_;
  std::unique_ptr<TProcess> Program_;
};

TEST_P(ProgramAtTheOutputsScale, EachPicturePixelIsABlockOfWholeScreenPixels) {
  const TScaleCase& c = GetParam();
  const int deviceWidth = (kPictureWidth * c.Scale120 + 60) / 120;
  const int deviceHeight = (kPictureHeight * c.Scale120 + 60) / 120;
  std::string seen = "no window of the program";
  std::optional<TShot> shot;
  const bool crisp = WaitFor(kPatience, [&] {
    if (!Program_->Running()) return false;
    shot = Shoot();
    if (!shot) return false;
    if (shot->LogicalWidth != kPictureWidth || shot->LogicalHeight != kPictureHeight) {
      seen = "a window of " + std::to_string(shot->LogicalWidth) + " x " +
             std::to_string(shot->LogicalHeight) + " logical pixels";
      return false;
    }
    if (shot->Client.Width != deviceWidth || shot->Client.Height != deviceHeight) {
      seen = "a client of " + std::to_string(shot->Client.Width) + " x " +
             std::to_string(shot->Client.Height) + " screen pixels";
      return false;
    }
    seen = CheckScaledTitleFrame(shot->Client, Background_);
    return seen.empty();
  });
  ASSERT_TRUE(crisp) << seen;
  // The program's own stretch, not the compositor's (which, enlarging
  // without smoothing, would look the same): the frames' buffers are of the
  // device size. The first frame, sent before the compositor tells the
  // scale, may be of the logical size.
  EXPECT_EQ(LastFrameBuffer(ReadWholeFile(Dir_ + "/program.log")),
            std::to_string(deviceWidth) + " x " + std::to_string(deviceHeight))
      << "the last frame buffer the program made";
  const int checker = (kChecker * c.Scale120 + 60) / 120;
  EXPECT_EQ(RunWidths(shot->Client, checker, false), c.Blocks) << "along the checker's top row";
  EXPECT_EQ(RunWidths(shot->Client, checker, true), c.Blocks) << "down its left column";
}

INSTANTIATE_TEST_SUITE_P(
    E2e, ProgramAtTheOutputsScale,
    ::testing::Values(TScaleCase{"At200_Sway", TCompositor::Sway, "2", 240, false, "2"},
                      TScaleCase{"At150_Sway", TCompositor::Sway, "1.5", 180, true, "1 2"},
                      TScaleCase{"At200_GnomeWayland", TCompositor::Mutter, "2", 240, false, "2"},
                      TScaleCase{"At150_KdeWayland", TCompositor::Kwin, "1.5", 180, true, "1 2"},
                      TScaleCase{"At200_KdeWayland", TCompositor::Kwin, "2", 240, false, "2"}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace e2e
