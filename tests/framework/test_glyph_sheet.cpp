// The embedded glyph sheet "FONT" and icon "MAINICON": their stored format,
// colours and, for the sheet, the drawing style of every cell. A picture of
// the sheet enlarged for a person to look at is the build's target
// glyph_sheet_review (tools/reviewfont.cpp).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "BmpCodec.h"
#include "EmbeddedResources.h"
#include "Resources.h"

namespace {

// Cells lie side by side, 40 times 8 pixels making the sheet's 320 columns, so cell n starts at
// column 8n.
constexpr int kCells = 40;
constexpr int kSheetWidth = 320;
// A 40-byte header and 256 colours of four bytes come before the pixels, so they start at byte
// 1064. With 320 times 8 pixel bytes the whole resource is 3624 bytes, the size SetUp insists on.
constexpr std::size_t kPixelsOffset = 40 + 256 * 4;

// Compares names exactly, capitals included, and gives nullptr when nothing matches. The pointer
// leads into the array the table refers to, not into the local copy of the table, so it stays
// usable after the return.
const TResourceEntry* Lookup(const char* name) {
  const TResourceTable table = EmbeddedResources();
  for (std::size_t i = 0; i < table.Count; ++i) {
    if (std::strcmp(table.Entries[i].Name, name) == 0) return &table.Entries[i];
  }
  return nullptr;
}

// Reads a little-endian number of up to four bytes by starting at the highest byte and shifting it
// up. The bytes 12 0B 00 00 (hex) give 0x0B12, which is 2834. Going byte by byte, it needs neither
// alignment nor a particular byte order of the host.
std::uint32_t Le(const std::uint8_t* p, int bytes) {
  std::uint32_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

class GlyphSheet : public ::testing::Test {
 protected:
  void SetUp() override {
    Font = Lookup("FONT");
    // A fatal failure in SetUp keeps the test body from running, so the tests use Font and its
    // fixed offsets without checking again.
    ASSERT_NE(Font, nullptr);
    ASSERT_EQ(Font->Size, 3624u);
  }
  // Colour-table index of the pixel at (x, y), row 0 at the top.
  std::uint8_t Index(int x, int y) const {
    // Rows are stored bottom first, hence 7 - y. The top left pixel is at 1064 + 7 * 320 = 3304
    // and the bottom right one at 1064 + 319 = 1383. A row of 320 bytes is a multiple of four
    // already, so there is no padding to skip.
    return Font->Data[kPixelsOffset + static_cast<std::size_t>(7 - y) * kSheetWidth + x];
  }
  // A cell as text, row 0 first: '.' background, 's' shadow, '#' face, '?' other.
  std::vector<std::string> CellText(int cell) const {
    std::vector<std::string> rows(8, std::string(8, '?'));
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        const std::uint8_t i = Index(cell * 8 + x, y);
        // Works on colour-table indices rather than colours, so the drawing tests do not depend on
        // the decoder. An index outside the three known ones stays visible as '?' and fails every
        // comparison with a drawn pattern.
        rows[y][x] = i == 0 ? '.' : i == 2 ? 's' : i == 73 ? '#' : '?';
      }
    }
    return rows;
  }
  const TResourceEntry* Font = nullptr;
};

TEST_F(GlyphSheet, HeaderDescribesA320By8PictureOf256Colours) {
  const struct {
    const char* Field;
    int Offset;
    int Bytes;
    std::uint32_t Value;
  } fields[] = {
      {"biSize", 0, 4, 40},
      {"biWidth", 4, 4, 320},
      {"biHeight", 8, 4, 8},
      {"biPlanes", 12, 2, 1},
      {"biBitCount", 14, 2, 8},
      {"biCompression", 16, 4, 0},
      {"biSizeImage", 20, 4, 2560},
      {"biXPelsPerMeter", 24, 4, 2834},
      {"biYPelsPerMeter", 28, 4, 2834},
      {"biClrUsed", 32, 4, 256},
      {"biClrImportant", 36, 4, 256},
  };
  // The checks are not fatal, so one run lists every header field that differs, by name.
  for (const auto& f : fields) {
    EXPECT_EQ(Le(Font->Data + f.Offset, f.Bytes), f.Value) << f.Field;
  }
}

