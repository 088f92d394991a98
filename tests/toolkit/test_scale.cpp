// A form at the display's scale, headless with a scale the test sets: the
// outer size stays the picture's in logical pixels, the canvas is in
// device pixels, borders (device pixels, as X11 and Windows report them)
// come out of the device size, a picture stretched over the client keeps
// its own colours in whole blocks, and a move to an output of another
// scale sizes the window again.
#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "BackendTesting.h"
#include "Forms.h"

namespace {

TFormDescription Description() {
  TFormDescription d;
  d.Caption = "Scale";
  d.BorderStyle = bsSingle;
  d.BorderIcons = biSystemMenu | biMinimize;
  d.Position = poScreenCenter;
  d.ClientWidth = 243;
  d.ClientHeight = 179;
  return d;
}

class TPlainForm : public TForm {
 public:
  explicit TPlainForm(TApplication* owner) : TForm(owner, Description()) {}
};

class ScaleFixture : public ::testing::Test {
 protected:
  // The form made and its window shown at this scale; sized to the
  // picture first where asked, as the program sizes it.
  void ShowAt(int scale120, bool sized = false) {
    App = std::make_unique<TApplication>("/usr/bin/scale_tests");
    App->OnException = [this](TObject*, const std::exception& e) { Errors.push_back(e.what()); };
    backend::Start();
    backend::SetScaleForTests(scale120);
    App->CreateForm(Form);
    if (sized) SizeToPicture();
    Form->Show();
    Drain();
  }
  void TearDown() override {
    App.reset();
    EXPECT_TRUE(Errors.empty());
  }
  void Drain() {
    for (int i = 0; i < 20; ++i) App->HandleMessage(false);
  }
  // The 320 x 200 picture set as a program sets it: the outer size.
  void SizeToPicture() {
    Form->SetWidth(320);
    Form->SetHeight(200);
  }
  // A checker of reddish and bluish single pixels, each of its own colour:
  // the column in the green and the red's low bit, the row in the blue.
  static TColor CheckerAt(std::int32_t x, std::int32_t y) {
    const bool red = (x + y) % 2 == 0;
    const int high = x >> 8;
    return red ? RGB(255 - high, x & 255, y / 2) : RGB(high, x & 255, 255 - y / 2);
  }
  static std::int32_t CheckerColumn(TColor c) {
    const int r = c & 0xFF;
    return (r >= 128 ? 255 - r : r) * 256 + (c >> 8 & 0xFF);
  }
  static void DrawChecker(TBitmap& b, std::int32_t w, std::int32_t h) {
    b.SetSize(w, h);
    for (std::int32_t y = 0; y < h; ++y) {
      for (std::int32_t x = 0; x < w; ++x) b.Canvas()->SetPixel(x, y, CheckerAt(x, y));
    }
  }

