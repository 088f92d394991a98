// A stretch onto a surface that still holds the last stretch of the same
// picture redraws only the cells taken from what changed in the picture.
// Frame after frame, as the stage draws them, the target must equal a fresh
// full stretch pixel for pixel, and what it records as changed must shrink
// to the box. Also: the change record that windows present from, and that
// pixels cannot be written without it.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "Graphics.h"

namespace {

// Surface pixels are readable but writable only through Change.
static_assert(std::is_same_v<decltype(std::declval<TSurface&>().Row(0)), const TColor*>);
static_assert(
    std::is_same_v<decltype(std::declval<TSurface&>().Pixels()), const std::vector<TColor>&>);

void Fill(TBitmap& b, std::int32_t w, std::int32_t h, std::uint32_t seed) {
  b.SetSize(w, h);
  std::uint32_t state = seed * 2654435761u + 1;
  for (std::int32_t y = 0; y < h; ++y) {
    TColor* row = b.WritableScanLine(y);
    for (std::int32_t x = 0; x < w; ++x) {
      state = state * 1664525u + 1013904223u;
      row[x] = (state >> 8) & 0x00FFFFFF;
    }
  }
}

const std::vector<TColor>& Pixels(const TBitmap& b) { return b.Canvas()->Surface().Pixels(); }

bool Empty(const TRect& r) { return r.Left >= r.Right || r.Top >= r.Bottom; }

// One step of a run: what happens before the frame is stretched.
enum class TStep {
  Box,            // the frame reset, the box drawn at the next position
  TwoBoxes,       // the box drawn twice before one stretch, as after a key
  Nothing,        // the frame reset and nothing drawn
  NewBackground,  // another picture of the same size becomes the background
  OtherSize,      // a background of another size
  TargetResized,  // the target takes another size (a window resized)
  TargetDrawnOn,  // something else drew on the target meanwhile
  KeyedFace,      // the box drawn with its black pixels left out
};

struct TCase {
  const char* Name;
  std::int32_t PicW, PicH;
  std::int32_t TargetW, TargetH;
  TRect R;  // the stretch's rectangle on the target; empty: all of it
  std::vector<TStep> Steps;
};

void PrintTo(const TCase& c, std::ostream* os) { *os << c.Name; }

const std::vector<TStep> kMoves = {TStep::Box, TStep::Box, TStep::Box, TStep::Box,
                                   TStep::Box, TStep::Box, TStep::Box, TStep::Box};

class IncrementalStretch : public ::testing::TestWithParam<TCase> {};

TEST_P(IncrementalStretch, EveryFrameEqualsAFullStretch) {
  const TCase& c = GetParam();
  TBitmap background, frame, face, target;
  Fill(background, c.PicW, c.PicH, 1);
  Fill(face, 11, 7, 2);
  face.WritableScanLine(3)[4] = clBlack;
  frame.Assign(&background);
  target.SetSize(c.TargetW, c.TargetH);
  target.Canvas()->Brush.Color = 0x00123456;
  target.Canvas()->FillRect(target.Canvas()->ClipRect());

  std::int32_t x = -3, y = 2, seed = 10;
  for (std::size_t i = 0; i < c.Steps.size(); ++i) {
    const TStep step = c.Steps[i];
    SCOPED_TRACE("step " + std::to_string(i));
    frame.Assign(&background);
    switch (step) {
      case TStep::Box:
      case TStep::TwoBoxes:
      case TStep::KeyedFace:
        face.SetTransparent(step == TStep::KeyedFace);
        frame.Canvas()->Draw(x, y, &face);
        if (step == TStep::TwoBoxes) frame.Canvas()->Draw(x + 1, y + 1, &face);
        break;
      case TStep::Nothing:
        break;
      case TStep::NewBackground:
      case TStep::OtherSize:
        Fill(background, step == TStep::OtherSize ? c.PicW + 5 : c.PicW,
             step == TStep::OtherSize ? c.PicH - 3 : c.PicH, ++seed);
        frame.Assign(&background);
        frame.Canvas()->Draw(x, y, &face);
        break;
      case TStep::TargetResized:
        target.SetSize(target.Width() + 7, target.Height() + 2);
        break;
      case TStep::TargetDrawnOn:
        target.Canvas()->SetPixel(target.Width() - 1, 0, clRed);
        break;
    }
    const TRect r = Empty(c.R) ? target.Canvas()->ClipRect() : c.R;

    // The reference: what a fresh target with the same content before the
    // stretch shows after one full stretch.
    TBitmap expected;
    expected.Assign(&target);
    TBitmap fresh;
    fresh.SetSize(expected.Width(), expected.Height());
    fresh.Canvas()->Draw(0, 0, &expected);

    TRect damage;
    target.Canvas()->Surface().RecordDamageInto(&damage);
    target.Canvas()->StretchDraw(r, &frame);
    target.Canvas()->Surface().RecordDamageInto(nullptr);
    fresh.Canvas()->StretchDraw(r, &frame);
    ASSERT_EQ(Pixels(target), Pixels(fresh));

    // Only the box's cells are redrawn once the first frame is in place.
    if (i > 0 && (step == TStep::Box || step == TStep::KeyedFace) && c.Steps[i - 1] == TStep::Box) {
      // The two boxes span 13 x 8 picture pixels; each covers its share of
      // target cells, plus one for the edges.
      const double sx = double(r.Right - r.Left) / frame.Width();
      const double sy = double(r.Bottom - r.Top) / frame.Height();
      const double area = double(damage.Right - damage.Left) * (damage.Bottom - damage.Top);
      const double cells = (13 * sx + 2) * (8 * sy + 2);
      EXPECT_LE(area, cells) << "the stretch redrew more than the box";
    }
    if (step == TStep::Nothing && i > 0 && c.Steps[i - 1] == TStep::Nothing) {
      EXPECT_TRUE(Empty(damage)) << "nothing changed, yet something was drawn";
    }
    x += 2;
    y += 1;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Frames, IncrementalStretch,
    ::testing::Values(TCase{"Identity", 40, 30, 40, 30, {}, kMoves},
                      TCase{"ShrunkAsByAWindowFrame", 64, 48, 58, 21, {}, kMoves},
                      TCase{"ShrunkToAThird", 90, 60, 30, 20, {}, kMoves},
                      TCase{"Enlarged", 32, 20, 101, 67, {}, kMoves},
                      TCase{"EnlargedOneWayShrunkTheOther", 32, 40, 77, 13, {}, kMoves},
                      TCase{"PartlyOutsideTheTarget", 40, 30, 50, 40, Rect(-7, 5, 45, 52), kMoves},
                      TCase{"FirstFrameAndStillFrames",
                            40,
                            30,
                            37,
                            27,
                            {},
                            {TStep::Nothing, TStep::Nothing, TStep::Box, TStep::Box, TStep::Nothing,
                             TStep::Nothing}},
                      TCase{"TwoComposites",
                            40,
                            30,
                            37,
                            27,
                            {},
                            {TStep::Box, TStep::TwoBoxes, TStep::Box, TStep::Box}},
                      TCase{"ChangedBackground",
                            40,
                            30,
                            37,
                            27,
                            {},
                            {TStep::Box, TStep::Box, TStep::NewBackground, TStep::Box, TStep::Box}},
                      TCase{"BackgroundOfAnotherSize",
                            40,
                            30,
                            37,
                            27,
                            {},
                            {TStep::Box, TStep::OtherSize, TStep::Box, TStep::Box}},
                      TCase{"TargetResized",
                            40,
                            30,
                            37,
                            27,
                            {},
                            {TStep::Box, TStep::Box, TStep::TargetResized, TStep::Box, TStep::Box}},
                      TCase{"TargetDrawnOnBetween",
                            40,
                            30,
                            37,
                            27,
                            {},
                            {TStep::Box, TStep::Box, TStep::TargetDrawnOn, TStep::Box, TStep::Box}},
                      TCase{"KeyedBox",
                            40,
                            30,
                            37,
                            27,
                            {},
                            {TStep::Box, TStep::Box, TStep::KeyedFace, TStep::KeyedFace,
                             TStep::Box}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(IncrementalStretch, ATransparentFrameKeepsWhatTheTargetHeld) {
  // Keyed pixels leave the target's own pixels, the last frame's among
  // them: a partial redraw must leave exactly those that a full one leaves.
  TBitmap background, frame, target;
  Fill(background, 20, 10, 3);
  for (std::int32_t y = 0; y < 10; ++y) background.WritableScanLine(y)[(y * 3) % 20] = clBlack;
  background.SetTransparentColor(clBlack);
  background.SetTransparent(true);
  target.SetSize(33, 17);
  target.Canvas()->Brush.Color = clGreen;
  target.Canvas()->FillRect(target.Canvas()->ClipRect());
  for (int i = 0; i < 6; ++i) {
    frame.Assign(&background);
    frame.Canvas()->SetPixel(i * 3, i, i % 2 ? clRed : clBlack);
    TBitmap before, full;
    before.Assign(&target);
    full.SetSize(33, 17);
    full.Canvas()->Draw(0, 0, &before);
    target.Canvas()->StretchDraw(target.Canvas()->ClipRect(), &frame);
    full.Canvas()->StretchDraw(full.Canvas()->ClipRect(), &frame);
    ASSERT_EQ(Pixels(target), Pixels(full)) << "frame " << i;
  }
}

// What each writer records as changed: the part it wrote, clipped. A
// reader records nothing.
struct TDamageCase {
  const char* Name;
  void (*Write)(TBitmap& b, TRect& damage);
  TRect Expected;
};

void PrintTo(const TDamageCase& c, std::ostream* os) { *os << c.Name; }

class ChangeRecord : public ::testing::TestWithParam<TDamageCase> {};

TEST_P(ChangeRecord, BoundsWhatTheWriterWrote) {
  TBitmap b;
  Fill(b, 40, 30, 4);
  TRect damage;
  b.Canvas()->Surface().RecordDamageInto(&damage);
  const std::vector<TColor> before = Pixels(b);
  GetParam().Write(b, damage);
  b.Canvas()->Surface().RecordDamageInto(nullptr);
  EXPECT_EQ(damage, GetParam().Expected);
  // Nothing outside it changed.
  for (std::int32_t y = 0; y < 30; ++y) {
    for (std::int32_t x = 0; x < 40; ++x) {
      if (x >= damage.Left && x < damage.Right && y >= damage.Top && y < damage.Bottom) continue;
      ASSERT_EQ(Pixels(b)[static_cast<std::size_t>(y) * 40 + x],
                before[static_cast<std::size_t>(y) * 40 + x])
          << x << "," << y;
    }
  }
  // Once the record has stopped, changes add nothing to it.
  const TRect kept = damage;
  b.Canvas()->SetPixel(0, 0, clGreen);
  EXPECT_EQ(damage, kept);
}

INSTANTIATE_TEST_SUITE_P(
    Writers, ChangeRecord,
    ::testing::Values(
        TDamageCase{"FillRectClipped",
                    [](TBitmap& b, TRect&) {
                      b.Canvas()->Brush.Color = clRed;
                      b.Canvas()->FillRect(Rect(-4, 25, 7, 90));
                    },
                    Rect(0, 25, 7, 30)},
        TDamageCase{"SetPixel", [](TBitmap& b, TRect&) { b.Canvas()->SetPixel(39, 0, clRed); },
                    Rect(39, 0, 40, 1)},
        TDamageCase{"SetPixelOutside",
                    [](TBitmap& b, TRect&) { b.Canvas()->SetPixel(40, 0, clRed); }, TRect{}},
        TDamageCase{"WritableScanLine",
                    [](TBitmap& b, TRect&) { b.WritableScanLine(7)[3] = clRed; },
                    Rect(0, 7, 40, 8)},
        TDamageCase{"ReadingRowsOfAPictureNotConst",
                    [](TBitmap& b, TRect&) {
                      TColor sum = 0;
                      for (std::int32_t y = 0; y < b.Height(); ++y) sum += b.ScanLine(y)[0];
                      b.SetTransparent(sum != 0);
                    },
                    TRect{}},
        TDamageCase{"Polyline",
                    [](TBitmap& b, TRect&) {
                      b.Canvas()->Polyline({Point(5, 6), Point(12, 6), Point(12, 20)});
                    },
                    Rect(5, 6, 13, 21)},
        TDamageCase{"TwoDrawsMakeOneBox",
                    [](TBitmap& b, TRect&) {
                      TBitmap face;
                      Fill(face, 4, 3, 5);
                      b.Canvas()->Draw(2, 2, &face);
                      b.Canvas()->Draw(30, 20, &face);
                    },
                    Rect(2, 2, 34, 23)},
        TDamageCase{"BitBlt",
                    [](TBitmap& b, TRect&) {
                      TBitmap face;
                      Fill(face, 8, 8, 6);
                      BitBlt(b.Canvas()->Handle(), 36, -2, 8, 8, face.Canvas()->Handle(), 0, 0,
                             SRCPAINT);
                    },
                    Rect(36, 0, 40, 6)},
        TDamageCase{"AssignAgainCopiesBackOnlyTheChange",
                    [](TBitmap& b, TRect& damage) {
                      static TBitmap source;
                      Fill(source, 40, 30, 4);
                      b.Assign(&source);
                      b.Canvas()->SetPixel(9, 9, clRed);
                      damage = TRect{};
                      b.Assign(&source);
                    },
                    Rect(9, 9, 10, 10)}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
