// The bitmap decoder on small files built here, byte by byte: every layout it
// reads, and malformed files it must refuse without reading outside them.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "BmpCodec.h"
#include "BmpWriter.h"
#include "Errors.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

using bmpwriter::Put16;
using bmpwriter::Put32;

void Poke32(Bytes& out, size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i)
    out[at + static_cast<size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

constexpr std::uint32_t kRgb = 0;
constexpr std::uint32_t kRle8 = 1;
constexpr std::uint32_t kRle4 = 2;
constexpr std::uint32_t kBitFields = 3;
constexpr std::uint32_t kRle24OrJpeg = 4;
constexpr std::uint32_t kPng = 5;
constexpr std::uint32_t kAlphaBitFields = 6;

// A bitmap described field by field. Info() gives the packed DIB (header,
// masks, colour table, pixels); File() puts the 14-byte file header before it.
struct TBmp {
  std::uint32_t HeaderSize = 40;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::uint16_t Planes = 1;
  std::uint16_t BitCount = 8;
  std::uint32_t Compression = kRgb;
  std::uint32_t ColorsUsed = 0;      // written as is; the table holds Palette
  std::vector<std::uint32_t> Masks;  // in a 52+ byte header, or after a 40-byte one
  std::vector<TColor> Palette;
  Bytes Pixels;
  // File(): the pixel offset to write instead of the true one.
  std::int64_t PixelOffset = -1;

  Bytes Info() const {
    Bytes out;
    Put32(out, HeaderSize);
    if (HeaderSize == 12) {
      Put16(out, static_cast<std::uint32_t>(Width));
      Put16(out, static_cast<std::uint32_t>(Height));
      Put16(out, Planes);
      Put16(out, BitCount);
    } else {
      Put32(out, static_cast<std::uint32_t>(Width));
      Put32(out, static_cast<std::uint32_t>(Height));
      Put16(out, Planes);
      Put16(out, BitCount);
      if (HeaderSize >= 40) {
        Put32(out, Compression);
        Put32(out, static_cast<std::uint32_t>(Pixels.size()));
        Put32(out, 2835);
        Put32(out, 2835);
        Put32(out, ColorsUsed);
        Put32(out, 0);
      }
      if (HeaderSize > 40) {
        for (std::uint32_t m : Masks) Put32(out, m);
      }
      out.resize(HeaderSize, 0);
    }
    if (HeaderSize == 40) {
      for (std::uint32_t m : Masks) Put32(out, m);
    }
    for (TColor c : Palette) {
      out.push_back(GetBValue(c));
      out.push_back(GetGValue(c));
      out.push_back(GetRValue(c));
      if (HeaderSize != 12) out.push_back(0);
    }
    out.insert(out.end(), Pixels.begin(), Pixels.end());
    return out;
  }

  Bytes File() const {
    const Bytes info = Info();
    Bytes out = {'B', 'M'};
    Put32(out, static_cast<std::uint32_t>(14 + info.size()));
    Put32(out, 0);
    const std::int64_t offset = PixelOffset >= 0
                                    ? PixelOffset
                                    : static_cast<std::int64_t>(14 + info.size() - Pixels.size());
    Put32(out, static_cast<std::uint32_t>(offset));
    out.insert(out.end(), info.begin(), info.end());
    return out;
  }
};

TDecodedImage DecodeFile(const Bytes& bytes) { return DecodeBmpFile(bytes.data(), bytes.size()); }

TDecodedImage DecodePacked(const Bytes& bytes) {
  return DecodePackedDib(bytes.data(), bytes.size());
}

// Refused with the toolkit's message.
::testing::AssertionResult Refused(const Bytes& bytes, bool packed = false) {
  try {
    const TDecodedImage image = packed ? DecodePacked(bytes) : DecodeFile(bytes);
    return ::testing::AssertionFailure() << "accepted as " << image.Width << "x" << image.Height;
  } catch (const EInvalidGraphic& e) {
    if (std::string(e.what()) != "Bitmap image is not valid") {
      return ::testing::AssertionFailure() << "message " << e.what();
    }
    return ::testing::AssertionSuccess();
  }
}

void ExpectPixels(const TDecodedImage& image, std::int32_t width, std::int32_t height,
                  const std::vector<TColor>& pixels) {
  ASSERT_EQ(image.Width, width);
  ASSERT_EQ(image.Height, height);
  ASSERT_EQ(image.Pixels.size(), pixels.size());
  for (size_t i = 0; i < pixels.size(); ++i) {
    EXPECT_EQ(image.Pixels[i], pixels[i]) << "pixel (" << i % static_cast<size_t>(width) << ", "
                                          << i / static_cast<size_t>(width) << ")";
  }
}

constexpr TColor kA = 0x332211;  // red 0x11, green 0x22, blue 0x33
constexpr TColor kB = 0x665544;
constexpr TColor kC = 0x998877;
constexpr TColor kD = 0xCCBBAA;

// Each uncompressed depth on a 3 x 2 picture; rows are stored bottom first and
// padded to four bytes with junk the decoder must ignore.
struct TDepthCase {
  const char* Name;
  std::uint16_t BitCount;
  std::vector<TColor> Palette;
  Bytes Pixels;
  std::vector<TColor> Expected;  // top row first
};

void PrintTo(const TDepthCase& c, std::ostream* os) { *os << c.Name; }

const TDepthCase kDepthCases[] = {
    {"Bits1",
     1,
     {kA, kB},
     {0xA0, 0xFF, 0xFF, 0xFF, 0x5F, 0xFF, 0xFF, 0xFF},
     {kA, kB, kA, kB, kA, kB}},
    {"Bits2",
     2,
     {kA, kB, kC, kD},
     {0x1B, 0xAA, 0xAA, 0xAA, 0xE4, 0x55, 0x55, 0x55},
     {kD, kC, kB, kA, kB, kC}},
    // Padding nibbles name entries past the table; they are not pixels.
    {"Bits4",
     4,
     {kA, kB, kC},
     {0x21, 0x0F, 0xFF, 0xFF, 0x01, 0x2F, 0xFF, 0xFF},
     {kA, kB, kC, kC, kB, kA}},
    {"Bits8", 8, {kA, kB, kC, kD}, {3, 2, 1, 0xEE, 0, 1, 2, 0xEE}, {kA, kB, kC, kD, kC, kB}},
    // 5-5-5: 0x7C00 red, 0x03E0 green, 0x001F blue; the top bit is unused.
    {"Bits16",
     16,
     {},
     {0x00, 0xFC, 0xE0, 0x83, 0x1F, 0x80, 0xEE, 0xEE, 0x01, 0x00, 0x00, 0x04, 0x00, 0x40, 0xEE,
      0xEE},
     {0x080000, 0x000008, 0x000084, 0x0000FF, 0x00FF00, 0xFF0000}},
    {"Bits24",
     24,
     {},
     {0x33, 0x22, 0x11, 0x66, 0x55, 0x44, 0x99, 0x88, 0x77, 0xEE, 0xEE, 0xEE,
      0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0xEE, 0xEE, 0xEE},
     {0x010203, 0x040506, 0x070809, kA, kB, kC}},
    // The fourth byte is not alpha and is dropped.
    {"Bits32",
     32,
     {},
     {0x33, 0x22, 0x11, 0xFF, 0x66, 0x55, 0x44, 0x80, 0x99, 0x88, 0x77, 0x01,
      0x01, 0x02, 0x03, 0x00, 0x04, 0x05, 0x06, 0x00, 0x07, 0x08, 0x09, 0x00},
     {0x010203, 0x040506, 0x070809, kA, kB, kC}},
};

class BmpCodecDepth : public ::testing::TestWithParam<TDepthCase> {};

TEST_P(BmpCodecDepth, DecodesExactPixels) {
  const TDepthCase& c = GetParam();
  TBmp bmp;
  bmp.Width = 3;
  bmp.Height = 2;
  bmp.BitCount = c.BitCount;
  bmp.Palette = c.Palette;
  bmp.ColorsUsed = static_cast<std::uint32_t>(c.Palette.size());
  bmp.Pixels = c.Pixels;
  ExpectPixels(DecodeFile(bmp.File()), 3, 2, c.Expected);
  ExpectPixels(DecodePacked(bmp.Info()), 3, 2, c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Depths, BmpCodecDepth, ::testing::ValuesIn(kDepthCases),
                         [](const ::testing::TestParamInfo<TDepthCase>& info) {
                           return std::string(info.param.Name);
                         });

// Headers of 52, 56, 108 and 124 bytes carry the masks; with BI_RGB they are
// ignored. The masks put red in the lowest byte, the file's bytes blue first:
// the same two pixels read one way or the other.
struct THeaderCase {
  std::uint32_t HeaderSize;
  std::uint32_t Compression;
  std::vector<TColor> Expected;
};

void PrintTo(const THeaderCase& c, std::ostream* os) {
  *os << c.HeaderSize << "-byte header, compression " << c.Compression;
}

class BmpCodecLongHeader : public ::testing::TestWithParam<THeaderCase> {};

TEST_P(BmpCodecLongHeader, ReadsMasksFromHeader) {
  TBmp bmp;
  bmp.HeaderSize = GetParam().HeaderSize;
  bmp.Compression = GetParam().Compression;
  bmp.Width = 2;
  bmp.Height = 1;
  bmp.BitCount = 32;
  bmp.Masks = {0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000};
  bmp.Pixels = {0x11, 0x22, 0x33, 0x80, 0xAA, 0xBB, 0xCC, 0x00};
  ExpectPixels(DecodeFile(bmp.File()), 2, 1, GetParam().Expected);
  ExpectPixels(DecodePacked(bmp.Info()), 2, 1, GetParam().Expected);
}

const std::vector<TColor> kByMasks = {RGB(0x11, 0x22, 0x33), RGB(0xAA, 0xBB, 0xCC)};
const std::vector<TColor> kBlueFirst = {RGB(0x33, 0x22, 0x11), RGB(0xCC, 0xBB, 0xAA)};

INSTANTIATE_TEST_SUITE_P(Headers, BmpCodecLongHeader,
                         ::testing::Values(THeaderCase{52, kBitFields, kByMasks},
                                           THeaderCase{56, kBitFields, kByMasks},
                                           THeaderCase{108, kBitFields, kByMasks},
                                           THeaderCase{124, kBitFields, kByMasks},
                                           THeaderCase{108, kRgb, kBlueFirst},
                                           THeaderCase{124, kRgb, kBlueFirst}),
                         [](const ::testing::TestParamInfo<THeaderCase>& info) {
                           return "Size" + std::to_string(info.param.HeaderSize) +
                                  (info.param.Compression == kRgb ? "Rgb" : "BitFields");
                         });

// Layouts besides the plain depths, each a small picture built field by
// field, read as a file, as a packed DIB or both, where the layout can be
// either; some with a change that makes the same file refused.
enum class TReads { File, Packed, Both };

struct TLayoutCase {
  const char* Name;
  TBmp (*Make)();
  std::int32_t Width, Height;
  std::vector<TColor> Expected;  // top row first
  TReads Reads;
  void (*Break)(TBmp&) = nullptr;  // then refused as a file
};

void PrintTo(const TLayoutCase& c, std::ostream* os) { *os << c.Name; }

TBmp Picture(std::int32_t width, std::int32_t height, std::uint16_t bitCount) {
  TBmp bmp;
  bmp.Width = width;
  bmp.Height = height;
  bmp.BitCount = bitCount;
  return bmp;
}

std::uint32_t Rgb565(unsigned r, unsigned g, unsigned b) { return (r << 11) | (g << 5) | b; }

const TLayoutCase kLayoutCases[] = {
    {"TableOfZeroColoursMeansFullTable",
     [] {
       TBmp bmp = Picture(2, 1, 8);
       bmp.ColorsUsed = 0;
       bmp.Palette.assign(256, kA);
       bmp.Palette[255] = kD;
       bmp.Pixels = {255, 0, 0, 0};
       return bmp;
     },
     2,
     1,
     {kD, kA},
     TReads::Both},
    {"TopDownRowsComeFirst",
     [] {
       TBmp bmp = Picture(2, -3, 8);
       bmp.Palette = {kA, kB, kC};
       bmp.ColorsUsed = 3;
       bmp.Pixels = {0, 0, 0, 0, 1, 1, 0, 0, 2, 0, 0, 0};
       return bmp;
     },
     2,
     3,
     {kA, kA, kB, kB, kC, kA},
     TReads::File},
    // Short of its last pixel's byte, it is refused.
    {"LastRowMayLackItsPadding",
     [] {
       TBmp bmp = Picture(1, 2, 24);
       bmp.Pixels = {0x33, 0x22, 0x11, 0, 0x66, 0x55, 0x44};
       return bmp;
     },
     1,
     2,
     {kB, kA},
     TReads::File,
     [](TBmp& b) { b.Pixels.pop_back(); }},
    {"PixelOffsetSkipsGapAfterTable",
     [] {
       TBmp bmp = Picture(1, 1, 8);
       bmp.Palette = {kA, kB};
       bmp.ColorsUsed = 2;
       bmp.Pixels = {0xEE, 0xEE, 0xEE, 0xEE, 1, 0, 0, 0};
       bmp.PixelOffset = 14 + 40 + 8 + 4;
       return bmp;
     },
     1,
     1,
     {kB},
     TReads::File},
    // A pixel offset inside the colour table cuts the table short (OS/2
    // files with fewer than 2^n entries); index 3 is then past the three
    // entries, and refused.
    {"PixelOffsetCutsColourTableShort",
     [] {
       TBmp bmp = Picture(2, 1, 4);
       bmp.HeaderSize = 12;
       bmp.Palette = {kA, kB, kC};
       bmp.Pixels = {0x21, 0, 0, 0};
       bmp.PixelOffset = 14 + 12 + 3 * 3;
       return bmp;
     },
     2,
     1,
     {kC, kB},
     TReads::File,
     [](TBmp& b) {
       b.Pixels = {0x31, 0, 0, 0};
     }},
    // 16-bit masks of 5 and 6 bits: round(v * 255 / 31) and round(v * 255 / 63).
    {"BitFields565WidenByRounding",
     [] {
       TBmp bmp = Picture(4, 1, 16);
       bmp.Compression = kBitFields;
       bmp.Masks = {0xF800, 0x07E0, 0x001F};
       for (std::uint32_t p :
            {Rgb565(1, 1, 15), Rgb565(16, 32, 30), Rgb565(31, 63, 0), Rgb565(0, 31, 1)}) {
         Put16(bmp.Pixels, p);
       }
       return bmp;
     },
     4,
     1,
     {RGB(8, 4, 123), RGB(132, 130, 247), RGB(255, 255, 0), RGB(0, 125, 8)},
     TReads::File},
    // Channels wider than 8 bits round too: 10 bits, round(v * 255 / 1023).
    {"BitFieldsWiderThanEightBitsRound",
     [] {
       TBmp bmp = Picture(2, 1, 32);
       bmp.Compression = kBitFields;
       bmp.Masks = {0x3FF00000, 0x000FFC00, 0x000003FF};
       Put32(bmp.Pixels, (512u << 20) | (2u << 10) | 3u);
       Put32(bmp.Pixels, 0xC0000000u | (1023u << 20) | (1019u << 10) | 0u);
       return bmp;
     },
     2,
     1,
     {RGB(128, 0, 1), RGB(255, 254, 0)},
     TReads::File},
    // From the bottom byte: unused, blue, red, green.
    {"BitFieldsInAnyOrder",
     [] {
       TBmp bmp = Picture(1, 1, 32);
       bmp.Compression = kBitFields;
       bmp.Masks = {0x0000FF00, 0xFF000000, 0x00FF0000};
       bmp.Pixels = {0x77, 0x11, 0x33, 0x22};
       return bmp;
     },
     1,
     1,
     {RGB(0x11, 0x22, 0x33)},
     TReads::File},
    // Alpha 7, red 3, green 5, blue 10.
    {"AlphaBitFieldsAfterInfoHeader",
     [] {
       TBmp bmp = Picture(1, 1, 16);
       bmp.Compression = kAlphaBitFields;
       bmp.Masks = {0x0F00, 0x00F0, 0x000F, 0xF000};
       bmp.Pixels = {0x5A, 0x73, 0, 0};
       return bmp;
     },
     1,
     1,
     {RGB(51, 85, 170)},
     TReads::Both},
    {"V5PalettedFile",
     [] {
       TBmp bmp = Picture(3, 1, 4);
       bmp.HeaderSize = 124;
       bmp.Palette = {kA, kB, kC};
       bmp.ColorsUsed = 3;
       bmp.Pixels = {0x21, 0x00, 0, 0};
       return bmp;
     },
     3,
     1,
     {kC, kB, kA},
     TReads::Both},
    // OS/2 1.x: 16-bit sizes, 3-byte table entries, always 2^n of them.
    {"Os2CoreHeader",
     [] {
       TBmp bmp = Picture(3, 2, 1);
       bmp.HeaderSize = 12;
       bmp.Palette = {kC, kD};
       bmp.Pixels = {0x40, 0, 0, 0, 0xA0, 0, 0, 0};
       return bmp;
     },
     3,
     2,
     {kD, kC, kD, kC, kD, kC},
     TReads::Both},
    {"Os2CoreHeader24Bit",
     [] {
       TBmp bmp = Picture(1, 1, 24);
       bmp.HeaderSize = 12;
       bmp.Pixels = {0x33, 0x22, 0x11, 0};
       return bmp;
     },
     1,
     1,
     {kA},
     TReads::Packed},
    // OS/2 2.x headers of 16 bytes stop after the bit count.
    {"Os2ShortHeader",
     [] {
       TBmp bmp = Picture(2, 1, 1);
       bmp.HeaderSize = 16;
       bmp.Palette = {kA, kB};
       bmp.Pixels = {0x80, 0, 0, 0};
       return bmp;
     },
     2,
     1,
     {kB, kA},
     TReads::Both},
    // A true-colour picture uses no table, but its entries are skipped.
    {"PackedDibPixelsFollowMasksAndTable",
     [] {
       TBmp bmp = Picture(1, 1, 16);
       bmp.Compression = kBitFields;
       bmp.Masks = {0xF800, 0x07E0, 0x001F};
       bmp.Palette = {kA, kB};
       bmp.ColorsUsed = 2;
       bmp.Pixels = {0x1F, 0x00, 0, 0};
       return bmp;
     },
     1,
     1,
     {0xFF0000},
     TReads::Both},
};

class BmpCodecLayout : public ::testing::TestWithParam<TLayoutCase> {};

TEST_P(BmpCodecLayout, DecodesExactPixels) {
  const TLayoutCase& c = GetParam();
  TBmp bmp = c.Make();
  if (c.Reads != TReads::Packed)
    ExpectPixels(DecodeFile(bmp.File()), c.Width, c.Height, c.Expected);
  if (c.Reads != TReads::File) {
    ExpectPixels(DecodePacked(bmp.Info()), c.Width, c.Height, c.Expected);
  }
  if (c.Break) {
    c.Break(bmp);
    EXPECT_TRUE(Refused(bmp.File()));
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, BmpCodecLayout, ::testing::ValuesIn(kLayoutCases),
                         [](const ::testing::TestParamInfo<TLayoutCase>& info) {
                           return std::string(info.param.Name);
                         });

TEST(BmpCodec, PackedDibDoesNotExpectFileHeader) {
  TBmp bmp;
  bmp.Width = 1;
  bmp.Height = 1;
  bmp.BitCount = 24;
  bmp.Pixels = {0x33, 0x22, 0x11, 0};
  EXPECT_TRUE(Refused(bmp.File(), true));
  EXPECT_TRUE(Refused(bmp.Info(), false));
}

// Run-length data. Pixels a stream skips stay black.
TBmp RlePicture(std::uint32_t compression, std::int32_t width, std::int32_t height, Bytes data) {
  TBmp bmp;
  bmp.Width = width;
  bmp.Height = height;
  bmp.BitCount = compression == kRle4 ? 4 : 8;
  bmp.Compression = compression;
  bmp.Palette = {kA, kB, kC, kD};
  bmp.ColorsUsed = 4;
  bmp.Pixels = std::move(data);
  return bmp;
}

constexpr TColor k0 = clBlack;

TEST(BmpCodecRle, Rle8Commands) {
  const TBmp bmp = RlePicture(kRle8, 6, 4,
                              {
                                  0x03, 0x01,                    // row 0: three of index 1
                                  0x00, 0x03, 2,    0,    1, 0,  // absolute 2 0 1, padded to even
                                  0x00, 0x00,                    // end of line
                                  0x00, 0x02, 0x01, 0x01,        // delta one right, one up
                                  0x02, 0x03,                    // row 2: two of index 3 at x 1
                                  0x00, 0x00,  // end of line, rest of row 2 skipped
                                  0x00, 0x01,  // end of bitmap, row 3 skipped
                              });
  const std::vector<TColor> expected = {
      k0, k0, k0, k0, k0, k0,  // row 3
      k0, kD, kD, k0, k0, k0,  // row 2
      k0, k0, k0, k0, k0, k0,  // row 1, passed over by the delta
      kB, kB, kB, kC, kA, kB,  // row 0
  };
  ExpectPixels(DecodeFile(bmp.File()), 6, 4, expected);
  ExpectPixels(DecodePacked(bmp.Info()), 6, 4, expected);
}

TEST(BmpCodecRle, Rle4Commands) {
  const TBmp bmp = RlePicture(kRle4, 5, 2,
                              {
                                  0x05, 0x12,              // row 0: 1 2 1 2 1
                                  0x00, 0x00,              // end of line
                                  0x00, 0x03, 0x30, 0x20,  // absolute 3 0 2 (two bytes)
                                  0x00, 0x02, 0x01, 0x00,  // delta one right
                                  0x01, 0x3F,              // one of index 3
                                  0x00, 0x01,              // end of bitmap
                              });
  ExpectPixels(DecodeFile(bmp.File()), 5, 2, {kD, kA, kC, k0, kD, kB, kC, kB, kC, kB});
}

// Five pixels take three bytes, padded to four; the unused last nibble names
// no entry and is not a pixel.
TEST(BmpCodecRle, Rle4AbsoluteRunPadding) {
  const TBmp bmp = RlePicture(kRle4, 5, 1, {0x00, 0x05, 0x01, 0x23, 0x0F, 0xEE, 0x00, 0x01});
  ExpectPixels(DecodeFile(bmp.File()), 5, 1, {kA, kB, kC, kD, kA});
}

// A stream that has filled every row may stop without an end-of-bitmap code.
TEST(BmpCodecRle, StreamMayEndAfterLastRow) {
  const TBmp bmp = RlePicture(kRle8, 2, 2, {0x02, 0x00, 0x00, 0x00, 0x02, 0x01, 0x00, 0x00});
  ExpectPixels(DecodeFile(bmp.File()), 2, 2, {kB, kB, kA, kA});
}

// OS/2 2.x 24-bit run-length data: runs of one 3-byte colour, absolute runs
// of 3-byte colours padded to even length.
TEST(BmpCodecRle, Rle24InOs2Header) {
  TBmp bmp;
  bmp.HeaderSize = 64;
  bmp.Width = 5;
  bmp.Height = 1;
  bmp.BitCount = 24;
  bmp.Compression = kRle24OrJpeg;
  bmp.Pixels = {0x02, 0x33, 0x22, 0x11,  // two of kA
                0x00, 0x03, 0x66, 0x55, 0x44, 0x99, 0x88, 0x77, 0xCC, 0xBB, 0xAA, 0x00,  // kB kC kD
                0x00, 0x01};
  ExpectPixels(DecodeFile(bmp.File()), 5, 1, {kA, kA, kB, kC, kD});
  bmp.HeaderSize = 40;  // the same code in a Windows header is JPEG
  EXPECT_TRUE(Refused(bmp.File()));
}

struct TRleFault {
  const char* Name;
  std::uint32_t Compression;
  Bytes Data;
};

void PrintTo(const TRleFault& c, std::ostream* os) { *os << c.Name; }

// Each stream is refused on a 4 x 2 picture with a four-entry table.
const TRleFault kRleFaults[] = {
    {"RunPastRowEnd", kRle8, {0x05, 0x00, 0x00, 0x01}},
    {"RunAfterDeltaPastRowEnd", kRle8, {0x00, 0x02, 0x03, 0x00, 0x02, 0x00, 0x00, 0x01}},
    {"AbsolutePastRowEnd", kRle8, {0x00, 0x05, 0, 0, 0, 0, 0, 0, 0x00, 0x01}},
    {"RunAfterLastRow", kRle8, {0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01}},
    {"EndOfLinePastTop", kRle8, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}},
    {"DeltaPastRightEdge", kRle8, {0x00, 0x02, 0x05, 0x00, 0x00, 0x01}},
    {"DeltaPastTop", kRle8, {0x00, 0x02, 0x00, 0x03, 0x00, 0x01}},
    {"DeltaOntoTopEdgeNotAtStart", kRle8, {0x00, 0x02, 0x01, 0x02, 0x00, 0x01}},
    {"IndexPastTable", kRle8, {0x01, 0x04, 0x00, 0x01}},
    {"AbsoluteIndexPastTable", kRle8, {0x00, 0x03, 0x00, 0x01, 0x09, 0x00, 0x00, 0x01}},
    {"RunMissingValue", kRle8, {0x01}},
    {"AbsoluteCutShort", kRle8, {0x00, 0x04, 0x00, 0x00}},
    {"AbsoluteMissingPadding", kRle8, {0x00, 0x03, 0x00, 0x00, 0x00}},
    {"DeltaCutShort", kRle8, {0x00, 0x02, 0x01}},
    {"EscapeCutShort", kRle8, {0x04, 0x00, 0x00}},
    {"EndsBeforeLastRow", kRle8, {0x04, 0x00, 0x00, 0x00}},
    {"NoData", kRle8, {}},
    {"Rle4RunPastRowEnd", kRle4, {0x05, 0x11, 0x00, 0x01}},
    {"Rle4IndexPastTable", kRle4, {0x02, 0x05, 0x00, 0x01}},
    {"Rle4AbsoluteIndexPastTable", kRle4, {0x00, 0x03, 0x01, 0x70, 0x00, 0x01}},
    {"Rle4AbsoluteCutShort", kRle4, {0x00, 0x04, 0x01}},
};

class BmpCodecRleFault : public ::testing::TestWithParam<TRleFault> {};

TEST_P(BmpCodecRleFault, IsRefused) {
  const TBmp bmp = RlePicture(GetParam().Compression, 4, 2, GetParam().Data);
  EXPECT_TRUE(Refused(bmp.File()));
  EXPECT_TRUE(Refused(bmp.Info(), true));
}

INSTANTIATE_TEST_SUITE_P(Streams, BmpCodecRleFault, ::testing::ValuesIn(kRleFaults),
                         [](const ::testing::TestParamInfo<TRleFault>& info) {
                           return std::string(info.param.Name);
                         });

TEST(BmpCodecRle, TopDownRunLengthIsRefused) {
  TBmp bmp = RlePicture(kRle8, 2, 1, {0x02, 0x01, 0x00, 0x01});
  ExpectPixels(DecodeFile(bmp.File()), 2, 1, {kB, kB});
  bmp.Height = -1;
  EXPECT_TRUE(Refused(bmp.File()));
}

// A 3 x 2 8-bit file of 78 bytes: 14 file header, 40 info header, 16 table,
// two rows of 3 pixels padded to 4. Cut at many points.
struct TCut {
  size_t Size;
  bool Accepted;
};

void PrintTo(const TCut& c, std::ostream* os) {
  *os << c.Size << " bytes kept" << (c.Accepted ? ", accepted" : ", refused");
}

const TCut kCuts[] = {
    {0, false},
    {1, false},
    {2, false},
    {6, false},
    {13, false},
    {14, false},
    {15, false},
    {17, false},
    {18, false},
    {22, false},
    {30, false},
    {45, false},
    {53, false},
    {54, false},
    {58, false},
    {69, false},
    {70, false},
    {71, false},
    {73, false},
    {74, false},
    {76, false},
    {77, true},  // only the padding of the last row is
                 // missing
    {78, true},
};

class BmpCodecTruncated : public ::testing::TestWithParam<TCut> {};

TEST_P(BmpCodecTruncated, RefusedUnlessPicturePresent) {
  TBmp bmp;
  bmp.Width = 3;
  bmp.Height = 2;
  bmp.Palette = {kA, kB, kC, kD};
  bmp.ColorsUsed = 4;
  bmp.Pixels = {0, 1, 2, 0, 3, 2, 1, 0};
  const Bytes whole = bmp.File();
  ASSERT_EQ(whole.size(), 78u);
  // A copy of exactly the kept bytes, so that a read past them is caught by
  // the sanitizers.
  const Bytes cut(whole.begin(), whole.begin() + static_cast<long>(GetParam().Size));
  if (GetParam().Accepted) {
    ExpectPixels(DecodeFile(cut), 3, 2, {kD, kC, kB, kA, kB, kC});
  } else {
    EXPECT_TRUE(Refused(cut));
  }
  // The same cut of the packed DIB, 14 bytes shorter.
  if (GetParam().Size >= 14) {
    const Bytes info(whole.begin() + 14, whole.begin() + static_cast<long>(GetParam().Size));
    if (GetParam().Accepted) {
      ExpectPixels(DecodePacked(info), 3, 2, {kD, kC, kB, kA, kB, kC});
    } else {
      EXPECT_TRUE(Refused(info, true));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cuts, BmpCodecTruncated, ::testing::ValuesIn(kCuts),
                         [](const ::testing::TestParamInfo<TCut>& info) {
                           return "Size" + std::to_string(info.param.Size);
                         });

TEST(BmpCodecTruncated, RunLengthFileCutAnywhere) {
  const TBmp bmp = RlePicture(kRle8, 6, 2,
                              {0x03, 0x01, 0x00, 0x03, 2, 0, 1, 0, 0x00, 0x00, 0x00, 0x02, 0x01,
                               0x00, 0x02, 0x03, 0x00, 0x01});
  const Bytes whole = bmp.File();
  ExpectPixels(DecodeFile(whole), 6, 2, {k0, kD, kD, k0, k0, k0, kB, kB, kB, kC, kA, kB});
  for (size_t size = 0; size < whole.size(); ++size) {
    const Bytes cut(whole.begin(), whole.begin() + static_cast<long>(size));
    EXPECT_TRUE(Refused(cut)) << "cut to " << size << " bytes";
  }
}

// A picture that fails one field check. The base is a valid 2 x 1 24-bit
// file with a 40-byte header.
struct TFieldFault {
  const char* Name;
  void (*Break)(TBmp&);
};

void PrintTo(const TFieldFault& c, std::ostream* os) { *os << c.Name; }

TBmp BaseFile() {
  TBmp bmp;
  bmp.Width = 2;
  bmp.Height = 1;
  bmp.BitCount = 24;
  bmp.Pixels = {0x33, 0x22, 0x11, 0x66, 0x55, 0x44, 0, 0};
  return bmp;
}

void MakeBitFields(TBmp& bmp) {
  bmp.BitCount = 16;
  bmp.Compression = kBitFields;
  bmp.Masks = {0xF800, 0x07E0, 0x001F};
  bmp.Pixels = {0, 0, 0, 0};
}

const TFieldFault kFieldFaults[] = {
    {"WidthZero", [](TBmp& b) { b.Width = 0; }},
    {"HeightZero", [](TBmp& b) { b.Height = 0; }},
    {"WidthNegative", [](TBmp& b) { b.Width = -2; }},
    {"WidthMostNegative", [](TBmp& b) { b.Width = INT32_MIN; }},
    {"HeightMostNegative", [](TBmp& b) { b.Height = INT32_MIN; }},
    {"WidthHuge", [](TBmp& b) { b.Width = INT32_MAX; }},
    {"BothHuge", [](TBmp& b) { b.Width = b.Height = INT32_MAX; }},
    {"ProductWrapsTo32Bits", [](TBmp& b) { b.Width = 65536, b.Height = 65536; }},
    {"ProductTimesFourWraps", [](TBmp& b) { b.Width = 0x40000000, b.Height = 4; }},
    {"TopDownProductHuge", [](TBmp& b) { b.Width = 0x10000, b.Height = -0x10000; }},
    {"CoreWidthZero", [](TBmp& b) { b.HeaderSize = 12, b.Width = 0; }},
    {"PlanesZero", [](TBmp& b) { b.Planes = 0; }},
    {"PlanesTwo", [](TBmp& b) { b.Planes = 2; }},
    {"BitCountZero", [](TBmp& b) { b.BitCount = 0; }},
    {"BitCountThree", [](TBmp& b) { b.BitCount = 3; }},
    {"BitCount64", [](TBmp& b) { b.BitCount = 64; }},
    {"CompressionUnknown", [](TBmp& b) { b.Compression = 7; }},
    {"Jpeg", [](TBmp& b) { b.Compression = kRle24OrJpeg; }},
    {"Png", [](TBmp& b) { b.Compression = kPng; }},
    {"Rle8With24Bits", [](TBmp& b) { b.Compression = kRle8; }},
    {"Rle4With8Bits", [](TBmp& b) { b.BitCount = 8, b.Compression = kRle4; }},
    {"BitFieldsWith24Bits",
     [](TBmp& b) {
       b.Compression = kBitFields, b.Masks = {0xFF, 0xFF00, 0xFF0000};
     }},
    {"BitFieldsWith8Bits", [](TBmp& b) { MakeBitFields(b), b.BitCount = 8; }},
    {"MaskZero", [](TBmp& b) { MakeBitFields(b), b.Masks[2] = 0; }},
    {"MasksOverlap", [](TBmp& b) { MakeBitFields(b), b.Masks[1] = 0x0FE0; }},
    {"MaskNotContiguous", [](TBmp& b) { MakeBitFields(b), b.Masks[0] = 0xD800; }},
    {"MaskPastBitCount", [](TBmp& b) { MakeBitFields(b), b.Masks[0] = 0x1F800; }},
    {"MasksMissing", [](TBmp& b) { MakeBitFields(b), b.Masks.clear(), b.Pixels.clear(); }},
    {"Os2HuffmanCoded",
     [](TBmp& b) { b.HeaderSize = 64, b.BitCount = 1, b.Compression = kBitFields; }},
    {"HeaderSizeZero", [](TBmp& b) { b.HeaderSize = 0; }},
    {"HeaderSize41", [](TBmp& b) { b.HeaderSize = 41; }},
    {"HeaderSize66", [](TBmp& b) { b.HeaderSize = 66; }},
    {"HeaderSize200", [](TBmp& b) { b.HeaderSize = 200; }},
    {"TableBeyondFile", [](TBmp& b) { b.ColorsUsed = 1000; }},
    {"TableAbsurd", [](TBmp& b) { b.ColorsUsed = 0xFFFFFFFF; }},
    {"PixelOffsetZero", [](TBmp& b) { b.PixelOffset = 0; }},
    {"PixelOffsetInsideHeader", [](TBmp& b) { b.PixelOffset = 20; }},
    {"PixelOffsetAtEnd", [](TBmp& b) { b.PixelOffset = 14 + 40 + 8; }},
    {"PixelOffsetPastEnd", [](TBmp& b) { b.PixelOffset = 14 + 40 + 100; }},
    {"PixelOffsetHuge", [](TBmp& b) { b.PixelOffset = 0xFFFFFFFF; }},
    {"PixelsTooShort", [](TBmp& b) { b.Pixels.resize(5); }},
    {"IndexPastTable",
     [](TBmp& b) {
       b.BitCount = 8, b.Palette = {kA}, b.ColorsUsed = 1, b.Pixels = {0, 1, 0, 0};
     }},
    {"IndexPastShortTable1Bit",
     [](TBmp& b) {
       b.BitCount = 1, b.Palette = {kA}, b.ColorsUsed = 1, b.Pixels = {0x40, 0, 0, 0};
     }},
};

class BmpCodecFieldFault : public ::testing::TestWithParam<TFieldFault> {};

TEST_P(BmpCodecFieldFault, IsRefused) {
  TBmp bmp = BaseFile();
  ExpectPixels(DecodeFile(bmp.File()), 2, 1, {kA, kB});
  GetParam().Break(bmp);
  EXPECT_TRUE(Refused(bmp.File()));
  if (bmp.PixelOffset < 0) {
    EXPECT_TRUE(Refused(bmp.Info(), true));
  }
}

INSTANTIATE_TEST_SUITE_P(Fields, BmpCodecFieldFault, ::testing::ValuesIn(kFieldFaults),
                         [](const ::testing::TestParamInfo<TFieldFault>& info) {
                           return std::string(info.param.Name);
                         });

TEST(BmpCodec, SignatureMustBeBM) {
  Bytes bytes = BaseFile().File();
  ASSERT_NO_THROW(DecodeFile(bytes));
  bytes[1] = 'A';
  EXPECT_TRUE(Refused(bytes));
}

TEST(BmpCodec, NullDataIsRefused) {
  EXPECT_THROW(DecodeBmpFile(nullptr, 0), EInvalidGraphic);
  EXPECT_THROW(DecodePackedDib(nullptr, 0), EInvalidGraphic);
}

// The size limit is checked before the picture is allocated: a run-length
// picture needs almost no data however large it is.
TEST(BmpCodec, DecodedSizeLimit) {
  TBmp bmp = RlePicture(kRle8, 16384, 4096, {0x00, 0x01});
  const TDecodedImage atLimit = DecodeFile(bmp.File());
  EXPECT_EQ(atLimit.Pixels.size() * 4, kMaxDecodedBytes);
  EXPECT_EQ(atLimit.Pixels.front(), clBlack);
  bmp.Height = 4097;
  EXPECT_TRUE(Refused(bmp.File()));
}

// The fields the decoder never reads may hold anything.
TEST(BmpCodec, UnusedFieldsIgnored) {
  Bytes bytes = BaseFile().File();
  Poke32(bytes, 2, 0xFFFFFFFF);        // file size
  Poke32(bytes, 6, 0x12345678);        // reserved
  Poke32(bytes, 14 + 20, 0xFFFFFFFF);  // image size
  Poke32(bytes, 14 + 24, 0x80000000);  // densities
  Poke32(bytes, 14 + 28, 0xFFFFFFFF);
  Poke32(bytes, 14 + 36, 0xFFFFFFFF);  // important colours
  ExpectPixels(DecodeFile(bytes), 2, 1, {kA, kB});
}

// The saved inputs in fuzz/regressions: as files, those named refused-* are
// refused and those named decodes-* decode; as packed DIBs each is refused or
// decodes to a consistent picture.
TEST(BmpCodecRegression, SavedFuzzInputs) {
  const std::filesystem::path folder =
      std::filesystem::path(__FILE__).parent_path() / ".." / ".." / "fuzz" / "regressions";
  ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder.string();
  int inputs = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file() || entry.path().extension() != ".bmp") continue;
    ++inputs;
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    const bool refused = name.rfind("refused-", 0) == 0;
    ASSERT_TRUE(refused || name.rfind("decodes-", 0) == 0) << "named for neither verdict";
    std::ifstream file(entry.path(), std::ios::binary);
    const Bytes bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    for (bool packed : {false, true}) {
      try {
        const TDecodedImage image = packed ? DecodePacked(bytes) : DecodeFile(bytes);
        EXPECT_TRUE(packed || !refused) << "accepted as a file";
        EXPECT_EQ(image.Pixels.size(),
                  static_cast<size_t>(image.Width) * static_cast<size_t>(image.Height));
        for (TColor c : image.Pixels) ASSERT_EQ(c >> 24, 0u);
      } catch (const EInvalidGraphic&) {
        EXPECT_TRUE(packed || refused) << "refused as a file";
      }
    }
  }
  EXPECT_GT(inputs, 0) << "no saved inputs in " << folder.string();
}

}  // namespace
