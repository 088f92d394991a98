// BlitCell, the character-to-cell table and DrawString, over a made-up glyph
// sheet whose every pixel names its cell and its place in the cell.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "EmbeddedResources.h"
#include "FrameworkFixtures.h"
#include "U_base.h"

namespace {

using fwtest::kSentinel;
using fwtest::PixelsAre;

// The sheet is one row of 40 square cells, 320 x 8 pixels in all.
constexpr int kCells = 40;
constexpr int kCell = 8;

// Pixel (cx, cy) of cell k: black on one diagonal pattern, so that the black
// of a cell is transferred as well, otherwise a colour unique to (k, cx, cy).
TColor SheetColor(int k, int cx, int cy) {
  // Among any five neighbouring pixels of a cell's row one is black, so each row of a cell has
  // some. SheetColor(0, 0, 0) is black, while SheetColor(0, 1, 0) is RGB(1, 0x48, 0x55).
  if ((cx + 2 * cy + k) % 5 == 0) return clBlack;
  // Red holds the cell and green the place in it. Green reaches at most 0x40 + 56 + 7 = 127 and
  // red at most 40, so neither wraps, and as red is at least 1 no such colour is black.
  return RGB(static_cast<std::uint8_t>(1 + k), static_cast<std::uint8_t>(0x40 + cx * 8 + cy), 0x55);
}

std::unique_ptr<TBitmap> MakeSheet() {
  auto sheet = fwtest::MakeFilled(kCells * kCell, kCell, clBlack);
  for (int y = 0; y < kCell; ++y) {
    for (int x = 0; x < kCells * kCell; ++x) {
      // Column 100 of the sheet, for example, is cell 12, column 4.
      sheet->WritableScanLine(y)[x] = SheetColor(x / kCell, x % kCell, y);
    }
  }
  return sheet;
}

// ---------------------------------------------------------------- BlitCell

struct BlitCase {
  const char* Name;
  std::int32_t TargetX, TargetY, Width, Height, SourceX, SourceY;
};

void PrintTo(const BlitCase& c, std::ostream* os) { *os << c.Name; }

class BlitCellTest : public ::testing::TestWithParam<BlitCase> {};

TEST_P(BlitCellTest, LeavesExactlyTheSourceRectangleInsideTheTarget) {
  const BlitCase& c = GetParam();
  constexpr int kW = 20, kH = 12;
  auto target = fwtest::MakeFilled(kW, kH, kSentinel);
  auto source = MakeSheet();
  BlitCell(target.get(), c.TargetX, c.TargetY, c.Width, c.Height, source.get(), c.SourceX,
           c.SourceY);
  // Counted inside the comparison below, which calls the lambda for the target's pixels.
  int blackCopied = 0;
  EXPECT_TRUE(PixelsAre(*target, kW, kH, [&](int x, int y) {
    // The source pixel that belongs to this target pixel. At target (-5, -3) with source column
    // 160, target pixel (0, 0) takes sheet pixel (165, 3).
    const std::int64_t sx = std::int64_t{x} - c.TargetX + c.SourceX;
    const std::int64_t sy = std::int64_t{y} - c.TargetY + c.SourceY;
    // A pixel changes only if it lies in the target rectangle and its source pixel exists. The
    // distance is compared with Width instead of adding Width to TargetX, and in 64 bits, since
    // the far case would overflow a 32-bit right edge.
    const bool inside = x >= c.TargetX && x - std::int64_t{c.TargetX} < c.Width && y >= c.TargetY &&
                        y - std::int64_t{c.TargetY} < c.Height && sx >= 0 && sy >= 0 &&
                        sx < source->Width() && sy < source->Height();
    if (!inside) return kSentinel;
    const TColor s = source->ScanLine(static_cast<int>(sy))[sx];
    if (s == clBlack) ++blackCopied;
    return s;
  }));
  // Every case that copies anything copies some black too.
  const bool copiesSomething = c.Width > 0 && c.Height > 0 && c.TargetX < kW && c.TargetY < kH &&
                               std::int64_t{c.TargetX} + c.Width > 0 &&
                               std::int64_t{c.TargetY} + c.Height > 0;
  // Checks the cases themselves: a rectangle without black pixels would say nothing about whether
  // black is transferred. The condition looks at the target alone, so a new case must also start
  // within the sheet.
  if (copiesSomething) {
    EXPECT_GT(blackCopied, 0);
  }
}

// Two cases are cut by the sheet and not by the target's edge alone. Past the sheet's end, the
// source starts at column 316 and has 4 columns left, so target columns 4 to 7 keep the sentinel.
// The 20 rows of the large case meet a sheet 8 high, so target rows 6 and below stay as they were.
INSTANTIATE_TEST_SUITE_P(
    Rectangles, BlitCellTest,
    ::testing::Values(BlitCase{"Inside", 3, 2, 8, 8, 8 * 12, 0},
                      BlitCase{"WideAndLow", 1, 7, 17, 3, 5, 4},
                      BlitCase{"PastTheRightAndBottom", 15, 8, 8, 8, 8 * 37, 0},
                      BlitCase{"LeftAndAboveTheTarget", -5, -3, 8, 8, 8 * 20, 0},
                      BlitCase{"LargerThanTheTarget", -2, -2, 30, 20, 0, 0},
                      BlitCase{"WhollyRightOfTheTarget", 20, 0, 8, 8, 0, 0},
                      BlitCase{"WhollyLeftOfTheTarget", -8, 0, 8, 8, 0, 0},
                      BlitCase{"PastTheSheetsEnd", 0, 0, 8, 8, 8 * 39 + 4, 0},
                      BlitCase{"NoWidth", 4, 4, 0, 8, 0, 0},
                      BlitCase{"NegativeHeight", 4, 4, 8, -3, 0, 0},
                      BlitCase{"FarCoordinates", std::numeric_limits<std::int32_t>::max() - 3,
                               std::numeric_limits<std::int32_t>::min(), 8, 8, 0, 0}),
    [](const ::testing::TestParamInfo<BlitCase>& i) { return std::string(i.param.Name); });

TEST(BlitCell, ReplacesBrightPixelsWithTheCellsBlack) {
  // (D AND S) OR S: a white target under a black source pixel turns black.
  auto target = fwtest::MakeFilled(8, 8, clWhite);
  auto sheet = MakeSheet();
  // The AND clears the white wherever the source is black, and the OR then puts the source's bits
  // in, so the result equals S whatever D was. With the OR alone, white would stay white
  // everywhere.
  BlitCell(target.get(), 0, 0, 8, 8, sheet.get(), 0, 0);
  EXPECT_EQ(target->ScanLine(0)[0], clBlack);  // SheetColor(0, 0, 0)
  EXPECT_EQ(target->ScanLine(0)[1], SheetColor(0, 1, 0));
}

// -------------------------------------------------------------- GlyphCell

// The table as the glyph sheet's cell order lays it down.
int ExpectedCell(int byte) {
  // Digits take cells 0 to 9, the asterisk 10 and the small letters 11 to 36, so 'z' is 11 + 25.
  // The byte is an int from 0 to 255, which keeps values above 127 positive. All others give -1,
  // meaning no cell.
  if (byte == ' ') return 37;
  if (byte == '%') return 38;
  if (byte == '*') return 10;
  if (byte >= '0' && byte <= '9') return byte - '0';
  if (byte >= 'a' && byte <= 'z') return 11 + byte - 'a';
  return -1;
}

TEST(GlyphCell, MapsEveryByteAndNoneToCell39) {
  int withCell = 0;
  for (int byte = 0; byte < 256; ++byte) {
    const int cell = GlyphCell(static_cast<unsigned char>(byte));
    EXPECT_EQ(cell, ExpectedCell(byte)) << "byte " << byte;
    EXPECT_NE(cell, 39) << "byte " << byte;
    if (cell >= 0) ++withCell;
  }
  EXPECT_EQ(withCell, 39);  // cells 0 to 38, one character each
}

// Written as plain numbers, so they also hold the formula in ExpectedCell to account. Capitals
// have no cell of their own and aren't folded to small letters.
TEST(GlyphCell, SpotValues) {
  EXPECT_EQ(GlyphCell('a'), 11);
  EXPECT_EQ(GlyphCell('z'), 36);
  EXPECT_EQ(GlyphCell('0'), 0);
  EXPECT_EQ(GlyphCell('9'), 9);
  EXPECT_EQ(GlyphCell('A'), -1);
  EXPECT_EQ(GlyphCell('Z'), -1);
  EXPECT_EQ(GlyphCell(0xE9), -1);
}

// ------------------------------------------------------------- DrawString

struct StringCase {
  const char* Name;
  std::string Text;
  std::int32_t X, Y;
  // The cell drawn for each character, -1 where nothing is drawn.
  std::vector<int> Cells;
};

void PrintTo(const StringCase& c, std::ostream* os) { *os << c.Name; }

class DrawStringTest : public ::testing::TestWithParam<StringCase> {};

constexpr int kTargetW = 100, kTargetH = 20;

TEST_P(DrawStringTest, DrawsEachCellWhereItsCharacterStands) {
  const StringCase& c = GetParam();
  // Cells is indexed by character position below, so a case with a shorter list would read past
  // its end.
  ASSERT_EQ(c.Cells.size(), c.Text.size());
  auto target = fwtest::MakeFilled(kTargetW, kTargetH, kSentinel);
  auto sheet = MakeSheet();
  const auto before = fwtest::PixelsOf(*sheet);
  DrawString(target.get(), sheet.get(), kCell, c.Text, c.X, c.Y);
  EXPECT_TRUE(PixelsAre(*target, kTargetW, kTargetH, [&](int x, int y) {
    const std::int64_t dx = std::int64_t{x} - c.X, dy = std::int64_t{y} - c.Y;
    // This test comes before the lookup, so an empty text gives the sentinel everywhere and Cells
    // is not touched.
    if (dx < 0 || dy < 0 || dy >= kCell || dx >= kCell * std::int64_t(c.Text.size())) {
      return kSentinel;
    }
    // With X = 6, target column 31 gives dx = 25, which is character 3, column 1 of its cell. A
    // cell of -1 leaves the square alone but still takes up its 8 pixels, so the characters after
    // it don't move.
    const int k = c.Cells[static_cast<std::size_t>(dx / kCell)];
    return k < 0 ? kSentinel : SheetColor(k, static_cast<int>(dx % kCell), static_cast<int>(dy));
  }));
  EXPECT_EQ(fwtest::PixelsOf(*sheet), before) << "the sheet is only read";
}

// The letters count from 11, so 'b' is 12, and the space in the middle is cell 37.
const std::vector<int> kBeginGame = {12, 15, 17, 19, 24, 37, 17, 11, 23, 15};

// Strings with an embedded nul need their length passed, as a plain literal would end at the nul.
// At X = 70 three whole cells and 6 columns of the fourth fit; at X = -11 the first character is
// gone and the second loses 3 columns; at X = -24 three characters end just before column 0.
INSTANTIATE_TEST_SUITE_P(
    Texts, DrawStringTest,
    ::testing::Values(StringCase{"Empty", "", 5, 5, {}},
                      StringCase{"BeginGame", "begin game", 6, 3, kBeginGame},
                      StringCase{"CapitalsLeaveTheirSquares",
                                 "Begin Game",
                                 6,
                                 3,
                                 {-1, 15, 17, 19, 24, 37, -1, 11, 23, 15}},
                      StringCase{"DigitsAndPercent", "50%", 1, 0, {5, 0, 38}},
                      StringCase{"Asterisk", "a*b", 40, 12, {11, 10, 12}},
                      StringCase{"NoCellStillAdvances",
                                 std::string("\x01\x1f!#&./:@AZ[`{~\x7f\x80\xa0\xff", 18), 0, 0,
                                 std::vector<int>(18, -1)},
                      StringCase{"EmbeddedNulAdvances", std::string("a\0b", 3), 0, 0, {11, -1, 12}},
                      StringCase{"AllDigits", "0123456789", 10, 6, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}},
                      StringCase{"CutAtTheRightEdge", "begin game", 70, 4, kBeginGame},
                      StringCase{"NegativeX", "begin game", -11, 4, kBeginGame},
                      StringCase{"PartlyBelow", "50%", 3, 15, {5, 0, 38}},
                      StringCase{"PartlyAbove", "50%", 3, -5, {5, 0, 38}},
                      StringCase{"WhollyLeft", "xyz", -24, 0, {34, 35, 36}}),
    [](const ::testing::TestParamInfo<StringCase>& i) { return std::string(i.param.Name); });

