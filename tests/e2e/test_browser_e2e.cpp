// What only the browser shows of the web build, beside the scenarios that
// every session shares (test_scenarios_e2e.cpp): where the keys go, the
// frames at the browser's animation rate and only while the tab is shown,
// the changed rectangle alone put into the canvas, and the page's word that
// the game has ended.
#include <functional>
#include <string>

#include "BrowserSession.h"
#include "SessionFixture.h"

namespace e2e {
namespace {

class BrowserPage : public OneSession<TSessionKind::Browser> {
 protected:
  TBrowserSession& Page() { return static_cast<TBrowserSession&>(*Session); }

  // The page's state once the condition holds (the last one seen
  // otherwise, with the test failed).
  TPageState WaitForPage(const char* what, const std::function<bool(const TPageState&)>& holds) {
    TPageState last;
    const bool came = WaitFor(kPatience, [&] {
      const auto s = Page().State();
      if (s) last = *s;
      return s && holds(*s);
    });
    if (!came) {
      ADD_FAILURE() << "the page never " << what << "; status \"" << last.Status << "\" ("
                    << Page().Failure() << "); output:\n"
                    << ProgramLog();
    }
    return last;
  }

  // The page's state after a pause in which nothing is asked of it.
  TPageState After(milliseconds pause) {
    WaitFor(pause, [] { return false; });
    const auto s = Page().State();
    if (!s) ADD_FAILURE() << "no state of the page: " << Page().Failure();
    return s.value_or(TPageState{});
  }
};

TEST_F(BrowserPage, CanvasHasTheKeyboardFocusAndFramesComeUnasked) {
  const TImage background = CodedPicture(320, 200, 1);
  ASSERT_TRUE(StartWithPictures(background, CodedPicture(320, 200, 2)));
  TTitleFrame frame;
  ASSERT_EQ(WaitForTitle(background, 0, &frame), "");
  const TPageState s =
      WaitForPage("showed frames", [](const TPageState& p) { return p.Presents > 1; });
  EXPECT_EQ(s.Focused, "canvas") << "keys typed into the page would not reach the game";
  EXPECT_GE(s.FirstFrameMs, 0);
  EXPECT_TRUE(s.Dialogs.empty()) << s.Dialogs.front();
  // The box drifts at the browser's animation rate while nothing is pressed.
  TTitleFrame later;
  EXPECT_EQ(WaitForClient([&](const TImage& client) {
              const std::string wrong = CheckTitleSelected(client, background, 0, &later);
              if (!wrong.empty()) return wrong;
              return later.Left == frame.Left && later.Top == frame.Top
                         ? std::string("the box has not moved")
                         : std::string();
            }),
            "");
}

TEST_F(BrowserPage, TitleFramesPutOnlyTheChangedRectangleIntoTheCanvas) {
  const TImage background = CodedPicture(320, 200, 1);
  ASSERT_TRUE(StartWithPictures(background, CodedPicture(320, 200, 2)));
  ASSERT_EQ(WaitForTitle(background, 0), "");
  const TPageState before =
      WaitForPage("showed frames", [](const TPageState& p) { return p.Presents > 0; });
  const TPageState after = WaitForPage("showed 30 frames more", [&](const TPageState& p) {
    return p.Presents >= before.Presents + 30;
  });
  const long frames = after.Presents - before.Presents;
  ASSERT_GT(frames, 0);
  // The box (100 x 60) where it was and where it is now, moving a pixel or
  // two a frame: far less than the 320 x 200 canvas.
  const long perFrame = (after.PixelsPut - before.PixelsPut) / frames;
  EXPECT_GE(perFrame, kBoxWidth * kBoxHeight);
  EXPECT_LE(perFrame, (kBoxWidth + 8) * (kBoxHeight + 8));
}

TEST_F(BrowserPage, NoFramesWhileTheTabIsHiddenAndTheTitleGoesOnAfter) {
  const TImage background = CodedPicture(320, 200, 1);
  ASSERT_TRUE(StartWithPictures(background, CodedPicture(320, 200, 2)));
  ASSERT_EQ(WaitForTitle(background, 0), "");
  ASSERT_TRUE(Page().Hide()) << Page().Failure();
  // One frame may have been on its way.
  const TPageState hidden = After(milliseconds(100));
  const TPageState later = After(milliseconds(500));
  EXPECT_EQ(later.Presents, hidden.Presents) << "frames came while the tab was hidden";
  ASSERT_TRUE(Page().Show()) << Page().Failure();
  WaitForPage("showed frames again",
              [&](const TPageState& p) { return p.Presents > later.Presents + 5; });
  // A key pressed after coming back works as before.
  Key("Down");
  EXPECT_EQ(WaitForTitle(background, 1), "");
}

TEST_F(BrowserPage, ThePageSaysTheGameHasEndedAndTheFramesStop) {
  const TImage background = CodedPicture(320, 200, 1);
  ASSERT_TRUE(StartWithPictures(background, CodedPicture(320, 200, 2)));
  ASSERT_EQ(WaitForTitle(background, 0), "");
  ASSERT_TRUE(Page().StayAfterEnd()) << Page().Failure();
  Key("Escape");
  const TPageState ended =
      WaitForPage("ended", [](const TPageState& p) { return !p.Ended.empty(); });
  EXPECT_EQ(ended.Ended, "0");
  EXPECT_EQ(ended.Status, "The game has ended.");
  EXPECT_TRUE(ended.Dialogs.empty()) << ended.Dialogs.front();
  // The frames stop with the program.
  const TPageState later = After(milliseconds(300));
  EXPECT_EQ(later.Presents, ended.Presents);
}

}  // namespace
}  // namespace e2e
