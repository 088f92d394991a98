// The title screen driven headless: pictures in a temporary folder, the
// window's messages posted as the window system would deliver them, and
// idle passes run one at a time.
#include <gtest/gtest.h>

#include <string>

#include "AppFixture.h"
#include "BackendTesting.h"
#include "BmpWriter.h"
#include "CountedBitmaps.h"
#include "EmbeddedResources.h"
#include "Resources.h"
#include "Unit1.h"

namespace {

// Blue tells the two coded pictures apart. A pixel at (x, y) holds red x & 0xFF, green y and this
// blue, so one read shows both which picture is on screen and whether it is shifted.
constexpr std::uint8_t kTitleBlue = 200;
constexpr std::uint8_t kPlayBlue = 100;

enum class TFile { Good, Missing, NotBitmap, Empty, Truncated };

class TitleScreen : public AppFixture {
 protected:
  TitleScreen() : AppFixture("/tmp/titlescreen-app-XXXXXX") {}

  // A failed ASSERT in the base set-up returns only from that function, so it is looked for here
  // before going on. The counts are taken before a test starts the application and are the
  // baseline for TearDown.
  void SetUp() override {
    AppFixture::SetUp();
    if (HasFatalFailure()) return;
    LiveBitmaps_ = LiveBitmaps();
    LiveObjects_ = backend::LiveObjectCount();
  }

  // The base class cleans up first; counted before that, the application's own pictures and window
  // would look like leaks.
  void TearDown() override {
    AppFixture::TearDown();
    EXPECT_EQ(LiveBitmaps(), LiveBitmaps_) << "pictures left alive";
    EXPECT_EQ(backend::LiveObjectCount(), LiveObjects_) << "window-system objects left alive";
  }

  // An ASSERT in here ends only this helper, not the test that called it. Missing writes nothing,
  // so it relies on no file of that name being in the folder already.
  void WritePicture(const std::string& name, TFile kind, int w, int h, std::uint8_t blue) {
    const auto bytes = CodedBmp(w, h, blue);
    switch (kind) {
      case TFile::Good:
        ASSERT_TRUE(bmpwriter::WriteFile(name, bytes));
        break;
      case TFile::Missing:
        break;
      case TFile::NotBitmap:
        ASSERT_TRUE(bmpwriter::WriteFile(name, {'h', 'e', 'l', 'l', 'o', '\n'}));
        break;
      case TFile::Empty:
        ASSERT_TRUE(bmpwriter::WriteFile(name, {}));
        break;
      case TFile::Truncated:
        // The whole picture must be at least 100 bytes long, or the end iterator would pass the
        // end of the vector.
        ASSERT_TRUE(bmpwriter::WriteFile(name, {bytes.begin(), bytes.begin() + 100}));
        break;
    }
  }

  // Writes the two pictures as asked, then starts the application; without
  // the font the resources hold no glyph sheet.
  void Start(TFile bkg = TFile::Good, TFile op = TFile::Good, int w = 320, int h = 200,
             bool withFont = true) {
    WritePicture("bkg1.bmp", bkg, w, h, kTitleBlue);
    WritePicture("op00.bmp", op, w, h, kPlayBlue);
    // One entry under another name, so that a lookup of FONT finds nothing. It is static because
    // the table refers to it and may be read after this function returns.
    static const TResourceEntry kNoFont[] = {{"NOTFONT", nullptr, 0}};
    StartApp(withFont ? EmbeddedResources() : TResourceTable{kNoFont, 1});
  }

  // Kept as the error box shows it.
  std::string ErrorText(const std::string& message) override {
    return TApplication::ErrorBoxText(message);
  }

  // Handles every pending message, then runs one idle pass: one frame.
  void Frame() {
    // The queue is emptied first so that HandleMessage has nothing to deliver and goes idle. It
    // returns false once the application is terminated, so a test cannot use Frame after ending
    // the program.
    Post();
    ASSERT_TRUE(Application->HandleMessage(false));
  }
  // Delivers pending messages without running a frame.
  void Post() { Application->ProcessMessages(); }
  // Posts a key-down and no key-up, so two calls count as two presses. No frame runs, which lets a
  // test look at the key's own effect first.
  void Key(WORD key, TShiftState shift = 0, bool repeat = false) {
    backend::PostKeyDown(Form1->WindowHandle(), key, shift, repeat);
    Post();
  }

