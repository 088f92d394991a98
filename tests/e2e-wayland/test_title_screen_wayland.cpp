// The built program under a Wayland compositor: its window, the floating
// menu, the keys and the ways it ends.
#include <set>
#include <thread>
#include <utility>

#include "WaylandFixture.h"

namespace e2e {
namespace {

// Long enough for keys already typed to reach the program and be handled,
// where the test looks for their having changed nothing.
constexpr milliseconds kSettle{500};

TEST_F(TitleScreenWayland, ClientIsThePictureWithTheBoxAndTheBandOnBeginGame) {
  // Odd sizes: nothing may halve them on the way.
  const TImage background = CodedPicture(301, 183, 1);
  const auto window = StartWithPictures(background, CodedPicture(301, 183, 2));
  ASSERT_TRUE(window);
  EXPECT_EQ(window->Title, "Form1");
  // No frame size is known to the program here, so the client area is the
  // picture's size; sway places the window and draws its frame outside.
  EXPECT_EQ(window->Width, 301);
  EXPECT_EQ(window->Height, 183);
  EXPECT_EQ(WaitForTitle(*window, background, 0), "");
  Session->Key("Escape");
  ExpectCleanExit();
}

TEST_F(TitleScreenWayland, UpAndDownMoveTheBandAndWrapBothWays) {
  const TImage background = CodedPicture(320, 200, 1);
  const auto window = StartWithPictures(background, CodedPicture(320, 200, 2));
  ASSERT_TRUE(window);
  TTitleFrame frame;
  ASSERT_EQ(WaitForTitle(*window, background, 0, &frame), "");
  TGlyphMasks glyphs = frame.Glyphs;
  std::set<std::pair<int, int>> positions{{frame.Left, frame.Top}};

  const std::pair<const char*, int> steps[] = {{"Up", 2},   {"Up", 1},   {"Up", 0},
                                               {"Down", 1}, {"Down", 2}, {"Down", 0}};
  for (const auto& [key, selected] : steps) {
    SCOPED_TRACE(std::string(key) + " to line " + std::to_string(selected));
    Session->Key(key);
    ASSERT_EQ(WaitForTitle(*window, background, selected, &frame), "");
    ASSERT_EQ(glyphs.Merge(frame.Glyphs), "");
    positions.insert({frame.Left, frame.Top});
  }
  EXPECT_EQ(glyphs.CheckLetters(), "");
  EXPECT_GT(positions.size(), 1u) << "the box did not move";
  Session->Key("Escape");
  ExpectCleanExit();
}

TEST_F(TitleScreenWayland, EnterOnSetGameKeepsTheTitle) {
  const TImage background = CodedPicture(320, 200, 1);
  const auto window = StartWithPictures(background, CodedPicture(320, 200, 2));
  ASSERT_TRUE(window);
  ASSERT_EQ(WaitForTitle(*window, background, 0), "");
  Session->Key("Down");
  ASSERT_EQ(WaitForTitle(*window, background, 1), "");
  Session->Key("Return");
  // Still the title: the next key moves the band.
  Session->Key("Up");
  ASSERT_EQ(WaitForTitle(*window, background, 0), "");
  EXPECT_TRUE(Program->Running());
  Session->Key("Escape");
  ExpectCleanExit();
}

TEST_F(TitleScreenWayland, EnterOnBeginGameShowsThePlayingPictureAndThenOnlyEscapeActs) {
  const TImage background = CodedPicture(320, 200, 1);
  // Half the size each way: the client repeats every row and column.
  const TImage playing = CodedPicture(160, 100, 2);
  const auto window = StartWithPictures(background, playing);
  ASSERT_TRUE(window);
  ASSERT_EQ(WaitForTitle(*window, background, 0), "");
  Session->Key("Return");
  const auto showsPlaying = [&](const TImage& c) { return CheckStretched(c, playing); };
  ASSERT_EQ(WaitForScreen(*window, showsPlaying), "");
  // On the title these would end the program ("exit game", then Enter on
  // it); while playing they do nothing.
  for (const char* key : {"Down", "Down", "Return", "Up", "KP_Enter"}) Session->Key(key);
  std::this_thread::sleep_for(kSettle);
  EXPECT_TRUE(Program->Running()) << "a key other than Escape acted while playing";
  EXPECT_EQ(WaitForScreen(*window, showsPlaying), "");
  Session->Key("Escape");
  ExpectCleanExit();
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

TEST_F(TitleScreenWayland, WhileOnAnotherWorkspaceNothingIsSentAndTheTitleGoesOn) {
  const TImage background = CodedPicture(320, 200, 1);
  WritePicture("bkg1.bmp", background);
  WritePicture("op00.bmp", CodedPicture(320, 200, 2));
  StartProgram({"WAYLAND_DEBUG=1"});
  const auto window = WaitForWindow("titlescreen");
  ASSERT_TRUE(window);
  TTitleFrame before;
  ASSERT_EQ(WaitForTitle(*window, background, 0, &before), "");
  ASSERT_GT(FramesSentAfter(ProgramLog(), 0), 0) << "no frame in the log";

  // The compositor asks for no frames of a window it does not show.
  Session->Command("workspace 2");
  std::this_thread::sleep_for(kSettle);
  const std::size_t hidden = ProgramLog().size();
  std::this_thread::sleep_for(milliseconds(1000));
  EXPECT_EQ(FramesSentAfter(ProgramLog(), hidden), 0) << "frames sent while hidden";
  EXPECT_TRUE(Program->Running());

  // Back again: the whole title, drawn anew over the whole window, with the
  // box moved on meanwhile, and the keys still reach the program.
  Session->Command("workspace 1");
  TTitleFrame after;
  ASSERT_EQ(WaitForTitle(*window, background, 0, &after), "");
  EXPECT_TRUE(after.Left != before.Left || after.Top != before.Top) << "the box stood still";
  Session->Key("Down");
  ASSERT_EQ(WaitForTitle(*window, background, 1), "");
  Session->Key("Escape");
  ExpectCleanExit();
}

struct TEndingKeys {
  const char* Name;
  std::vector<const char*> Keys;
};
void PrintTo(const TEndingKeys& p, std::ostream* os) { *os << p.Name; }

class EndingKeysWayland : public TitleScreenWayland,
                          public ::testing::WithParamInterface<TEndingKeys> {};

TEST_P(EndingKeysWayland, EndTheProgramWithStatusZero) {
  const TImage background = CodedPicture(320, 200, 1);
  const auto window = StartWithPictures(background, CodedPicture(320, 200, 2));
  ASSERT_TRUE(window);
  ASSERT_EQ(WaitForTitle(*window, background, 0), "");
  for (const char* key : GetParam().Keys) Session->Key(key);
  ExpectCleanExit();
}

INSTANTIATE_TEST_SUITE_P(
    Keys, EndingKeysWayland,
    ::testing::Values(TEndingKeys{"EscapeOnTheTitle", {"Escape"}},
                      TEndingKeys{"EnterOnExitGame", {"Down", "Down", "Return"}},
                      TEndingKeys{"KeypadEnterOnExitGameReachedByUp", {"Up", "KP_Enter"}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(TitleScreenWayland, CompositorsCloseRequestEndsTheProgram) {
  const TImage background = CodedPicture(320, 200, 1);
  const auto window = StartWithPictures(background, CodedPicture(320, 200, 2));
  ASSERT_TRUE(window);
  ASSERT_EQ(WaitForTitle(*window, background, 0), "");
  Session->RequestClose("[pid=" + std::to_string(Program->Pid()) + "]");
  ExpectCleanExit();
}

}  // namespace
}  // namespace e2e
