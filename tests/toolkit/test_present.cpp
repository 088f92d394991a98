// What a form's present sends to the window, headless: only what changed on
// the client area since the last present, all of it after an expose, a
// restore or a size change, and through the window's surface or a renderer
// alike the window then shows exactly the client area. Also the borders the
// window manager reports late, the largest client area, and the frame
// pacer, on a clock of the test's own.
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
  std::int32_t screenW = 0, screenH = 0;
  backend::ScreenSize(screenW, screenH);
  ASSERT_GT(screenW, 0);
  backend::PostBorders(Form->WindowHandle(), backend::TBorders{1, 20, 1, 1});
  Drain();
  EXPECT_EQ(Form->ClientWidth(), 318);
  EXPECT_EQ(Form->ClientHeight(), 179);
  EXPECT_EQ(Form->Width(), 320);
  EXPECT_EQ(Form->Height(), 200);
  EXPECT_EQ(Form->Left(), (screenW - 320) / 2);
  EXPECT_EQ(Form->Top(), (screenH - 200) / 2);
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

// The pacer on a clock of the test's own (nanoseconds), at 50 frames a
// second: 20 ms a frame.
std::uint64_t gNow = 0;
std::uint64_t TestClock() { return gNow; }
constexpr std::uint64_t kMs = 1000000;

struct TPacerStep {
  std::uint64_t At;      // when asked, in ms
  std::uint64_t WaitMs;  // what is left to the next frame then
  bool Runs;             // the frame runs then
};

struct TPacerCase {
  const char* Name;
  std::vector<TPacerStep> Steps;
};

void PrintTo(const TPacerCase& c, std::ostream* os) { *os << c.Name; }

class FramePacer : public ::testing::TestWithParam<TPacerCase> {};

TEST_P(FramePacer, KeepsTheBeatAndStartsANewOneWhenFarBehind) {
  backend::TFramePacer pacer(TestClock);
  for (const TPacerStep& step : GetParam().Steps) {
    gNow = 1000 * kMs + step.At * kMs;
    EXPECT_EQ(pacer.NanosecondsToNextFrame(50), step.WaitMs * kMs) << "at " << step.At << " ms";
    if (step.Runs) pacer.FrameRuns(50);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Beats, FramePacer,
    ::testing::Values(
        TPacerCase{"FirstFrameAtOnce",
                   {{0, 0, true}, {5, 15, false}, {20, 0, true}, {21, 19, false}}},
        // 3 ms late: the next is still due at 40.
        TPacerCase{"ALittleLateKeepsTheBeat", {{0, 0, true}, {23, 0, true}, {30, 10, false}}},
        // 19 ms late is still within the period.
        TPacerCase{"LateByLessThanAPeriod", {{0, 0, true}, {39, 0, true}, {40, 0, true}}},
        // A stopped program (the beat was at 20) runs one frame, not a burst.
        TPacerCase{"FarBehindStartsANewBeat",
                   {{0, 0, true}, {5000, 0, true}, {5001, 19, false}, {5020, 0, true}}}),
    [](const auto& info) { return std::string(info.param.Name); });

// The one decision, for each way a window system paces frames: what the
// pacer answers at each moment (0: the frame runs then), at 50 frames a
// second.
constexpr std::uint64_t kNoLimit = backend::TFramePacer::kNoLimit;

struct TNewsStep {
  std::uint64_t At;  // ms
  bool Came, Awaited;
  std::uint64_t Answer;  // ms, or kNoLimit
  bool Unseen;           // afterwards
};

struct TNewsCase {
  const char* Name;
  backend::TPacing Pacing;
  int Rate;
  std::vector<TNewsStep> Steps;
};

void PrintTo(const TNewsCase& c, std::ostream* os) { *os << c.Name; }

class FramePacerNews : public ::testing::TestWithParam<TNewsCase> {};

TEST_P(FramePacerNews, DecidesWhenTheNextFrameRuns) {
  backend::TFramePacer pacer(TestClock);
  for (const TNewsStep& step : GetParam().Steps) {
    gNow = 1000 * kMs + step.At * kMs;
    backend::TFrameNews news;
    news.Came = step.Came;
    news.Awaited = step.Awaited;
    const std::uint64_t answer = pacer.Next(GetParam().Rate, GetParam().Pacing, news);
    EXPECT_EQ(answer, step.Answer == kNoLimit ? kNoLimit : step.Answer * kMs)
        << "at " << step.At << " ms";
    EXPECT_EQ(pacer.Unseen(), step.Unseen) << "at " << step.At << " ms";
  }
}

using backend::TPacing;
INSTANTIATE_TEST_SUITE_P(
    Pacings, FramePacerNews,
    ::testing::Values(
        // What a window system says of frames is no word where it paces nothing.
        TNewsCase{"BeatIgnoresWords",
                  TPacing::Beat,
                  50,
                  {{0, false, false, 0, false},
                   {5, true, false, 15, false},
                   {20, false, true, 0, false}}},
        TNewsCase{"RefreshRunsWhenThePresentWaited",
                  TPacing::Refresh,
                  50,
                  {{0, false, false, 0, false},
                   {3, true, false, 0, false},
                   {4, false, false, 19, false},
                   {23, false, false, 0, false}}},
        // Half a period of grace after the beat for a callback awaited; then
        // the beat alone, with no grace, until a callback comes again.
        TNewsCase{"CallbacksLateThenStoppedThenBack",
                  TPacing::Callbacks,
                  50,
                  {{0, false, false, 0, false},
                   {15, true, true, 0, false},
                   {35, false, true, 10, false},
                   {40, false, true, 5, false},
                   {45, false, true, 0, true},
                   {50, false, true, 5, true},
                   {55, false, true, 0, true},
                   {60, true, true, 0, false},
                   {80, false, true, 10, false}}},
        // Nothing awaited (nothing was sent): the beat, with no grace.
        TNewsCase{"CallbacksNothingAwaited",
                  TPacing::Callbacks,
                  50,
                  {{0, false, false, 0, false}, {20, false, false, 0, false}}},
        TNewsCase{"AnimationOnlyWhenItSays",
                  TPacing::Animation,
                  50,
                  {{0, false, true, kNoLimit, false},
                   {500, false, true, kNoLimit, false},
                   {501, true, false, 0, false}}},
        TNewsCase{"NothingShownRunsAtOnce",
                  TPacing::Beat,
                  0,
                  {{0, false, false, 0, false}, {1, false, false, 0, false}}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(FramePacerReset, MakesTheNextFrameDueAtOnce) {
  backend::TFramePacer pacer(TestClock);
  gNow = 7 * kMs;
  pacer.FrameRuns(50);
  EXPECT_EQ(pacer.NanosecondsToNextFrame(50), 20 * kMs);
  pacer.Reset();
  EXPECT_EQ(pacer.NanosecondsToNextFrame(50), 0u);
}

}  // namespace