  TColor Screen(int x, int y) { return Form1->Canvas()->Pixel(x, y); }
  // True when the box's outline runs down column x from row y to y + 59 on
  // the window: the left edge of a box at (x, y).
  bool LeftEdgeAt(int x, int y) {
    // Rows 1 to 58 only: the two corner rows are left out.
    for (int r = 1; r < 59; ++r)
      if (Screen(x, y + r) != clGreen) return false;
    return true;
  }

 private:
  long LiveBitmaps_ = 0;
  long LiveObjects_ = 0;
};

TEST_F(TitleScreen, StartsWithTheBoxCompositedAtTheCentreAndTheFirstFrameShowsItTwice) {
  Start();
  EXPECT_TRUE(Errors_.empty());
  EXPECT_EQ(Form1->Width(), 320);
  EXPECT_EQ(Form1->Height(), 200);
  ASSERT_TRUE(Form1->Menu);
  EXPECT_EQ(Form1->State, 0);
  EXPECT_EQ(Form1->Menu->Current, 0);
  EXPECT_EQ(Form1->Menu->BorderColor, clGreen);
  // Composited once at (110, 70) while the window was made, then moved.
  EXPECT_EQ(Form1->Platform->Frame->Canvas()->Pixel(110, 70), clGreen);
  // The box is 100 by 60, so the centre is (320 - 100) / 2 = 110 and (200 - 60) / 2 = 70. The step
  // of one pixel each way has been taken although no frame has run yet.
  EXPECT_EQ(Form1->Menu->Left, 111);
  EXPECT_EQ(Form1->Menu->Top, 71);

  // The composite made at the start is still in the frame picture, and this frame adds the box at
  // (111, 71) over it, so both edges show. One frame later only the box at (112, 72) is left.
  Frame();
  EXPECT_TRUE(LeftEdgeAt(110, 70));
  EXPECT_TRUE(LeftEdgeAt(111, 71));
  // Outside both boxes the picture shows, pixel for pixel.
  EXPECT_EQ(Screen(5, 6), RGB(5, 6, kTitleBlue));
  EXPECT_EQ(Screen(319, 199), RGB(319 & 0xFF, 199, kTitleBlue));

  Frame();
  EXPECT_TRUE(LeftEdgeAt(112, 72));
  EXPECT_FALSE(LeftEdgeAt(111, 71));
  // Column 111 lies just left of the box now, at a row the earlier outline crossed; green here
  // would mean the old box was not wiped.
  EXPECT_EQ(Screen(111, 100), RGB(111, 100, kTitleBlue));
  // The box's black ground is see-through, its band and texts are not.
  EXPECT_EQ(Screen(112 + 50, 72 + 56), RGB(162, 128, kTitleBlue));
  EXPECT_EQ(Screen(112 + 5, 72 + 4), RGB(102, 0, 0));
}

TEST_F(TitleScreen, NarrowBackgroundStartsTheBoxAtLeftZero) {
  // One pixel narrower than the box, so the centring must give column 0 and not a negative one.
  Start(TFile::Good, TFile::Good, 99, 200);
  ASSERT_TRUE(Form1->Menu);
  EXPECT_EQ(Form1->Platform->Frame->Canvas()->Pixel(0, 70), clGreen);
  EXPECT_EQ(Form1->Menu->Left, 1);
}

TEST_F(TitleScreen, ItemTextsStartWhereTheLayoutPutsThem) {
  Start();
  const TRK_menu& menu = *Form1->Menu;
  // Glyphs are 8 pixels wide and each text is centred in the 100-pixel box: "begin game" has 10
  // characters, (100 - 80) / 2 = 10; "set game" has 8, giving 18; "exit game" has 9, giving 14.
  // Lines are 16 rows apart.
  struct {
    int x, y;
    const char* text;
  } lines[] = {{10, 8, "begin game"}, {18, 24, "set game"}, {14, 40, "exit game"}};
  for (int i = 0; i < 3; ++i) {
    const std::string text = lines[i].text;
    EXPECT_EQ(menu.Items->Strings(i), text);
    for (size_t k = 0; k < text.size(); ++k) {
      // The sheet is one row of 8 by 8 cells, so the cell's number times 8 is its left column. The
      // cast keeps a character above 127 from becoming a negative index.
      const int cell = GlyphCell(static_cast<unsigned char>(text[k]));
      for (int dy = 0; dy < 8; ++dy)
        for (int dx = 0; dx < 8; ++dx)
          ASSERT_EQ(menu.Pristine->Canvas()->Pixel(lines[i].x + 8 * static_cast<int>(k) + dx,
                                                   lines[i].y + dy),
                    menu.Font->Canvas()->Pixel(cell * 8 + dx, dy))
              << text << " character " << k;
    }
  }
}

TEST_F(TitleScreen, UpAndDownWrapAndTheNextFrameShowsTheBoxTwice) {
  Start();
  Frame();
  const int left = Form1->Menu->Left;
  Key(VK_UP);
  EXPECT_EQ(Form1->Menu->Current, 2);
  Frame();
  // The key itself composited the box at left and moved it on, and the frame then added it at left
  // + 1. The top is left - 40 because both coordinates started at (110, 70) and move together.
  EXPECT_TRUE(LeftEdgeAt(left, left - 40));
  EXPECT_TRUE(LeftEdgeAt(left + 1, left - 39));
  Key(VK_DOWN);
  EXPECT_EQ(Form1->Menu->Current, 0);
  Key(VK_DOWN);
  EXPECT_EQ(Form1->Menu->Current, 1);
  // An auto-repeat is one more press.
  Key(VK_DOWN, 0, true);
  EXPECT_EQ(Form1->Menu->Current, 2);
  // Five steps of one pixel: four key presses and one frame.
  EXPECT_EQ(Form1->Menu->Left, left + 5);
}

TEST_F(TitleScreen, ModifiersAreNeverExamined) {
  Start();
  Key(VK_DOWN, ssShift | ssCtrl);
  EXPECT_EQ(Form1->Menu->Current, 1);
  Key(VK_UP, ssAlt);
  EXPECT_EQ(Form1->Menu->Current, 0);
  Key(VK_ESCAPE, ssCtrl | ssShift | ssAlt);
  EXPECT_TRUE(Application->Terminated());
}

TEST_F(TitleScreen, EnterOnSetGameChangesNothing) {
  Start();
  Key(VK_DOWN);
  const int left = Form1->Menu->Left;
  Key(VK_RETURN);
  EXPECT_EQ(Form1->State, 0);
  EXPECT_FALSE(Application->Terminated());
  Frame();
  // Only the frame moved the box. Enter on this item does not composite and step as the arrow keys
  // do.
  EXPECT_EQ(Form1->Menu->Left, left + 1);
  EXPECT_EQ(Form1->Menu->Current, 1);
}

TEST_F(TitleScreen, EnterOnBeginGameShowsThePlayingPictureAndOnlyEscapeActs) {
  Start();
  Frame();
  Key(VK_RETURN);
  EXPECT_EQ(Form1->State, 1);
  Frame();
  // The whole window is compared, so a leftover piece of the title picture or of the box would be
  // found anywhere.
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) ASSERT_EQ(Screen(x, y), RGB(x & 0xFF, y, kPlayBlue));
  const int left = Form1->Menu->Left;
  for (WORD key : {VK_UP, VK_DOWN, VK_RETURN}) {
    Key(key);
    Frame();
    EXPECT_EQ(Form1->State, 1);
    EXPECT_EQ(Form1->Menu->Current, 0);
    EXPECT_EQ(Form1->Menu->Left, left);
    EXPECT_FALSE(Application->Terminated());
  }
  EXPECT_EQ(Screen(160, 100), RGB(160, 100, kPlayBlue));
  Key(VK_ESCAPE);
  EXPECT_TRUE(Application->Terminated());
}

