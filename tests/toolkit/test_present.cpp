// What a form's present sends to the window, headless: only what changed on
// the client area since the last present, all of it after an expose, a
// restore or a size change, and through the window's surface or a renderer
// alike the window then shows exactly the client area. Also the borders the
// window manager reports late, the largest client area, and frames paced by
// the backend on a clock of the test's own (test_frame_pacer.cpp has the
// pacer by itself).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "BackendTesting.h"
#include "Forms.h"

namespace {

TFormDescription Description() {
  TFormDescription d;
  d.Caption = "Present";
  d.BorderStyle = bsSingle;
  d.BorderIcons = biSystemMenu | biMinimize;
  d.Position = poScreenCenter;
  d.ClientWidth = 120;
  d.ClientHeight = 80;
  return d;
}

class TPlainForm : public TForm {
 public:
  explicit TPlainForm(TApplication* owner) : TForm(owner, Description()) {}
};

// A form shown on its own, presenting through its window's surface or,
// where RendererPath says so, through a renderer.
class FormFixture : public ::testing::Test {
 protected:
 protected:
  void SetUp() override {
    App = std::make_unique<TApplication>("/usr/bin/present_tests");
    // Started here with the path to present by; the application's start
    // then finds it running.
    backend::TStartOptions options;
    options.Renderer = RendererPath();
    backend::Start(options);
    App->OnException = [this](TObject*, const std::exception& e) { Errors.push_back(e.what()); };
    App->CreateForm(Form);
    Form->Show();
    Drain();
  }
  void TearDown() override {
    App.reset();
    EXPECT_TRUE(Errors.empty());
  }
  virtual bool RendererPath() const { return false; }
  // Handles what is queued; with no idle handler each pass presents.
  void Drain() {
    for (int i = 0; i < 20; ++i) App->HandleMessage(false);
  }
  // Every pixel the window shows is the client area's.
  ::testing::AssertionResult ShowsTheClientArea() {
    TCanvas* canvas = Form->Canvas();
    for (std::int32_t y = 0; y < Form->ClientHeight(); ++y) {
      for (std::int32_t x = 0; x < Form->ClientWidth(); ++x) {
        const TColor shown = backend::ShownPixel(Form->WindowHandle(), x, y);
        if (shown != canvas->Pixel(x, y)) {
          return ::testing::AssertionFailure()
                 << "(" << x << ", " << y << ") shows " << std::hex << shown << ", the client has "
                 << canvas->Pixel(x, y);
        }
      }
    }
    return ::testing::AssertionSuccess();
  }
  TRect Whole() const { return Rect(0, 0, Form->ClientWidth(), Form->ClientHeight()); }

  std::unique_ptr<TApplication> App;
  TPlainForm* Form = nullptr;
  std::vector<std::string> Errors;
};

class PresentTest : public FormFixture, public ::testing::WithParamInterface<bool> {
 protected:
  bool RendererPath() const override { return GetParam(); }
};

TEST_P(PresentTest, SendsOnlyWhatChangedAndAllOfItWhenTheWindowNeedsIt) {
  EXPECT_EQ(backend::LastSent(Form->WindowHandle()), Whole()) << "the first present";
  EXPECT_TRUE(ShowsTheClientArea());
  TCanvas* canvas = Form->Canvas();

  canvas->Brush.Color = clRed;
  canvas->FillRect(Rect(10, 20, 30, 25));
  canvas->SetPixel(40, 21, clGreen);
  Drain();
  EXPECT_EQ(backend::LastSent(Form->WindowHandle()), Rect(10, 20, 41, 25));
  EXPECT_TRUE(ShowsTheClientArea());

  // Nothing drawn: nothing sent.
  const long presents = backend::PresentCount();
  Drain();
  EXPECT_EQ(backend::PresentCount(), presents);

  // After an expose the window has lost what it showed.
  backend::PostExpose(Form->WindowHandle());
  Drain();
  EXPECT_EQ(backend::LastSent(Form->WindowHandle()), Whole());
  EXPECT_TRUE(ShowsTheClientArea());

  // After a restore the window may have lost it too, with no repaint asked
  // for: all of it, as drawn.
  canvas->SetPixel(7, 7, clRed);
  backend::PostInvalidated(Form->WindowHandle());
  Drain();
  EXPECT_EQ(backend::LastSent(Form->WindowHandle()), Whole());
  EXPECT_EQ(backend::ShownPixel(Form->WindowHandle(), 7, 7), clRed) << "repainted";
  EXPECT_TRUE(ShowsTheClientArea());

  // A new size: all of it, at that size.
  Form->SetWidth(97);
  Form->SetHeight(61);
  canvas->SetPixel(5, 5, clRed);
  Drain();
  EXPECT_EQ(backend::LastSent(Form->WindowHandle()), Rect(0, 0, 97, 61));
  EXPECT_TRUE(ShowsTheClientArea());

  canvas->SetPixel(96, 60, clGreen);
  Drain();
  EXPECT_EQ(backend::LastSent(Form->WindowHandle()), Rect(96, 60, 97, 61));
  EXPECT_TRUE(ShowsTheClientArea());
}

INSTANTIATE_TEST_SUITE_P(Paths, PresentTest, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "Renderer" : "WindowSurface");
});

