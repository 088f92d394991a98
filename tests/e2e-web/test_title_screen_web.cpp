// The web build in headless Chromium, played as a player would: the page's
// canvas is the form's client area, read back pixel for pixel; keys go to
// the page; alerts and the page's own status line tell the rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "BrowserSession.h"
#include "Pictures.h"
#include "Process.h"
#include "Required.h"
#include "ScreenCheck.h"

namespace e2e {
namespace {

// The form's client size when it has no background to take its size from.
constexpr int kEmptyWidth = 243;
constexpr int kEmptyHeight = 179;

// What Write leaves on disk under a picture's name. Missing leaves no file at all and Empty leaves
// one of zero bytes, so a start can fail at opening a picture or at decoding it, and the two give
// different alerts.
enum class TFile { Good, Missing, NotBitmap, Empty, Truncated };

// Gives each test its own folder with a copy of the built page; Start adds the pictures and the
// browser. The waiting helpers take checks that return a complaint, and an empty string means that
// the check passed.
class WebTitleScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    // FAIL and GTEST_SKIP both return from SetUp here, so Dir_ stays empty. Googletest calls
    // TearDown even then, which is why TearDown looks at Dir_ before it removes anything.
    if (const std::string missing = MissingForBrowser(); !missing.empty()) {
      if (Required("WEB")) FAIL() << "the browser tests need " << missing;
      GTEST_SKIP() << "the browser tests need " << missing
                   << " (set TITLESCREEN_REQUIRE_WEB=1 to fail instead)";
    }
    Dir_ = MakeTestFolder();
    ASSERT_FALSE(Dir_.empty()) << "cannot make a folder for the test";
    // The page as the build made it; the pictures are the test's.
    for (const char* name : {"titlescreen.html", "titlescreen.js", "titlescreen.wasm"}) {
      const std::string data = ReadWholeFile(WebPageFolder() + "/" + name);
      ASSERT_FALSE(data.empty()) << "cannot read " << name;
      WriteBytes(Dir_ + "/" + name, std::vector<std::uint8_t>(data.begin(), data.end()));
    }
  }

  void TearDown() override {
    // The session was given this folder and a log inside it, so it has to end before the folder
    // goes.
    Session.reset();
    if (!Dir_.empty()) RemoveTestFolder(Dir_, HasFailure());
  }

  // Encodes a valid bitmap first, then replaces, clears or cuts its bytes as kind asks. Missing
  // returns before anything is written, so the name stays free in the folder.
  void Write(const std::string& name, TFile kind, const TImage& picture) {
    auto bytes = EncodeBmp24(picture, false);
    switch (kind) {
      case TFile::Good:
        break;
      case TFile::Missing:
        return;
      case TFile::NotBitmap: {
        // Text that begins with "na", where a bitmap file must begin with "BM".
        const std::string table = "name;width;height\nbkg1;320;200\n";
        bytes.assign(table.begin(), table.end());
        break;
      }
      case TFile::Empty:
        bytes.clear();
        break;
      case TFile::Truncated:
        // With the usual 54 bytes of headers, a 320 x 200 picture of 24 bits takes 54 + 960 * 200
        // = 192054 bytes. The cut leaves 96027: whole headers that promise more rows than the file
        // holds.
        bytes.resize(bytes.size() / 2);
        break;
    }
    WriteBytes(Dir_ + "/" + name, bytes);
  }

  // Opens the page with these pictures; false (with the test failed) when
  // the browser cannot.
  bool Start(TFile background, const TImage& backgroundPicture, TFile playing,
             const TImage& playingPicture) {
    // Both pictures must be in place before the page opens, because the program reads both as it
    // starts: a bad playing picture raises its alert before any key is pressed.
    Write("bkg1.bmp", background, backgroundPicture);
    Write("op00.bmp", playing, playingPicture);
    Session = std::make_unique<TBrowserSession>(Dir_, Dir_ + "/browser.log");
    // A constructor has no result to return, so trouble in starting is read from Failure before
    // Open is asked for.
    if (!Session->Failure().empty()) {
      ADD_FAILURE() << Session->Failure();
      return false;
    }
    if (!Session->Open()) {
      ADD_FAILURE() << "the page did not open: " << Session->Failure();
      return false;
    }
    return true;
  }
  bool Start(const TImage& background, const TImage& playing) {
    return Start(TFile::Good, background, TFile::Good, playing);
  }