TEST(DrawString, EveryByteDrawsItsCellOrNothing) {
  auto sheet = MakeSheet();
  for (int byte = 0; byte < 256; ++byte) {
    auto target = fwtest::MakeFilled(8, 8, kSentinel);
    // The length of 1 makes byte 0 a real character instead of an empty string. Bytes above 127
    // may be negative as char, so this also covers how DrawString turns them into a table index.
    DrawString(target.get(), sheet.get(), kCell, std::string(1, static_cast<char>(byte)), 0, 0);
    const int k = ExpectedCell(byte);
    EXPECT_TRUE(PixelsAre(*target, 8, 8,
                          [&](int x, int y) { return k < 0 ? kSentinel : SheetColor(k, x, y); }))
        << "byte " << byte;
  }
}

TEST(DrawString, PenNearTheLargestCoordinateDrawsNothing) {
  auto target = fwtest::MakeFilled(8, 8, kSentinel);
  auto sheet = MakeSheet();
  // Ten characters need 80 pixels but 20 are left below the largest number, so a 32-bit pen would
  // pass it on the third step and could wrap round to the left of the target.
  DrawString(target.get(), sheet.get(), kCell, "begin game",
             std::numeric_limits<std::int32_t>::max() - 20, 0);
  DrawString(target.get(), sheet.get(), kCell, "ab", std::numeric_limits<std::int32_t>::min(), 0);
  EXPECT_TRUE(PixelsAre(*target, 8, 8, [](int, int) { return kSentinel; }));
}

TEST(DrawString, RealSheetSpaceIsABlackSquare) {
  // Must come before the sheet is loaded, since it supplies the resources in which the name is
  // looked up.
  fwtest::ScopedResources resources(EmbeddedResources());
  TBitmap sheet;
  sheet.LoadFromResourceName("FONT");
  auto target = fwtest::MakeFilled(90, 10, clWhite);
  DrawString(target.get(), &sheet, kCell, "begin game", 3, 1);
  for (int y = 1; y < 9; ++y) {
    // The space is character 5, so its square starts at 3 + 5 * 8 = 43 and ends at column 50, in
    // rows 1 to 8. On a white target, black shows that the cell was really drawn and not skipped.
    for (int x = 43; x < 51; ++x) EXPECT_EQ(target->ScanLine(y)[x], clBlack) << x << ", " << y;
  }
  // The letters beside it bring their cells along, not the white.
  EXPECT_EQ(target->ScanLine(1)[3], sheet.ScanLine(0)[12 * kCell]);
}

}  // namespace
