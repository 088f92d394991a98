// The backend's frame pacer by itself, on a clock of the test's own: the
// beat it keeps, a new one when far behind, and what the window system's
// word changes.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "FramePacer.h"

namespace {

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