  // The canvas until the check passes; its last complaint when time is up.
  std::string WaitForClient(const std::function<std::string(const TImage&)>& check) {
    // Holds a complaint from the outset, so that a wait which ends without one reading cannot pass
    // for success.
    std::string complaint = "no canvas read";
    WaitFor(kPatience, [&] {
      const auto client = Session->Client();
      if (!client) {
        complaint = "the canvas cannot be read: " + Session->Failure();
        return false;
      }
      // A canvas without width is only not ready yet. It never reaches the check, which can
      // therefore count on having pixels.
      complaint = client->Width == 0 ? "the canvas is empty" : check(*client);
      return complaint.empty();
    });
    return complaint;
  }
  // Lines count from 0 at the top: Enter on 0 shows the playing picture, on 1 keeps the title, on
  // 2 ends the program. When seen is given, the check receives it to fill with the frame it found.
  std::string WaitForTitle(const TImage& background, int selected, TTitleFrame* seen = nullptr) {
    return WaitForClient([&](const TImage& client) {
      return CheckTitleSelected(client, background, selected, seen);
    });
  }
  // The page's state once the condition holds (the last one seen otherwise,
  // with the test failed).
  TPageState WaitForPage(const char* what, const std::function<bool(const TPageState&)>& holds) {
    // Keeps the last state that could be read, whether or not the condition held, so that the
    // failure message can quote it. If none was read it stays at its defaults, and the message
    // shows an empty status.
    TPageState last;
    const bool came = WaitFor(kPatience, [&] {
      const auto s = Session->State();
      if (s) last = *s;
      return s && holds(*s);
    });
    if (!came) {
      std::string console;
      for (const auto& line : last.Console) console += "\n  " + line;
      ADD_FAILURE() << "the page never " << what << "; status \"" << last.Status
                    << "\"; console:" << console;
    }
    return last;
  }
  // Neither check here is fatal, so the caller gets the last state even when the end did not come,
  // and has to allow for that.
  TPageState ExpectEnded() {
    const TPageState s = WaitForPage("ended", [](const TPageState& p) { return p.Ended; });
    EXPECT_EQ(s.Status, "The game has ended.");
    return s;
  }

  // Null until Start makes it; a test must not use it when Start returned false.
  std::unique_ptr<TBrowserSession> Session;

 private:
  std::string Dir_;
};

// An odd width also tries the row padding of bitmap files: 301 pixels of 3 bytes make 903, padded
// to 904. A reader that stepped by 903 would shift each row a little further than the one before.
TEST_F(WebTitleScreen, CanvasIsThePictureSizedClientWithTheTitleFrameAndTheCaption) {
  // Odd sizes: the canvas takes them as they are.
  const TImage background = CodedPicture(301, 183, 1);
  ASSERT_TRUE(Start(background, CodedPicture(301, 183, 2)));
  TTitleFrame frame;
  ASSERT_EQ(WaitForTitle(background, 0, &frame), "");
  const TPageState s =
      WaitForPage("showed frames", [](const TPageState& p) { return p.Presents > 1; });
  EXPECT_EQ(s.Title, "Form1");
  EXPECT_EQ(s.Focused, "canvas") << "the keys would not reach the game";
  EXPECT_FALSE(s.Ended);
  EXPECT_TRUE(s.Dialogs.empty());
  // The value is -1 until the first present, so 0 or more shows that one was timed.
  EXPECT_GE(s.FirstFrameMs, 0);
  // The box drifts: frames keep coming while nothing is pressed.
  TTitleFrame later;
  // Asks for a correct title frame first and only then compares its place with the first frame's.
  // A box that stands still, or one that moves but is drawn wrongly, keeps its complaint until the
  // time is up.
  ASSERT_EQ(WaitForClient([&](const TImage& client) {
              const std::string wrong = CheckTitleSelected(client, background, 0, &later);
              if (!wrong.empty()) return wrong;
              return later.Left == frame.Left && later.Top == frame.Top
                         ? std::string("the box has not moved")
                         : std::string();
            }),
            "");
}

