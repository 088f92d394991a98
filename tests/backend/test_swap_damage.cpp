// The bookkeeping behind presenting into buffers that the window system
// takes turns with: what each buffer lacks, what is copied into it from the
// front buffer before it is drawn again, what is written from the frame and
// what is reported as damage.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "SwapDamage.h"

namespace {

using backend::TSwapDamage;

// What a buffer lacks against the newest frame, as its plan tells while no
// change is pending: copied from the front buffer into another, written
// from the frame into the front one itself.
TRect Lacking(const TSwapDamage& d, int buffer) {
  EXPECT_FALSE(d.Pending()) << "a pending change would be in the plan";
  const TSwapDamage::TPlan plan = d.Plan(buffer);
  return buffer == d.Front() ? plan.Write : plan.Copy;
}

void ExpectPlan(const TSwapDamage::TPlan& plan, const TRect& copy, const TRect& write,
                const TRect& damage) {
  EXPECT_EQ(plan.Copy, copy);
  EXPECT_EQ(plan.Write, write);
  EXPECT_EQ(plan.Damage, damage);
}

const TRect kNone{};
const TRect kWhole = Rect(0, 0, 320, 200);

TEST(SwapDamage, FirstFrameWritesAndDamagesTheWholeBuffer) {
  TSwapDamage d(2);
  d.Reset(320, 200);
  EXPECT_TRUE(d.Pending());
  // A change reported before the first commit changes nothing of that.
  d.Changed(Rect(10, 10, 20, 20));
  ExpectPlan(d.Plan(0), kNone, kWhole, kWhole);
  d.Committed(0);
  EXPECT_EQ(d.Front(), 0);
  EXPECT_EQ(Lacking(d, 0), kNone);
  EXPECT_EQ(Lacking(d, 1), kWhole);
  EXPECT_FALSE(d.Pending());
}

TEST(SwapDamage, ABufferBackFromTheCompositorCatchesUpFromTheFrontBuffer) {
  TSwapDamage d(2);
  d.Reset(320, 200);
  d.Committed(0);
  // The box moves: its old and new place.
  const TRect a = Rect(100, 60, 202, 122);
  d.Changed(a);
  // Buffer 1 was never drawn: all of it comes from the front buffer, then
  // the change from the frame; only the change is damage.
  ExpectPlan(d.Plan(1), kWhole, a, a);
  d.Committed(1);
  EXPECT_EQ(Lacking(d, 0), a);
  EXPECT_EQ(Lacking(d, 1), kNone);

  const TRect b = Rect(101, 61, 203, 123);
  d.Changed(b);
  // Buffer 0 lacks a (and b, which it gets written): a comes from buffer 1.
  ExpectPlan(d.Plan(0), a, b, b);
  d.Committed(0);
  EXPECT_EQ(Lacking(d, 1), b);

  // A lack that the new change covers is not copied.
  const TRect c = Rect(90, 50, 210, 130);
  d.Changed(c);
  ExpectPlan(d.Plan(1), kNone, c, c);
}

TEST(SwapDamage, TheFrontBufferReleasedAtOnceIsDrawnAgainWithoutCopying) {
  TSwapDamage d(2);
  d.Reset(320, 200);
  d.Committed(0);
  const TRect a = Rect(5, 5, 50, 50);
  d.Changed(a);
  ExpectPlan(d.Plan(0), kNone, a, a);
  d.Committed(0);
  // The other buffer now lacks everything still, a included.
  EXPECT_EQ(Lacking(d, 1), kWhole);
}

TEST(SwapDamage, ChangesOfFramesNotSentAddUpUntilTheNextCommit) {
  TSwapDamage d(2);
  d.Reset(320, 200);
  d.Committed(0);
  d.Changed(Rect(10, 10, 20, 20));
  d.Changed(Rect(40, 5, 60, 15));
  d.Changed(kNone);
  const TRect both = Rect(10, 5, 60, 20);
  ExpectPlan(d.Plan(0), kNone, both, both);
  d.Committed(0);
  d.Changed(kNone);
  EXPECT_FALSE(d.Pending());
}

TEST(SwapDamage, ChangesAreClippedToTheBuffer) {
  TSwapDamage d(2);
  d.Reset(320, 200);
  d.Committed(0);
  d.Changed(Rect(-10, 190, 30, 260));
  ExpectPlan(d.Plan(0), kNone, Rect(0, 190, 30, 200), Rect(0, 190, 30, 200));
  d.Committed(0);
  d.Changed(Rect(400, 10, 500, 20));
  EXPECT_FALSE(d.Pending());
}

TEST(SwapDamage, AConfigureDamagesTheWholeBufferButCopiesNoMore) {
  TSwapDamage d(2);
  d.Reset(320, 200);
  d.Committed(0);
  const TRect a = Rect(1, 2, 3, 4);
  d.Changed(a);
  d.Committed(1);
  d.NeedWhole();
  EXPECT_TRUE(d.Pending());
  // Nothing changed since: buffer 0 catches up on a, all is damage.
  ExpectPlan(d.Plan(0), a, kNone, kWhole);
  d.Committed(0);
  EXPECT_FALSE(d.Pending());
}

TEST(SwapDamage, ANewSizeStartsAllBuffersAfresh) {
  TSwapDamage d(2);
  d.Reset(320, 200);
  d.Committed(0);
  d.Changed(Rect(1, 1, 2, 2));
  d.Committed(1);
  d.Reset(64, 32);
  EXPECT_EQ(d.Front(), -1);
  ExpectPlan(d.Plan(1), kNone, Rect(0, 0, 64, 32), Rect(0, 0, 64, 32));
}

// Pixels: buffers as arrays that follow the plans, against a frame that
// changes by small rectangles, with the compositor giving back buffers in
// an uneven order. Every committed buffer must equal the frame, and the
// damage must cover every pixel that differs from what was on the screen.
TEST(SwapDamage, BuffersFollowingThePlansAlwaysShowTheWholeFrame) {
  constexpr std::int32_t kW = 23, kH = 17;
  using TPixels = std::vector<std::uint32_t>;
  const auto at = [](std::int32_t x, std::int32_t y) {
    return static_cast<std::size_t>(y) * kW + x;
  };
  const auto fill = [&](TPixels& p, const TRect& r, const TPixels& from) {
    for (std::int32_t y = r.Top; y < r.Bottom; ++y)
      for (std::int32_t x = r.Left; x < r.Right; ++x) p[at(x, y)] = from[at(x, y)];
  };
  for (int buffers : {2, 3}) {
    SCOPED_TRACE(std::to_string(buffers) + " buffers");
    TSwapDamage d(buffers);
    d.Reset(kW, kH);
    TPixels frame(kW * kH, 0), screen(kW * kH, 0xDEAD);
    std::vector<TPixels> buffer(static_cast<std::size_t>(buffers), TPixels(kW * kH, 0xBAD));
    std::uint32_t seed = 12345;
    const auto next = [&](std::uint32_t n) {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 16) % n;
    };
    for (int step = 1; step <= 400; ++step) {
      // The program draws a rectangle (sometimes none) into its frame.
      const auto l = static_cast<std::int32_t>(next(kW)), t = static_cast<std::int32_t>(next(kH));
      const TRect r = Rect(l, t, l + 1 + static_cast<std::int32_t>(next(6)),
                           t + 1 + static_cast<std::int32_t>(next(6)));
      if (next(5) != 0) {
        const TRect c = ClipRect(r, kW, kH);
        for (std::int32_t y = c.Top; y < c.Bottom; ++y)
          for (std::int32_t x = c.Left; x < c.Right; ++x) frame[at(x, y)] = step;
        d.Changed(r);
      }
      // Now and then no buffer is free and the frame is not sent.
      if (next(4) == 0 || !d.Pending()) continue;
      const int b = static_cast<int>(next(static_cast<std::uint32_t>(buffers)));
      const TSwapDamage::TPlan plan = d.Plan(b);
      auto& into = buffer[static_cast<std::size_t>(b)];
      if (!IsEmpty(plan.Copy)) {
        ASSERT_GE(d.Front(), 0);
        fill(into, plan.Copy, buffer[static_cast<std::size_t>(d.Front())]);
      }
      fill(into, plan.Write, frame);
      ASSERT_EQ(into, frame) << "step " << step;
      for (std::int32_t y = 0; y < kH; ++y)
        for (std::int32_t x = 0; x < kW; ++x)
          if (screen[at(x, y)] != frame[at(x, y)]) {
            ASSERT_TRUE(Contains(plan.Damage, Rect(x, y, x + 1, y + 1)))
                << "step " << step << ": (" << x << ", " << y << ") changed without damage";
          }
      screen = into;
      d.Committed(b);
    }
  }
}

}  // namespace
