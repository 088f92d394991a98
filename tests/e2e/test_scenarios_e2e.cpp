// What every session must show of the built program: its window by the
// session's place and size rule, the title frame, the menu keys, the
// playing state, the ways it ends, each failed start-up's error box and
// empty window, and the bitmap layouts it reads. Each test runs once per
// session (its name ends in the session's).
#include <sys/stat.h>
#include <unistd.h>

#include <ostream>
#include <set>
#include <utility>

#include "SessionFixture.h"

namespace e2e {
namespace {

using Scenario = EverySession;

TEST_P(Scenario, WindowFollowsTheSessionsRuleAndShowsTheTitle) {
  // Odd sizes, so that centring divides with a remainder and nothing may
  // halve them on the way.
  const TImage background = CodedPicture(301, 183, 1);
  const auto window = StartWithPictures(background, CodedPicture(301, 183, 2));
  ASSERT_TRUE(window);
  EXPECT_EQ(Session->CheckIdentity(*window), "");
  EXPECT_EQ(WaitForPlacement(301, 183, TSizeOf::Outer), "");
  EXPECT_EQ(WaitForTitle(background, 0), "");
  Key("Escape");
  ExpectCleanExit();
}

TEST_P(Scenario, UpAndDownMoveTheBandAndWrapBothWays) {
  const TImage background = CodedPicture(320, 200, 1);
  ASSERT_TRUE(StartWithPictures(background, CodedPicture(320, 200, 2)));
  TTitleFrame frame;
  ASSERT_EQ(WaitForTitle(background, 0, &frame), "");
  TGlyphMasks glyphs = frame.Glyphs;
  std::set<std::pair<int, int>> positions{{frame.Left, frame.Top}};

  const std::pair<const char*, int> steps[] = {{"Up", 2},   {"Up", 1},   {"Up", 0},
                                               {"Down", 1}, {"Down", 2}, {"Down", 0}};
  for (const auto& [key, selected] : steps) {
    SCOPED_TRACE(std::string(key) + " to line " + std::to_string(selected));
    Key(key);
    ASSERT_EQ(WaitForTitle(background, selected, &frame), "");
    ASSERT_EQ(glyphs.Merge(frame.Glyphs), "");
    positions.insert({frame.Left, frame.Top});
  }
  if (Session->ClientIsPictureSized()) {
    // Tinted and untinted, every line's glyphs were seen; they must spell
    // the three texts consistently. A squeezed client shows them only
    // approximately.
    EXPECT_EQ(glyphs.CheckLetters(), "");
    EXPECT_GT(positions.size(), 1u) << "the box did not move";
  }
  Key("Escape");
  ExpectCleanExit();
}

TEST_P(Scenario, EnterOnSetGameKeepsTheTitle) {
  const TImage background = CodedPicture(320, 200, 1);
  ASSERT_TRUE(StartWithPictures(background, CodedPicture(320, 200, 2)));
  ASSERT_EQ(WaitForTitle(background, 0), "");
  Key("Down");
  ASSERT_EQ(WaitForTitle(background, 1), "");
  Key("Return");
  // Still the title: the next key moves the band.
  Key("Up");
  ASSERT_EQ(WaitForTitle(background, 0), "");
  EXPECT_TRUE(Session->Program().Running());
  Key("Escape");
  ExpectCleanExit();
}

TEST_P(Scenario, EnterOnBeginGameShowsThePlayingPictureUntilEscape) {
  const TImage background = CodedPicture(320, 200, 1);
  // Half the size each way: the client repeats every row and column.
  const TImage playing = CodedPicture(160, 100, 2);
  ASSERT_TRUE(StartWithPictures(background, playing));
  ASSERT_EQ(WaitForTitle(background, 0), "");
  Key("Return");
  const auto showsPlaying = [&](const TImage& c) { return CheckStretched(c, playing); };
  ASSERT_EQ(WaitForClient(showsPlaying), "");
  // On the title these would end the program ("exit game", then Enter on
  // it). That they do nothing while playing is the unit tests' to show
  // (TitleScreen.EnterOnBeginGameShowsThePlayingPictureAndOnlyEscapeActs):
  // here every key that acts ends the program, so none could prove that
  // these had arrived. They must not disturb what follows.
  for (const char* key : {"Down", "Down", "Return", "Up", "KP_Enter"}) Key(key);
  Key("Escape");
  ExpectCleanExit();
}

struct TEndingKeys {
  const char* Name;
  std::vector<const char*> Keys;
};

void PrintTo(const TEndingKeys& p, std::ostream* os) { *os << p.Name; }

using EndingKeys = EverySessionWith<TEndingKeys>;

TEST_P(EndingKeys, EndTheProgramWithStatusZero) {
  const TImage background = CodedPicture(320, 200, 1);
  ASSERT_TRUE(StartWithPictures(background, CodedPicture(320, 200, 2)));
  ASSERT_EQ(WaitForTitle(background, 0), "");
  for (const char* key : Case().Keys) Key(key);
  ExpectCleanExit();
}

TEST_P(Scenario, CloseRequestEndsTheTitle) {
  if (!Session->CanRequestClose())
    GTEST_SKIP() << "nothing sends a close request in the " << NameOf(GetParam()) << " session";
  const TImage background = CodedPicture(320, 200, 1);
  const auto window = StartWithPictures(background, CodedPicture(320, 200, 2));
  ASSERT_TRUE(window);
  ASSERT_EQ(WaitForTitle(background, 0), "");
  Session->RequestClose(*window);
  ExpectCleanExit();
}

TEST_P(Scenario, NothingOnTheTitleBarMaximisesTheWindow) {
  if (!Session->CanTryMaximise())
    GTEST_SKIP() << "no desktop's title bar in the " << NameOf(GetParam()) << " session";
  const TImage background = CodedPicture(320, 200, 1);
  ASSERT_TRUE(StartWithPictures(background, CodedPicture(320, 200, 2)));
  ASSERT_EQ(WaitForTitle(background, 0), "");
  ASSERT_EQ(WaitForPlacement(320, 200, TSizeOf::Outer), "");
  const auto window = Session->MainWindow();
  ASSERT_TRUE(window);
  EXPECT_EQ(Session->TryMaximise(*window), "");
  // Keys typed after the clicks act after them: once the band has moved
  // twice, a maximise that the clicks brought has come too.
  for (const int line : {1, 2}) {
    Key("Down");
    ASSERT_EQ(WaitForTitle(background, line), "");
  }
  const auto after = Session->MainWindow();
  ASSERT_TRUE(after);
  EXPECT_EQ(Describe(after->Shown), Describe(window->Shown)) << "the window moved or grew";
  EXPECT_EQ(Session->CheckPlacement(*after, 320, 200, TSizeOf::Outer), "");
  Key("Escape");
  ExpectCleanExit();
}

enum class TFile { Good, Missing, NotBitmap, Empty, Truncated, Fifo, LinkToDevZero };

struct TStartupFailure {
  const char* Name;
  TFile Background;
  TFile Playing;
  const char* Text;  // the error box's text, which the standard error gets too
};

void PrintTo(const TStartupFailure& p, std::ostream* os) { *os << p.Name; }

class StartupFailure : public EverySessionWith<TStartupFailure> {
 protected:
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
  Write("bkg1.bmp", Case().Background, 1);
  Write("op00.bmp", Case().Playing, 2);
  StartProgram();