// Placement, on the window's surface: the renderer path places windows
// alike.
using FormPlacement = FormFixture;

TEST_F(FormPlacement, BordersReportedLaterGivesTheOuterSizeAndRecentres) {
  Form->SetWidth(320);
  Form->SetHeight(200);
  const TRect screen = backend::ScreenBounds();
  ASSERT_GT(screen.Width(), 0);
  backend::PostBorders(Form->WindowHandle(), backend::TBorders{1, 20, 1, 1});
  Drain();
  EXPECT_EQ(Form->ClientWidth(), 318);
  EXPECT_EQ(Form->ClientHeight(), 179);
  EXPECT_EQ(Form->Width(), 320);
  EXPECT_EQ(Form->Height(), 200);
  EXPECT_EQ(Form->Left(), screen.Left + (screen.Width() - 320) / 2);
  EXPECT_EQ(Form->Top(), screen.Top + (screen.Height() - 200) / 2);
  EXPECT_TRUE(ShowsTheClientArea());
}

TEST_F(FormPlacement, ALargeWindowGoesToTheScreensEdgesAndNoLargerThanTheSystemMakes) {
  Form->SetWidth(20000);
  Form->SetHeight(300);
  backend::PostBorders(Form->WindowHandle(), backend::TBorders{2, 25, 2, 2});
  Drain();
  EXPECT_EQ(Form->ClientWidth(), backend::kMaxClientSize);
  EXPECT_EQ(Form->ClientHeight(), 273);
  EXPECT_EQ(Form->Left(), 0);
  EXPECT_EQ(Form->Canvas()->ClipRect(), Rect(0, 0, backend::kMaxClientSize, 273));
  EXPECT_EQ(backend::ShownPixel(Form->WindowHandle(), backend::kMaxClientSize - 1, 272),
            Form->Canvas()->Pixel(backend::kMaxClientSize - 1, 272));
}

// The backend's pacer on a clock of the test's own: it stands still, or
// steps on by gPacedStep at every reading, so that the frames are timed on
// it alone and the short real waits between readings only let it move.
std::atomic<std::uint64_t> gPacedNow{1000000000};
std::atomic<std::uint64_t> gPacedStep{0};
std::uint64_t PacedClock() { return gPacedNow.fetch_add(gPacedStep); }

// Frames at a known rate, with a message arriving while one waits.
TEST(FramePacing, FramesComeAtTheRateAndAMessageEndsTheWaitEarly) {
  TApplication app("/usr/bin/present_tests");
  TPlainForm* form = nullptr;
  app.CreateForm(form);
  std::vector<WORD> keys;
  std::atomic<bool> keyCame{false};
  form->OnKeyDown = [&](TObject*, WORD& key, TShiftState) {
    keys.push_back(key);
    keyCame = true;
  };
  form->Show();
  std::vector<std::uint64_t> frameTimes;
  app.OnIdle = [&](TObject*, bool& done) {
    done = false;
    frameTimes.push_back(gPacedNow);
  };
  // 1 ms a frame on the test's clock, which moves a tenth of that a
  // reading: a few readings, each after a wait of 1 ms, make a frame.
  constexpr int kRate = 1000;
  constexpr std::uint64_t kPeriod = 1000000000 / kRate;
  gPacedStep = kPeriod / 10;
  backend::SetClockForTests(PacedClock);
  backend::SetFrameRateForTests(kRate);

  while (frameTimes.size() < 12) app.HandleMessage(true);
  // The second frame sets the beat; each after it runs when its time on
  // the beat has come, a reading or two late, and keeps the beat: the
  // lateness does not add up.
  for (std::size_t k = 2; k < frameTimes.size(); ++k) {
    const std::uint64_t gap = frameTimes[k] - frameTimes[k - 1];
    EXPECT_GE(gap, kPeriod / 2) << "frame " << k << " ran before its time";
    EXPECT_LE(gap, kPeriod * 3 / 2) << "frame " << k << " came late";
  }
  const std::uint64_t span = frameTimes.back() - frameTimes[1];
  const std::uint64_t beats = (frameTimes.size() - 2) * kPeriod;
  EXPECT_GE(span + kPeriod / 2, beats);
  EXPECT_LE(span, beats + kPeriod / 2) << "the frames did not keep the beat";

  // A key sent from elsewhere while the loop waits for the next frame, on a
  // clock that stands still: only the key can end that wait. Should it not,
  // the guard moves the clock on to the frame's time after 3 s, and the
  // frame runs before the key.
  gPacedStep = 0;
  backend::SetFrameRateForTests(1);
  const std::size_t framesBefore = frameTimes.size() + 1;  // the one the rate's change lets run
  while (frameTimes.size() < framesBefore) app.HandleMessage(true);
  std::atomic<bool> guardMoved{false};
  std::thread sender([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    backend::PostKeyDown(form->WindowHandle(), VK_UP, 0, false);
    for (int i = 0; i < 300 && !keyCame; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!keyCame) {
      guardMoved = true;
      gPacedNow += 2000000000;
    }
  });
  while (keys.empty()) app.HandleMessage(true);
  sender.join();
  EXPECT_FALSE(guardMoved) << "the wait did not end for the key";
  EXPECT_EQ(frameTimes.size(), framesBefore) << "a frame ran before its time";
  EXPECT_EQ(keys, std::vector<WORD>{VK_UP});
}

