// Every output going away while the title runs (monitors switched off under
// X11, the only Wayland output unplugged): the program goes on unseen, at a
// monitor's rate and not back to back, shows the title again once an output
// is back, and still ends with status 0 at Escape or the close request made
// while there is none.
#include <unistd.h>

#include <sstream>
#include <thread>

#include "Required.h"
#include "SessionFixture.h"
#include "WaylandSession.h"
#include "X11Session.h"

namespace e2e {
namespace {

const std::vector<TMonitor> kMonitors = {{"DUMMY0", "1920x1080_60", 0, 0, false},
                                         {"DUMMY1", "1280x1024_60", 1920, 0, true}};

enum class TEnd { Escape, CloseRequest };

struct TNoOutputCase {
  const char* Name;
  TSessionKind Kind;  // X11 and Openbox: on monitors; Sway: nested in another sway
  TEnd End;           // how the program is ended while there is no output
};

void PrintTo(const TNoOutputCase& c, std::ostream* os) { *os << c.Name; }

// CPU time the process has used, in clock ticks.
long CpuTicks(pid_t pid) {
  const std::string stat = ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
  const auto end = stat.rfind(')');
  if (end == std::string::npos) return -1;
  std::istringstream fields(stat.substr(end + 2));
  std::string field;
  long user = 0, system = 0;
  // After the name: state, then 10 fields before utime and stime.
  for (int i = 0; i < 11 && fields >> field; ++i) {
  }
  fields >> user >> system;
  return user + system;
}

class NoOutput : public SessionTest, public ::testing::WithParamInterface<TNoOutputCase> {
 protected:
  TSessionKind Kind() const override { return GetParam().Kind; }
  bool OnX11() const { return Kind() != TSessionKind::Sway; }
  void SetUp() override {
    if (const std::string missing = OnX11() ? MissingMonitorTools() : std::string();
        !missing.empty()) {
      if (Required("E2E"))
        FAIL() << "several monitors need " << missing << "; ./test.sh installs them";
      GTEST_SKIP() << "several monitors need " << missing
                   << " (TITLESCREEN_REQUIRE_E2E=1 makes this a failure)";
    }
    SessionTest::SetUp();
  }
  std::unique_ptr<TSession> NewSession(TSessionKind kind, const std::string& workDir) override {
    if (kind == TSessionKind::Sway) return std::make_unique<TWaylandSession>(workDir, false, true);
    return std::make_unique<TX11Session>(workDir, kind == TSessionKind::Openbox, kMonitors);
  }
  void LoseOutputs() {
    if (OnX11()) {
      static_cast<TX11Session&>(*Session).X().SwitchOff(kMonitors);
    } else {
      static_cast<TWaylandSession&>(*Session).Sway().UnplugOutput();
    }
  }
  void BringOutputBack() {
    if (OnX11()) {
      static_cast<TX11Session&>(*Session).X().LayOut(kMonitors);
    } else {
      static_cast<TWaylandSession&>(*Session).Sway().PlugOutput();
    }
  }
};

TEST_P(NoOutput, TheTitleGoesOnUnseenShowsAgainAndEnds) {
  const TImage background = CodedPicture(320, 200, 1);
  WritePicture("bkg1.bmp", background);
  WritePicture("op00.bmp", CodedPicture(320, 200, 2));
  // Under Wayland its log tells each frame sent.
  StartProgram(OnX11() ? std::vector<std::string>{} : std::vector<std::string>{"WAYLAND_DEBUG=1"});
  const auto window = WaitForMainWindow();
  ASSERT_TRUE(window);
  ASSERT_EQ(WaitForTitle(background, 0), "");

  LoseOutputs();
  std::this_thread::sleep_for(milliseconds(700));
  if (!Session->Program().Running()) {
    int status = 0;
    Session->Program().WaitExit(milliseconds(0), status);
    FAIL() << "the program ended when the outputs went, " << DescribeStatus(status);
  }
  const std::size_t unseen = ProgramLog().size();
  const pid_t pid = Session->Program().Pid();
  const long before = CpuTicks(pid);
  std::this_thread::sleep_for(milliseconds(1000));
  const long used = CpuTicks(pid) - before;
  // A loop that runs frames back to back would take the whole second.
  EXPECT_LT(used, sysconf(_SC_CLK_TCK) / 4) << "CPU time used in a second with no output";
  if (!OnX11()) {
    EXPECT_EQ(FramesSentAfter(ProgramLog(), unseen), 0) << "frames sent unseen";
  }
  ASSERT_TRUE(Session->Program().Running());

  BringOutputBack();
  EXPECT_EQ(WaitForTitle(background, 0), "") << "the title did not show again";

  LoseOutputs();
  std::this_thread::sleep_for(milliseconds(500));
  ASSERT_TRUE(Session->Program().Running());
  if (GetParam().End == TEnd::Escape) {
    Key("Escape");
  } else {
    Session->RequestClose(*window);
  }
  ExpectCleanExit();
}

// sway takes no commands while it has no output, a close request among
// them: there Escape ends the program, under openbox the close request.
INSTANTIATE_TEST_SUITE_P(
    E2e, NoOutput,
    ::testing::Values(TNoOutputCase{"X11", TSessionKind::X11, TEnd::Escape},
                      TNoOutputCase{"Openbox", TSessionKind::Openbox, TEnd::CloseRequest},
                      TNoOutputCase{"SwayNested", TSessionKind::Sway, TEnd::Escape}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace e2e
