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

// Frames at a known rate, with a message arriving while one waits.
TEST(FramePacing, FramesComeAtTheRateAndAMessageEndsTheWaitEarly) {
  using Clock = std::chrono::steady_clock;
  TApplication app("/usr/bin/present_tests");
  TPlainForm* form = nullptr;
  app.CreateForm(form);
  std::vector<WORD> keys;
  form->OnKeyDown = [&](TObject*, WORD& key, TShiftState) { keys.push_back(key); };
  form->Show();
  int frames = 0;
  app.OnIdle = [&](TObject*, bool& done) {
    done = false;
    ++frames;
  };
  constexpr int kRate = 20;  // 50 ms a frame
  backend::SetFrameRateForTests(kRate);

  const auto start = Clock::now();
  while (frames < 6) app.HandleMessage(true);
  const auto paced = Clock::now() - start;
  // The second frame sets the beat; four more follow it, one a period.
  EXPECT_GE(paced, std::chrono::milliseconds(4 * 1000 / kRate - 10));

  // A key sent from elsewhere while the loop waits for the next frame.
  backend::SetFrameRateForTests(1);
  while (frames < 7) app.HandleMessage(true);
  std::thread sender([form] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    backend::PostKeyDown(form->WindowHandle(), VK_UP, 0, false);
  });
  const auto before = Clock::now();
  const int framesBefore = frames;
  while (keys.empty()) app.HandleMessage(true);
  const auto waited = Clock::now() - before;
  sender.join();
  EXPECT_LT(waited, std::chrono::milliseconds(700)) << "the wait did not end for the key";
  EXPECT_EQ(frames, framesBefore) << "a frame ran before its time";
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
