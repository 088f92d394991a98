// What only the browser shows of the web build, beside the scenarios that
// every session shares (test_scenarios_e2e.cpp): where the keys go, the
// frames at the browser's animation rate and only while the tab is shown,
// the changed rectangle alone put into the canvas, the page's word that
// the game has ended, and the page around the canvas: its whole-number
// scale, its keys for touch and its fullscreen.
#include <functional>
#include <string>
#include <vector>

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

  // The page's layout once the condition holds (the last one seen
  // otherwise, with the test failed).
  TPageLayout WaitForLayout(const std::string& what,
                            const std::function<bool(const TPageLayout&)>& holds) {
    TPageLayout last;
    const bool came = WaitFor(kPatience, [&] {
      const auto l = Page().Layout();
      if (l) last = *l;
      return l && holds(*l);
    });
    if (!came) {
      ADD_FAILURE() << "the page never " << what << "; the canvas " << last.PictureWidth << " x "
                    << last.PictureHeight << " at " << last.Scale << " x, shown "
                    << Describe(last.Canvas) << " in " << last.ViewportWidth << " x "
                    << last.ViewportHeight << ", keys " << last.Keys << " (" << Page().Failure()
                    << ")";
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
  EXPECT_TRUE(s.Missing.empty()) << "the page asked for " << s.Missing.front();
  // Its icon is the program's 32 x 32 drawing.
  const auto icon = Page().Evaluate(
      "new Promise((done) => { const i = new Image(); i.onload = () => done(i.naturalWidth + ' x ' "
      "+ "
      "i.naturalHeight); i.onerror = () => done('not loaded'); "
      "i.src = document.querySelector('link[rel=icon]').href; })");
  ASSERT_TRUE(icon) << Page().Failure();
  EXPECT_EQ(icon->String, "32 x 32");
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

// Served as a careful web host serves it (kHostPolicy: no inline script or
// style, WebAssembly allowed, nothing from elsewhere), the page still shows
// the title and takes keys, and the browser refuses nothing of it.
TEST_F(BrowserPage, UnderAHostsStrictContentSecurityPolicyThePageWorksAndNothingIsRefused) {
  const TImage background = CodedPicture(320, 200, 1);
  ASSERT_TRUE(StartWithPictures(background, CodedPicture(320, 200, 2)));
  ASSERT_EQ(WaitForTitle(background, 0), "") << ProgramLog();
  Key("Down");
  ASSERT_EQ(WaitForTitle(background, 1), "");
  const TPageState s = After(milliseconds(200));
  EXPECT_EQ(s.Title, "Form1");
  for (const std::string& refused : s.Violations) ADD_FAILURE() << "refused: " << refused;
  // The page's own parts came: its style sheet laid the game area out.
  const auto styled = Page().Evaluate("getComputedStyle(document.getElementById('game')).position");
  ASSERT_TRUE(styled) << Page().Failure();
  EXPECT_EQ(styled->String, "fixed");
  EXPECT_EQ(ProgramLog().find("exception:"), std::string::npos) << ProgramLog();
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

bool Overlap(const TRect& a, const TRect& b) {
  return a.Left < b.Left + b.Width && b.Left < a.Left + a.Width && a.Top < b.Top + b.Height &&
         b.Top < a.Top + a.Height;
}

bool Same(const TRect& a, const TRect& b) {
  return a.Left == b.Left && a.Top == b.Top && a.Width == b.Width && a.Height == b.Height;
}

const char* const kTouchKeys[] = {"Up", "Down", "Enter", "Escape"};

TEST_F(BrowserPage, TheCanvasIsShownAtTheLargestWholeScaleThatFits) {
  const TImage background = CodedPicture(320, 200, 1);
  ASSERT_TRUE(StartWithPictures(background, CodedPicture(320, 200, 2)));
  ASSERT_EQ(WaitForTitle(background, 0), "");
  struct TCase {
    int Width, Height;
    double Ratio;  // device pixels to the CSS pixel
    int Scale;     // device pixels per picture pixel
    TRect Canvas;  // CSS pixels
  };
  // One after the other in the same page: each is a resize of the last.
  const TCase cases[] = {
      {1280, 800, 1, 4, {0, 0, 1280, 800}},  // exactly 4 x
      {700, 500, 1, 2, {30, 50, 640, 400}},  // 2 x, centred
      {1920, 1080, 1, 5, {160, 40, 1600, 1000}},
      {641, 401, 1, 2, {0, 0, 640, 400}},      // half a pixel to spare: on whole pixels
      {300, 180, 1, 1, {0, 0, 320, 200}},      // not even 1 x fits: 1 x from the top left
      {500, 300, 2, 3, {10, 0, 480, 300}},     // 3 device pixels a pixel: 1.5 CSS pixels
      {450, 290, 1.5, 2, {11, 11, 427, 267}},  // 2 device pixels, a fraction of CSS pixels
      {1280, 800, 1, 4, {0, 0, 1280, 800}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.Width) + " x " + std::to_string(c.Height) + " at " +
                 std::to_string(c.Ratio));
    ASSERT_TRUE(Page().Viewport(c.Width, c.Height, c.Ratio)) << Page().Failure();
    const TPageLayout l = WaitForLayout("showed the canvas as expected", [&](const TPageLayout& p) {
      return p.ViewportWidth == c.Width && p.ViewportHeight == c.Height && Same(p.Canvas, c.Canvas);
    });
    EXPECT_EQ(l.Scale, c.Scale);
    EXPECT_EQ(l.Keys, "none");
    // Only the shown size changes: the canvas's own pixels are the picture's.
    EXPECT_EQ(l.PictureWidth, 320);
    EXPECT_EQ(l.PictureHeight, 200);
  }
  // At 4 x the title read back from the canvas is exact, and the keys work.
  ASSERT_EQ(WaitForTitle(background, 0), "");
  Key("Down");
  EXPECT_EQ(WaitForTitle(background, 1), "");
}

TEST_F(BrowserPage, OnTheScreenEveryPixelIsASquareOfWholeDevicePixels) {
  const TImage background = CodedPicture(320, 200, 1);
  const TImage playing = CodedPicture(320, 200, 2);
  ASSERT_TRUE(StartWithPictures(background, playing));
  ASSERT_EQ(WaitForTitle(background, 0), "");
  // The playing picture stands still, so the screen can be compared with it.
  Key("Return");
  ASSERT_EQ(WaitForClient([&](const TImage& c) { return CheckStretched(c, playing); }), "");
  struct TCase {
    int Width, Height;
    double Ratio;
    int Scale;
    TRect Shown;  // device pixels
  };
  // 4 x at one device pixel to the CSS pixel, and 5 x at three: 533 1/3 CSS
  // pixels, which no CSS length is.
  for (const TCase& c :
       {TCase{1280, 800, 1, 4, {0, 0, 1280, 800}}, TCase{844, 390, 3, 5, {466, 85, 1600, 1000}}}) {
    SCOPED_TRACE(std::to_string(c.Scale) + " x");
    ASSERT_TRUE(Page().Viewport(c.Width, c.Height, c.Ratio)) << Page().Failure();
    WaitForLayout("showed the canvas at the scale", [&](const TPageLayout& p) {
      return p.ViewportWidth == c.Width && p.ViewportHeight == c.Height && p.Scale == c.Scale;
    });
    std::string complaint = "no screenshot";
    WaitFor(kPatience, [&] {
      const auto screen = Page().Screen();
      if (!screen) return false;
      const int width = static_cast<int>(c.Width * c.Ratio);
      const int height = static_cast<int>(c.Height * c.Ratio);
      if (screen->Width != width || screen->Height != height) {
        complaint = "the screen is " + std::to_string(screen->Width) + " x " +
                    std::to_string(screen->Height);
        return false;
      }
      complaint = CheckStretched(
          screen->Crop(c.Shown.Left, c.Shown.Top, c.Shown.Width, c.Shown.Height), playing);
      return complaint.empty();
    });
    EXPECT_EQ(complaint, "") << "smoothed, misplaced or not whole squares";
  }
}

TEST_F(BrowserPage, TheKeysForTouchShowOnlyWithATouchScreenAndNeverOverTheCanvas) {
  const TImage background = CodedPicture(320, 200, 1);
  ASSERT_TRUE(StartWithPictures(background, CodedPicture(320, 200, 2)));
  ASSERT_EQ(WaitForTitle(background, 0), "");
  ASSERT_TRUE(Page().Viewport(1280, 800)) << Page().Failure();
  const auto keysShown = [](const TPageLayout& p) {
    for (const char* label : kTouchKeys) {
      const TPageButton* b = p.Button(label);
      if (!b || !b->Shown) return false;
    }
    return true;
  };
  const auto keysHidden = [](const TPageLayout& p) {
    for (const char* label : kTouchKeys) {
      const TPageButton* b = p.Button(label);
      if (!b || b->Shown) return false;
    }
    return true;
  };
  // A mouse and a keyboard: no keys, the whole viewport for the canvas.
  TPageLayout l = WaitForLayout("showed the canvas at 4 x", [](const TPageLayout& p) {
    return p.ViewportWidth == 1280 && p.Scale == 4;
  });
  EXPECT_TRUE(keysHidden(l));
  EXPECT_EQ(l.Keys, "none");

  ASSERT_TRUE(Page().Touchscreen(true)) << Page().Failure();
  // Landscape: beside the canvas; portrait: below it; where nothing fits,
  // below it, the page scrolling to them.
  struct TCase {
    int Width, Height;
    const char* Keys;
    int Scale;
    bool InView;
  };
  for (const TCase& c : {TCase{1280, 800, "beside", 3, true}, TCase{400, 800, "below", 1, true},
                         TCase{844, 390, "beside", 1, true}, TCase{390, 844, "below", 1, true},
                         TCase{300, 180, "below", 1, false}}) {
    SCOPED_TRACE(std::to_string(c.Width) + " x " + std::to_string(c.Height));
    ASSERT_TRUE(Page().Viewport(c.Width, c.Height)) << Page().Failure();
    l = WaitForLayout("showed the keys", [&](const TPageLayout& p) {
      return p.ViewportWidth == c.Width && p.ViewportHeight == c.Height && keysShown(p);
    });
    EXPECT_EQ(l.Keys, c.Keys);
    EXPECT_EQ(l.Scale, c.Scale);
    for (const char* label : kTouchKeys) {
      const TPageButton* b = l.Button(label);
      ASSERT_TRUE(b) << label;
      EXPECT_FALSE(b->Disabled) << label;
      EXPECT_FALSE(Overlap(b->Place, l.Canvas)) << label << " at " << Describe(b->Place)
                                                << " covers the canvas at " << Describe(l.Canvas);
      EXPECT_TRUE(b->Place.Left >= 0 && b->Place.Top >= 0 &&
                  b->Place.Left + b->Place.Width <= c.Width &&
                  (!c.InView || b->Place.Top + b->Place.Height <= c.Height))
          << label << " at " << Describe(b->Place) << " is not wholly in the viewport";
      if (std::string(c.Keys) == "below") {
        EXPECT_GE(b->Place.Top, l.Canvas.Top + l.Canvas.Height) << label << " is not below";
      }
      for (const char* other : kTouchKeys) {
        if (other == label || !l.Button(other)) continue;
        EXPECT_FALSE(Overlap(b->Place, l.Button(other)->Place)) << label << " and " << other;
      }
    }
  }
  // The mouse again: the keys go and the canvas takes the room back.
  ASSERT_TRUE(Page().Viewport(1280, 800)) << Page().Failure();
  ASSERT_TRUE(Page().Touchscreen(false)) << Page().Failure();
  l = WaitForLayout("hid the keys", [&](const TPageLayout& p) {
    return keysHidden(p) && p.ViewportWidth == 1280 && p.Scale == 4;
  });
  EXPECT_EQ(l.Keys, "none");
}

TEST_F(BrowserPage, TheKeysForTouchPlayTheGame) {
  const TImage background = CodedPicture(320, 200, 1);
  const TImage playing = CodedPicture(320, 200, 2);
  ASSERT_TRUE(StartWithPictures(background, playing));
  ASSERT_EQ(WaitForTitle(background, 0), "");
  ASSERT_TRUE(Page().Touchscreen(true)) << Page().Failure();
  WaitForLayout("showed the keys", [](const TPageLayout& p) { return p.Keys != "none"; });
  const std::pair<const char*, int> steps[] = {{"Down", 1}, {"Down", 2}, {"Down", 0},
                                               {"Up", 2},   {"Up", 1},   {"Up", 0}};
  for (const auto& [key, selected] : steps) {
    SCOPED_TRACE(std::string(key) + " to line " + std::to_string(selected));
    ASSERT_TRUE(Page().Tap(key)) << Page().Failure();
    ASSERT_EQ(WaitForTitle(background, selected), "");
  }
  // Typed keys still go to the game.
  const TPageState s = WaitForPage("answered", [](const TPageState&) { return true; });
  EXPECT_EQ(s.Focused, "canvas");
  ASSERT_TRUE(Page().Tap("Enter")) << Page().Failure();
  ASSERT_EQ(WaitForClient([&](const TImage& c) { return CheckStretched(c, playing); }), "");
  ASSERT_TRUE(Page().StayAfterEnd()) << Page().Failure();
  ASSERT_TRUE(Page().Tap("Escape")) << Page().Failure();
  const TPageState ended =
      WaitForPage("ended", [](const TPageState& p) { return !p.Ended.empty(); });
  EXPECT_EQ(ended.Ended, "0");
  EXPECT_EQ(ended.Status, "The game has ended.");
}

TEST_F(BrowserPage, AHeldKeyForTouchRepeatsAsAKeyboardsDoesAndStopsWhenLifted) {
  const TImage background = CodedPicture(320, 200, 1);
  ASSERT_TRUE(StartWithPictures(background, CodedPicture(320, 200, 2)));
  ASSERT_EQ(WaitForTitle(background, 0), "");
  ASSERT_TRUE(Page().Touchscreen(true)) << Page().Failure();
  WaitForLayout("showed the keys", [](const TPageLayout& p) { return p.Keys != "none"; });
  // Every key event that reaches the window, where SDL listens.
  ASSERT_TRUE(Page().Evaluate(
      "(() => { window.keysSeen = []; for (const type of ['keydown', 'keyup']) "
      "window.addEventListener(type, (e) => window.keysSeen.push({ type: e.type, code: e.code, "
      "keyCode: e.keyCode, repeat: e.repeat, time: performance.now() })); return true; })()"))
      << Page().Failure();
  ASSERT_TRUE(Page().Hold("Down")) << Page().Failure();
  WaitFor(milliseconds(1200), [] { return false; });
  ASSERT_TRUE(Page().Lift()) << Page().Failure();
  // Nothing more comes once the finger is up.
  WaitFor(milliseconds(300), [] { return false; });
  const auto seen = Page().Evaluate("window.keysSeen");
  ASSERT_TRUE(seen && seen->Kind == TJson::TKind::Array) << Page().Failure();
  const std::vector<TJson>& events = seen->Items;
  ASSERT_GE(events.size(), 3u) << "a press, a repeat and a release at least";
  int presses = 0;
  for (std::size_t i = 0; i < events.size(); ++i) {
    const TJson& e = events[i];
    const bool last = i + 1 == events.size();
    EXPECT_EQ(e.Find("type")->String, last ? "keyup" : "keydown") << "event " << i;
    EXPECT_EQ(e.Find("code")->String, "ArrowDown") << "event " << i;
    EXPECT_EQ(e.Find("keyCode")->Number, 40) << "event " << i;
    if (!last) {
      EXPECT_EQ(e.Find("repeat")->Bool, i > 0) << "event " << i;
      ++presses;
    }
  }
  // A keyboard's pace: the first repeat after 500 ms, then one every 33 ms
  // at most (timers come late on a busy machine, never early).
  const double down = events.front().Find("time")->Number;
  const double firstRepeat = events[1].Find("time")->Number - down;
  const double held = events.back().Find("time")->Number - down;
  const int repeats = presses - 1;
  EXPECT_GE(firstRepeat, 499) << "repeated too soon";
  EXPECT_LE(repeats - 1, static_cast<int>((held - 500) / 33)) << "repeated too fast";
  // The program took every press and every repeat as a press of Down.
  EXPECT_EQ(WaitForTitle(background, presses % 3), "") << presses << " presses";
}

TEST_F(BrowserPage, InFullscreenEscapeLeavesFullscreenFirstAndThenEndsTheGame) {
  const TImage background = CodedPicture(320, 200, 1);
  ASSERT_TRUE(StartWithPictures(background, CodedPicture(320, 200, 2)));
  ASSERT_EQ(WaitForTitle(background, 0), "");
  ASSERT_TRUE(Page().StayAfterEnd()) << Page().Failure();
  ASSERT_TRUE(Page().Click("Fullscreen")) << Page().Failure();
  WaitForLayout("went fullscreen", [](const TPageLayout& p) { return p.Fullscreen; });
  EXPECT_EQ(WaitForPage("answered", [](const TPageState&) { return true; }).Focused, "canvas");
  Key("Escape");
  WaitForLayout("left fullscreen", [](const TPageLayout& p) { return !p.Fullscreen; });
  // The game goes on: the first Escape was fullscreen's.
  Key("Down");
  ASSERT_EQ(WaitForTitle(background, 1), "");
  EXPECT_EQ(After(milliseconds(100)).Ended, "");
  Key("Escape");
  EXPECT_EQ(WaitForPage("ended", [](const TPageState& p) { return !p.Ended.empty(); }).Ended, "0");
}

TEST_F(BrowserPage, InFullscreenTheEscapeKeyForTouchEndsTheGameAndLeavesFullscreen) {
  const TImage background = CodedPicture(320, 200, 1);
  ASSERT_TRUE(StartWithPictures(background, CodedPicture(320, 200, 2)));
  ASSERT_EQ(WaitForTitle(background, 0), "");
  ASSERT_TRUE(Page().StayAfterEnd()) << Page().Failure();
  ASSERT_TRUE(Page().Touchscreen(true)) << Page().Failure();
  WaitForLayout("showed the keys", [](const TPageLayout& p) { return p.Keys != "none"; });
  ASSERT_TRUE(Page().Tap("Fullscreen")) << Page().Failure();
  WaitForLayout("went fullscreen", [](const TPageLayout& p) { return p.Fullscreen; });
  ASSERT_TRUE(Page().Tap("Escape")) << Page().Failure();
  EXPECT_EQ(WaitForPage("ended", [](const TPageState& p) { return !p.Ended.empty(); }).Ended, "0");
  const TPageLayout l =
      WaitForLayout("left fullscreen", [](const TPageLayout& p) { return !p.Fullscreen; });
  for (const char* label : kTouchKeys) EXPECT_TRUE(l.Button(label)->Disabled) << label;
  // The canvas goes with the program, and fullscreen has nothing left to show.
  EXPECT_EQ(l.Canvas.Width * l.Canvas.Height, 0) << "the canvas is " << Describe(l.Canvas);
  ASSERT_TRUE(l.Button("Fullscreen"));
  EXPECT_FALSE(l.Button("Fullscreen")->Shown);
}

}  // namespace
}  // namespace e2e