// Takes the average from two readings of the page's running totals. Their difference leaves out
// whatever was drawn before the title was seen, such as a first full canvas.
TEST_F(WebTitleScreen, TitleFramesPutOnlyTheChangedRectangleIntoTheCanvas) {
  const TImage background = CodedPicture(320, 200, 1);
  ASSERT_TRUE(Start(background, CodedPicture(320, 200, 2)));
  ASSERT_EQ(WaitForTitle(background, 0), "");
  const TPageState before =
      WaitForPage("showed frames", [](const TPageState& p) { return p.Presents > 0; });
  const TPageState after = WaitForPage("showed 30 frames more", [&](const TPageState& p) {
    return p.Presents >= before.Presents + 30;
  });
  // Often more than 30, since frames go on between two polls, so the real count is the divisor.
  const long frames = after.Presents - before.Presents;
  // WaitForPage does not stop the test when it fails; this does, before the division by frames.
  ASSERT_GT(frames, 0);
  // The box (100 x 60) where it was and where it is now, moving a pixel or
  // two a frame: far less than the 320 x 200 canvas.
  const long perFrame = (after.PixelsPut - before.PixelsPut) / frames;
  // The box alone is 100 * 60 = 6000 pixels, so fewer would mean that it was not redrawn whole.
  // The upper bound, 108 * 68 = 7344, leaves room for the drift and is far below the canvas's
  // 64000.
  EXPECT_GE(perFrame, kBoxWidth * kBoxHeight);
  EXPECT_LE(perFrame, (kBoxWidth + 8) * (kBoxHeight + 8));
}

TEST_F(WebTitleScreen, NoFramesWhileTheTabIsHiddenAndTheTitleGoesOnAfter) {
  const TImage background = CodedPicture(320, 200, 1);
  ASSERT_TRUE(Start(background, CodedPicture(320, 200, 2)));
  ASSERT_EQ(WaitForTitle(background, 0), "");
  ASSERT_TRUE(Session->Hide()) << Session->Failure();
  // One frame may have been on its way.
  WaitFor(milliseconds(100), [] { return false; });
  const auto hidden = Session->State();
  ASSERT_TRUE(hidden);
  // A condition that never holds makes WaitFor a plain pause. Half a second is about 30 frames at
  // 60 a second, enough for a page that went on drawing to show in the count.
  WaitFor(milliseconds(500), [] { return false; });
  const auto later = Session->State();
  ASSERT_TRUE(later);
  EXPECT_EQ(later->Presents, hidden->Presents) << "frames came while the tab was hidden";
  ASSERT_TRUE(Session->Show()) << Session->Failure();
  WaitForPage("showed frames again",
              [&](const TPageState& p) { return p.Presents > later->Presents + 5; });
  // A key pressed after coming back works as before.
  ASSERT_TRUE(Session->Key("ArrowDown"));
  EXPECT_EQ(WaitForTitle(background, 1), "");
}

