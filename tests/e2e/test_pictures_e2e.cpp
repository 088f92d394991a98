// The pictures the program is given: start-up failures reported in the
// error box before the window opens, and bitmap layouts shown exactly.
#include <sys/stat.h>
#include <unistd.h>

#include "E2eFixture.h"

namespace e2e {
namespace {

// Each kind fails at a different step: Missing, Fifo and LinkToDevZero are to be refused on
// opening, while NotBitmap, Empty and Truncated open as ordinary files and fail on their contents.
enum class TFile { Good, Missing, NotBitmap, Empty, Truncated, Fifo, LinkToDevZero };

struct TStartupFailure {
  // Becomes part of the test's name, so it must be unique in the suite and hold only characters
  // that googletest accepts there.
  const char* Name;
  TFile Background;
  TFile Playing;
  const char* Text;  // the error box's text, which the standard error gets too
};
// googletest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const TStartupFailure& p, std::ostream* os) { *os << p.Name; }

class StartupFailure : public TitleScreenE2e,
                       public ::testing::WithParamInterface<TStartupFailure> {
 protected:
  // Starts from a valid 320 x 200 picture and spoils it as the kind asks. The kinds that return
  // early write no bytes: the name stays absent, or is a FIFO or link that WriteBytes must not
  // open. It returns void because the ASSERT macros need that.
  void Write(const std::string& name, TFile kind, int k) {
    auto bytes = EncodeBmp24(CodedPicture(320, 200, k), false);
    switch (kind) {
      case TFile::Good:
        break;
      case TFile::Missing:
        return;
      case TFile::NotBitmap: {
        const std::string table = "name;width;height\nbkg1;320;200\nop00;320;200\n";
        bytes.assign(table.begin(), table.end());
        break;
      }
      case TFile::Empty:
        bytes.clear();
        break;
      case TFile::Truncated:
        bytes.resize(bytes.size() / 2);  // headers whole, half the rows gone
        break;
      case TFile::Fifo:  // opening it for reading would wait for a writer
        ASSERT_EQ(mkfifo(PathOf(name).c_str(), 0600), 0);
        return;
      case TFile::LinkToDevZero:  // endless
        ASSERT_EQ(symlink("/dev/zero", PathOf(name).c_str()), 0);
        return;
    }
    WriteBytes(PathOf(name), bytes);
  }
};

TEST_P(StartupFailure, ErrorBoxComesFirstThenAnEmptyWindow) {
  // Both files must be in place before the program starts, since it reads them on start-up.
  Write("bkg1.bmp", GetParam().Background, 1);
  Write("op00.bmp", GetParam().Playing, 2);
  StartProgram();

  const std::string box = WaitForViewable("titlescreen");
  ASSERT_FALSE(box.empty()) << "no error box";
  // The window may already exist unmapped, or go between the two calls; only a viewable one fails
  // the test.
  if (const auto form = Session->FindWindow("Form1")) {
    const auto g = Session->Geometry(*form);
    EXPECT_FALSE(g && g->Viewable) << "the main window is mapped before the error box is closed";
  }
  // With no window manager the box has no focus until it is given it.
  Session->Key(box, "Return");

  const std::string id = WaitForViewable("Form1");
  ASSERT_FALSE(id.empty());
  const auto g = Session->Geometry(id);
  ASSERT_TRUE(g);
  // The size is the same when only the playing picture is bad, so a good 320 x 200 background does
  // not size the window either.
  EXPECT_EQ(g->Width, 243);
  EXPECT_EQ(g->Height, 179);
  // Integer division drops the half pixel: (1024 - 243) / 2 is 390 and (768 - 179) / 2 is 294.
  EXPECT_EQ(g->Left, (kScreenWidth - 243) / 2);
  EXPECT_EQ(g->Top, (kScreenHeight - 179) / 2);
  EXPECT_EQ(WaitForScreen(id, [](const TImage& c) { return CheckPlain(c, kButtonFace); }), "");

  // No frame runs, so nothing can fail again and bring a box back.
  for (int look = 0; look < 5; ++look) {
    EXPECT_FALSE(Session->FindWindow("titlescreen")) << "an error box came back";
    // Crops by the geometry read above, so a window that moved or was covered since would fail
    // here too.
    EXPECT_EQ(
        CheckPlain(Session->Screenshot().Crop(g->Left, g->Top, g->Width, g->Height), kButtonFace),
        "");
  }
  Session->Key(id, "Escape");
  ExpectCleanExit();
  // Looked for after the program has exited; the newline at the end rejects a message with more
  // text after it.
  EXPECT_NE(ProgramLog().find(std::string("titlescreen: ") + GetParam().Text + "\n"),
            std::string::npos)
      << ProgramLog();
}

constexpr const char* kNotValid = "Bitmap image is not valid.";

// One picture is bad in each case, so a text naming op00.bmp also shows that the good background
// did not hide the second failure.
INSTANTIATE_TEST_SUITE_P(
    Pictures, StartupFailure,
    ::testing::Values(
        TStartupFailure{"BackgroundMissing", TFile::Missing, TFile::Good,
                        "Cannot open file bkg1.bmp."},
        TStartupFailure{"BackgroundNotABitmap", TFile::NotBitmap, TFile::Good, kNotValid},
        TStartupFailure{"BackgroundEmpty", TFile::Empty, TFile::Good, kNotValid},
        TStartupFailure{"BackgroundTruncated", TFile::Truncated, TFile::Good, kNotValid},
        TStartupFailure{"BackgroundAFifo", TFile::Fifo, TFile::Good, "Cannot open file bkg1.bmp."},
        TStartupFailure{"BackgroundALinkToDevZero", TFile::LinkToDevZero, TFile::Good,
                        "Cannot open file bkg1.bmp."},
        TStartupFailure{"PlayingPictureAFifo", TFile::Good, TFile::Fifo,
                        "Cannot open file op00.bmp."},
        TStartupFailure{"PlayingPictureMissing", TFile::Good, TFile::Missing,
                        "Cannot open file op00.bmp."},
        TStartupFailure{"PlayingPictureNotABitmap", TFile::Good, TFile::NotBitmap, kNotValid}),
    [](const auto& info) { return std::string(info.param.Name); });

// A bitmap file for the playing picture and the picture it must show.
struct TVariant {
  const char* Name;
  // Returns the file's bytes and fills expected with the picture they stand for, so it must run
  // before expected is compared.
  std::vector<std::uint8_t> (*Encode)(TImage& expected);
};
void PrintTo(const TVariant& p, std::ostream* os) { *os << p.Name; }

std::vector<std::uint8_t> Palette8(TImage& expected) {
  // Width 15 pads every row by one byte; each pixel has its own entry.
  constexpr int kW = 15, kH = 17;
  std::vector<std::uint32_t> palette;
  // Red alone makes every entry different, so a wrong index shows as a wrong colour.
  for (int i = 0; i < 256; ++i) palette.push_back(Rgb(i, (i * 7) & 0xFF, 40));
  std::vector<std::uint8_t> indices;
  expected = TImage{kW, kH, {}};
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      // The last index is 16 * 15 + 14 = 254, which still fits a byte and the 256 entries.
      indices.push_back(static_cast<std::uint8_t>(y * kW + x));
      expected.Pixels.push_back(palette[static_cast<std::size_t>(y * kW + x)]);
    }
  return EncodeBmp8(kW, kH, palette, indices);
}

std::vector<std::uint8_t> TopDown24(TImage& expected) {
  expected = CodedPicture(33, 21, 3);  // rows of 99 bytes padded to 100
  return EncodeBmp24(expected, true);
}

std::vector<std::uint8_t> BitFields565(TImage& expected) {
  // Red tells x and green y; 5- and 6-bit channels widen to
  // round(v * 255 / (2^n - 1)).
  constexpr int kW = 32, kH = 64;
  constexpr std::uint32_t kBlue = 20;
  // Adding max / 2 rounds to the nearest: for 20 of 31 it gives 5115 / 31 = 165, where plain
  // division would give 164.
  auto widen = [](std::uint32_t v, std::uint32_t max) { return (v * 255 + max / 2) / max; };
  std::vector<std::uint16_t> values;
  expected = TImage{kW, kH, {}};
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      // x up to 31 and y up to 63 fill their 5 and 6 bits exactly, so each pair of red and green
      // levels occurs once.
      values.push_back(static_cast<std::uint16_t>((x << 11) | (y << 5) | kBlue));
      expected.Pixels.push_back(Rgb(widen(x, 31), widen(y, 63), widen(kBlue, 31)));
    }
  return EncodeBmp565(kW, kH, values);
}

class BitmapVariant : public TitleScreenE2e, public ::testing::WithParamInterface<TVariant> {};

TEST_P(BitmapVariant, PlayingPictureShowsExactly) {
  const TImage background = CodedPicture(320, 200, 1);
  TImage playing;
  WritePicture("bkg1.bmp", background);
  WriteBytes(PathOf("op00.bmp"), GetParam().Encode(playing));
  StartProgram();
  const std::string id = WaitForViewable("Form1");
  ASSERT_FALSE(id.empty());
  ASSERT_EQ(WaitForTitle(id, background, 0), "");
  Session->Key(id, "Return");
  // The variants' sizes all differ from the background's, hence the comparison with a stretched
  // picture.
  EXPECT_EQ(WaitForScreen(id, [&](const TImage& c) { return CheckStretched(c, playing); }), "");
  Session->Key(id, "Escape");
  ExpectCleanExit();
}

INSTANTIATE_TEST_SUITE_P(Layouts, BitmapVariant,
                         ::testing::Values(TVariant{"Palette8BottomUp", Palette8},
                                           TVariant{"TopDown24", TopDown24},
                                           TVariant{"BitFields565", BitFields565}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
}  // namespace e2e