TEST_F(GlyphSheet, ColourTableHoldsTheThreeColoursAndTheSystemColours) {
  const struct {
    int Index;
    std::uint8_t R, G, B;
  } entries[] = {
      {0, 0, 0, 0},         {1, 128, 0, 0},       {2, 0, 128, 0},      {3, 128, 128, 0},
      {4, 0, 0, 128},       {5, 128, 0, 128},     {6, 0, 128, 128},    {7, 192, 192, 192},
      {8, 192, 220, 192},   {9, 166, 202, 240},   {73, 160, 255, 160}, {246, 255, 251, 240},
      {247, 160, 160, 164}, {248, 128, 128, 128}, {249, 255, 0, 0},    {250, 0, 255, 0},
      {251, 255, 255, 0},   {252, 0, 0, 255},     {253, 255, 0, 255},  {254, 0, 255, 255},
      {255, 255, 255, 255},
  };
  for (const auto& e : entries) {
    // Each entry takes four bytes in the order blue, green, red, zero. Entry 73, the face colour,
    // starts at 40 + 73 * 4 = 332.
    const std::uint8_t* quad = Font->Data + 40 + e.Index * 4;
    EXPECT_EQ(quad[0], e.B) << "blue of entry " << e.Index;
    EXPECT_EQ(quad[1], e.G) << "green of entry " << e.Index;
    EXPECT_EQ(quad[2], e.R) << "red of entry " << e.Index;
  }
  for (int i = 0; i < 256; ++i) EXPECT_EQ(Font->Data[40 + i * 4 + 3], 0) << "entry " << i;
}

TEST_F(GlyphSheet, PixelsUseOnlyBackgroundShadowAndFace) {
  int counts[256] = {};
  for (std::size_t i = kPixelsOffset; i < Font->Size; ++i) ++counts[Font->Data[i]];
  // The loop visits 3624 - 1064 = 2560 bytes, so the three counts can add up to 2560 only if no
  // other index occurs.
  EXPECT_EQ(counts[0] + counts[2] + counts[73], 2560);
  EXPECT_GT(counts[2], 0);
  EXPECT_GT(counts[73], 0);
}

TEST_F(GlyphSheet, CrossAndLetterAAreDrawnExactly) {
  const std::vector<std::string> cross = {"........", "sss..sss", "s##ss##s", ".s####s.",
                                          ".ss##ss.", ".s####s.", "s##ss##s", "sss..sss"};
  const std::vector<std::string> a = {"..####..", "..#ss#s.", "..#ss#s.", ".######.",
                                      ".##ss##s", ".##s.##s", ".##s.##s", "..ss..ss"};
  // Cells 10 and 11 are the two that the general shadow rule further down leaves out, so their
  // full pictures are the check on their shadows.
  EXPECT_EQ(CellText(10), cross);
  EXPECT_EQ(CellText(11), a);
}

// The cross is outlined instead, and the a also shades the top of its bowl;
// both are checked exactly above.
TEST_F(GlyphSheet, ShadowIsTheFaceMovedRightAndDown) {
  // The blank cells 37 and 39 go through the same rule: without a face pixel the expected picture
  // is all background.
  for (int cell = 0; cell < kCells; ++cell) {
    if (cell == 10 || cell == 11) continue;
    const std::vector<std::string> rows = CellText(cell);
    for (int y = 0; y < 8; ++y) {
      for (int x = 0; x < 8; ++x) {
        // The shadow pixel at (x, y) belongs to the face pixel at (x - 1, y - 1) of the same cell.
        // Row 0 and column 0 therefore hold no shadow, and nothing spills over from the
        // neighbouring cell. Where face and shadow meet, the face wins.
        const bool under = x > 0 && y > 0 && rows[y - 1][x - 1] == '#';
        const char expected = rows[y][x] == '#' ? '#' : under ? 's' : '.';
        EXPECT_EQ(rows[y][x], expected) << "cell " << cell << " at (" << x << ", " << y << ")";
      }
    }
  }
}

// What one glyph's outline must do at the edges of its cell. Each flag is compared for equality,
// so false means that the edge must stay free, not that it does not matter.
struct TCellStyle {
  int Cell;
  const char* Glyph;
  bool FaceInRow0;
  bool ShadowInColumn7;
  bool FaceInColumn0;
};

// GoogleTest finds this by the argument's type, so it has to stay in the namespace of TCellStyle.
// Without it a failing case would be shown as raw bytes.
void PrintTo(const TCellStyle& c, std::ostream* os) {
  *os << "cell " << c.Cell << " '" << c.Glyph << "'";
}