  std::unique_ptr<TApplication> App;
  TPlainForm* Form = nullptr;
  std::vector<std::string> Errors;
};

struct TScaleCase {
  const char* Name;
  int Scale120;
  backend::TBorders Borders;  // device pixels; none: no window manager
  std::int32_t ClientWidth, ClientHeight;
};

void PrintTo(const TScaleCase& c, std::ostream* os) { *os << c.Name; }

class ScaleSizes : public ScaleFixture, public ::testing::WithParamInterface<TScaleCase> {};

// The outer size is the picture's in logical pixels at every scale; the
// client is that size in device pixels less the borders as reported.
TEST_P(ScaleSizes, OuterSizeIsThePicturesAndTheClientItsDeviceSizeLessTheBorders) {
  const TScaleCase& c = GetParam();
  ShowAt(c.Scale120, true);
  EXPECT_EQ(Form->Scale120(), c.Scale120);
  if (c.Borders.Known()) backend::PostBorders(Form->WindowHandle(), c.Borders);
  Drain();
  EXPECT_EQ(Form->ClientWidth(), c.ClientWidth);
  EXPECT_EQ(Form->ClientHeight(), c.ClientHeight);
  EXPECT_EQ(Form->Width(), 320);
  EXPECT_EQ(Form->Height(), 200);
  EXPECT_EQ(Form->Canvas()->ClipRect(), Rect(0, 0, c.ClientWidth, c.ClientHeight));
  // The window system's window is the canvas's size, and what was sent is
  // all of it.
  EXPECT_EQ(backend::LastSent(Form->WindowHandle()), Rect(0, 0, c.ClientWidth, c.ClientHeight));
  EXPECT_EQ(backend::ShownPixel(Form->WindowHandle(), c.ClientWidth - 1, c.ClientHeight - 1),
            Form->Canvas()->Pixel(c.ClientWidth - 1, c.ClientHeight - 1));
  EXPECT_EQ(backend::ShownPixel(Form->WindowHandle(), c.ClientWidth, 0), clInvalid);
  // Centred in logical pixels on the screen measured in them: the screen
  // at 100 % over the scale.
  const TRect screen = backend::ScreenBounds();
  const std::int32_t screenW = screen.Width(), screenH = screen.Height();
  backend::SetScaleForTests(120);
  const TRect device = backend::ScreenBounds();
  const std::int32_t deviceW = device.Width(), deviceH = device.Height();
  backend::SetScaleForTests(c.Scale120);
  ASSERT_GT(deviceW, 0);
  EXPECT_EQ(screenW, (deviceW * 120 + c.Scale120 / 2) / c.Scale120);
  EXPECT_EQ(screenH, (deviceH * 120 + c.Scale120 / 2) / c.Scale120);
  EXPECT_EQ(Form->Left(), screen.Left + (screenW - 320) / 2);
  EXPECT_EQ(Form->Top(), screen.Top + (screenH - 200) / 2);
  // The client's top-left corner on the screen: the outer edge's in
  // device pixels, then the borders.
  const TRect shown = backend::ShownClient(Form->WindowHandle());
  EXPECT_EQ(shown.Left, (Form->Left() * c.Scale120 + 60) / 120 + c.Borders.Left);
  EXPECT_EQ(shown.Top, (Form->Top() * c.Scale120 + 60) / 120 + c.Borders.Top);
  EXPECT_EQ(shown.Right - shown.Left, c.ClientWidth);
  EXPECT_EQ(shown.Bottom - shown.Top, c.ClientHeight);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScaleSizes,
    ::testing::Values(TScaleCase{"Scale100", 120, {}, 320, 200},
                      TScaleCase{"Scale100Framed", 120, {1, 20, 1, 1}, 318, 179},
                      TScaleCase{"Scale125", 150, {}, 400, 250},
                      TScaleCase{"Scale150", 180, {}, 480, 300},
                      // A frame the system draws at 150 %: 4 + 4 columns, 35 + 4 rows.
                      TScaleCase{"Scale150Framed", 180, {4, 35, 4, 4}, 472, 261},
                      TScaleCase{"Scale200", 240, {}, 640, 400},
                      // openbox's frame, which does not grow with the scale.
                      TScaleCase{"Scale200Openbox", 240, {1, 20, 1, 1}, 638, 379},
                      // The frame drawn at 200 %: twice the one at 100 %.
                      TScaleCase{"Scale200Framed", 240, {2, 40, 2, 2}, 636, 358},
                      TScaleCase{"Scale300", 360, {}, 960, 600}),
    [](const auto& info) { return std::string(info.param.Name); });

using ScaleBehaviour = ScaleFixture;

// With no outer size set the designed client size is logical too.
TEST_F(ScaleBehaviour, DesignedClientSizeIsLogical) {
  ShowAt(240);
  backend::PostBorders(Form->WindowHandle(), backend::TBorders{1, 20, 1, 1});
  Drain();
  EXPECT_EQ(Form->ClientWidth(), 486);
  EXPECT_EQ(Form->ClientHeight(), 358);
  // 486 + 2 and 358 + 21 device pixels, to the nearest logical one.
  EXPECT_EQ(Form->Width(), 244);
  EXPECT_EQ(Form->Height(), 190);
}

// The stage's way of presenting: the picture stretched over the canvas's
// clip rectangle without smoothing. At 200 % without a frame every picture
// pixel is a 2 x 2 block; under a frame that does not grow (openbox) the
// blocks are 1 or 2 pixels; neither ever shows a colour the picture lacks.
TEST_F(ScaleBehaviour, StretchedPictureKeepsItsColoursInWholeBlocks) {
  ShowAt(240);
  SizeToPicture();
  Drain();
  TBitmap picture;
  DrawChecker(picture, 320, 200);
  TCanvas* canvas = Form->Canvas();
  canvas->StretchDraw(canvas->ClipRect(), &picture);
  Drain();
  ASSERT_EQ(Form->ClientWidth(), 640);
  for (std::int32_t y = 0; y < 400; ++y) {
    for (std::int32_t x = 0; x < 640; ++x) {
      const TColor shown = backend::ShownPixel(Form->WindowHandle(), x, y);
      ASSERT_EQ(shown, picture.Canvas()->Pixel(x / 2, y / 2)) << x << ", " << y;
    }
  }

  backend::PostBorders(Form->WindowHandle(), backend::TBorders{1, 20, 1, 1});
  Drain();
  ASSERT_EQ(Form->ClientWidth(), 638);
  canvas->StretchDraw(canvas->ClipRect(), &picture);
  Drain();
  std::set<TColor> colours;
  for (std::int32_t y = 0; y < 200; ++y) {
    for (std::int32_t x = 0; x < 320; ++x) colours.insert(picture.Canvas()->Pixel(x, y));
  }
  // Every picture column still shows, 1 or 2 pixels wide, in its order.
  std::int32_t column = -1, run = 0;
  for (std::int32_t x = 0; x < 638; ++x) {
    const TColor shown = backend::ShownPixel(Form->WindowHandle(), x, 0);
    ASSERT_TRUE(colours.count(shown)) << x;
    const std::int32_t from = CheckerColumn(shown);
    if (from == column) {
      ++run;
    } else {
      ASSERT_EQ(from, column + 1) << x;
      column = from;
      run = 1;
    }
    ASSERT_LE(run, 2) << x;
  }
  EXPECT_EQ(column, 319);
  for (std::int32_t y = 0; y < 379; ++y) {
    for (std::int32_t x = 0; x < 638; x += 7) {
      ASSERT_TRUE(colours.count(backend::ShownPixel(Form->WindowHandle(), x, y))) << x << ", " << y;
    }
  }
}

// Onto an output of another scale: the outer size stays the picture's in
// logical pixels, the canvas takes the new device size, and the next
// present sends all of it.
TEST_F(ScaleBehaviour, MovingToAnOutputOfAnotherScaleSizesTheWindowAgain) {
  ShowAt(120);
  SizeToPicture();
  Drain();
  ASSERT_EQ(Form->ClientWidth(), 320);
  backend::SetScaleForTests(240);
  backend::PostOutputChanged(Form->WindowHandle());
  Drain();
  EXPECT_EQ(Form->Scale120(), 240);
  EXPECT_EQ(Form->ClientWidth(), 640);
  EXPECT_EQ(Form->ClientHeight(), 400);
  EXPECT_EQ(Form->Width(), 320);
  EXPECT_EQ(backend::LastSent(Form->WindowHandle()), Rect(0, 0, 640, 400));
  EXPECT_EQ(backend::ShownPixel(Form->WindowHandle(), 639, 399), Form->Canvas()->Pixel(639, 399));

  // Back, and an output change that keeps the scale changes nothing.
  backend::SetScaleForTests(120);
  backend::PostOutputChanged(Form->WindowHandle());
  Drain();
  EXPECT_EQ(Form->ClientWidth(), 320);
  const long presents = backend::PresentCount();
  backend::PostOutputChanged(Form->WindowHandle());
  Drain();
  EXPECT_EQ(backend::PresentCount(), presents);
  EXPECT_EQ(Form->ClientWidth(), 320);
}

}  // namespace
