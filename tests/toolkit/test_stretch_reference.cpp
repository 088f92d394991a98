// StretchDraw against a plain loop that takes every target pixel's picture
// pixel by the nearest-neighbour rule, over many sizes and placements, from
// pseudo-random pictures.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "Graphics.h"

namespace {

// A fixed-seed generator, so that a failure repeats.
class TRandom {
 public:
  explicit TRandom(std::uint32_t seed) : State_(seed) {}
  std::uint32_t Next() {
    State_ ^= State_ << 13;
    State_ ^= State_ >> 17;
    State_ ^= State_ << 5;
    return State_;
  }

 private:
  std::uint32_t State_;
};

enum class TKey { None, Auto, Fixed };

struct TCase {
  const char* Name;
  std::int32_t PicW, PicH;
  TRect R;
  std::int32_t TargetW, TargetH;
  TKey Key;
};

void PrintTo(const TCase& c, std::ostream* os) { *os << c.Name; }

constexpr TColor kFixedKey = 0x00FF00FF;

// Random colours; about one pixel in four takes the transparent colour that
// the case uses (the bottom-left pixel's in automatic mode), so that keyed
// pixels fall inside copied runs as well as between them.
void MakePicture(TBitmap& pic, const TCase& c, std::uint32_t seed) {
  TRandom random(seed);
  pic.SetSize(c.PicW, c.PicH);
  const TColor autoKey = random.Next() & 0x00FFFFFF;
  for (std::int32_t y = 0; y < c.PicH; ++y) {
    TColor* row = pic.WritableScanLine(y);
    for (std::int32_t x = 0; x < c.PicW; ++x) {
      const std::uint32_t v = random.Next();
      row[x] = (v >> 8) & 0x00FFFFFF;
      if (c.Key != TKey::None && (v & 3) == 0) row[x] = c.Key == TKey::Auto ? autoKey : kFixedKey;
    }
  }
  if (c.Key == TKey::Auto) pic.WritableScanLine(c.PicH - 1)[0] = autoKey;
  if (c.Key == TKey::Fixed) pic.SetTransparentColor(kFixedKey);
  pic.SetTransparent(c.Key != TKey::None);
}

std::vector<TColor> Reference(const TBitmap& pic, const TBitmap& before, const TRect& r) {
  std::vector<TColor> out = before.Canvas()->Surface().Pixels();
  const std::int64_t rw = std::int64_t{r.Right} - r.Left;
  const std::int64_t rh = std::int64_t{r.Bottom} - r.Top;
  if (rw <= 0 || rh <= 0) return out;
  const TColor key = pic.TransparentColor() & 0x00FFFFFF;
  for (std::int32_t y = 0; y < before.Height(); ++y) {
    if (y < r.Top || y >= r.Bottom) continue;
    for (std::int32_t x = 0; x < before.Width(); ++x) {
      if (x < r.Left || x >= r.Right) continue;
      const std::int64_t px = (std::int64_t{x} - r.Left) * pic.Width() / rw;
      const std::int64_t py = (std::int64_t{y} - r.Top) * pic.Height() / rh;
      const TColor p = pic.ScanLine(static_cast<std::int32_t>(py))[px];
      if (pic.Transparent() && (p & 0x00FFFFFF) == key) continue;
      out[static_cast<std::size_t>(y) * before.Width() + x] = p;
    }
  }
  return out;
}

// The first differing pixel, for a readable failure.
::testing::AssertionResult SamePixels(const std::vector<TColor>& got,
                                      const std::vector<TColor>& want, std::int32_t width) {
  if (got.size() != want.size()) return ::testing::AssertionFailure() << "sizes differ";
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (got[i] != want[i]) {
      return ::testing::AssertionFailure() << "pixel (" << i % width << ", " << i / width << ") is "
                                           << std::hex << got[i] << ", expected " << want[i];
    }
  }
  return ::testing::AssertionSuccess();
}

void CheckCase(const TCase& c, std::uint32_t seed) {
  TBitmap pic, target;
  MakePicture(pic, c, seed);
  TCase ground = c;
  ground.PicW = c.TargetW;
  ground.PicH = c.TargetH;
  ground.Key = TKey::None;
  MakePicture(target, ground, seed ^ 0xA5A5A5A5u);
  TBitmap before;
  before.Assign(&target);
  target.Canvas()->StretchDraw(c.R, &pic);
  EXPECT_TRUE(
      SamePixels(target.Canvas()->Surface().Pixels(), Reference(pic, before, c.R), c.TargetW));
}

class StretchReference : public ::testing::TestWithParam<TCase> {};

TEST_P(StretchReference, EveryPixelAsThePlainLoop) {
  for (std::uint32_t seed : {1u, 7u, 12345u}) {
    SCOPED_TRACE(seed);
    CheckCase(GetParam(), seed);
  }
}

constexpr std::int32_t kMin = -2147483647 - 1;
constexpr std::int32_t kMax = 2147483647;

