// The public bitmap corpus: every good file exactly, every bad and
// questionable file by a deliberate verdict, each with its reason.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "BmpCodec.h"
#include "BmpFile.h"
#include "Errors.h"

namespace {

namespace fs = std::filesystem;

// The path comes from a macro that the build must define. The test names come from the tables
// below, so the tests are listed even where this folder does not exist.
const fs::path kSuite = TITLESCREEN_BMPSUITE;

// Only the presence of the variable counts: an empty value or "0" also makes the corpus required.
bool CorpusRequired() { return std::getenv("TITLESCREEN_REQUIRE_CORPUS") != nullptr; }

// Skips the test when the corpus is absent, unless it is required.
#define SKIP_WITHOUT_CORPUS()                                                       \
  do {                                                                              \
    if (!fs::is_directory(kSuite)) {                                                \
      if (CorpusRequired()) FAIL() << "bitmap corpus missing: " << kSuite.string(); \
      std::printf("bitmap corpus not found at %s\n", kSuite.string().c_str());      \
      GTEST_SKIP();                                                                 \
    }                                                                               \
  } while (false)

// The stream-buffer iterators take every byte as it stands, white space included. A file that
// cannot be opened gives an empty vector and no error, so callers must check for the file or the
// size themselves.
std::vector<std::uint8_t> ReadBytes(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// ref/NAME.ppm as a decoded picture; Width 0 when it cannot be read.
TDecodedImage ReadReference(const std::string& name) {
  const std::vector<std::uint8_t> bytes = ReadBytes(kSuite / "ref" / (name + ".ppm"));
  TDecodedImage image;
  // A copy of at most 64 bytes gives sscanf the terminating zero that the raw bytes lack, and the
  // min keeps a shorter file within its end.
  std::string text(bytes.begin(),
                   bytes.begin() + static_cast<long>(std::min<size_t>(bytes.size(), 64)));
  int width = 0;
  int height = 0;
  int maxValue = 0;
  int headerLength = 0;
  // %n is not counted in the result, so 3 means that all three numbers were read; it stores how
  // many characters the header took. "P6 127 64 255" gives headerLength 13, so the pixels start at
  // byte 14. A space in the format also matches line breaks, but a "#" comment in the header stops
  // the scan and the file counts as unreadable.
  if (std::sscanf(text.c_str(), "P6 %d %d %d%n", &width, &height, &maxValue, &headerLength) != 3 ||
      maxValue != 255 || width <= 0 || height <= 0) {
    return image;
  }
  const size_t start = static_cast<size_t>(headerLength) + 1;  // one white-space byte
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  // The loop below reads three bytes per pixel without further checks, so the length is settled
  // here. A 127 x 64 picture needs 8128 * 3 = 24384 bytes after the header; extra bytes at the end
  // are ignored.
  if (bytes.size() < start + count * 3) return image;
  // The size is set only after every check has passed, because callers take a Width above 0 as the
  // sign that the reference was read.
  image.Width = width;
  image.Height = height;
  for (size_t i = 0; i < count; ++i) {
    const std::uint8_t* p = &bytes[start + i * 3];
    // RGB puts red in the lowest byte. The channel loops and the colour tables further down rely
    // on that order, so 0x0000FF is red and 0xFF0000 is blue.
    image.Pixels.push_back(RGB(p[0], p[1], p[2]));
  }
  return image;
}

// Decodes folder/name.bmp; a missing file fails the calling test.
TDecodedImage DecodeCorpusFile(const std::string& folder, const std::string& name) {
  const fs::path path = kSuite / folder / (name + ".bmp");
  // The ASSERT macros need a function that returns nothing, so this one can only record the
  // failure and go on. For a missing file the decoder is then handed a size of 0.
  EXPECT_TRUE(fs::is_regular_file(path)) << "missing corpus file " << path.string();
  const std::vector<std::uint8_t> bytes = ReadBytes(path);
  return DecodeBmpFile(bytes.data(), bytes.size());
}

// Whether folder/name.bmp is refused with the toolkit's message.
::testing::AssertionResult IsRefused(const std::string& folder, const std::string& name) {
  const fs::path path = kSuite / folder / (name + ".bmp");
  // Without this check a missing file would reach the decoder as empty input, and refusing that
  // could pass for the expected verdict.
  if (!fs::is_regular_file(path)) return ::testing::AssertionFailure() << "missing " << path;
  const std::vector<std::uint8_t> bytes = ReadBytes(path);
  // Only EInvalidGraphic counts as a refusal. Another exception type leaves this function and
  // makes the calling test fail.
  try {
    const TDecodedImage image = DecodeBmpFile(bytes.data(), bytes.size());
    return ::testing::AssertionFailure()
           << name << " was accepted as " << image.Width << "x" << image.Height;
  } catch (const EInvalidGraphic& e) {
    // The text must match exactly, so changing the decoder's message breaks every refusal test
    // here.
    if (std::string(e.what()) != "Bitmap image is not valid") {
      return ::testing::AssertionFailure() << "message " << e.what();
    }
    return ::testing::AssertionSuccess();
  }
}

// The digits come out as blue, green, red, the reverse of the usual web notation: pure red prints
// as 0000FF.
std::string Hex(TColor c) {
  char text[16];
  std::snprintf(text, sizeof text, "%06X", static_cast<unsigned>(c));
  return text;
}

::testing::AssertionResult SamePicture(const TDecodedImage& actual, const TDecodedImage& expected) {
  // Size and pixel count are compared before the loop so that one index is valid in both pictures.
  // Two empty pictures compare equal, which is why the tests that use a reference first make sure
  // it was read.
  if (actual.Width != expected.Width || actual.Height != expected.Height) {
    return ::testing::AssertionFailure()
           << "size " << actual.Width << "x" << actual.Height << ", expected " << expected.Width
           << "x" << expected.Height;
  }
  if (actual.Pixels.size() != expected.Pixels.size()) {
    return ::testing::AssertionFailure() << "pixel count " << actual.Pixels.size();
  }
  for (size_t i = 0; i < actual.Pixels.size(); ++i) {
    if (actual.Pixels[i] != expected.Pixels[i]) {
      // Pixels are stored row by row, so the index gives the position: in a picture 127 wide,
      // index 300 is pixel (46, 2). Only the first difference is reported.
      return ::testing::AssertionFailure()
             << "pixel (" << i % static_cast<size_t>(actual.Width) << ", "
             << i / static_cast<size_t>(actual.Width) << ") is " << Hex(actual.Pixels[i])
             << ", expected " << Hex(expected.Pixels[i]);
    }
  }
  return ::testing::AssertionSuccess();
}

std::set<std::string> BmpNamesIn(const std::string& folder) {
  std::set<std::string> names;
  // The iterator throws when the folder does not exist, so callers check for the corpus first. The
  // extension is compared with case, so a name ending in ".BMP" is not listed.
  for (const fs::directory_entry& entry : fs::directory_iterator(kSuite / folder)) {
    if (entry.path().extension() == ".bmp") names.insert(entry.path().stem().string());
  }
  return names;
}

// Works for each of the three verdict tables, since their entries all have a Name. The comparison
// runs both ways: an entry without a file fails, and so does a file added to the corpus without a
// verdict.
template <typename TTable>
void ExpectTableMatchesFolder(const TTable& table, const std::string& folder) {
  std::set<std::string> listed;
  for (const auto& entry : table) listed.insert(entry.Name);
  const std::set<std::string> present = BmpNamesIn(folder);
  for (const std::string& name : listed) {
    EXPECT_TRUE(present.count(name) != 0) << folder << "/" << name << ".bmp is missing";
  }
  for (const std::string& name : present) {
    EXPECT_TRUE(listed.count(name) != 0) << folder << "/" << name << ".bmp has no verdict";
  }
}

// g/: valid files, each decoded to exactly ref/NAME.ppm.
struct TGoodFile {
  // The name without extension, shared by g/NAME.bmp and ref/NAME.ppm.
  const char* Name;
};

// Googletest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Without it a failing parameter would be printed as raw bytes.
void PrintTo(const TGoodFile& c, std::ostream* os) { *os << c.Name; }

// A name added here is used three times: decoded against its reference, matched with the folder
// listing, and decoded again as a packed DIB without its file header.
const TGoodFile kGoodFiles[] = {
    {"pal1"},     {"pal1bg"},     {"pal1wb"},      {"pal4"},      {"pal4gs"},
    {"pal4rle"},  {"pal8-0"},     {"pal8"},        {"pal8gs"},    {"pal8nonsquare"},
    {"pal8os2"},  {"pal8rle"},    {"pal8topdown"}, {"pal8v4"},    {"pal8v5"},
    {"pal8w124"}, {"pal8w125"},   {"pal8w126"},    {"rgb16-565"}, {"rgb16-565pal"},
    {"rgb16"},    {"rgb16bfdef"}, {"rgb24"},       {"rgb24pal"},  {"rgb32"},
    {"rgb32bf"},  {"rgb32bfdef"},
};

class BmpCorpusGood : public ::testing::TestWithParam<TGoodFile> {};

TEST_P(BmpCorpusGood, DecodesToReference) {
  // The macro returns from the function it stands in, so it has to be in the test body itself and
  // come before the first read from the corpus.
  SKIP_WITHOUT_CORPUS();
  const std::string name = GetParam().Name;
  const TDecodedImage expected = ReadReference(name);
  // Stops here if the reference is unreadable, so that the fault is reported as a missing
  // reference and not as a size mismatch of the decoded picture.
  ASSERT_GT(expected.Width, 0) << "ref/" << name << ".ppm missing or unreadable";
  EXPECT_TRUE(SamePicture(DecodeCorpusFile("g", name), expected));
}

INSTANTIATE_TEST_SUITE_P(Files, BmpCorpusGood, ::testing::ValuesIn(kGoodFiles),
                         [](const ::testing::TestParamInfo<TGoodFile>& info) {
                           // Googletest allows only letters, digits and underscores in these
                           // names, so "pal8-0" becomes "pal8_0". Names must also be unique, so
                           // two entries may not differ only in "-" against "_".
                           std::string name = info.param.Name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

TEST(BmpCorpusTables, GoodTableMatchesFolder) {
  SKIP_WITHOUT_CORPUS();
  ExpectTableMatchesFolder(kGoodFiles, "g");
}

// b/: invalid files. Refused unless the only fault is a header field the
// decoder never uses; those decode as they stand, to their good counterpart.
struct TBadFile {
  const char* Name;
  // Selects the check: true expects the exception, false expects a picture equal to Counterpart.
  bool Refused;
  const char* Counterpart;  // ref/ picture of an accepted file
  // Shown as a trace when the test fails. It is not compared with anything the decoder reports.
  const char* Reason;
};

void PrintTo(const TBadFile& c, std::ostream* os) { *os << c.Name; }

// Refused entries leave Counterpart empty, because the test never reads it for them. The accepted
// ones are all variants of pal1 and must match its reference pixel for pixel.
const TBadFile kBadFiles[] = {
    {"badbitcount", true, "", "bit count 30000"},
    {"badbitssize", false, "pal1", "only the image-size field is wrong; it is not used"},
    {"baddens1", false, "pal1", "only the horizontal density is absurd; it is not used"},
    {"baddens2", false, "pal1", "only the vertical density is absurd; it is not used"},
    {"badfilesize", false, "pal1", "only the declared file size is wrong; it is not used"},
    {"badheadersize", true, "", "info header of 66 bytes, no known header"},
    {"badpalettesize", true, "", "colour table of 305 million entries does not fit the file"},
    {"badplanes", true, "", "30000 planes"},
    {"badrle", true, "", "RLE8 runs cross the end of a row"},
    {"badrle4", true, "", "RLE4 runs cross the end of a row"},
    {"badrle4bis", true, "", "RLE4 delta moves past the right edge"},
    {"badrle4ter", true, "", "RLE4 delta moves past the right edge"},
    {"badrlebis", true, "", "RLE8 delta moves past the right edge"},
    {"badrleter", true, "", "RLE8 delta moves past the right edge"},
    {"badwidth", true, "", "negative width"},
    {"pal8badindex", true, "", "pixels index past the 101-entry colour table"},
    {"reallybig", true, "", "3000000 x 2000000 exceeds the decoded-size limit"},
    {"rgb16-880", true, "", "blue mask is zero; every colour channel needs a mask"},
    {"rletopdown", true, "", "run-length data cannot be stored top-down"},
    {"shortfile", true, "", "pixel data cut short"},
};

class BmpCorpusBad : public ::testing::TestWithParam<TBadFile> {};

TEST_P(BmpCorpusBad, FollowsVerdict) {
  SKIP_WITHOUT_CORPUS();
  const TBadFile& file = GetParam();
  SCOPED_TRACE(file.Reason);
  if (file.Refused) {
    EXPECT_TRUE(IsRefused("b", file.Name));
  } else {
    // An accepted file has no reference of its own name here; it is measured against the picture
    // of the valid file it was derived from.
    const TDecodedImage expected = ReadReference(file.Counterpart);
    ASSERT_GT(expected.Width, 0);
    EXPECT_TRUE(SamePicture(DecodeCorpusFile("b", file.Name), expected));
  }
}

INSTANTIATE_TEST_SUITE_P(Files, BmpCorpusBad, ::testing::ValuesIn(kBadFiles),
                         [](const ::testing::TestParamInfo<TBadFile>& info) {
                           std::string name = info.param.Name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

TEST(BmpCorpusTables, BadTableMatchesFolder) {
  SKIP_WITHOUT_CORPUS();
  ExpectTableMatchesFolder(kBadFiles, "b");
}

// q/: arguable files. How an accepted one is checked against its counterpart
// (a ref/ picture, or with a "q/" prefix another questionable file decoded):
enum class TCheck {
  None,              // refused
  Exact,             // every pixel equal
  Skipped,           // equal, except pixels the RLE stream skips, which are black; some are skipped
  WithinOne,         // each channel within 1 (channels wider than 8 bits round differently)
  NotWhite,          // equal wherever the counterpart is not white: the letters are transparent
                     // in this file and keep the colour stored under them
  Extremes,          // black and white pixels equal; the rest is dithered to fewer colours
  Dithered,          // dithered to n-bit channels: over each 16 x 16 block every channel's mean
                     // is close to the counterpart's
  DitheredNotWhite,  // Dithered, leaving out pixels where the counterpart is white (see NotWhite)
  Palette,           // every pixel one of the colours in Colours, each colour used
};

struct TQuestionableFile {
  const char* Name;
  // False expects a refusal, and then Check, Counterpart, Bits and Colours are not looked at.
  bool Accepted;
  TCheck Check;
  // Empty for refused files and for the Palette check, which compares with Colours instead.
  const char* Counterpart;
  // Bits of red, green and blue: every channel value must lie on the grid
  // round(k * 255 / (2^n - 1)). Zero: not checked.
  int Bits[3];
  // Used by the Palette check only. Values have blue in the high byte and red in the low one:
  // 0xFF4040 is blue 255, green 64, red 64.
  std::vector<TColor> Colours;
  const char* Reason;
};

void PrintTo(const TQuestionableFile& c, std::ostream* os) { *os << c.Name; }

// An empty {} in the sixth-to-last style of these rows sets all three Bits to zero, which turns
// the grid check off. Bits work alongside whichever Check is chosen: rgba16-5551 must equal its
// counterpart and also keep to the 5-bit grid.
const TQuestionableFile kQuestionableFiles[] = {
    {"pal1huffmsb", false, TCheck::None, "", {}, {}, "OS/2 Huffman-coded 1-bit data not read"},
    {"pal1p1",
     true,
     TCheck::Palette,
     "",
     {},
     {0xFF4040},
     "1-bit with a one-entry table; every pixel uses index 0, so nothing is out of the table"},
    {"pal2",
     true,
     TCheck::Palette,
     "",
     {},
     {0x000000, 0x555555, 0xAAAAAA, 0xFFFFFF},
     "2 bits per pixel read like 1 and 4; grey table"},
    {"pal2color",
     true,
     TCheck::Palette,
     "",
     {},
     {0x000000, 0x0000FF, 0xFF0000, 0xFFFFFF},
     "2 bits per pixel; colour table"},
    {"pal4rlecut",
     true,
     TCheck::Skipped,
     "pal4rle",
     {},
     {},
     "RLE4 ends early with an end-of-bitmap code; the rest stays black"},
    {"pal4rletrns",
     true,
     TCheck::Skipped,
     "pal4rle",
     {},
     {},
     "RLE4 deltas skip pixels, which stay black"},
    {"pal8offs", true, TCheck::Exact, "pal8", {}, {}, "gap between table and pixels; offset used"},
    {"pal8os2-hs", true, TCheck::Exact, "pal8", {}, {}, "core header; file size field unused"},
    {"pal8os2-sz", true, TCheck::Exact, "pal8", {}, {}, "core header; file size field unused"},
    {"pal8os2sp",
     true,
     TCheck::Exact,
     "pal8",
     {},
     {},
     "core header with 252 table entries: the pixel offset ends the table"},
    {"pal8os2v2-16", true, TCheck::Exact, "pal8", {}, {}, "16-byte OS/2 2.x header"},
    {"pal8os2v2-40sz",
     true,
     TCheck::Exact,
     "pal8",
     {},
     {},
     "40-byte OS/2 2.x header reads as a Windows one; file size field unused"},
    {"pal8os2v2-sz",
     true,
     TCheck::Exact,
     "pal8",
     {},
     {},
     "64-byte OS/2 2.x header; file size field unused"},
    {"pal8os2v2", true, TCheck::Exact, "pal8", {}, {}, "64-byte OS/2 2.x header"},
    {"pal8oversizepal",
     true,
     TCheck::Exact,
     "pal8",
     {},
     {},
     "300-entry table fits the file; entries past 256 unused"},
    {"pal8rlecut",
     true,
     TCheck::Skipped,
     "pal8rle",
     {},
     {},
     "RLE8 ends early with an end-of-bitmap code; the rest stays black"},
    {"pal8rletrns",
     true,
     TCheck::Skipped,
     "pal8rle",
     {},
     {},
     "RLE8 deltas skip pixels, which stay black"},
    {"rgb16-231", true, TCheck::Dithered, "rgb16", {2, 3, 1}, {}, "2-3-1 bit fields, widened"},
    {"rgb16-3103", true, TCheck::Dithered, "rgb16", {3, 10, 3}, {}, "3-10-3 bit fields, widened"},
    {"rgb16faketrns",
     true,
     TCheck::Exact,
     "rgb16",
     {},
     {},
     "5-5-5 without alpha: the top bit is not alpha and is ignored"},
    {"rgb24jpeg", false, TCheck::None, "", {}, {}, "embedded JPEG; the toolkit reads no JPEG"},
    {"rgb24largepal",
     true,
     TCheck::Exact,
     "rgb24",
     {},
     {},
     "300-entry table on a true-colour picture is not used"},
    {"rgb24lprof", true, TCheck::Exact, "rgb24", {}, {}, "linked colour profile is not used"},
    {"rgb24png", false, TCheck::None, "", {}, {}, "embedded PNG; the toolkit reads no PNG"},
    {"rgb24rle24",
     true,
     TCheck::Extremes,
     "rgb24",
     {},
     {},
     "OS/2 24-bit run-length data, read like RLE8 with 3-byte values; the picture is dithered"},
    {"rgb32-111110", true, TCheck::WithinOne, "rgb32", {11, 11, 10}, {}, "11-11-10 bit fields"},
    {"rgb32-7187", true, TCheck::WithinOne, "rgb32", {7, 18, 7}, {}, "7-18-7 bit fields"},
    {"rgb32-xbgr", true, TCheck::Exact, "rgb32", {}, {}, "bit fields in the low three bytes"},
    {"rgb32fakealpha",
     true,
     TCheck::Exact,
     "rgb32",
     {},
     {},
     "BI_RGB with a non-zero top byte: not alpha, dropped"},
    {"rgb32h52", true, TCheck::Exact, "rgb32", {}, {}, "52-byte header with colour masks"},
    {"rgba16-1924",
     true,
     TCheck::DitheredNotWhite,
     "rgb16",
     {1, 9, 2},
     {},
     "1-9-2 bit fields plus alpha; alpha dropped"},
    {"rgba16-4444",
     true,
     TCheck::DitheredNotWhite,
     "rgb16",
     {4, 4, 4},
     {},
     "4-4-4-4 bit fields; alpha dropped"},
    {"rgba16-5551",
     true,
     TCheck::Exact,
     "rgb16",
     {5, 5, 5},
     {},
     "5-5-5-1 bit fields; alpha dropped"},
    {"rgba32-1", true, TCheck::NotWhite, "rgb32", {}, {}, "8-8-8-8 bit fields; alpha dropped"},
    {"rgba32-1010102",
     true,
     TCheck::Exact,
     "q/rgba32-1",
     {},
     {},
     "10-10-10-2 bit fields; alpha dropped"},
    {"rgba32-2", true, TCheck::Exact, "q/rgba32-1", {}, {}, "alpha in another byte; dropped"},
    {"rgba32-61754",
     true,
     TCheck::DitheredNotWhite,
     "rgb32",
     {6, 17, 5},
     {},
     "6-17-5-4 bit fields; alpha dropped"},
    {"rgba32-81284",
     true,
     TCheck::Exact,
     "q/rgba32-1",
     {},
     {},
     "8-12-8-4 bit fields; alpha dropped"},
    {"rgba32abf",
     true,
     TCheck::Exact,
     "q/rgba32-1",
     {},
     {},
     "BI_ALPHABITFIELDS with four masks after a 40-byte header"},
    {"rgba32h56", true, TCheck::Exact, "q/rgba32-1", {}, {}, "56-byte header with four masks"},
    {"rgba64", false, TCheck::None, "", {}, {}, "64 bits per pixel not read"},
};

// Mean channel difference allowed over a block of a dithered picture.
constexpr int kDitherTolerance = 12;

TDecodedImage Counterpart(const std::string& name) {
  // The prefix counts only at the start of the name: "q/rgba32-1" decodes q/rgba32-1.bmp. Such a
  // comparison sets the decoder against its own output, so it proves something only because
  // rgba32-1 has an entry of its own that is checked against ref/rgb32.ppm.
  if (name.rfind("q/", 0) == 0) return DecodeCorpusFile("q", name.substr(2));
  return ReadReference(name);
}

bool OnGrid(unsigned value, int bits) {
  // At least one bit is required: with 0 bits max would be 0 and the division below would fail.
  // The caller skips those channels.
  const unsigned max = (1u << bits) - 1;
  for (unsigned k = 0; k <= max; ++k) {
    // Rounds k * 255 / max to the nearest whole number without floating point. For 2 bits max is 3
    // and the grid is 0, 85, 170, 255, so 84 is rejected. From 8 bits up the steps are no larger
    // than 1, so every channel value is on the grid.
    if ((k * 510 + max) / (2 * max) == value) return true;
  }
  return false;
}

int ChannelDistance(TColor a, TColor b) {
  int most = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    // The casts to int come before the subtraction, since an unsigned difference would wrap round
    // below zero. The top byte is never compared. For 0x102030 and 0x11202E the channels differ by
    // 2, 0 and 1, so the result is 2.
    most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                   static_cast<int>((b >> shift) & 0xFF)));
  }
  return most;
}

// The largest difference of a channel's mean over a 16 x 16 block between a
// and b, leaving out pixels where b is white when skipWhite is set. Channels of
// one bit are left out: the files dither them with a bias (blue of rgb16-231
// averages 40 to 60 below the picture it stands for), so only their grid is
// checked.
int WorstBlockMeanDistance(const TDecodedImage& a, const TDecodedImage& b, bool skipWhite,
                           const int (&bits)[3]) {
  // Both pictures must have the same size, because b is indexed with the width of a; the caller
  // asserts this first. Dithering moves single pixels far from the original, but over a block the
  // errors largely cancel, so means are compared and not pixels.
  int worst = 0;
  const int w = a.Width;
  for (int top = 0; top < a.Height; top += 16) {
    for (int left = 0; left < w; left += 16) {
      long sums[2][3] = {};
      long count = 0;
      // The limits cut off blocks at the right and bottom edges. At a width of 127 the eighth
      // block covers columns 112 to 126, so it has 15 columns.
      for (int y = top; y < std::min(top + 16, a.Height); ++y) {
        for (int x = left; x < std::min(left + 16, w); ++x) {
          const size_t i = static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x);
          // The pixel is left out of both sums, so the two means cover the same positions.
          if (skipWhite && b.Pixels[i] == clWhite) continue;
          ++count;
          for (int c = 0; c < 3; ++c) {
            sums[0][c] += (a.Pixels[i] >> (8 * c)) & 0xFF;
            sums[1][c] += (b.Pixels[i] >> (8 * c)) & 0xFF;
          }
        }
      }
      // A block whose counterpart is wholly white has no pixels left when white is skipped, and
      // would divide by zero below.
      if (count == 0) continue;
      for (int c = 0; c < 3; ++c) {
        if (bits[c] == 1) continue;
        // Both sums share one count, so their difference divided by it is the difference of the
        // means. The division drops the fraction: 3327 over 256 pixels gives 12 and still meets a
        // tolerance of 12, while 3328 gives 13.
        worst = std::max(worst, static_cast<int>(std::labs(sums[0][c] - sums[1][c]) / count));
      }
    }
  }
  return worst;
}

class BmpCorpusQuestionable : public ::testing::TestWithParam<TQuestionableFile> {};

TEST_P(BmpCorpusQuestionable, FollowsVerdict) {
  SKIP_WITHOUT_CORPUS();
  const TQuestionableFile& file = GetParam();
  SCOPED_TRACE(file.Reason);
  if (!file.Accepted) {
    EXPECT_TRUE(IsRefused("q", file.Name));
    return;
  }
  const TDecodedImage image = DecodeCorpusFile("q", file.Name);
  // The loops below index Pixels by position, so a picture with the wrong number of pixels ends
  // the test here.
  ASSERT_EQ(image.Pixels.size(),
            static_cast<size_t>(image.Width) * static_cast<size_t>(image.Height));
  // Each accepted file in q/ is expected to be 127 x 64, and the pixel positions in the messages
  // below are worked out with that width.
  EXPECT_EQ(image.Width, 127);
  EXPECT_EQ(image.Height, 64);

  // Channel 0 is red in the low byte, the same order as Bits. For rgb16-231 red may only be 0, 85,
  // 170 or 255, and blue only 0 or 255. This catches narrow channels that were shifted up but not
  // stretched to the full range.
  for (int channel = 0; channel < 3; ++channel) {
    if (file.Bits[channel] == 0) continue;
    for (TColor c : image.Pixels) {
      const unsigned value = (c >> (8 * channel)) & 0xFF;
      ASSERT_TRUE(OnGrid(value, file.Bits[channel]))
          << "channel " << channel << " value " << value << " is not a widened "
          << file.Bits[channel] << "-bit value";
    }
  }

  if (file.Check == TCheck::Palette) {
    // Comparing sets works both ways: a colour outside the list fails, and so does a listed colour
    // that no pixel has. The return matters, because these entries have no counterpart to load.
    std::set<TColor> used(image.Pixels.begin(), image.Pixels.end());
    EXPECT_EQ(used, std::set<TColor>(file.Colours.begin(), file.Colours.end()));
    return;
  }
  const TDecodedImage expected = Counterpart(file.Counterpart);
  // This also catches an unreadable reference, whose Width stays 0, before its pixels are indexed.
  ASSERT_EQ(expected.Width, image.Width);
  ASSERT_EQ(expected.Height, image.Height);
  if (file.Check == TCheck::Exact) {
    EXPECT_TRUE(SamePicture(image, expected));
    return;
  }
  if (file.Check == TCheck::Dithered || file.Check == TCheck::DitheredNotWhite) {
    EXPECT_LE(
        WorstBlockMeanDistance(image, expected, file.Check == TCheck::DitheredNotWhite, file.Bits),
        kDitherTolerance);
    return;
  }
  // The checks that remain are decided pixel by pixel: Skipped, WithinOne, NotWhite and Extremes.
  // The two counters guard against a check that passes without having tested much.
  size_t skipped = 0;
  size_t compared = 0;
  for (size_t i = 0; i < image.Pixels.size(); ++i) {
    const TColor got = image.Pixels[i];
    const TColor want = expected.Pixels[i];
    bool ok = true;
    switch (file.Check) {
      case TCheck::Skipped:
        ok = got == want || got == clBlack;
        // A pixel that is black in both pictures is not counted, since it cannot be told from one
        // that was drawn black.
        if (got != want) ++skipped;
        break;
      case TCheck::WithinOne:
        ok = ChannelDistance(got, want) <= 1;
        break;
      case TCheck::NotWhite:
        // Where the counterpart is white any colour passes, because the file keeps hidden colours
        // under its transparent letters.
        ok = want == clWhite || got == want;
        break;
      case TCheck::Extremes:
        // Dithering can reproduce pure black and pure white exactly, so only those pixels are held
        // to equality.
        ok = (want != clBlack && want != clWhite) || got == want;
        break;
      default:
        break;
    }
    // Counted for each of these checks, but looked at only for Extremes.
    if (want == clBlack || want == clWhite) ++compared;
    // Stops at the first wrong pixel; otherwise a broken decoder could print thousands of
    // messages.
    ASSERT_TRUE(ok) << "pixel (" << i % 127 << ", " << i / 127 << ") is " << Hex(got)
                    << ", counterpart " << Hex(want);
  }
  if (file.Check == TCheck::Skipped) {
    // Without this, a file in which nothing is skipped would pass as merely equal, and the
    // handling of skipped pixels would go untested.
    EXPECT_GT(skipped, 0u) << "no pixel was skipped";
  }
  if (file.Check == TCheck::Extremes) {
    // Extremes ignores all other colours, so a counterpart with hardly any black or white would
    // let almost every picture pass.
    EXPECT_GT(compared, 100u);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, BmpCorpusQuestionable, ::testing::ValuesIn(kQuestionableFiles),
                         [](const ::testing::TestParamInfo<TQuestionableFile>& info) {
                           std::string name = info.param.Name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

TEST(BmpCorpusTables, QuestionableTableMatchesFolder) {
  SKIP_WITHOUT_CORPUS();
  ExpectTableMatchesFolder(kQuestionableFiles, "q");
}

// The two 2-bit files store the same indexes under different tables.
TEST(BmpCorpusQuestionable, Pal2ColorIsPal2Recoloured) {
  SKIP_WITHOUT_CORPUS();
  const TDecodedImage grey = DecodeCorpusFile("q", "pal2");
  const TDecodedImage colour = DecodeCorpusFile("q", "pal2color");
  ASSERT_EQ(grey.Pixels.size(), colour.Pixels.size());
  // Pairs the two colour tables entry by entry: index 1 is grey 0x555555 in one file and red in
  // the other, index 2 is 0xAAAAAA and blue. The four greys are distinct, so a grey pixel gives
  // back its index.
  const std::vector<std::pair<TColor, TColor>> mapping = {
      {0x000000, 0x000000}, {0x555555, 0x0000FF}, {0xAAAAAA, 0xFF0000}, {0xFFFFFF, 0xFFFFFF}};
  for (size_t i = 0; i < grey.Pixels.size(); ++i) {
    const auto it = std::find_if(mapping.begin(), mapping.end(),
                                 [&](const auto& m) { return m.first == grey.Pixels[i]; });
    // A colour outside the grey table finds no pair, and the next line would then read past the
    // end of the list.
    ASSERT_NE(it, mapping.end());
    ASSERT_EQ(colour.Pixels[i], it->second) << "pixel " << i;
  }
}

// A good file without its file header is a packed DIB: the pixels of these
// files follow the colour table directly.
TEST(BmpCorpusPacked, GoodFilesDecodeAsPackedDibs) {
  SKIP_WITHOUT_CORPUS();
  for (const TGoodFile& file : kGoodFiles) {
    SCOPED_TRACE(file.Name);
    std::vector<std::uint8_t> bytes = ReadBytes(kSuite / "g" / (std::string(file.Name) + ".bmp"));
    // The file header takes 14 bytes, and both the offset field at bytes 10 to 13 and the packed
    // data after it need more than that. A missing file is read as empty and ends the test here.
    ASSERT_GT(bytes.size(), 14u);
    // Little-endian: bytes 36 00 00 00 in hexadecimal give 54. The last byte is made unsigned
    // before the shift, because a value of 0x80 or more would not fit a signed int. The offset
    // serves only the failure messages.
    const std::uint32_t offset = bytes[10] | (bytes[11] << 8) | (bytes[12] << 16) |
                                 (static_cast<std::uint32_t>(bytes[13]) << 24);
    const TDecodedImage fromFile = DecodeBmpFile(bytes.data(), bytes.size());
    // A refusal is turned into an ordinary failure, so the remaining files are still tried.
    try {
      const TDecodedImage packed = DecodePackedDib(bytes.data() + 14, bytes.size() - 14);
      EXPECT_TRUE(SamePicture(packed, fromFile)) << "pixel offset " << offset;
    } catch (const EInvalidGraphic&) {
      ADD_FAILURE() << "refused as packed DIB; pixel offset " << offset;
    }
  }
}

// Reading a file only as far as its headers say changes no verdict: every
// file of the corpus decodes from what is read exactly as from all of it.
TEST(BmpCorpusRead, ReadingWhatTheHeadersNeedDecodesAsTheWholeFile) {
  SKIP_WITHOUT_CORPUS();
  int files = 0;
  for (const char* folder : {"g", "b", "q"}) {
    for (const auto& entry : fs::directory_iterator(kSuite / folder)) {
      if (entry.path().extension() != ".bmp") continue;
      // Counted so that the test cannot pass on folders that hold no bitmaps.
      ++files;
      SCOPED_TRACE(entry.path().string());
      const std::vector<std::uint8_t> whole = ReadBytes(entry.path());
      bool wholeRefused = false, readRefused = false;
      TDecodedImage fromWhole, fromRead;
      try {
        fromWhole = DecodeBmpFile(whole.data(), whole.size());
      } catch (const EInvalidGraphic&) {
        wholeRefused = true;
      }
      // The headers alone may refuse the file before the rest is read.
      TFileBytes read;
      // Reading and decoding share one try, because a refusal from either step counts as the same
      // verdict. If the read itself throws, the buffer stays empty and the prefix checks below
      // still hold.
      try {
        read = ReadBmpFile(entry.path().string());
        fromRead = DecodeBmpFile(read.data(), read.size());
      } catch (const EInvalidGraphic&) {
        readRefused = true;
      }
      // The length comes first: std::equal takes its end from the shorter buffer alone and would
      // run past the whole file if more had been read than it contains.
      ASSERT_LE(read.size(), whole.size());
      ASSERT_TRUE(std::equal(read.begin(), read.end(), whole.begin()));
      // The verdicts must agree before pictures are compared; when both refuse, there is no
      // picture to compare.
      ASSERT_EQ(readRefused, wholeRefused);
      if (!wholeRefused) {
        EXPECT_TRUE(SamePicture(fromRead, fromWhole));
      }
    }
  }
  EXPECT_GT(files, 0);
}

}  // namespace
