// Canvas primitives and block transfers, checked pixel by pixel on small
// pictures whose every pixel encodes where it came from.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "Graphics.h"

namespace {

// x in the low 9 bits, y in the next 8, a tag above them: no two pixels of
// two differently tagged pictures share a colour, and none is above $FFFFFF.
TColor Code(std::int32_t x, std::int32_t y, TColor tag) {
  // Nothing is masked here, so callers keep x below 512, y below 256 and both non-negative; a
  // larger x would spill into the y bits. Code(3, 2, 1) is 3 + 1024 + 131072 = 0x20403.
  return static_cast<TColor>(x) | (static_cast<TColor>(y) << 9) | (tag << 17);
}

// Sizes the picture and then writes every pixel, so whatever it held before is gone. A test can
// call it again on the same bitmap to start over. The tests compare row y written here with what
// Pixel(x, y) reads, so both must count rows from the same edge.
void MakeCoded(TBitmap& b, std::int32_t w, std::int32_t h, TColor tag) {
  b.SetSize(w, h);
  for (std::int32_t y = 0; y < h; ++y) {
    for (std::int32_t x = 0; x < w; ++x) b.WritableScanLine(y)[x] = Code(x, y, tag);
  }
}

// The pixels are returned by value, so a snapshot taken before drawing stays as it was and can be
// compared afterwards. The expected lists in the tests rely on row order: top row first, each row
// from left to right.
std::vector<TColor> Snapshot(const TBitmap& b) { return b.Canvas()->Surface().Pixels(); }

// Shifted down by 17 bits this gives 9, so it equals no Code() colour with tag 1 or 2. An inked
// pixel therefore cannot be mistaken for an untouched one.
constexpr TColor kInk = 0x00123456;

}  // namespace

TEST(Canvas, ClipRectOfAPictureIsTheWholePicture) {
  TBitmap b;
  // A bitmap that was given no size must already have a usable canvas with an empty clip
  // rectangle.
  EXPECT_EQ(b.Canvas()->ClipRect(), Rect(0, 0, 0, 0));
  b.SetSize(7, 3);
  EXPECT_EQ(b.Canvas()->ClipRect(), Rect(0, 0, 7, 3));
  // Changing only the height must keep the width of 7, and the clip rectangle must follow without
  // the canvas being fetched anew.
  b.SetHeight(9);
  EXPECT_EQ(b.Canvas()->ClipRect(), Rect(0, 0, 7, 9));
}

TEST(Canvas, FillRectIncludesLeftTopAndExcludesRightBottom) {
  TBitmap b;
  b.SetSize(4, 3);
  b.Canvas()->Brush.Color = clWhite;
  b.Canvas()->FillRect(Rect(0, 0, 4, 3));
  b.Canvas()->Brush.Color = kInk;
  // Covers x 1 to 2 and y 1 only, that is 3 - 1 = 2 columns by 2 - 1 = 1 row, hence the two inked
  // pixels in the middle row.
  b.Canvas()->FillRect(Rect(1, 1, 3, 2));
  const TColor W = clWhite, I = kInk;
  EXPECT_EQ(Snapshot(b), (std::vector<TColor>{W, W, W, W,  //
                                              W, I, I, W,  //
                                              W, W, W, W}));
}

struct TFillCase {
  const char* Name;
  TRect R;
};

// GoogleTest finds this overload through the parameter's type and prints the case name in a
// failure instead of the raw bytes of the struct.
void PrintTo(const TFillCase& c, std::ostream* os) { *os << c.Name; }

class FillRectClip : public ::testing::TestWithParam<TFillCase> {};

// The expectation asks of each surface pixel whether the rectangle holds it, so the test repeats
// no clipping arithmetic. For OverTopLeft, (-3, -2, 2, 3), that leaves x 0 to 1 and y 0 to 2, six
// pixels. An inverted rectangle holds no pixel, since x >= 5 and x < 2 cannot both be true.
TEST_P(FillRectClip, FillsExactlyThePartInsideTheSurface) {
  const TRect r = GetParam().R;
  TBitmap b;
  MakeCoded(b, 8, 6, 1);
  b.Canvas()->Brush.Color = kInk;
  b.Canvas()->FillRect(r);
  for (std::int32_t y = 0; y < 6; ++y) {
    for (std::int32_t x = 0; x < 8; ++x) {
      const bool inside = x >= r.Left && x < r.Right && y >= r.Top && y < r.Bottom;
      ASSERT_EQ(b.Canvas()->Pixel(x, y), inside ? kInk : Code(x, y, 1)) << x << "," << y;
    }
  }
}