INSTANTIATE_TEST_SUITE_P(
    Sizes, StretchReference,
    ::testing::Values(
        // Shrinking: long runs of consecutive columns, a few left out.
        TCase{"TitleClient", 320, 200, Rect(0, 0, 314, 173), 314, 173, TKey::None},
        TCase{"WideClient", 1920, 1080, Rect(0, 0, 1914, 1053), 1914, 1053, TKey::None},
        TCase{"ByOneColumn", 31, 29, Rect(0, 0, 30, 28), 30, 28, TKey::None},
        TCase{"RunsNearTheCopyLength", 100, 40, Rect(0, 0, 94, 37), 94, 37, TKey::None},
        TCase{"RunsShorterThanTheCopyLength", 100, 40, Rect(0, 0, 89, 37), 89, 37, TKey::None},
        TCase{"ByHalfAndMore", 100, 100, Rect(0, 0, 33, 17), 33, 17, TKey::None},
        TCase{"ToAFewColumns", 1000, 3, Rect(0, 0, 7, 2), 7, 2, TKey::None},
        TCase{"ToOneRow", 64, 64, Rect(0, 0, 63, 1), 63, 1, TKey::None},
        TCase{"ToOnePixel", 57, 31, Rect(0, 0, 1, 1), 1, 1, TKey::None},
        // Enlarging: repeated columns and rows.
        TCase{"PlayingClient", 320, 200, Rect(0, 0, 634, 453), 634, 453, TKey::None},
        TCase{"ByOneColumnWider", 31, 29, Rect(0, 0, 32, 30), 32, 30, TKey::None},
        TCase{"OnePixelPicture", 1, 1, Rect(0, 0, 50, 40), 50, 40, TKey::None},
        TCase{"OnePixelPictureToOnePixel", 1, 1, Rect(0, 0, 1, 1), 1, 1, TKey::None},
        TCase{"OnePixelPictureToARow", 1, 1, Rect(0, 0, 9, 1), 9, 1, TKey::None},
        TCase{"SmallToOdd", 3, 2, Rect(0, 0, 7, 5), 7, 5, TKey::None},
        TCase{"RowToBlock", 7, 1, Rect(0, 0, 100, 9), 100, 9, TKey::None},
        TCase{"SameSize", 17, 13, Rect(0, 0, 17, 13), 17, 13, TKey::None},
        // Mixed: one way across, the other way down.
        TCase{"NarrowerAndTaller", 40, 5, Rect(0, 0, 13, 50), 13, 50, TKey::None},
        TCase{"WiderAndFlatter", 5, 40, Rect(0, 0, 50, 13), 50, 13, TKey::None},
        TCase{"OddBothWays", 17, 13, Rect(2, 1, 21, 12), 23, 14, TKey::None},
        // Partly or wholly outside the target.
        TCase{"OverTopLeft", 30, 20, Rect(-7, -5, 40, 30), 30, 20, TKey::None},
        TCase{"OverBottomRight", 30, 20, Rect(10, 12, 70, 50), 30, 20, TKey::None},
        TCase{"EnlargedOverTopLeft", 5, 4, Rect(-9, -11, 20, 17), 15, 12, TKey::None},
        TCase{"AroundTheTarget", 300, 10, Rect(-1000000, -3, 1000000, 13), 40, 10, TKey::None},
        TCase{"MostlyAboveAndLeft", 10, 10, Rect(-100, -100, 5, 5), 10, 10, TKey::None},
        TCase{"Outside", 10, 10, Rect(50, 50, 60, 60), 10, 10, TKey::None},
        TCase{"Widest", 23, 19, Rect(kMin, kMin, kMax, kMax), 12, 9, TKey::None},
        TCase{"EmptyRect", 10, 10, Rect(3, 3, 3, 8), 10, 10, TKey::None},
        TCase{"InvertedRect", 10, 10, Rect(8, 8, 2, 2), 10, 10, TKey::None},
        // Transparent pictures: the key's pixels leave the target as it was.
        TCase{"TitleClientKeyed", 320, 200, Rect(0, 0, 314, 173), 314, 173, TKey::Auto},
        TCase{"ShrinkFixedKey", 100, 40, Rect(0, 0, 94, 37), 94, 37, TKey::Fixed},
        TCase{"EnlargeAutoKey", 20, 15, Rect(0, 0, 63, 44), 63, 44, TKey::Auto},
        TCase{"EnlargeFixedKey", 3, 2, Rect(1, 1, 12, 9), 14, 10, TKey::Fixed},
        TCase{"MixedFixedKey", 40, 5, Rect(0, 0, 13, 50), 13, 50, TKey::Fixed},
        TCase{"OverTopLeftKeyed", 30, 20, Rect(-7, -5, 40, 30), 30, 20, TKey::Auto},
        TCase{"OnePixelKeyed", 1, 1, Rect(0, 0, 5, 5), 5, 5, TKey::Auto}),
    [](const auto& info) { return std::string(info.param.Name); });

// The column plan of one call is kept for the next: a narrow stretch after a
// wide one, and a wide one after it, each look as if drawn alone.
TEST(StretchReferenceSequence, EachCallIndependentOfTheOneBefore) {
  const TCase cases[] = {
      {"Wide", 640, 48, Rect(0, 0, 634, 40), 634, 40, TKey::None},
      {"Narrow", 9, 48, Rect(0, 0, 4, 40), 634, 40, TKey::Auto},
      {"WideAgain", 200, 48, Rect(-3, 0, 600, 40), 634, 40, TKey::None},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    CheckCase(c, 99);
  }
}

}  // namespace
