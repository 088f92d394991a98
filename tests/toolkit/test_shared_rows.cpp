// Copies of a picture share its pixels, and the rows a copy then writes are
// kept apart from the shared ones (its band): every picture must still read
// as if it had pixels of its own, whatever is drawn into it or copied.
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "Graphics.h"
#include "Sanitized.h"

namespace {

constexpr std::int32_t kWidth = 48;
constexpr std::int32_t kHeight = 160;

// A picture that never shares: its pixels are copied one row at a time.
void CopyPlain(TBitmap& to, const TBitmap& from) {
  to.SetSize(from.Width(), from.Height());
  for (std::int32_t y = 0; y < from.Height(); ++y) {
    const TColor* row = from.ScanLine(y);
    std::copy(row, row + from.Width(), to.WritableScanLine(y));
  }
}

::testing::AssertionResult SameRows(const TBitmap& a, const TBitmap& b) {
  if (a.Width() != b.Width() || a.Height() != b.Height()) {
    return ::testing::AssertionFailure() << "sizes differ";
  }
  for (std::int32_t y = 0; y < a.Height(); ++y) {
    for (std::int32_t x = 0; x < a.Width(); ++x) {
      if (a.ScanLine(y)[x] != b.ScanLine(y)[x]) {
        return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") differs";
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// The same drawing, copying and sizing on pictures that share and on
// pictures that never do: after every step each pair reads the same.
TEST(SharedRows, EveryStepOnCopiesReadsAsOnPicturesOfTheirOwn) {
  constexpr int kPictures = 4;
  std::array<TBitmap, kPictures> shared, plain;
  for (int i = 0; i < kPictures; ++i) {
    shared[i].SetSize(kWidth, kHeight);
    shared[i].Canvas()->Brush.Color = RGB(40 * i, 0, 200);
    shared[i].Canvas()->FillRect(Rect(0, 0, kWidth, kHeight));
    for (std::int32_t y = 0; y < kHeight; y += 3)
      shared[i].Canvas()->SetPixel(y % kWidth, y, clGreen);
    CopyPlain(plain[i], shared[i]);
  }
  std::mt19937 random(20261219);
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  const auto coordinate = [&](std::int32_t size) { return pick(size + 20) - 10; };
  for (int step = 0; step < 4000; ++step) {
    const int i = pick(kPictures), j = pick(kPictures);
    const TColor colour = RGB(pick(256), pick(256), pick(256));
    std::string what;
    switch (pick(8)) {
      case 0:
      case 1:  // as the stage resets its frame
        what = "assign";
        shared[i].Assign(&shared[j]);
        if (i != j) CopyPlain(plain[i], plain[j]);
        break;
      case 2: {  // a box of a few rows, as the menu draws itself
        what = "box";
        const std::int32_t x = coordinate(kWidth), y = coordinate(kHeight);
        const TRect r = Rect(x, y, x + 1 + pick(20), y + 1 + pick(12));
        for (TBitmap* b : {&shared[i], &plain[i]}) {
          b->Canvas()->Brush.Color = colour;
          b->Canvas()->FillRect(r);
        }
        break;
      }
      case 3: {  // most of the picture, more than its band may hold
        what = "large fill";
        const TRect r = Rect(pick(8), pick(20), kWidth - pick(8), kHeight - pick(20));
        for (TBitmap* b : {&shared[i], &plain[i]}) {
          b->Canvas()->Brush.Color = colour;
          b->Canvas()->FillRect(r);
        }
        break;
      }
      case 4: {  // lines walk from row to row through memory
        what = "polyline";
        const std::array<TPoint, 3> points{TPoint{coordinate(kWidth), coordinate(kHeight)},
                                           TPoint{coordinate(kWidth), coordinate(kHeight)},
                                           TPoint{coordinate(kWidth), coordinate(kHeight)}};
        for (TBitmap* b : {&shared[i], &plain[i]}) {
          b->Canvas()->Pen.Color = colour;
          b->Canvas()->Polyline(points.data(), 3);
        }
        break;
      }
      case 5:
        what = "draw";
        if (i == j) break;
        {
          const std::int32_t x = coordinate(kWidth), y = coordinate(kHeight);
          shared[i].Canvas()->Draw(x, y, &shared[j]);
          plain[i].Canvas()->Draw(x, y, &plain[j]);
        }
        break;
      case 6:
        what = "stretch";
        if (i == j) break;
        {
          const std::int32_t x = coordinate(kWidth), y = coordinate(kHeight);
          const TRect r = Rect(x, y, x + 1 + pick(kWidth), y + 1 + pick(30));
          shared[i].Canvas()->StretchDraw(r, &shared[j]);
          plain[i].Canvas()->StretchDraw(r, &plain[j]);
        }
        break;
      case 7:  // a size of another height, and back
        what = "resize";
        {
          const std::int32_t height = kHeight / 2 + pick(kHeight);
          for (TBitmap* b : {&shared[i], &plain[i]}) {
            b->SetSize(kWidth, height);
            b->SetSize(kWidth, kHeight);
          }
        }
        break;
    }
    for (int k = 0; k < kPictures; ++k) {
      ASSERT_TRUE(SameRows(shared[k], plain[k]))
          << "picture " << k << " after step " << step << " (" << what << " on " << i << ")";
    }
    if (step % 101 == 0) {  // the whole pixels at once, band and all
      const std::vector<TColor> whole = shared[i].Canvas()->Surface().Pixels();
      ASSERT_EQ(whole, plain[i].Canvas()->Surface().Pixels()) << "after step " << step;
    }
  }
}

// The stage's loop: the frame is reset from the background, then a box is
// drawn into it a row further on, bouncing between the top and the bottom.
// The background never changes, the frame shows the box alone, and the
// frame's own rows stay a band, not a second picture.
TEST(SharedRows, AFrameResetFromItsBackgroundKeepsOnlyTheBoxRowsOfItsOwn) {
  constexpr std::int32_t kW = 1024, kH = 600, kBoxH = 61;
  TBitmap picture;
  picture.SetSize(kW, kH);
  for (std::int32_t y = 0; y < kH; ++y) {
    TColor* row = picture.WritableScanLine(y);
    for (std::int32_t x = 0; x < kW; ++x) row[x] = RGB(x & 0xFF, y & 0xFF, 9);
  }
  TBitmap background, frame;
  background.Assign(&picture);
  frame.Assign(&picture);
  picture.SetSize(0, 0);  // as the holder is loaded with the next picture
#if defined(__GLIBC__)
  const std::size_t mappedBefore = mallinfo2().hblkhd;
#endif
  std::int32_t y = 0, dy = 1;
  for (int n = 0; n < 3 * kH; ++n) {
    frame.Canvas()->Brush.Color = clRed;
    frame.Canvas()->FillRect(Rect(100, y, 201, y + kBoxH));
    for (const std::int32_t row : {0, y - 1, y, y + kBoxH - 1, y + kBoxH, kH - 1}) {
      if (row < 0 || row >= kH) continue;
      const bool inBox = row >= y && row < y + kBoxH;
      ASSERT_EQ(frame.ScanLine(row)[150], inBox ? clRed : RGB(150, row & 0xFF, 9))
          << "frame " << n << ", row " << row;
      ASSERT_EQ(frame.ScanLine(row)[99], RGB(99, row & 0xFF, 9));
      ASSERT_EQ(background.ScanLine(row)[150], RGB(150, row & 0xFF, 9));
    }
    frame.Assign(&background);
    if (y + dy < 0 || y + dy + kBoxH > kH) dy = -dy;
    y += dy;
  }
  EXPECT_TRUE(SameRows(frame, background));
#if defined(__GLIBC__)
  if (!kSanitized) {
    EXPECT_LT(mallinfo2().hblkhd - mappedBefore, std::size_t{kW} * kH * 4 / 2)
        << "the frame took a whole copy of the background";
  }
#endif
}

}  // namespace