// Every drawn cell, with where its face and shadow must and must not reach.
// Faces stay out of column 0 unless the glyph is one of the wide ones, out of
// row 7 but for the percent sign, and always out of column 7, which belongs
// to the shadow.
const TCellStyle kStyles[] = {
    {0, "0", true, true, false},  {1, "1", true, false, false},  {2, "2", true, true, false},
    {3, "3", true, true, false},  {4, "4", true, true, false},   {5, "5", true, true, false},
    {6, "6", true, true, false},  {7, "7", true, true, false},   {8, "8", true, true, false},
    {9, "9", true, true, false},  {10, "*", false, true, false}, {11, "a", true, true, false},
    {12, "b", true, true, false}, {13, "c", true, true, false},  {14, "d", true, true, false},
    {15, "e", true, true, false}, {16, "f", true, true, false},  {17, "g", true, true, false},
    {18, "h", true, true, false}, {19, "i", true, false, false}, {20, "j", true, true, false},
    {21, "k", true, true, true},  {22, "l", true, true, false},  {23, "m", true, true, true},
    {24, "n", true, true, true},  {25, "o", true, true, true},   {26, "p", true, true, true},
    {27, "q", true, true, true},  {28, "r", true, true, true},   {29, "s", true, true, true},
    {30, "t", true, true, false}, {31, "u", true, true, true},   {32, "v", true, true, true},
    {33, "w", true, true, true},  {34, "x", true, true, true},   {35, "y", true, true, true},
    {36, "z", true, true, false}, {38, "%", true, true, true},
};

// Inherits SetUp from GlyphSheet, so each parameter starts with a checked Font.
class GlyphCell : public GlyphSheet, public ::testing::WithParamInterface<TCellStyle> {};

TEST_P(GlyphCell, ReachesTheCellEdgesAsTheStyleSays) {
  const TCellStyle& style = GetParam();
  const std::vector<std::string> rows = CellText(style.Cell);
  bool faceRow0 = false, faceRow7 = false, faceColumn0 = false, faceColumn7 = false;
  bool shadowRow7 = false, shadowColumn7 = false;
  for (int i = 0; i < 8; ++i) {
    faceRow0 |= rows[0][i] == '#';
    faceRow7 |= rows[7][i] == '#';
    faceColumn0 |= rows[i][0] == '#';
    faceColumn7 |= rows[i][7] == '#';
    shadowRow7 |= rows[7][i] == 's';
    shadowColumn7 |= rows[i][7] == 's';
  }
  EXPECT_EQ(faceRow0, style.FaceInRow0);
  // The percent sign is merely excused here: its face may reach row 7 but is not required to.
  if (style.Cell != 38) {
    EXPECT_FALSE(faceRow7);
  }
  EXPECT_EQ(faceColumn0, style.FaceInColumn0);
  EXPECT_FALSE(faceColumn7);
  // Holds for every listed glyph, the percent sign included: the lowest shadow lies in the last
  // row.
  EXPECT_TRUE(shadowRow7);
  EXPECT_EQ(shadowColumn7, style.ShadowInColumn7);
}