TEST_F(WebTitleScreen, UpAndDownMoveTheBandAndWrapBothWays) {
  const TImage background = CodedPicture(320, 200, 1);
  ASSERT_TRUE(Start(background, CodedPicture(320, 200, 2)));
  TTitleFrame frame;
  ASSERT_EQ(WaitForTitle(background, 0, &frame), "");
  // Gathers the glyph masks of seven frames, the first one and one after each key. Merge has to
  // accept each without complaint, and CheckLetters judges the sum at the end.
  TGlyphMasks glyphs = frame.Glyphs;
  const std::pair<const char*, int> steps[] = {{"ArrowUp", 2},   {"ArrowUp", 1},
                                               {"ArrowUp", 0},   {"ArrowDown", 1},
                                               {"ArrowDown", 2}, {"ArrowDown", 0}};
  for (const auto& [key, selected] : steps) {
    SCOPED_TRACE(std::string(key) + " to line " + std::to_string(selected));
    ASSERT_TRUE(Session->Key(key)) << Session->Failure();
    // Waits for the band before the next key goes out, so a failure belongs to the one step that
    // the trace names.
    ASSERT_EQ(WaitForTitle(background, selected, &frame), "");
    ASSERT_EQ(glyphs.Merge(frame.Glyphs), "");
  }
  EXPECT_EQ(glyphs.CheckLetters(), "");
}

TEST_F(WebTitleScreen, EnterOnSetGameKeepsTheTitle) {
  const TImage background = CodedPicture(320, 200, 1);
  ASSERT_TRUE(Start(background, CodedPicture(320, 200, 2)));
  ASSERT_EQ(WaitForTitle(background, 0), "");
  ASSERT_TRUE(Session->Key("ArrowDown"));
  ASSERT_EQ(WaitForTitle(background, 1), "");
  ASSERT_TRUE(Session->Key("Enter"));
  ASSERT_TRUE(Session->Key("ArrowUp"));
  ASSERT_EQ(WaitForTitle(background, 0), "");
  const auto s = Session->State();
  ASSERT_TRUE(s);
  EXPECT_FALSE(s->Ended);
}

TEST_F(WebTitleScreen, EnterOnBeginGameShowsThePlayingPicture) {
  const TImage background = CodedPicture(320, 200, 1);
  // Half the size each way: the canvas repeats every row and column.
  const TImage playing = CodedPicture(160, 100, 2);
  ASSERT_TRUE(Start(background, playing));
  ASSERT_EQ(WaitForTitle(background, 0), "");
  ASSERT_TRUE(Session->Key("Enter"));
  // With 160 x 100 stretched to 320 x 200, canvas pixel (5, 7) shows picture pixel (2, 3).
  ASSERT_EQ(WaitForClient([&](const TImage& c) { return CheckStretched(c, playing); }), "");
  // Up and Down do nothing while playing.
  ASSERT_TRUE(Session->Key("ArrowDown"));
  EXPECT_EQ(WaitForClient([&](const TImage& c) { return CheckStretched(c, playing); }), "");
}

// The ways the game ends: the keys after the title frame is there.
struct TEnding {
  const char* Name;
  std::vector<const char*> Keys;
};
// Googletest finds this through the type's namespace and prints the case's name; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const TEnding& p, std::ostream* os) { *os << p.Name; }

class WebEnding : public WebTitleScreen, public ::testing::WithParamInterface<TEnding> {};

TEST_P(WebEnding, EndsTheProgramAndThePageSaysSo) {
  const TImage background = CodedPicture(320, 200, 1);
  ASSERT_TRUE(Start(background, CodedPicture(320, 200, 2)));
  ASSERT_EQ(WaitForTitle(background, 0), "");
  // The keys go out without waiting for the band in between, so the page has to handle them in the
  // order they were sent.
  for (const char* key : GetParam().Keys) ASSERT_TRUE(Session->Key(key)) << key;
  const TPageState ended = ExpectEnded();
  // The message is evaluated only when the check fails, so front() is never called on an empty
  // list.
  EXPECT_TRUE(ended.Dialogs.empty()) << ended.Dialogs.front();
  // The frames stop with the program.
  const auto before = Session->State();
  ASSERT_TRUE(before);
  // About 18 frames at 60 a second, so a loop that outlived the program would raise the count.
  WaitFor(milliseconds(300), [] { return false; });
  const auto after = Session->State();
  ASSERT_TRUE(after);
  EXPECT_EQ(after->Presents, before->Presents);
}