// LeftOfSurface and BelowSurface touch the surface's edge without covering a pixel. Huge is
// 4294967294 wide, which does not fit in 32 signed bits, so a fill that works out the width before
// clipping would overflow. The names become part of the test names and must be unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P(
    Rects, FillRectClip,
    ::testing::Values(
        TFillCase{"Inside", Rect(2, 1, 5, 4)}, TFillCase{"Whole", Rect(0, 0, 8, 6)},
        TFillCase{"OverTopLeft", Rect(-3, -2, 2, 3)},
        TFillCase{"OverBottomRight", Rect(6, 4, 20, 30)}, TFillCase{"Larger", Rect(-1, -1, 9, 7)},
        TFillCase{"EmptyWidth", Rect(3, 1, 3, 5)}, TFillCase{"Inverted", Rect(5, 4, 2, 1)},
        TFillCase{"LeftOfSurface", Rect(-5, 0, 0, 6)}, TFillCase{"BelowSurface", Rect(0, 6, 8, 9)},
        TFillCase{"Huge", Rect(-2147483647, -2147483647, 2147483647, 2147483647)}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(Canvas, PolylineRingCoversExactlyTheOutermostRing) {
  constexpr std::int32_t w = 40, h = 30;
  TBitmap b;
  b.SetSize(w, h);
  b.Canvas()->Brush.Color = clWhite;
  b.Canvas()->FillRect(b.Canvas()->ClipRect());
  b.Canvas()->Pen.Color = kInk;
  // Each segment leaves out its end point, so a corner is drawn as the start of the next segment.
  // The closing point (0, 0) needs no segment after it because the first one has already drawn it.
  b.Canvas()->Polyline(
      {Point(0, 0), Point(w - 1, 0), Point(w - 1, h - 1), Point(0, h - 1), Point(0, 0)});
  for (std::int32_t y = 0; y < h; ++y) {
    for (std::int32_t x = 0; x < w; ++x) {
      const bool ring = x == 0 || y == 0 || x == w - 1 || y == h - 1;
      ASSERT_EQ(b.Canvas()->Pixel(x, y), ring ? kInk : clWhite) << x << "," << y;
    }
  }
}

// Drawn lists every pixel of the 8 x 6 picture that must turn to ink; all others must keep their
// code. Points outside the picture are not listed, even where the line passes through them.
struct TLineCase {
  const char* Name;
  std::vector<TPoint> Points;
  std::set<std::pair<int, int>> Drawn;
};

void PrintTo(const TLineCase& c, std::ostream* os) { *os << c.Name; }

class PolylineSegments : public ::testing::TestWithParam<TLineCase> {};

TEST_P(PolylineSegments, DrawsEachSegmentWithoutItsEndPoint) {
  const TLineCase& c = GetParam();
  TBitmap b;
  MakeCoded(b, 8, 6, 1);
  b.Canvas()->Pen.Color = kInk;
  // Uses the overload taking a pointer and a count, so a single point can be passed too; it forms
  // no segment and must draw nothing.
  b.Canvas()->Polyline(c.Points.data(), static_cast<int>(c.Points.size()));
  for (std::int32_t y = 0; y < 6; ++y) {
    for (std::int32_t x = 0; x < 8; ++x) {
      const bool drawn = c.Drawn.count({x, y}) != 0;
      ASSERT_EQ(b.Canvas()->Pixel(x, y), drawn ? kInk : Code(x, y, 1)) << x << "," << y;
    }
  }
}

// In TwoSegments the corner (4, 4) appears once, as the start of the second segment, and the final
// point (4, 1) is missing. FromOutside begins at x = -3 but shows only 0 to 2, because its end
// point 3 is left out. ZeroLength starts on its own end, so nothing remains to draw.
INSTANTIATE_TEST_SUITE_P(
    Lines, PolylineSegments,
    ::testing::Values(TLineCase{"Rightward", {{1, 1}, {5, 1}}, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
                      TLineCase{"Leftward", {{5, 0}, {1, 0}}, {{5, 0}, {4, 0}, {3, 0}, {2, 0}}},
                      TLineCase{"Upward", {{2, 5}, {2, 1}}, {{2, 5}, {2, 4}, {2, 3}, {2, 2}}},
                      TLineCase{"Diagonal", {{0, 0}, {3, 3}}, {{0, 0}, {1, 1}, {2, 2}}},
                      TLineCase{"TwoSegments",
                                {{1, 4}, {4, 4}, {4, 1}},
                                {{1, 4}, {2, 4}, {3, 4}, {4, 4}, {4, 3}, {4, 2}}},
                      TLineCase{"FromOutside", {{-3, 2}, {3, 2}}, {{0, 2}, {1, 2}, {2, 2}}},
                      TLineCase{"IntoOutside", {{6, 3}, {12, 3}}, {{6, 3}, {7, 3}}},
                      TLineCase{"Outside", {{-4, -1}, {20, -1}}, {}},
                      TLineCase{"OnePoint", {{3, 3}}, {}},
                      TLineCase{"ZeroLength", {{3, 3}, {3, 3}}, {}}),
    [](const auto& info) { return std::string(info.param.Name); });

// Bresenham's line walked pixel by pixel over the whole segment, the end
// point left out, keeping what falls inside w x h: what Polyline must draw
// while walking only the part inside.
std::set<std::pair<int, int>> ReferenceLine(TPoint from, TPoint to, int w, int h) {
  // The walk takes one step per pixel of the longer axis, including those outside the picture.
  // That suits segments of a few hundred pixels; the test with huge coordinates states its
  // expected pixels by formula instead.
  std::set<std::pair<int, int>> drawn;
  long long x = from.X, y = from.Y;
  const long long x1 = to.X, y1 = to.Y;
  const long long dx = std::llabs(x1 - x), dy = -std::llabs(y1 - y);
  // Equal coordinates give a step of -1, which does no harm: on a vertical line dx is 0, err stays
  // at dy and the x branch is not entered, and a horizontal line works the same way for y.
  const int sx = x < x1 ? 1 : -1, sy = y < y1 ? 1 : -1;
  long long err = dx + dy;
  while (x != x1 || y != y1) {
    if (x >= 0 && y >= 0 && x < w && y < h)
      drawn.insert({static_cast<int>(x), static_cast<int>(y)});
    // Both tests must use the same e2, taken before err changes, so that one pass can step in x
    // and y together. From (0, 0) to (3, 1), err starts at 2 and e2 runs 4, 2, 6: x steps each
    // time, y only at 2. The pixels are (0, 0), (1, 0) and (2, 1).
    const long long e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y += sy;
    }
  }
  return drawn;
}

::testing::AssertionResult DrawsExactly(const TBitmap& b,
                                        const std::set<std::pair<int, int>>& drawn) {
  // Expects a picture filled by MakeCoded with tag 1 and drawn on with kInk. It checks both ways,
  // ink where it belongs and untouched codes elsewhere, and stops at the first pixel that differs
  // so the caller can add the segment to the message.
  for (std::int32_t y = 0; y < b.Height(); ++y) {
    for (std::int32_t x = 0; x < b.Width(); ++x) {
      const TColor expected = drawn.count({x, y}) != 0 ? kInk : Code(x, y, 1);
      if (b.Canvas()->Pixel(x, y) != expected) {
        return ::testing::AssertionFailure() << "pixel " << x << "," << y;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// Segments in every direction and slope, crossing, touching and missing a
// 13 x 9 picture, from a fixed pseudo-random sequence.
TEST(Canvas, PolylineDrawsBresenhamsPixelsOfTheWholeSegment) {
  constexpr int w = 13, h = 9;
  std::uint32_t seed = 12345;
  // A linear congruential generator whose state wraps at 32 bits, which is well defined for
  // unsigned arithmetic. The lowest 8 bits are dropped because they repeat after short periods.
  // Both low and high can be returned.
  auto next = [&seed](int low, int high) {
    seed = seed * 1103515245u + 12345u;
    return low + static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(high - low + 1));
  };
  for (int n = 0; n < 4000; ++n) {
    // The first half keeps end points within 20 pixels of the picture, so many segments begin, end
    // or turn a corner near its edges. The second half reaches 200 pixels out, giving long
    // segments that enter with an error term built up far outside.
    const int range = n < 2000 ? 20 : 200;
    const TPoint from = Point(next(-range, w + range), next(-range, h + range));
    const TPoint to = Point(next(-range, w + range), next(-range, h + range));
    TBitmap b;
    MakeCoded(b, w, h, 1);
    b.Canvas()->Pen.Color = kInk;
    b.Canvas()->Polyline({from, to});
    ASSERT_TRUE(DrawsExactly(b, ReferenceLine(from, to, w, h)))
        << "(" << from.X << "," << from.Y << ") to (" << to.X << "," << to.Y << ")";
  }
}

// Segments as long as the coordinates allow: only their part inside counts.
TEST(Canvas, PolylineOfHugeSegmentsDrawsOnlyWhatCrossesThePicture) {
  // Written as a subtraction because 2147483648 does not fit in an int, so a plain minus sign
  // before it would not give an int constant.
  constexpr std::int32_t kMin = -2147483647 - 1, kMax = 2147483647;
  struct TCase {
    TPoint From, To;
    // Tells whether a pixel of the picture belongs to the line. The lambdas below capture nothing
    // and so convert to this plain function pointer.
    bool (*Drawn)(int x, int y);
  };
  // Several of these spans are 4294967295 long, so differences of coordinates need more than 32
  // bits, and a walk from the far end would take billions of steps. The falling diagonal keeps x +
  // y at 8, as -1000000000 + 1000000008 shows. The last case stays at y 20 to 21, below the 9
  // rows.
  const TCase cases[] = {
      {Point(kMin, 3), Point(kMax, 3), [](int, int y) { return y == 3; }},
      {Point(5, kMax), Point(5, kMin), [](int x, int) { return x == 5; }},
      {Point(kMin, kMin), Point(kMax, kMax), [](int x, int y) { return x == y; }},
      // Half as steep: step i from x = -2e9 is at y = -1e9 + floor((i + 1) / 2).
      {Point(-2000000000, -1000000000), Point(2000000000, 1000000000),
       [](int x, int y) { return y == (x + 1) / 2; }},
      {Point(-1000000000, 1000000008), Point(1000000000, -999999992),
       [](int x, int y) { return x + y == 8; }},
      {Point(kMin, 20), Point(kMax, 21), [](int, int) { return false; }},
  };
  for (const TCase& c : cases) {
    TBitmap b;
    MakeCoded(b, 13, 9, 1);
    b.Canvas()->Pen.Color = kInk;
    b.Canvas()->Polyline({c.From, c.To});
    // The formula is turned into a set of pixels so that DrawsExactly can serve this test as well.
    std::set<std::pair<int, int>> drawn;
    for (int y = 0; y < 9; ++y) {
      for (int x = 0; x < 13; ++x) {
        if (c.Drawn(x, y)) drawn.insert({x, y});
      }
    }
    EXPECT_TRUE(DrawsExactly(b, drawn)) << "(" << c.From.X << "," << c.From.Y << ")";
  }
}

TEST(Canvas, PixelsOutsideTheSurfaceReadInvalidAndIgnoreWrites) {
  TBitmap b;
  MakeCoded(b, 5, 4, 1);
  const std::vector<TColor> before = Snapshot(b);
  // (5, 0) and (0, 4) are the first positions past the width and the height. In a row-by-row store
  // 5 wide, an unchecked write to (5, 0) would land on (0, 1), which the comparison of the whole
  // picture would show.
  const TPoint outside[] = {{-1, 0}, {0, -1}, {5, 0}, {0, 4}, {5, 4}, {-1, -1}, {-100, 2}};
  for (const TPoint& p : outside) {
    EXPECT_EQ(b.Canvas()->Pixel(p.X, p.Y), clInvalid) << p.X << "," << p.Y;
    b.Canvas()->SetPixel(p.X, p.Y, kInk);
  }
  EXPECT_EQ(Snapshot(b), before);
  // The last pixel in the corner is still inside: it must take the colour, and its left neighbour
  // must stay as it was.
  b.Canvas()->SetPixel(4, 3, kInk);
  EXPECT_EQ(b.Canvas()->Pixel(4, 3), kInk);
  EXPECT_EQ(b.Canvas()->Pixel(3, 3), Code(3, 3, 1));
}

TEST(Canvas, DrawLeavesTheTransparentColourOut) {
  // 2 x 2 picture, bottom-left pixel K is the automatic transparent colour.
  constexpr TColor A = 0x0000AA, B = 0x00BB00, K = 0xCC0000, T = 0x00EEEEEE;
  TBitmap pic;
  pic.SetSize(2, 2);
  pic.WritableScanLine(0)[0] = A;
  pic.WritableScanLine(0)[1] = K;
  pic.WritableScanLine(1)[0] = K;
  pic.WritableScanLine(1)[1] = B;
  TBitmap target;
  target.SetSize(4, 3);
  target.Canvas()->Brush.Color = T;
  target.Canvas()->FillRect(target.Canvas()->ClipRect());

  // Transparency is still off, so K is copied like every other colour.
  target.Canvas()->Draw(1, 1, &pic);
  EXPECT_EQ(Snapshot(target), (std::vector<TColor>{T, T, T, T,  //
                                                   T, A, K, T,  //
                                                   T, K, B, T}));
  // Wipes out the first drawing. Without this the K pixels from it would remain where the
  // transparent drawing skips them, and the second check would fail.
  target.Canvas()->FillRect(target.Canvas()->ClipRect());
  pic.SetTransparent(true);
  target.Canvas()->Draw(1, 1, &pic);
  EXPECT_EQ(Snapshot(target), (std::vector<TColor>{T, T, T, T,  //
                                                   T, A, T, T,  //
                                                   T, T, B, T}));
}

struct TDrawCase {
  const char* Name;
  std::int32_t X, Y;
  bool Transparent;
};

void PrintTo(const TDrawCase& c, std::ostream* os) { *os << c.Name; }

class DrawAtPoint : public ::testing::TestWithParam<TDrawCase> {};

// Each target pixel is mapped back to the picture by subtracting the drawing position. For
// OverLeft, at X = -2, target column 0 shows picture column 2. Whatever falls outside the 4 x 3
// picture must keep its own code.
TEST_P(DrawAtPoint, CopiesThePartInsideTheTarget) {
  const TDrawCase& c = GetParam();
  constexpr TColor kKey = 0x00112233;
  TBitmap pic;
  MakeCoded(pic, 4, 3, 2);
  pic.WritableScanLine(0)[1] = kKey;
  pic.WritableScanLine(2)[3] = kKey;
  // With a colour set explicitly, the bottom-left pixel no longer decides. That pixel keeps its
  // code here and must be copied, while only the two kKey pixels are left out.
  pic.SetTransparentColor(kKey);
  pic.SetTransparent(c.Transparent);
  TBitmap target;
  MakeCoded(target, 10, 8, 1);
  target.Canvas()->Draw(c.X, c.Y, &pic);
  for (std::int32_t y = 0; y < 8; ++y) {
    for (std::int32_t x = 0; x < 10; ++x) {
      const std::int32_t px = x - c.X, py = y - c.Y;
      TColor expected = Code(x, y, 1);
      if (px >= 0 && py >= 0 && px < 4 && py < 3) {
        const TColor p = pic.ScanLine(py)[px];
        if (!c.Transparent || p != kKey) expected = p;
      }
      ASSERT_EQ(target.Canvas()->Pixel(x, y), expected) << x << "," << y;
    }
  }
}

// JustLeftOfTarget places a picture 4 wide at x = -4, so it ends exactly where the target begins;
// JustBelowTarget starts at row 8, one past the last.
INSTANTIATE_TEST_SUITE_P(
    Places, DrawAtPoint,
    ::testing::Values(TDrawCase{"Inside", 3, 2, false}, TDrawCase{"InsideTransparent", 3, 2, true},
                      TDrawCase{"OverLeft", -2, 1, true}, TDrawCase{"OverRight", 8, 3, false},
                      TDrawCase{"OverTop", 4, -2, true}, TDrawCase{"OverBottom", 5, 6, false},
                      TDrawCase{"OverTopLeftCorner", -3, -2, false},
                      TDrawCase{"OverBottomRightCorner", 9, 7, true},
                      TDrawCase{"JustLeftOfTarget", -4, 0, false},
                      TDrawCase{"JustBelowTarget", 0, 8, false},
                      TDrawCase{"FarOutside", 1000, -1000, false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(Canvas, EmptyOrMissingPictureDrawsNothing) {
  TBitmap target;
  MakeCoded(target, 6, 5, 1);
  const std::vector<TColor> before = Snapshot(target);
  TBitmap empty;
  // A picture without pixels has no bottom-left one to take the automatic transparent colour from,
  // so drawing must cope before it looks for that colour.
  empty.SetTransparent(true);
  target.Canvas()->Draw(0, 0, &empty);
  target.Canvas()->Draw(0, 0, nullptr);
  target.Canvas()->StretchDraw(Rect(0, 0, 6, 5), &empty);
  target.Canvas()->StretchDraw(Rect(0, 0, 6, 5), nullptr);
  EXPECT_EQ(Snapshot(target), before);
}

TEST(Canvas, StretchDrawShrinkLeavesWholeColumnsAndRowsOut) {
  // The title background squeezed into a framed window's client area.
  constexpr std::int32_t W = 320, H = 200, w = 314, h = 173;
  TBitmap pic;
  MakeCoded(pic, W, H, 2);
  TBitmap target;
  MakeCoded(target, W, H, 1);
  target.Canvas()->StretchDraw(Rect(0, 0, w, h), &pic);

  std::set<std::int32_t> columns, rows;
  for (std::int32_t y = 0; y < H; ++y) {
    for (std::int32_t x = 0; x < W; ++x) {
      const TColor got = target.Canvas()->Pixel(x, y);
      if (x >= w || y >= h) {
        ASSERT_EQ(got, Code(x, y, 1)) << x << "," << y;
        continue;
      }
      // The picture column is the rounded-down quotient, with no blending of neighbours. Target
      // column 52 takes 52 * 320 / 314 = 52 and column 53 takes 54, so picture column 53 is one of
      // those left out.
      ASSERT_EQ(got, Code(x * W / w, y * H / h, 2)) << x << "," << y;
      // Undoes Code() to learn which picture column and row the pixel came from. The pixel was
      // just checked to carry tag 2, so the bits belong to the picture.
      columns.insert(static_cast<std::int32_t>(got & 0x1FF));
      rows.insert(static_cast<std::int32_t>((got >> 9) & 0xFF));
    }
  }
  // When shrinking, the picture position advances by more than one per target pixel, so no column
  // is used twice: 314 different columns leave 320 - 314 = 6 unused, and likewise 200 - 173 = 27
  // rows.
  EXPECT_EQ(W - static_cast<std::int32_t>(columns.size()), 6);
  EXPECT_EQ(H - static_cast<std::int32_t>(rows.size()), 27);
}

TEST(Canvas, StretchDrawEnlargeRepeatsColumnsAndRows) {
  constexpr TColor A = 0x0000AA, B = 0x00BB00, C = 0xCC0000, D = 0x000D0D;
  TBitmap pic;
  pic.SetSize(3, 2);
  pic.WritableScanLine(0)[0] = A;
  pic.WritableScanLine(0)[1] = B;
  pic.WritableScanLine(0)[2] = C;
  pic.WritableScanLine(1)[0] = D;
  pic.WritableScanLine(1)[1] = D;
  pic.WritableScanLine(1)[2] = A;
  TBitmap target;
  target.SetSize(7, 3);
  // Column x takes x * 3 / 7 rounded down: x = 2 gives 6 / 7 = 0, x = 3 gives 9 / 7 = 1 and x = 5
  // gives 15 / 7 = 2. Rows take y * 2 / 3 in the same way.
  target.Canvas()->StretchDraw(Rect(0, 0, 7, 3), &pic);
  // Columns 0 0 0 1 1 2 2; rows 0 0 1.
  EXPECT_EQ(Snapshot(target), (std::vector<TColor>{A, A, A, B, B, C, C,  //
                                                   A, A, A, B, B, C, C,  //
                                                   D, D, D, D, D, A, A}));
}

struct TStretchCase {
  const char* Name;
  std::int32_t PicW, PicH;
  TRect R;
  std::int32_t TargetW, TargetH;
  bool Transparent;
};

void PrintTo(const TStretchCase& c, std::ostream* os) { *os << c.Name; }

class StretchDrawCases : public ::testing::TestWithParam<TStretchCase> {};

TEST_P(StretchDrawCases, EveryCoveredPixelTakesItsNearestPicturePixel) {
  const TStretchCase& c = GetParam();
  TBitmap pic;
  MakeCoded(pic, c.PicW, c.PicH, 2);
  // The automatic transparent colour is the bottom-left pixel's; give two
  // more pixels that colour.
  const TColor key = Code(0, c.PicH - 1, 2);
  // One in the top-right corner and one near the centre, so the key colour also turns up away from
  // the corner that defines it. In the cases without transparency these pixels must be copied like
  // the rest.
  pic.WritableScanLine(0)[c.PicW - 1] = key;
  pic.WritableScanLine(c.PicH / 2)[c.PicW / 2] = key;
  pic.SetTransparent(c.Transparent);
  TBitmap target;
  MakeCoded(target, c.TargetW, c.TargetH, 1);
  target.Canvas()->StretchDraw(c.R, &pic);

  // Needs 64 bits: in the Widest case Right - Left is 4294967295. Target column 0 then gives
  // 2147483648 * 4 / 4294967295 = 2, and the whole 6 x 5 target takes its colour from picture
  // pixel (2, 1).
  const std::int64_t rw = static_cast<std::int64_t>(c.R.Right) - c.R.Left;
  const std::int64_t rh = static_cast<std::int64_t>(c.R.Bottom) - c.R.Top;
  for (std::int32_t y = 0; y < c.TargetH; ++y) {
    for (std::int32_t x = 0; x < c.TargetW; ++x) {
      TColor expected = Code(x, y, 1);
      // Also guards the divisions below: for an empty or inverted rectangle rw or rh is zero or
      // negative, but no pixel passes this test.
      if (x >= c.R.Left && x < c.R.Right && y >= c.R.Top && y < c.R.Bottom) {
        // Scaled by the full width of the rectangle, not by the part that is visible. For
        // OverTopLeft, 8 wide from x = -3 with a picture 4 wide, target column 0 takes 3 * 4 / 8 =
        // 1.
        const auto px = static_cast<std::int32_t>((std::int64_t{x} - c.R.Left) * c.PicW / rw);
        const auto py = static_cast<std::int32_t>((std::int64_t{y} - c.R.Top) * c.PicH / rh);
        const TColor p = pic.ScanLine(py)[px];
        if (!c.Transparent || p != key) expected = p;
      }
      ASSERT_EQ(target.Canvas()->Pixel(x, y), expected) << x << "," << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Rects, StretchDrawCases,
    ::testing::Values(TStretchCase{"Enlarge", 3, 2, Rect(0, 0, 7, 5), 7, 5, false},
                      TStretchCase{"EnlargeTransparent", 3, 4, Rect(1, 0, 7, 9), 8, 9, true},
                      TStretchCase{"ShrinkTransparent", 12, 10, Rect(0, 0, 5, 4), 6, 5, true},
                      TStretchCase{"WiderAndFlatter", 4, 6, Rect(1, 1, 10, 3), 11, 4, false},
                      TStretchCase{"NarrowerAndTaller", 9, 2, Rect(0, 1, 4, 8), 5, 9, false},
                      TStretchCase{"SameSize", 5, 4, Rect(1, 1, 6, 5), 7, 6, true},
                      TStretchCase{"OverTopLeft", 4, 3, Rect(-3, -2, 5, 4), 6, 5, false},
                      TStretchCase{"OverBottomRight", 4, 3, Rect(3, 2, 12, 9), 6, 5, true},
                      TStretchCase{"AroundTarget", 5, 5, Rect(-4, -4, 10, 9), 6, 5, false},
                      TStretchCase{"OutsideTarget", 4, 3, Rect(6, 0, 10, 3), 6, 5, false},
                      TStretchCase{"EmptyRect", 4, 3, Rect(2, 2, 2, 5), 6, 5, false},
                      TStretchCase{"InvertedRect", 4, 3, Rect(4, 4, 1, 1), 6, 5, false},
                      TStretchCase{"Widest", 4, 3,
                                   Rect(-2147483647 - 1, -2147483647 - 1, 2147483647, 2147483647),
                                   6, 5, false}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(Canvas, PictureDrawnOntoItselfReadsTheOriginal) {
  TBitmap b;
  MakeCoded(b, 6, 5, 1);
  // Source and target overlap. Pixel (4, 2) must receive the old (2, 1), yet (2, 1) itself is
  // overwritten with the old (0, 0); a plain copy from the top down would pass that on instead.
  b.Canvas()->Draw(2, 1, &b);
  for (std::int32_t y = 0; y < 5; ++y) {
    for (std::int32_t x = 0; x < 6; ++x) {
      const TColor expected = x >= 2 && y >= 1 ? Code(x - 2, y - 1, 1) : Code(x, y, 1);
      ASSERT_EQ(b.Canvas()->Pixel(x, y), expected) << x << "," << y;
    }
  }
  // The first drawing changed the picture, so it is coded afresh before the stretched one.
  // Squeezing 6 x 5 into 5 x 4 then leaves out the last column and the last row, since 4 * 6 / 5 =
  // 4 and 3 * 5 / 4 = 3.
  MakeCoded(b, 6, 5, 1);
  b.Canvas()->StretchDraw(Rect(1, 1, 6, 5), &b);
  for (std::int32_t y = 0; y < 5; ++y) {
    for (std::int32_t x = 0; x < 6; ++x) {
      const TColor expected =
          x >= 1 && y >= 1 ? Code((x - 1) * 6 / 5, (y - 1) * 5 / 4, 1) : Code(x, y, 1);
      ASSERT_EQ(b.Canvas()->Pixel(x, y), expected) << x << "," << y;
    }
  }
}

TEST(BitBlt, RasterOperationsCombineExactly) {
  const std::vector<TColor> dest = {0x00F0F0F0, 0x000000FF, 0x00000000, 0x00FFFFFF};
  const std::vector<TColor> src = {0x000F0FF0, 0x00FFFFFF, 0x00123456, 0x00000000};
  struct TOpCase {
    DWORD Rop;
    std::vector<TColor> Expected;
  };
  // The operations work bit by bit on source and destination. For the first pixel, F0F0F0 and
  // 0F0FF0 give 0000F0 with SRCAND and FFFFF0 with SRCPAINT; SRCCOPY ignores the destination.
  const TOpCase cases[] = {
      {SRCCOPY, src},
      {SRCAND, {0x000000F0, 0x000000FF, 0x00000000, 0x00000000}},
      {SRCPAINT, {0x00FFFFF0, 0x00FFFFFF, 0x00123456, 0x00FFFFFF}},
  };
  for (const TOpCase& c : cases) {
    // New pictures for each operation, because the transfer overwrites the destination that the
    // next case needs.
    TBitmap d, s;
    d.SetSize(4, 1);
    s.SetSize(4, 1);
    for (std::int32_t x = 0; x < 4; ++x) {
      d.WritableScanLine(0)[x] = dest[static_cast<std::size_t>(x)];
      s.WritableScanLine(0)[x] = src[static_cast<std::size_t>(x)];
    }
    EXPECT_TRUE(BitBlt(d.Canvas()->Handle(), 0, 0, 4, 1, s.Canvas()->Handle(), 0, 0, c.Rop));
    EXPECT_EQ(Snapshot(d), c.Expected) << std::hex << c.Rop;
  }
}

// For every bit, (d AND s) OR s equals s, so the coded background must vanish under the glyph
// whatever it held. Black, white and mixed colours are among the cells to exercise bits that are
// clear, set and both.
TEST(BitBlt, AndThenOrOfTheSameSourceGivesTheSource) {
  TBitmap target, glyph;
  MakeCoded(target, 6, 4, 1);
  glyph.SetSize(4, 2);
  const TColor cells[] = {clBlack, clWhite, clRed, clGreen, clBlack, 0x00808080, clBlack, kInk};
  for (std::int32_t i = 0; i < 8; ++i) glyph.WritableScanLine(i / 4)[i % 4] = cells[i];
  ASSERT_TRUE(
      BitBlt(target.Canvas()->Handle(), 1, 1, 4, 2, glyph.Canvas()->Handle(), 0, 0, SRCAND));
  ASSERT_TRUE(
      BitBlt(target.Canvas()->Handle(), 1, 1, 4, 2, glyph.Canvas()->Handle(), 0, 0, SRCPAINT));
  for (std::int32_t y = 0; y < 4; ++y) {
    for (std::int32_t x = 0; x < 6; ++x) {
      const bool covered = x >= 1 && x < 5 && y >= 1 && y < 3;
      // Turns the target position back into an index of cells, with the block starting at (1, 1).
      // Target (2, 2) is cells[1 * 4 + 2 - 1], the sixth entry.
      EXPECT_EQ(target.Canvas()->Pixel(x, y), covered ? cells[(y - 1) * 4 + x - 1] : Code(x, y, 1))
          << x << "," << y;
    }
  }
}

// XSrc and YSrc name the source pixel that lines up with X, Y, and may be negative; the transfer
// then has nothing to read for its first columns or rows.
struct TBlitCase {
  const char* Name;
  std::int32_t X, Y, W, H, XSrc, YSrc;
};

void PrintTo(const TBlitCase& c, std::ostream* os) { *os << c.Name; }

class BitBltClip : public ::testing::TestWithParam<TBlitCase> {};

// Target 8 x 6, source 5 x 4.
TEST_P(BitBltClip, TransfersOnlyWhereBothSurfacesAre) {
  const TBlitCase& c = GetParam();
  for (const DWORD rop : {SRCCOPY, SRCAND, SRCPAINT}) {
    TBitmap d, s;
    MakeCoded(d, 8, 6, 1);
    MakeCoded(s, 5, 4, 2);
    // Success is expected in every case, including those where clipping or an empty size leaves
    // nothing to transfer.
    EXPECT_TRUE(BitBlt(d.Canvas()->Handle(), c.X, c.Y, c.W, c.H, s.Canvas()->Handle(), c.XSrc,
                       c.YSrc, rop));
    for (std::int32_t y = 0; y < 6; ++y) {
      for (std::int32_t x = 0; x < 8; ++x) {
        const TColor old = Code(x, y, 1);
        TColor expected = old;
        // Clipping on one surface must not shift the other. For OverSourceLeft, x = 2 maps to
        // source column -2 and stays untouched, and x = 4 is the first to map to column 0, so only
        // target columns 4 and 5 change.
        const std::int32_t sx = x - c.X + c.XSrc, sy = y - c.Y + c.YSrc;
        if (x >= c.X && x < c.X + c.W && y >= c.Y && y < c.Y + c.H && sx >= 0 && sy >= 0 &&
            sx < 5 && sy < 4) {
          const TColor from = Code(sx, sy, 2);
          expected = rop == SRCCOPY ? from : rop == SRCAND ? (old & from) : (old | from);
        }
        ASSERT_EQ(d.Canvas()->Pixel(x, y), expected)
            << std::hex << rop << std::dec << " at " << x << "," << y;
      }
    }
  }
}

// LargerThanBoth lines target (0, 0) up with source (2, 2), since -5 and -3 differ by 2, so only 3
// x 2 pixels have both a source and a target. NegativeSize must transfer nothing, not a mirrored
// block.
INSTANTIATE_TEST_SUITE_P(Rects, BitBltClip,
                         ::testing::Values(TBlitCase{"Inside", 2, 1, 3, 2, 1, 1},
                                           TBlitCase{"WholeSource", 1, 1, 5, 4, 0, 0},
                                           TBlitCase{"OverTargetLeft", -2, 1, 4, 3, 0, 0},
                                           TBlitCase{"OverTargetTop", 3, -3, 2, 4, 1, 0},
                                           TBlitCase{"OverTargetRight", 6, 0, 5, 4, 0, 0},
                                           TBlitCase{"OverTargetBottom", 0, 4, 5, 4, 0, 0},
                                           TBlitCase{"OverSourceLeft", 2, 2, 4, 2, -2, 0},
                                           TBlitCase{"OverSourceTop", 2, 2, 3, 3, 0, -2},
                                           TBlitCase{"OverSourceRight", 0, 0, 6, 2, 3, 0},
                                           TBlitCase{"OverSourceBottom", 0, 0, 2, 6, 0, 2},
                                           TBlitCase{"NegativeEverywhere", -1, -2, 6, 6, -2, -1},
                                           TBlitCase{"LargerThanBoth", -5, -5, 30, 30, -3, -3},
                                           TBlitCase{"OutsideTarget", 8, 0, 3, 3, 0, 0},
                                           TBlitCase{"OutsideSource", 0, 0, 3, 3, 5, 0},
                                           TBlitCase{"ZeroWidth", 1, 1, 0, 3, 0, 0},
                                           TBlitCase{"NegativeSize", 4, 4, -3, -3, 0, 0}),
                         [](const auto& info) { return std::string(info.param.Name); });

// The shifts go both towards and away from the origin, so no single fixed copying order passes
// them all. Moving right by one, a copy from left to right would smear column 0 across the row;
// moving up, a copy from the bottom would spoil rows still to be read.
TEST(BitBlt, OverlappingTransferWithinOneSurfaceReadsTheOriginal) {
  struct TShift {
    std::int32_t X, Y, XSrc, YSrc;
  };
  for (const TShift& m : {TShift{2, 1, 0, 0}, TShift{0, 0, 2, 1}, TShift{1, 0, 0, 0},
                          TShift{0, 1, 0, 0}, TShift{0, 0, 0, 1}}) {
    TBitmap b;
    MakeCoded(b, 7, 5, 1);
    ASSERT_TRUE(BitBlt(b.Canvas()->Handle(), m.X, m.Y, 5, 4, b.Canvas()->Handle(), m.XSrc, m.YSrc,
                       SRCCOPY));
    for (std::int32_t y = 0; y < 5; ++y) {
      for (std::int32_t x = 0; x < 7; ++x) {
        const bool covered = x >= m.X && x < m.X + 5 && y >= m.Y && y < m.Y + 4;
        const TColor expected =
            covered ? Code(x - m.X + m.XSrc, y - m.Y + m.YSrc, 1) : Code(x, y, 1);
        ASSERT_EQ(b.Canvas()->Pixel(x, y), expected)
            << "shift " << m.X << "," << m.Y << " from " << m.XSrc << "," << m.YSrc << " at " << x
            << "," << y;
      }
    }
  }
}

TEST(BitBlt, RefusesAMissingHandleOrAnUnknownOperation) {
  TBitmap d, s;
  MakeCoded(d, 3, 3, 1);
  MakeCoded(s, 3, 3, 2);
  const std::vector<TColor> before = Snapshot(d);
  EXPECT_FALSE(BitBlt(nullptr, 0, 0, 3, 3, s.Canvas()->Handle(), 0, 0, SRCCOPY));
  EXPECT_FALSE(BitBlt(d.Canvas()->Handle(), 0, 0, 3, 3, nullptr, 0, 0, SRCCOPY));
  EXPECT_FALSE(BitBlt(d.Canvas()->Handle(), 0, 0, 3, 3, s.Canvas()->Handle(), 0, 0, 0x00660046));
  // The refusals must come before any pixel is written, so the destination is compared as a whole
  // after all three calls.
  EXPECT_EQ(Snapshot(d), before);
}

// A system colour is drawn as the system has it; on this desktop, which has
// none of its own, the button face is the stand-in's grey.
TEST(SystemColours, AreResolvedWhenDrawn) {
  TBitmap b;
  b.SetSize(3, 1);
  // One pixel for each way of painting: the brush through FillRect, SetPixel directly, and the pen
  // through Polyline. Each must store the resolved colour, not the system colour's constant.
  b.Canvas()->Brush.Color = clBtnFace;
  b.Canvas()->FillRect(Rect(0, 0, 1, 1));
  b.Canvas()->SetPixel(1, 0, clBtnFace);
  b.Canvas()->Pen.Color = clBtnFace;
  // Draws only pixel 2; the end point (3, 0) is left out and lies past the picture anyway.
  b.Canvas()->Polyline({Point(2, 0), Point(3, 0)});
#if !defined(_WIN32)
  // On Windows the button face depends on the user's settings, so the exact grey is checked only
  // elsewhere; the checks below hold on both.
  EXPECT_EQ(ColorToRGB(clBtnFace), RGB(212, 208, 200));
#endif
  for (int x = 0; x < 3; ++x) EXPECT_EQ(b.Canvas()->Pixel(x, 0), ColorToRGB(clBtnFace)) << x;
  // A resolved colour has a clear top byte, a plain colour passes through unchanged, and clInvalid
  // must stay recognisable instead of being turned into some drawable colour.
  EXPECT_EQ(ColorToRGB(clBtnFace) & 0xFF000000u, 0u);
  EXPECT_EQ(ColorToRGB(RGB(1, 2, 3)), RGB(1, 2, 3));
  EXPECT_EQ(ColorToRGB(clInvalid), clInvalid);
}