TEST_P(GlyphCell, HorizontalStrokesAreOnePixelHighAndVerticalOnesTwoWide) {
  const TCellStyle& style = GetParam();
  const std::vector<std::string> rows = CellText(style.Cell);
  // Points outside the cell count as not face, so the loops below can look past the edges without
  // a bounds check and a glyph's neighbours never take part.
  auto face = [&rows](int x, int y) {
    return x >= 0 && y >= 0 && x < 8 && y < 8 && rows[y][x] == '#';
  };
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      // A solid 3 x 2 block would be a stroke two high or three wide.
      bool block = true;
      // Tries the 3 x 2 block with its top left corner at each pixel in turn. A block that would
      // stick out of the cell includes a point outside and so cannot be solid.
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 3; ++dx) block = block && face(x + dx, y + dy);
      EXPECT_FALSE(block) << "3 x 2 face block at (" << x << ", " << y << ")";
      // The arms of the a's top are one pixel wide, as the letter is drawn.
      if (style.Cell == 11) continue;
      // A face pixel with another directly above or below is part of a vertical stroke and needs a
      // neighbour at its left or right. A pixel with neither belongs to a horizontal stroke, which
      // may be one pixel high.
      if (face(x, y) && (face(x, y - 1) || face(x, y + 1))) {
        EXPECT_TRUE(face(x - 1, y) || face(x + 1, y))
            << "one-pixel stroke at (" << x << ", " << y << ")";
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(AllDrawnCells, GlyphCell, ::testing::ValuesIn(kStyles),
                         [](const ::testing::TestParamInfo<TCellStyle>& info) {
                           // Names are built from the cell number because GoogleTest allows only
                           // letters, digits and underscores there, and glyphs such as '*' and '%'
                           // are neither.
                           return "Cell" + std::to_string(info.param.Cell);
                         });

TEST_F(GlyphSheet, SpaceAndTheSpareCellAreBlank) {
  for (const int cell : {37, 39}) {
    EXPECT_EQ(CellText(cell), std::vector<std::string>(8, "........")) << "cell " << cell;
  }
}

TEST_F(GlyphSheet, DecodesToThePictureItsIndicesDescribe) {
  // The decoded picture has its top row first, while the stored one has its bottom row first;
  // Index already turns the rows round, so both sides use the same y. TColor keeps red in the low
  // byte, which makes 0x008000 the green shadow.
  const TDecodedImage image = DecodePackedDib(Font->Data, Font->Size);
  ASSERT_EQ(image.Width, 320);
  ASSERT_EQ(image.Height, 8);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < kSheetWidth; ++x) {
      const std::uint8_t i = Index(x, y);
      const TColor expected = i == 0 ? 0x000000 : i == 2 ? 0x008000 : 0xA0FFA0;
      ASSERT_EQ(image.Pixels[static_cast<std::size_t>(y) * kSheetWidth + x], expected)
          << "(" << x << ", " << y << ")";
    }
  }
}

TEST(EmbeddedResources, FindResourceFindsBothEntriesOfTheInstalledTable) {
  // Swaps the process-wide table and puts the old one back in the last line. The checks between
  // are EXPECTs, which do not leave the function when they fail, so that line is still reached.
  const TResourceTable previous = SetResourceTable(EmbeddedResources());
  EXPECT_EQ(FindResource("FONT").Data, Lookup("FONT")->Data);
  EXPECT_EQ(FindResource("MAINICON").Data, Lookup("MAINICON")->Data);
  EXPECT_EQ(EmbeddedResources().Count, 2u);
  SetResourceTable(previous);
}

TEST(EmbeddedResources, MainIconIsA32By32PictureOf16Colours) {
  const TResourceEntry* icon = Lookup("MAINICON");
  ASSERT_NE(icon, nullptr);
  // 40 bytes of header, 16 colours of four bytes and 32 rows of 16 bytes, two pixels to a byte,
  // make 616. That leaves no room for a separate mask, and the height below is the picture's own
  // 32.
  ASSERT_EQ(icon->Size, 40u + 16 * 4 + 32 * 16);
  EXPECT_EQ(Le(icon->Data + 0, 4), 40u);
  EXPECT_EQ(Le(icon->Data + 4, 4), 32u);
  EXPECT_EQ(Le(icon->Data + 8, 4), 32u);
  EXPECT_EQ(Le(icon->Data + 12, 2), 1u);
  EXPECT_EQ(Le(icon->Data + 14, 2), 4u);
  EXPECT_EQ(Le(icon->Data + 16, 4), 0u);
  EXPECT_EQ(Le(icon->Data + 32, 4), 16u);
  // Entry 0 is the transparent colour, black; no other entry is black, so
  // black marks exactly the see-through pixels once decoded.
  EXPECT_EQ(Le(icon->Data + 40, 3), 0u);
  // Reads three bytes of each entry, leaving out the fourth, which is not part of the colour.
  for (int i = 1; i < 16; ++i) EXPECT_NE(Le(icon->Data + 40 + i * 4, 3), 0u) << "entry " << i;

  const TDecodedImage image = DecodePackedDib(icon->Data, icon->Size);
  ASSERT_EQ(image.Width, 32);
  ASSERT_EQ(image.Height, 32);
  // The corners lie outside the rounded frame; the middle is drawn.
  EXPECT_EQ(image.Pixels[0], 0u);
  EXPECT_EQ(image.Pixels[32 * 32 - 1], 0u);
  EXPECT_NE(image.Pixels[16 * 32 + 16], 0u);
}

}  // namespace
