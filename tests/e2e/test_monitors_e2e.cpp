// The title on a real X server of several monitors (Xorg on its dummy video
// driver, start-xorg-dummy.sh), bare and under openbox: the monitor the
// window opens on, the rate its frames follow, and the title going on
// while no monitor is on.
#include <algorithm>
#include <cstdio>
#include <thread>

#include "Required.h"
#include "SessionFixture.h"
#include "X11Session.h"

namespace e2e {
namespace {

// A session of the test's kind (X11 or Openbox) on a server of the
// monitors the test lays out.
template <typename TBase>
class OnMonitors : public TBase {
 protected:
  void SetUp() override {
    if (const std::string missing = MissingMonitorTools(); !missing.empty()) {
      if (Required("E2E"))
        FAIL() << "several monitors need " << missing << "; ./test.sh installs them";
      GTEST_SKIP() << "several monitors need " << missing
                   << " (TITLESCREEN_REQUIRE_E2E=1 makes this a failure)";
    }
    TBase::SetUp();
  }
  virtual std::vector<TMonitor> Monitors() const = 0;
  std::unique_ptr<TSession> NewSession(TSessionKind kind, const std::string& workDir) override {
    return std::make_unique<TX11Session>(workDir, kind == TSessionKind::Openbox, Monitors());
  }
  TXSession& X() { return static_cast<TX11Session&>(*this->Session).X(); }

  // Where the outer frame lies and how large it is, once the window
  // manager (if any) has framed the window.
  std::optional<TRect> Frame(const TWindow& window) {
    const auto g = X().Geometry(window.Id);
    if (!g) return std::nullopt;
    std::array<int, 4> e{0, 0, 0, 0};
    if (this->Kind() == TSessionKind::Openbox) {
      const auto extents = X().FrameExtents(window.Id);
      if (!extents) return std::nullopt;
      e = *extents;
    }
    const auto [l, r, t, b] = e;
    return TRect{g->Left - l, g->Top - t, g->Width + l + r, g->Height + t + b};
  }
};

struct TLayoutCase {
  const char* Name;
  std::vector<TMonitor> Monitors;
  TRect Primary;  // where the primary monitor lies
  int Width = 0;  // the picture's size: the outer frame's
  int Height = 0;
};

void PrintTo(const TLayoutCase& c, std::ostream* os) { *os << c.Name; }

const TLayoutCase kLayouts[] = {
    {"PrimaryRightOfAnother",
     {{"DUMMY0", "1920x1080_60", 0, 0, false}, {"DUMMY1", "1920x1080_60", 1920, 0, true}},
     {1920, 0, 1920, 1080},
     320,
     200},
    {"SmallerPrimaryRightOfAnother",
     {{"DUMMY0", "1920x1080_60", 0, 0, false}, {"DUMMY1", "1280x1024_60", 1920, 0, true}},
     {1920, 0, 1280, 1024},
     320,
     200},
    // Centred on the primary, the frame lies where the other monitor shows
    // nothing (rows 0 to 599 of x < 1280 would be off both).
    {"PrimaryBesideALowerOne",
     {{"DUMMY0", "1280x1024_60", 0, 600, false}, {"DUMMY1", "1920x1080_60", 1280, 0, true}},
     {1280, 0, 1920, 1080},
     320,
     200},
    {"PrimaryBelowAnother",
     {{"DUMMY0", "1920x1080_60", 0, 0, false}, {"DUMMY1", "1920x1080_60", 0, 1080, true}},
     {0, 1080, 1920, 1080},
     320,
     200},
    // Larger than the primary both ways: its top-left stays on it.
    {"PictureLargerThanThePrimary",
     {{"DUMMY0", "1920x1080_60", 0, 0, false}, {"DUMMY1", "1280x1024_60", 1920, 0, true}},
     {1920, 0, 1280, 1024},
     1400,
     1050},
};

class MonitorPlacement : public OnMonitors<EverySessionWith<TLayoutCase>> {
 protected:
  std::vector<TMonitor> Monitors() const override { return Case().Monitors; }
};

TEST_P(MonitorPlacement, CentresTheFrameOnThePrimaryMonitor) {
  const TLayoutCase& c = Case();
  const TImage background = CodedPicture(c.Width, c.Height, 1);
  const auto window = StartWithPictures(background, CodedPicture(c.Width, c.Height, 2));
  ASSERT_TRUE(window);
  const TRect want{c.Primary.Left + std::max((c.Primary.Width - c.Width) / 2, 0),
                   c.Primary.Top + std::max((c.Primary.Height - c.Height) / 2, 0), c.Width,
                   c.Height};
  std::optional<TRect> frame;
  const bool placed = WaitFor(kPatience, [&] {
    const auto w = Session->MainWindow();
    frame = w ? Frame(*w) : std::nullopt;
    return frame && frame->Left == want.Left && frame->Top == want.Top &&
           frame->Width == want.Width && frame->Height == want.Height;
  });
  EXPECT_TRUE(placed) << "the outer frame is " << (frame ? Describe(*frame) : "not there")
                      << "; expected " << Describe(want) << "; "
                      << X().Client({"xrandr", "--listmonitors"});
  // A frame larger than the primary monitor reaches off the screen.
  if (c.Width <= c.Primary.Width && c.Height <= c.Primary.Height) {
    EXPECT_EQ(WaitForTitle(background, 0), "");
  }
  Key("Escape");
  ExpectCleanExit();
}

INSTANTIATE_TEST_SUITE_P(E2e, MonitorPlacement,
                         ::testing::Combine(::testing::Values(TSessionKind::X11,
                                                              TSessionKind::Openbox),
                                            ::testing::ValuesIn(kLayouts)),
                         TSessionName());

// The box moves one pixel a frame: its steps a second are the frame rate.
// Two screenshots some time apart, their times taken as the middle of each
// shot.
struct TRateCase {
  const char* Name;
  std::vector<TMonitor> Monitors;
  int PrimaryRate;  // the window opens on the primary
  TRect Other;      // the other monitor, which it is then moved to
  int OtherRate;
};

void PrintTo(const TRateCase& c, std::ostream* os) { *os << c.Name; }

const TRateCase kRates[] = {
    {"From30To60",
     {{"DUMMY0", "1920x1080_60", 0, 0, false}, {"DUMMY1", "1920x1080_30", 1920, 0, true}},
     30,
     {0, 0, 1920, 1080},
     60},
    {"From60To144",
     {{"DUMMY0", "1280x1024_144", 0, 0, false}, {"DUMMY1", "1920x1080_60", 1280, 0, true}},
     60,
     {0, 0, 1280, 1024},
     144},
};

class MonitorRate : public OnMonitors<EverySessionWith<TRateCase>> {
 protected:
  std::vector<TMonitor> Monitors() const override { return Case().Monitors; }

