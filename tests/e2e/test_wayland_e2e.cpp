// What only the sway sessions show: without zenity, SDL's error box under
// Wayland, the message goes to the standard error alone; and a window that
// sway does not show is sent no frames.
#include <filesystem>
#include <thread>

#include "SessionFixture.h"
#include "WaylandSession.h"

namespace e2e {
namespace {

using SwaySessions = EverySession;

TEST_P(SwaySessions, WithoutZenityTheMessageGoesToStderrThenAnEmptyWindow) {
  // A PATH on which SDL finds no zenity.
  const std::string empty = PathOf("no-zenity");
  std::filesystem::create_directory(empty);
  WritePicture("op00.bmp", CodedPicture(320, 200, 2));
  StartProgram({"PATH=" + empty});
  ASSERT_TRUE(WaitForMainWindow());
  EXPECT_EQ(WaitForPlacement(kDesignWidth, kDesignHeight, TSizeOf::Client), "");
  EXPECT_EQ(WaitForClient([&](const TImage& c) { return CheckPlain(c, Session->ButtonFace()); }),
            "");
  EXPECT_FALSE(Session->ErrorBox());
  Key("Escape");
  ExpectCleanExit();
  EXPECT_TRUE(ProgramLogHasLine("titlescreen: Cannot open file bkg1.bmp.")) << ProgramLog();
}

// Buffers attached to a surface in the program's Wayland log (WAYLAND_DEBUG)
// after the first from bytes on: each is a frame sent.
int FramesSentAfter(const std::string& log, std::size_t from) {
  int frames = 0;
  for (std::size_t at = log.find(".attach(wl_buffer@", from); at != std::string::npos;
       at = log.find(".attach(wl_buffer@", at + 1)) {
    ++frames;
  }
  return frames;
}

TEST_P(SwaySessions, WhileOnAnotherWorkspaceNothingIsSentAndTheTitleGoesOn) {
  const TImage background = CodedPicture(320, 200, 1);
  WritePicture("bkg1.bmp", background);
  WritePicture("op00.bmp", CodedPicture(320, 200, 2));
  StartProgram({"WAYLAND_DEBUG=1"});
  ASSERT_TRUE(WaitForMainWindow());
  TTitleFrame before;
  ASSERT_EQ(WaitForTitle(background, 0, &before), "");
  ASSERT_GT(FramesSentAfter(ProgramLog(), 0), 0) << "no frame in the log";

  // The compositor asks for no frames of a window it does not show: what
  // the program sends in a second, once the last frame asked for before
  // the switch has gone out, is none. (A time, not a key, is what this
  // waits for: no event tells that a frame was not sent.)
  const auto& sway = static_cast<TWaylandSession&>(*Session).Sway();
  sway.Command("workspace 2");
  std::this_thread::sleep_for(milliseconds(500));
  const std::size_t hidden = ProgramLog().size();
  std::this_thread::sleep_for(milliseconds(1000));
  EXPECT_EQ(FramesSentAfter(ProgramLog(), hidden), 0) << "frames sent while hidden";
  EXPECT_TRUE(Session->Program().Running());

  // Back again: the whole title, drawn anew over the whole window, with the
  // box moved on meanwhile, and the keys still reach the program.
  sway.Command("workspace 1");
  TTitleFrame after;
  ASSERT_EQ(WaitForTitle(background, 0, &after), "");
  EXPECT_TRUE(after.Left != before.Left || after.Top != before.Top) << "the box stood still";
  Key("Down");
  ASSERT_EQ(WaitForTitle(background, 1), "");
  Key("Escape");
  ExpectCleanExit();
}

INSTANTIATE_TEST_SUITE_P(E2e, SwaySessions,
                         ::testing::Values(TSessionKind::Sway, TSessionKind::SwayTiling),
                         TSessionName());

}  // namespace
}  // namespace e2e