TEST_F(TitleScreen, EnterOnExitGameEndsTheProgram) {
  Start();
  // Up from the first item wraps to the last, "exit game".
  Key(VK_UP);
  Key(VK_RETURN);
  EXPECT_TRUE(Application->Terminated());
  EXPECT_FALSE(Application->HandleMessage(false));
}

TEST_F(TitleScreen, TheCloseRequestEndsTheProgram) {
  Start();
  Frame();
  backend::PostClose(Form1->WindowHandle());
  Post();
  EXPECT_TRUE(Application->Terminated());
}

TEST_F(TitleScreen, ARepaintShowsTheButtonFaceUntilTheNextFrame) {
  Start();
  Frame();
  backend::PostExpose(Form1->WindowHandle());
  Post();
  // Post ran no idle pass, so what shows is the window's own background. ColorToRGB turns the
  // system colour into the plain value that a pixel read gives.
  EXPECT_EQ(Screen(0, 0), ColorToRGB(clBtnFace));
  EXPECT_EQ(Screen(319, 199), ColorToRGB(clBtnFace));
  Frame();
  EXPECT_EQ(Screen(0, 0), RGB(0, 0, kTitleBlue));
}

struct TFailingStart {
  const char* name;
  TFile bkg, op;
  bool font;
  const char* message;
  bool stage, menu;
  int width, height;  // the window's outer size afterwards
  friend void PrintTo(const TFailingStart& c, std::ostream* os) { *os << c.name; }
};