  // Steps a second of the box over about two seconds; 0 where a screenshot
  // did not show the title.
  double StepsASecond(const TImage& background) {
    const auto at = [&](TTitleFrame& frame) {
      const auto before = Clock::now();
      const auto window = Session->MainWindow();
      const auto shot = window ? Session->Screenshot(*window) : std::nullopt;
      const auto after = Clock::now();
      if (!shot || !CheckTitleFrame(*shot, background, frame).empty()) return Clock::time_point{};
      return before + (after - before) / 2;
    };
    TTitleFrame first, second;
    const auto t0 = at(first);
    std::this_thread::sleep_for(milliseconds(2000));
    const auto t1 = at(second);
    if (t0 == Clock::time_point{} || t1 == Clock::time_point{}) return 0;
    const double seconds = std::chrono::duration<double>(t1 - t0).count();
    return std::abs(second.Left - first.Left) / seconds;
  }
};

// Within a fifth of the rate: the rates of a case lie twice or more apart.
void ExpectRate(double steps, int rate, const char* where) {
  EXPECT_GT(steps, rate * 0.8) << where;
  EXPECT_LT(steps, rate * 1.2) << where;
}

TEST_P(MonitorRate, FramesFollowTheMonitorUnderTheWindow) {
  const TRateCase& c = Case();
  // Wide enough that the box crosses no edge while it is timed.
  const TImage background = CodedPicture(1600, 1000, 1);
  const auto window = StartWithPictures(background, CodedPicture(1600, 1000, 2));
  ASSERT_TRUE(window);
  ASSERT_EQ(WaitForTitle(background, 0), "");
  ExpectRate(StepsASecond(background), c.PrimaryRate, "on the primary monitor");
  X().Client({"xdotool", "windowmove", window->Id, std::to_string(c.Other.Left + 100),
              std::to_string(c.Other.Top + 40)});
  ASSERT_TRUE(WaitFor(kPatience, [&] {
    const auto w = Session->MainWindow();
    return w && w->Shown.Left == c.Other.Left + 100;
  })) << "the window was not moved";
  ExpectRate(StepsASecond(background), c.OtherRate, "moved to the other monitor");
  Key("Escape");
  ExpectCleanExit();
}

INSTANTIATE_TEST_SUITE_P(E2e, MonitorRate,
                         ::testing::Combine(::testing::Values(TSessionKind::X11),
                                            ::testing::ValuesIn(kRates)),
                         TSessionName());

}  // namespace
}  // namespace e2e