INSTANTIATE_TEST_SUITE_P(Keys, WebEnding,
                         ::testing::Values(TEnding{"EscapeOnTheTitle", {"Escape"}},
                                           TEnding{"EnterOnExitGame", {"ArrowUp", "Enter"}},
                                           TEnding{"KeypadEnterOnExitGame",
                                                   {"ArrowDown", "ArrowDown", "NumpadEnter"}},
                                           TEnding{"EscapeWhilePlaying", {"Enter", "Escape"}}),
                         [](const auto& info) { return std::string(info.param.Name); });

struct TStartupFailure {
  const char* Name;
  TFile Background;
  TFile Playing;
  const char* Text;  // the alert's text, which the console gets too
};
void PrintTo(const TStartupFailure& p, std::ostream* os) { *os << p.Name; }

class WebStartupFailure : public WebTitleScreen,
                          public ::testing::WithParamInterface<TStartupFailure> {};

TEST_P(WebStartupFailure, AlertTellsWhyThenTheCanvasIsEmpty) {
  // Start has to succeed here as well: the page opens, and it is the program in it that fails to
  // start.
  ASSERT_TRUE(Start(GetParam().Background, CodedPicture(320, 200, 1), GetParam().Playing,
                    CodedPicture(320, 200, 2)));
  const std::string text = GetParam().Text;
  const TPageState s =
      WaitForPage("showed the alert", [](const TPageState& p) { return !p.Dialogs.empty(); });
  // Fatal, because the next check reads element 0, which is not there if the alert never came.
  ASSERT_EQ(s.Dialogs.size(), 1u);
  EXPECT_EQ(s.Dialogs[0], "titlescreen\n\n" + text);
  EXPECT_NE(std::find(s.Console.begin(), s.Console.end(), "titlescreen: " + text), s.Console.end());
  // The form with nothing on it, in its own colour and size.
  ASSERT_EQ(WaitForClient([](const TImage& c) {
              if (c.Width != kEmptyWidth || c.Height != kEmptyHeight) {
                return "the canvas is " + std::to_string(c.Width) + " x " +
                       std::to_string(c.Height);
              }
              return CheckPlain(c, kButtonFace);
            }),
            "");
  // No frame runs, so nothing fails again.
  const auto later = Session->State();
  ASSERT_TRUE(later);
  EXPECT_EQ(later->Dialogs.size(), 1u);
  EXPECT_FALSE(later->Ended);
  // The program still runs behind the empty form, so Escape must end it, and without a second
  // alert.
  ASSERT_TRUE(Session->Key("Escape"));
  EXPECT_EQ(ExpectEnded().Dialogs.size(), 1u);
}

// Shared by the cases whose file is there but does not decode; a missing file is named in the
// alert instead.
constexpr const char* kNotValid = "Bitmap image is not valid.";

// Each case spoils one picture and keeps the other good, so the alert can only be about the spoilt
// one.
INSTANTIATE_TEST_SUITE_P(
    Pictures, WebStartupFailure,
    ::testing::Values(
        TStartupFailure{"BackgroundMissing", TFile::Missing, TFile::Good,
                        "Cannot open file bkg1.bmp."},
        TStartupFailure{"BackgroundNotABitmap", TFile::NotBitmap, TFile::Good, kNotValid},
        TStartupFailure{"BackgroundEmpty", TFile::Empty, TFile::Good, kNotValid},
        TStartupFailure{"BackgroundTruncated", TFile::Truncated, TFile::Good, kNotValid},
        TStartupFailure{"PlayingPictureMissing", TFile::Good, TFile::Missing,
                        "Cannot open file op00.bmp."},
        TStartupFailure{"PlayingPictureNotABitmap", TFile::Good, TFile::NotBitmap, kNotValid}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace e2e