// The window is first seen with the first frame drawn on it, never with
// the form's colour before it; a repaint the system asks for between frames
// is sent with the next frame, and on its own only where no frames run.
TEST(FirstFrame, IsWhatTheWindowIsFirstSeenWithAndAnExposeBetweenFramesIsNotSeen) {
  TApplication app("/usr/bin/present_tests");
  TPlainForm* form = nullptr;
  app.CreateForm(form);
  form->DoubleBuffered = true;  // as the framework's base window is
  bool frames = true;
  app.OnIdle = [&](TObject*, bool& done) {
    done = !frames;
    if (!frames) return;
    form->Canvas()->Brush.Color = clRed;
    form->Canvas()->FillRect(form->Canvas()->ClipRect());
  };
  form->Show();
  backend::TWindow* window = form->WindowHandle();
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(backend::Mapped(window)) << "mapped before anything was drawn";
  const long before = backend::PresentCount();
  app.HandleMessage(false);
  EXPECT_TRUE(backend::Mapped(window));
  EXPECT_EQ(backend::PresentCount(), before + 1) << "one present: the first frame";
  EXPECT_EQ(backend::ShownPixel(window, 0, 0), clRed);
  EXPECT_EQ(backend::ShownPixel(window, 119, 79), clRed);

  backend::PostExpose(window);
  for (int i = 0; i < 4; ++i) {
    app.HandleMessage(false);
    EXPECT_EQ(backend::ShownPixel(window, 60, 40), clRed) << "pass " << i;
  }
  // Without frames the repaint is what the window shows.
  frames = false;
  app.HandleMessage(false);
  backend::PostExpose(window);
  app.HandleMessage(false);
  EXPECT_EQ(backend::ShownPixel(window, 60, 40), ColorToRGB(clBtnFace));
}

// What the window system says of a window before it is mapped (its answers
// to the placing and sizing done then: a window manager's borders are
// applied before mapping) asks for no present of its own: the window is
// still first seen with the first frame, never with the form's colour.
struct TBeforeMapping {
  const char* Name;
  void (*Post)(const backend::TWindow* window);
};

void PrintTo(const TBeforeMapping& c, std::ostream* os) { *os << c.Name; }

class FirstFrameAfter : public ::testing::TestWithParam<TBeforeMapping> {};

TEST_P(FirstFrameAfter, AWindowSystemEventBeforeMappingIsTheFirstFrame) {
  TApplication app("/usr/bin/present_tests");
  TPlainForm* form = nullptr;
  app.CreateForm(form);
  form->DoubleBuffered = true;
  app.OnIdle = [&](TObject*, bool& done) {
    done = false;
    form->Canvas()->Brush.Color = clRed;
    form->Canvas()->FillRect(form->Canvas()->ClipRect());
  };
  form->Show();
  backend::TWindow* window = form->WindowHandle();
  ASSERT_NE(window, nullptr);
  const long before = backend::PresentCount();
  GetParam().Post(window);
  app.HandleMessage(false);
  ASSERT_TRUE(backend::Mapped(window));
  EXPECT_EQ(backend::PresentCount(), before + 1) << "one present: the first frame";
  EXPECT_EQ(backend::ShownPixel(window, 60, 40), clRed)
      << "first seen with " << std::hex << backend::ShownPixel(window, 60, 40);
}

INSTANTIATE_TEST_SUITE_P(WindowEvents, FirstFrameAfter,
                         ::testing::Values(TBeforeMapping{"Resized", backend::PostInvalidated},
                                           TBeforeMapping{"Exposed", backend::PostExpose}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