  const auto box = WaitForErrorBox();
  ASSERT_TRUE(box) << "no error box";
  EXPECT_EQ(Session->CheckErrorBoxText(*box, Case().Text), "");
  EXPECT_FALSE(Session->MainWindow()) << "the main window is mapped before the error box is closed";
  Session->DismissErrorBox(*box);

  const auto window = WaitForMainWindow();
  ASSERT_TRUE(window);
  EXPECT_EQ(Session->CheckIdentity(*window), "");
  EXPECT_EQ(WaitForPlacement(kDesignWidth, kDesignHeight, TSizeOf::Client), "");
  const TRect designSize{0, 0, kDesignWidth, kDesignHeight};
  const std::uint32_t face = Session->ButtonFace();
  const auto plain = [face](const TImage& c) { return CheckPlain(c, face); };
  EXPECT_EQ(WaitForClient(plain, designSize), "");

  // No frame runs, so nothing can fail again and bring a box back.
  for (int look = 0; look < 5; ++look) {
    EXPECT_FALSE(Session->ErrorBox()) << "an error box came back";
    EXPECT_EQ(WaitForClient(plain, designSize), "");
  }
  Key("Escape");
  ExpectCleanExit();
  EXPECT_TRUE(ProgramLogHasLine(std::string("titlescreen: ") + Case().Text)) << ProgramLog();
}

constexpr const char* kNotValid = "Bitmap image is not valid.";

// A bitmap file for the playing picture and the picture it must show.
struct TVariant {
  const char* Name;
  std::vector<std::uint8_t> (*Encode)(TImage& expected);
};

void PrintTo(const TVariant& p, std::ostream* os) { *os << p.Name; }

std::vector<std::uint8_t> Palette8(TImage& expected) {
  // Width 15 pads every row by one byte; each pixel has its own entry.
  constexpr int kW = 15, kH = 17;
  std::vector<std::uint32_t> palette;
  for (int i = 0; i < 256; ++i) palette.push_back(Rgb(i, (i * 7) & 0xFF, 40));
  std::vector<std::uint8_t> indices;
  expected = TImage{kW, kH, {}};
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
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
  auto widen = [](std::uint32_t v, std::uint32_t max) { return (v * 255 + max / 2) / max; };
  std::vector<std::uint16_t> values;
  expected = TImage{kW, kH, {}};
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      values.push_back(static_cast<std::uint16_t>((x << 11) | (y << 5) | kBlue));
      expected.Pixels.push_back(Rgb(widen(x, 31), widen(y, 63), widen(kBlue, 31)));
    }
  return EncodeBmp565(kW, kH, values);
}

using BitmapVariant = EverySessionWith<TVariant>;

TEST_P(BitmapVariant, PlayingPictureShowsExactly) {
  const TImage background = CodedPicture(320, 200, 1);
  TImage playing;
  WritePicture("bkg1.bmp", background);
  WriteBytes(PathOf("op00.bmp"), Case().Encode(playing));
  StartProgram();
  ASSERT_TRUE(WaitForMainWindow());
  ASSERT_EQ(WaitForTitle(background, 0), "");
  Key("Return");
  EXPECT_EQ(WaitForClient([&](const TImage& c) { return CheckStretched(c, playing); }), "");
  Key("Escape");
  ExpectCleanExit();
}

// Pictures larger than the screen: where the sessions with a rule for them
// put the window.
struct TLargePicture {
  const char* Name;
  int Width, Height;  // of bkg1.bmp
};

void PrintTo(const TLargePicture& p, std::ostream* os) { *os << p.Name; }

using LargePicture = EverySessionWith<TLargePicture>;

TEST_P(LargePicture, WindowIsCentredWithLeftAndTopNeverOffTheScreen) {
  ASSERT_TRUE(
      StartWithPictures(CodedPicture(Case().Width, Case().Height, 1), CodedPicture(64, 40, 2)));
  EXPECT_EQ(WaitForPlacement(Case().Width, Case().Height, TSizeOf::Outer), "");
  Key("Escape");
  ExpectCleanExit();
}

INSTANTIATE_TEST_SUITE_P(E2e, Scenario, AllSessions(), TSessionName());

// The desktops play the title, its keys and its ends; their error boxes
// (SDL's own under X11, zenity under Wayland) and files are the plain
// sessions' to show.
INSTANTIATE_TEST_SUITE_P(Desktop, Scenario, DesktopSessions(), TSessionName());

const TEndingKeys kEndingKeys[] = {
    {"EscapeOnTheTitle", {"Escape"}},
    {"EnterOnExitGame", {"Down", "Down", "Return"}},
    {"KeypadEnterOnExitGameReachedByUp", {"Up", "KP_Enter"}},
};
INSTANTIATE_TEST_SUITE_P(E2e, EndingKeys,
                         ::testing::Combine(AllSessions(), ::testing::ValuesIn(kEndingKeys)),
                         TSessionName());
INSTANTIATE_TEST_SUITE_P(Desktop, EndingKeys,
                         ::testing::Combine(DesktopSessions(), ::testing::ValuesIn(kEndingKeys)),
                         TSessionName());

const TStartupFailure kStartupFailures[] = {
    {"BackgroundMissing", TFile::Missing, TFile::Good, "Cannot open file bkg1.bmp."},
    {"BackgroundNotABitmap", TFile::NotBitmap, TFile::Good, kNotValid},
    {"BackgroundEmpty", TFile::Empty, TFile::Good, kNotValid},
    {"BackgroundTruncated", TFile::Truncated, TFile::Good, kNotValid},
    {"PlayingPictureMissing", TFile::Good, TFile::Missing, "Cannot open file op00.bmp."},
    {"PlayingPictureNotABitmap", TFile::Good, TFile::NotBitmap, kNotValid},
};
INSTANTIATE_TEST_SUITE_P(E2e, StartupFailure,
                         ::testing::Combine(AllSessions(), ::testing::ValuesIn(kStartupFailures)),
                         TSessionName());

// Files that no Windows file system holds: FIFOs and links to devices. Nor
// does a web server serve them as pictures: the page fetches each picture
// whole, over HTTP, before its program starts.
const TStartupFailure kHostileFiles[] = {
    {"BackgroundAFifo", TFile::Fifo, TFile::Good, "Cannot open file bkg1.bmp."},
    {"BackgroundALinkToDevZero", TFile::LinkToDevZero, TFile::Good, "Cannot open file bkg1.bmp."},
    {"PlayingPictureAFifo", TFile::Good, TFile::Fifo, "Cannot open file op00.bmp."},
};
INSTANTIATE_TEST_SUITE_P(
    HostileFiles, StartupFailure,
    ::testing::Combine(::testing::Values(TSessionKind::X11, TSessionKind::Openbox,
                                         TSessionKind::Sway, TSessionKind::SwayTiling),
                       ::testing::ValuesIn(kHostileFiles)),
    TSessionName());

INSTANTIATE_TEST_SUITE_P(
    E2e, BitmapVariant,
    ::testing::Combine(AllSessions(), ::testing::Values(TVariant{"Palette8BottomUp", Palette8},
                                                        TVariant{"TopDown24", TopDown24},
                                                        TVariant{"BitFields565", BitFields565})),
    TSessionName());

// Sway and Wine have no rule of ours for a window larger than the screen; in
// the browser the page scrolls a canvas of any size.
INSTANTIATE_TEST_SUITE_P(
    E2e, LargePicture,
    ::testing::Combine(::testing::Values(TSessionKind::X11, TSessionKind::Openbox),
                       ::testing::Values(TLargePicture{"WiderThanTheScreen", 1100, 500},
                                         TLargePicture{"TallerThanTheScreen", 400, 900},
                                         TLargePicture{"LargerEachWay", 8000, 8000})),
    TSessionName());

}  // namespace
}  // namespace e2e