// Built on TitleScreen so that its TearDown counts also check that a start which broke off
// half-way released what it had made.
class TitleScreenFailure : public TitleScreen,
                           public ::testing::WithParamInterface<TFailingStart> {};

TEST_P(TitleScreenFailure, ShowsTheErrorAndAnEmptyWindowWithNoFrames) {
  const TFailingStart& c = GetParam();
  Start(c.bkg, c.op, 320, 200, c.font);
  ASSERT_EQ(Errors_.size(), 1u);
  EXPECT_EQ(Errors_[0], c.message);
  EXPECT_EQ(Form1->Platform != nullptr, c.stage);
  EXPECT_EQ(Form1->Menu != nullptr, c.menu);
  EXPECT_EQ(Form1->State, 0);
  EXPECT_FALSE(Application->OnIdle);
  // The sizes show how far the start came: a bad op00.bmp still leaves 243 by 179, while a missing
  // font leaves the picture's 320 by 200. The window is resized after both pictures are read and
  // before the font is needed.
  EXPECT_EQ(Form1->Width(), c.width);
  EXPECT_EQ(Form1->Height(), c.height);
  // No frame ever runs: the client area keeps its colour, and the keys that
  // would reach a missing object do nothing.
  for (WORD key : {VK_RETURN, VK_UP, VK_DOWN, VK_SPACE}) {
    // Frame also asserts that the message loop goes on although there is no idle handler.
    Key(key);
    Frame();
  }
  for (int y = 0; y < Form1->ClientHeight(); ++y)
    for (int x = 0; x < Form1->ClientWidth(); ++x) ASSERT_EQ(Screen(x, y), ColorToRGB(clBtnFace));
  EXPECT_EQ(Errors_.size(), 1u);
  Key(VK_ESCAPE);
  EXPECT_TRUE(Application->Terminated());
}

// The rows follow the order of the start: background, box picture, font. A stage without a menu
// means that the background was accepted and a later step failed.
INSTANTIATE_TEST_SUITE_P(
    Steps, TitleScreenFailure,
    ::testing::Values(TFailingStart{"BkgMissing", TFile::Missing, TFile::Good, true,
                                    "Cannot open file bkg1.bmp.", false, false, 243, 179},
                      TFailingStart{"BkgNotBitmap", TFile::NotBitmap, TFile::Good, true,
                                    "Bitmap image is not valid.", false, false, 243, 179},
                      TFailingStart{"BkgEmpty", TFile::Empty, TFile::Good, true,
                                    "Bitmap image is not valid.", false, false, 243, 179},
                      TFailingStart{"BkgTruncated", TFile::Truncated, TFile::Good, true,
                                    "Bitmap image is not valid.", false, false, 243, 179},
                      TFailingStart{"OpMissing", TFile::Good, TFile::Missing, true,
                                    "Cannot open file op00.bmp.", true, false, 243, 179},
                      TFailingStart{"OpNotBitmap", TFile::Good, TFile::NotBitmap, true,
                                    "Bitmap image is not valid.", true, false, 243, 179},
                      TFailingStart{"NoFont", TFile::Good, TFile::Good, false,
                                    "Resource FONT not found.", true, false, 320, 200}),
    [](const ::testing::TestParamInfo<TFailingStart>& info) { return info.param.name; });

}  // namespace
