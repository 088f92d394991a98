// The built program in a virtual X server: its window, the floating menu,
// the keys and the ways it ends.
#include <set>
#include <utility>

#include "E2eFixture.h"

namespace e2e {
namespace {

// Runs the built program against generated pictures and judges it by what the X server then shows.
// Each test starts the program through StartWithPictures, where an empty id means there is no
// window to test, and ends with ExpectCleanExit. In between it sends keys or a close request and
// polls the window until it matches. The picture checks return a text that is empty on a match,
// hence the comparisons with "". A test waits for the title before its first key, so that input
// meets a window already drawn.
TEST_F(TitleScreenE2e, WithoutWindowManagerClientIsPictureSizedAndCentred) {
  // Odd sizes, so that centring divides with a remainder.
  const TImage background = CodedPicture(301, 183, 1);
  const std::string id = StartWithPictures(background, CodedPicture(301, 183, 2));
  ASSERT_FALSE(id.empty());
  const auto g = Session->Geometry(id);
  ASSERT_TRUE(g);
  EXPECT_EQ(g->Width, 301);
  EXPECT_EQ(g->Height, 183);
  // Integer division drops the half pixel: on a screen of even width the spare column falls to the
  // right of the window.
  EXPECT_EQ(g->Left, (kScreenWidth - 301) / 2);
  EXPECT_EQ(g->Top, (kScreenHeight - 183) / 2);
  EXPECT_EQ(WaitForTitle(id, background, 0), "");
  Session->Key(id, "Escape");
  ExpectCleanExit();
}

TEST_F(TitleScreenE2e, UpAndDownMoveTheBandAndWrapBothWays) {
  const TImage background = CodedPicture(320, 200, 1);
  const std::string id = StartWithPictures(background, CodedPicture(320, 200, 2));
  ASSERT_FALSE(id.empty());
  TTitleFrame frame;
  ASSERT_EQ(WaitForTitle(id, background, 0, &frame), "");
  TGlyphMasks glyphs = frame.Glyphs;
  // The starting position counts too, so a single later move is enough for the check at the end.
  std::set<std::pair<int, int>> positions{{frame.Left, frame.Top}};

  const std::pair<const char*, int> steps[] = {{"Up", 2},   {"Up", 1},   {"Up", 0},
                                               {"Down", 1}, {"Down", 2}, {"Down", 0}};
  for (const auto& [key, selected] : steps) {
    SCOPED_TRACE(std::string(key) + " to line " + std::to_string(selected));
    Session->Key(id, key);
    // Waiting after each key ties the frame to one known selection; a failure stops the test, as
    // the later steps build on this one.
    ASSERT_EQ(WaitForTitle(id, background, selected, &frame), "");
    ASSERT_EQ(glyphs.Merge(frame.Glyphs), "");
    positions.insert({frame.Left, frame.Top});
  }
  // Tinted and untinted, every line's glyphs were seen; they must spell
  // the three texts consistently.
  EXPECT_EQ(glyphs.CheckLetters(), "");
  EXPECT_GT(positions.size(), 1u) << "the box did not move";
  Session->Key(id, "Escape");
  ExpectCleanExit();
}

TEST_F(TitleScreenE2e, EnterOnSetGameKeepsTheTitle) {
  const TImage background = CodedPicture(320, 200, 1);
  const std::string id = StartWithPictures(background, CodedPicture(320, 200, 2));
  ASSERT_FALSE(id.empty());
  ASSERT_EQ(WaitForTitle(id, background, 0), "");
  Session->Key(id, "Down");
  ASSERT_EQ(WaitForTitle(id, background, 1), "");
  Session->Key(id, "Return");
  // Still the title: the next key moves the band.
  Session->Key(id, "Up");
  ASSERT_EQ(WaitForTitle(id, background, 0), "");
  EXPECT_TRUE(Program->Running());
  Session->Key(id, "Escape");
  ExpectCleanExit();
}

TEST_F(TitleScreenE2e, EnterOnBeginGameShowsThePlayingPictureUntilEscape) {
  const TImage background = CodedPicture(320, 200, 1);
  // Half the size each way: the client repeats every row and column.
  const TImage playing = CodedPicture(160, 100, 2);
  const std::string id = StartWithPictures(background, playing);
  ASSERT_FALSE(id.empty());
  ASSERT_EQ(WaitForTitle(id, background, 0), "");
  Session->Key(id, "Return");
  // In a 320 x 200 client each pixel of the 160 x 100 picture fills a block of 2 x 2.
  ASSERT_EQ(WaitForScreen(id, [&](const TImage& c) { return CheckStretched(c, playing); }), "");
  Session->Key(id, "Escape");
  ExpectCleanExit();
}

struct TEndingKeys {
  const char* Name;
  std::vector<const char*> Keys;
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TEndingKeys.
void PrintTo(const TEndingKeys& p, std::ostream* os) { *os << p.Name; }

class EndingKeys : public TitleScreenE2e, public ::testing::WithParamInterface<TEndingKeys> {};

TEST_P(EndingKeys, EndTheProgramWithStatusZero) {
  const TImage background = CodedPicture(320, 200, 1);
  const std::string id = StartWithPictures(background, CodedPicture(320, 200, 2));
  ASSERT_FALSE(id.empty());
  ASSERT_EQ(WaitForTitle(id, background, 0), "");
  for (const char* key : GetParam().Keys) Session->Key(id, key);
  ExpectCleanExit();
}

INSTANTIATE_TEST_SUITE_P(
    Keys, EndingKeys,
    ::testing::Values(TEndingKeys{"EscapeOnTheTitle", {"Escape"}},
                      TEndingKeys{"EnterOnExitGame", {"Down", "Down", "Return"}},
                      TEndingKeys{"KeypadEnterOnExitGameReachedByUp", {"Up", "KP_Enter"}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(TitleScreenUnderWm, OuterFrameIsPictureSizedAndCentredAndClientIsSqueezed) {
  const TImage background = CodedPicture(320, 200, 1);
  const TImage playing = CodedPicture(320, 200, 2);
  const std::string id = StartWithPictures(background, playing);
  ASSERT_FALSE(id.empty());
  // The frame comes from the window manager a little after mapping.
  std::string where;
  // Polls until size and place are right together; the last measurement is kept for the failure
  // message.
  const bool placed = WaitFor(kPatience, [&] {
    const auto g = Session->Geometry(id);
    const auto e = Session->FrameExtents(id);
    if (!g || !e) return false;
    const auto [l, r, t, b] = *e;
    where = "client " + std::to_string(g->Width) + " x " + std::to_string(g->Height) + " at (" +
            std::to_string(g->Left) + ", " + std::to_string(g->Top) + "), frame " +
            std::to_string(l) + ", " + std::to_string(r) + ", " + std::to_string(t) + ", " +
            std::to_string(b);
    // With a frame of 1, 1, 20 and 5, for example, the client must be 318 x 175.
    return g->Width + l + r == 320 && g->Height + t + b == 200 &&
           g->Left - l == (kScreenWidth - 320) / 2 && g->Top - t == (kScreenHeight - 200) / 2;
  });
  ASSERT_TRUE(placed) << "outer frame not 320 x 200 centred: " << where;
  const auto g = Session->Geometry(id);
  ASSERT_TRUE(g);
  // A frame of zero width would pass the placement check as well; a smaller client area proves
  // that the decorations take their room from the picture.
  EXPECT_LT(g->Width * g->Height, 320 * 200) << where;

  EXPECT_EQ(
      WaitForScreen(id, [&](const TImage& c) { return CheckScaledTitleFrame(c, background); }), "");
  Session->Key(id, "Return");
  EXPECT_EQ(WaitForScreen(id, [&](const TImage& c) { return CheckStretched(c, playing); }), "");
  // Here the close request arrives while the playing picture is up, not the title.
  Session->RequestClose("Form1");
  ExpectCleanExit();
}

TEST_F(TitleScreenUnderWm, CloseRequestEndsTheTitle) {
  const TImage background = CodedPicture(320, 200, 1);
  const std::string id = StartWithPictures(background, CodedPicture(320, 200, 2));
  ASSERT_FALSE(id.empty());
  ASSERT_EQ(
      WaitForScreen(id, [&](const TImage& c) { return CheckScaledTitleFrame(c, background); }), "");
  Session->RequestClose("Form1");
  ExpectCleanExit();
}

}  // namespace
}  // namespace e2e
