// The menu box: layout, the tinted band and the outline, compositing onto the
// stage, selection, motion, the tint arithmetic and failures, over the real
// glyph sheet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "CountedBitmaps.h"
#include "EmbeddedResources.h"
#include "Errors.h"
#include "FrameworkFixtures.h"
#include "U_base.h"

namespace {

using fwtest::kSentinel;
using fwtest::PixelsAre;
using fwtest::SamePicture;

// The ends of the 32-bit range, for indexes, rectangles and spacings at which careless arithmetic
// would overflow.
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();

// The glyph sheet's three colours, and what the red band makes of them.
constexpr TColor kGround = clBlack;
constexpr TColor kGlyphFace = RGB(160, 255, 160);
constexpr TColor kGlyphShadow = RGB(0, 128, 0);
// With weight 0.6 for the old colour and 0.4 for red, black becomes 0.4 * 255 = 102 in the red
// channel.
constexpr TColor kTintedGround = RGB(102, 0, 0);
// Red is 96 + 102 = 198. Green and blue would be 153 and 96, but the weight nearest to 0.6 lies
// just below it, so the cut-off results are 152 and 95.
constexpr TColor kTintedFace = RGB(198, 152, 95);
constexpr TColor kTintedShadow = RGB(102, 76, 0);

// The channel that the weight nearest to 0.6 gives: exact, because that
// weight is 5404319552844595 / 2^53 and 1 minus it 3602879701896397 / 2^53.
std::uint8_t ExactTint(std::uint8_t c, std::uint8_t t) {
  // The two factors add up to 2^53, so the sum is at most 255 * 2^53 and fits 64 bits. The shift
  // by 53 drops the fraction. For c = 255 and t = 0 the product is a hair below 153 and gives 152;
  // where c equals t the channel is unchanged.
  const std::uint64_t v =
      std::uint64_t{c} * 5404319552844595u + std::uint64_t{t} * 3602879701896397u;
  return static_cast<std::uint8_t>(v >> 53);
}

TColor ExactTint(TColor c, TColor highlight) {
  return RGB(ExactTint(GetRValue(c), GetRValue(highlight)),
             ExactTint(GetGValue(c), GetGValue(highlight)),
             ExactTint(GetBValue(c), GetBValue(highlight)));
}

// The caller owns the list. An empty vector gives a list without lines, which several tests use
// for a box with no items.
std::unique_ptr<TStringList> ListOf(const std::vector<std::string>& texts) {
  auto list = std::make_unique<TStringList>();
  for (const std::string& s : texts) list->Add(s);
  return list;
}

// Lengths 10, 8 and 9 give texts 80, 64 and 72 pixels wide. The rectangles and bands expected
// below are worked out from these.
const std::vector<std::string> kTitleItems = {"begin game", "set game", "exit game"};

// Takes the size from the bitmap, so it also fits faces that have been resized.
bool OnRing(const TBitmap& b, int x, int y) {
  return x == 0 || y == 0 || x == b.Width() - 1 || y == b.Height() - 1;
}

// A stage with a coded background, the real glyph sheet installed.
class MenuTest : public ::testing::Test {
 protected:
  static constexpr int kStageW = 200, kStageH = 150;

  // Every test starts with the frame equal to the background, which FrameIsBackground relies on to
  // show that nothing was drawn.
  MenuTest() : Resources_(EmbeddedResources()) { Stage.SetBackground(Background.get()); }

  // The usual box is 100 x 60 at (50, 40), clear of all the stage's edges. The list given to the
  // constructor is gone when this returns, so the menu has to hold items of its own.
  std::unique_ptr<TRK_menu> Make(const std::vector<std::string>& texts, bool transparent = true,
                                 std::int32_t spacing = 8, std::int32_t left = 50,
                                 std::int32_t top = 40, std::int32_t width = 100,
                                 std::int32_t height = 60) {
    auto list = ListOf(texts);
    return std::make_unique<TRK_menu>(&Stage, transparent, list.get(), spacing, left, top, width,
                                      height);
  }

  // The stage's frame as the background with face composited at (x, y).
  ::testing::AssertionResult FrameShows(const TBitmap& face, int x, int y, bool transparent) {
    // Compares the whole stage, not just the box, so drawing outside the face is noticed too. The
    // background is different at every point, which shows up a picture shifted by a single pixel.
    return PixelsAre(*Stage.Frame, kStageW, kStageH, [&](int fx, int fy) {
      const int px = fx - x, py = fy - y;
      const TColor ground = Background->ScanLine(fy)[fx];
      // Outside the face the background must be untouched. This also cuts off a face that sticks
      // out of the stage, since only points of the stage are asked for.
      if (px < 0 || py < 0 || px >= face.Width() || py >= face.Height()) return ground;
      const TColor f = face.ScanLine(py)[px];
      return transparent && f == clBlack ? ground : f;
    });
  }

  ::testing::AssertionResult FrameIsBackground() { return SamePicture(*Stage.Frame, *Background); }

  // Members are destroyed in reverse order: the stage goes first, then the background it was
  // given, and the previous resource table comes back last. Keep this order when adding members.
  fwtest::ScopedResources Resources_;
  std::unique_ptr<TBitmap> Background = fwtest::MakeCoded(kStageW, kStageH);
  TRK_platform Stage{kStageW, kStageH};
};

// One box and the layout it must produce. Rects and TextAt have one entry for each item, in the
// same order.
struct LayoutCase {
  const char* Name;
  std::vector<std::string> Items;
  std::int32_t Width, Height, Spacing;
  std::vector<TRect> Rects;
  // Where each text's first cell starts.
  std::vector<std::pair<int, int>> TextAt;
};

void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.Name; }

class MenuLayoutTest : public MenuTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(MenuLayoutTest, RectanglesAndTextCells) {
  const LayoutCase& c = GetParam();
  auto menu = Make(c.Items, true, c.Spacing, 50, 40, c.Width, c.Height);
  ASSERT_TRUE(menu->Ready);
  ASSERT_EQ(menu->Count, static_cast<int>(c.Items.size()));
  ASSERT_EQ(menu->ItemRects.size(), c.Rects.size());
  // Four separate numbers are printed because the comparison itself only says whether the
  // rectangles are equal.
  for (std::size_t i = 0; i < c.Rects.size(); ++i) {
    const TRect& r = menu->ItemRects[i];
    EXPECT_TRUE(r == c.Rects[i]) << "item " << i << ": (" << r.Left << ", " << r.Top << ", "
                                 << r.Right << ", " << r.Bottom << ")";
  }
  // Black, with each character's cell where it stands; capitals leave black.
  std::vector<TColor> expected(static_cast<std::size_t>(c.Width) * c.Height, kGround);
  for (std::size_t i = 0; i < c.Items.size(); ++i) {
    const std::string& s = c.Items[i];
    for (std::size_t j = 0; j < s.size(); ++j) {
      // A negative cell means that the character has no picture. The loop then draws nothing, but
      // j still counts it, so the following characters keep their places.
      const int k = GlyphCell(static_cast<unsigned char>(s[j]));
      for (int cy = 0; k >= 0 && cy < 8; ++cy) {
        for (int cx = 0; cx < 8; ++cx) {
          const int x = c.TextAt[i].first + 8 * static_cast<int>(j) + cx;
          const int y = c.TextAt[i].second + cy;
          // Cuts the text at the face's edges. Without it a column left of the face would land in
          // the row above, as the expected pixels lie in one flat vector.
          if (x < 0 || y < 0 || x >= c.Width || y >= c.Height) continue;
          expected[static_cast<std::size_t>(y) * c.Width + x] =
              menu->Font->ScanLine(cy)[8 * k + cx];
        }
      }
    }
  }
  EXPECT_TRUE(PixelsAre(*menu->Face, c.Width, c.Height, [&](int x, int y) {
    return expected[static_cast<std::size_t>(y) * c.Width + x];
  }));
  // Must be fatal, since the next line looks into the copy. Before any rendering the kept copy and
  // the face are the same picture.
  ASSERT_NE(menu->Pristine, nullptr);
  EXPECT_TRUE(SamePicture(*menu->Pristine, *menu->Face));
}

INSTANTIATE_TEST_SUITE_P(
    Items, MenuLayoutTest,
    ::testing::Values(
        LayoutCase{"TitleMenu",
                   kTitleItems,
                   100,
                   60,
                   8,
                   {Rect(5, 4, 90, 20), Rect(9, 20, 82, 36), Rect(7, 36, 86, 52)},
                   {{10, 8}, {18, 24}, {14, 40}}},
        LayoutCase{"EmptyItem", {""}, 100, 60, 8, {Rect(25, 4, 50, 20)}, {{50, 8}}},
        LayoutCase{
            "WiderThanTheBox", {"abcdefghijklmn"}, 101, 60, 8, {Rect(-2, 4, 107, 20)}, {{-5, 8}}},
        // -23 div 2 is -11 and -11 div 2 is -5, where flooring gives -12 and -6.
        LayoutCase{"TruncatesTowardZero",
                   {"abcdefghijklmn"},
                   89,
                   60,
                   8,
                   {Rect(-5, 4, 101, 20)},
                   {{-11, 8}}},
        LayoutCase{"OddWidthAndSpacing",
                   {"ab", "c"},
                   41,
                   40,
                   5,
                   {Rect(6, 3, 28, 15), Rect(8, 16, 24, 28)},
                   {{12, 5}, {16, 18}}},
        LayoutCase{"NegativeSpacing", {"a"}, 20, 10, -3, {Rect(3, -2, 14, 4)}, {{6, -3}}},
        LayoutCase{"CapitalsKeepTheirWidth",
                   {"aBc", "GG"},
                   100,
                   60,
                   8,
                   {Rect(19, 4, 62, 20), Rect(21, 20, 58, 36)},
                   {{38, 8}, {42, 24}}},
        LayoutCase{"LinesBelowTheFace",
                   kTitleItems,
                   100,
                   30,
                   8,
                   {Rect(5, 4, 90, 20), Rect(9, 20, 82, 36), Rect(7, 36, 86, 52)},
                   {{10, 8}, {18, 24}, {14, 40}}}),
    [](const ::testing::TestParamInfo<LayoutCase>& i) { return std::string(i.param.Name); });

TEST_F(MenuTest, ConstructionStoresItsArgumentsAndDrawsNothingOnTheStage) {
  auto list = ListOf(kTitleItems);
  TRK_menu menu(&Stage, false, list.get(), 8, 50, 45, 100, 60);
  // Changing the caller's list afterwards must not reach the menu, whose items are checked below.
  list->Clear();
  list->Add("changed");
  EXPECT_EQ(menu.Platform, &Stage);
  EXPECT_EQ(menu.Count, 3);
  ASSERT_EQ(menu.Items->Count(), 3);
  EXPECT_EQ(menu.Items->Strings(2), "exit game");
  EXPECT_EQ(menu.Current, 0);
  EXPECT_EQ(menu.Spacing, 8);
  EXPECT_EQ(menu.Left, 50);
  EXPECT_EQ(menu.Top, 45);
  EXPECT_EQ(menu.Width, 100);
  EXPECT_EQ(menu.Height, 60);
  EXPECT_EQ(menu.DX, 0);
  EXPECT_EQ(menu.DY, 0);
  EXPECT_FALSE(menu.Moving);
  EXPECT_EQ(menu.HighlightColor, clRed);
  EXPECT_EQ(menu.BorderColor, clRed);
  EXPECT_EQ(menu.GlyphSize, 8);
  EXPECT_TRUE(menu.Ready);
  EXPECT_FALSE(menu.Face->Transparent());
  EXPECT_EQ(menu.Face->TransparentMode(), tmFixed);
  EXPECT_EQ(menu.Face->TransparentColor(), clBlack);
  EXPECT_EQ(menu.Pristine->TransparentMode(), tmFixed);
  EXPECT_FALSE(menu.Pristine->Transparent());
  EXPECT_EQ(menu.Font->Width(), 320);
  EXPECT_EQ(menu.Font->Height(), 8);
  EXPECT_TRUE(menu.Font->Transparent());
  EXPECT_EQ(menu.Font->TransparentMode(), tmAuto);
  EXPECT_TRUE(FrameIsBackground());
}

// The tinted area that belongs to an item, in face coordinates.
struct BandCase {
  int Index;
  int X0, X1, Y0, Y1;  // bounds included
};

void PrintTo(const BandCase& c, std::ostream* os) { *os << "item " << c.Index; }

class MenuBandTest : public MenuTest, public ::testing::WithParamInterface<BandCase> {};

// The outline is made green so that it cannot be mistaken for the red band, and the pen gets an
// odd colour so that a changed pen would be noticed.
TEST_P(MenuBandTest, TintsTheBandOutlinesAndKeepsTheRest) {
  const BandCase& c = GetParam();
  auto menu = Make(kTitleItems);
  menu->BorderColor = clGreen;
  menu->Face->Canvas()->Pen.Color = RGB(9, 8, 7);
  menu->Render(c.Index);
  EXPECT_EQ(menu->Current, c.Index);
  EXPECT_EQ(menu->Face->Canvas()->Pen.Color, RGB(9, 8, 7)) << "the pen colour is put back";
  const TBitmap& pristine = *menu->Pristine;
  const TColor from[3] = {kGround, kGlyphFace, kGlyphShadow};
  const TColor to[3] = {kTintedGround, kTintedFace, kTintedShadow};
  // Counts how often each of the three colours was met inside the band. Without the checks at the
  // end, a band without glyph pixels would pass while testing only the background.
  int seen[3] = {0, 0, 0};
  EXPECT_TRUE(PixelsAre(*menu->Face, 100, 60, [&](int x, int y) -> TColor {
    const TColor p = pristine.ScanLine(y)[x];
    // The outline comes before the other rules because it covers whatever is beneath it.
    if (OnRing(pristine, x, y)) return clGreen;
    if (x < c.X0 || x > c.X1 || y < c.Y0 || y > c.Y1) return p;
    for (int i = 0; i < 3; ++i) {
      if (p == from[i]) {
        ++seen[i];
        return to[i];
      }
    }
    return kSentinel;  // the sheet has no other colour
  }));
  EXPECT_GT(seen[0], 0);
  EXPECT_GT(seen[1], 0);
  EXPECT_GT(seen[2], 0);
}

// The band runs from the rectangle's Left to Left plus Right: 5 + 90 = 95 for item 0. Top and
// Bottom are used as they are and both included, so neighbouring bands share a row, 20 between
// items 0 and 1.
INSTANTIATE_TEST_SUITE_P(TitleMenu, MenuBandTest,
                         ::testing::Values(BandCase{0, 5, 95, 4, 20}, BandCase{1, 9, 91, 20, 36},
                                           BandCase{2, 7, 93, 36, 52}));

TEST_F(MenuTest, BandOfItemZeroIsOpaqueAndRowsOutsideItKeepThePristineColours) {
  auto menu = Make(kTitleItems);
  menu->Render(0);
  const TBitmap& face = *menu->Face;
  for (int y = 4; y <= 20; ++y) {
    for (int x = 5; x <= 95; ++x) {
      const TColor p = menu->Pristine->ScanLine(y)[x];
      // Black would be left out when the face is put on the stage, so a single black pixel here
      // would be a hole in the band.
      EXPECT_NE(face.ScanLine(y)[x], clBlack) << x << ", " << y;
      if (p == clBlack) {
        EXPECT_EQ(face.ScanLine(y)[x], kTintedGround) << x << ", " << y;
      }
    }
  }
  for (int y = 1; y <= 58; ++y) {
    // Skips the band's rows. The loops also leave out the outermost pixels, which belong to the
    // outline and are checked below.
    if (y >= 4 && y <= 20) continue;
    for (int x = 1; x <= 98; ++x) {
      ASSERT_EQ(face.ScanLine(y)[x], menu->Pristine->ScanLine(y)[x]) << x << ", " << y;
    }
  }
  for (int x = 0; x < 100; ++x) {
    EXPECT_EQ(face.ScanLine(0)[x], clRed);
    EXPECT_EQ(face.ScanLine(59)[x], clRed);
  }
  for (int y = 0; y < 60; ++y) {
    EXPECT_EQ(face.ScanLine(y)[0], clRed);
    EXPECT_EQ(face.ScanLine(y)[99], clRed);
  }
}

// Each rendering has to start from the untouched copy. Tinting a face that is already tinted would
// go on changing it: a red channel of 102 would become 163.
TEST_F(MenuTest, RenderingTheSameItemGivesTheSameFace) {
  auto menu = Make(kTitleItems);
  menu->Render(1);
  const auto first = fwtest::PixelsOf(*menu->Face);
  menu->Render(1);
  EXPECT_EQ(fwtest::PixelsOf(*menu->Face), first);
  menu->Render(0);
  menu->Render(2);
  menu->Render(1);
  EXPECT_EQ(fwtest::PixelsOf(*menu->Face), first) << "no tint carries over";
}

// An empty item puts plain ground under the point (50, 10), inside the band of columns 25 to 75
// and rows 4 to 20, so the pixel shows the highlight alone. Blue, for example, gives (0, 0, 102).
TEST_F(MenuTest, TheHighlightColourIsReadAtEveryRender) {
  auto menu = Make({""});
  menu->Render(0);
  EXPECT_EQ(menu->Face->ScanLine(10)[50], kTintedGround);
  const TColor highlights[] = {RGB(0, 0, 255), RGB(17, 200, 3), clRed};
  for (const TColor h : highlights) {
    menu->HighlightColor = h;
    menu->Render(0);
    EXPECT_EQ(menu->Face->ScanLine(10)[50], ExactTint(clBlack, h)) << fwtest::Hex(h);
  }
}

// Composites at (Left, Top), black left out when transparent, then moves.
class MenuCompositeTest : public MenuTest, public ::testing::WithParamInterface<bool> {};

// The step belongs to the rendering but comes after the drawing. The stage shows the box at (50,
// 40) while Left and Top already hold the next place, (53, 38).
TEST_P(MenuCompositeTest, DrawsTheFaceAtItsPositionBeforeTheMove) {
  const bool transparent = GetParam();
  auto menu = Make(kTitleItems, transparent);
  menu->SetVelocity(3, -2);
  menu->Render(0);
  EXPECT_TRUE(FrameShows(*menu->Face, 50, 40, transparent));
  EXPECT_EQ(menu->Left, 53);
  EXPECT_EQ(menu->Top, 38);
  EXPECT_EQ(menu->Face->Transparent(), transparent) << "restoring keeps the settings";
}

INSTANTIATE_TEST_SUITE_P(Transparency, MenuCompositeTest, ::testing::Bool());

TEST_F(MenuTest, CapitalsStayBlackSeeThroughOutsideTheBandTintedInside) {
  auto menu = Make({"aBc", "aBc"});
  menu->Render(0);
  // "aBc": b = 38, the B's square at x 46 to 53; line 0 at y 8, line 1 at 24.
  for (int y = 0; y < 8; ++y) {
    for (int x = 46; x < 54; ++x) {
      EXPECT_EQ(menu->Face->ScanLine(8 + y)[x], kTintedGround) << x << ", " << y;
      EXPECT_EQ(menu->Face->ScanLine(24 + y)[x], clBlack) << x << ", " << y;
      // Stage coordinates are the face's plus (50, 40). The same letter is opaque in the band and
      // lets the background through in the line below it.
      EXPECT_EQ(Stage.Frame->ScanLine(40 + 8 + y)[50 + x], kTintedGround);
      EXPECT_EQ(Stage.Frame->ScanLine(40 + 24 + y)[50 + x], Background->ScanLine(64 + y)[50 + x]);
    }
  }
}

// A text of width 0 starts at 50, so Left is 25 and the band ends at 25 + 50 = 75. The band keeps
// its full height although there is nothing to read.
TEST_F(MenuTest, EmptyItemStillGetsACentredBand) {
  auto menu = Make({""});
  menu->Render(0);
  EXPECT_TRUE(PixelsAre(*menu->Face, 100, 60, [&](int x, int y) {
    if (OnRing(*menu->Face, x, y)) return clRed;
    if (x >= 25 && x <= 75 && y >= 4 && y <= 20) return kTintedGround;
    return clBlack;
  }));
}

TEST_F(MenuTest, ItemWiderThanTheBoxFillsTheWidthAndKeepsTheOutline) {
  // 14 characters need 112 pixels, and (101 - 112) / 2 gives -5. Half of that is -2 and the end is
  // 107, so the band would run from -2 to 105 and is cut to the face's columns 0 to 100.
  auto menu = Make({"abcdefghijklmn"}, true, 8, 50, 40, 101, 60);
  EXPECT_TRUE(menu->ItemRects[0] == Rect(-2, 4, 107, 20));
  // The text starts at x -5: face column 0 is column 5 of "a", column 100
  // column 1 of "n"; the 5 columns before and 6 after are not drawn.
  for (int cy = 0; cy < 8; ++cy) {
    EXPECT_EQ(menu->Pristine->ScanLine(8 + cy)[0], menu->Font->ScanLine(cy)[8 * 11 + 5]);
    EXPECT_EQ(menu->Pristine->ScanLine(8 + cy)[100], menu->Font->ScanLine(cy)[8 * 24 + 1]);
  }
  menu->Render(0);
  EXPECT_TRUE(PixelsAre(*menu->Face, 101, 60, [&](int x, int y) {
    // The band reaches columns 0 and 100 here, so this is the case that shows the outline being
    // drawn over the tint.
    if (OnRing(*menu->Face, x, y)) return clRed;
    const TColor p = menu->Pristine->ScanLine(y)[x];
    return y >= 4 && y <= 20 ? ExactTint(p, clRed) : p;
  }));
}

// An index that Render must refuse, with the number of items in the box.
struct RejectCase {
  const char* Name;
  int Items;
  std::int32_t Index;
};

void PrintTo(const RejectCase& c, std::ostream* os) { *os << c.Name; }

class MenuRejectTest : public MenuTest, public ::testing::WithParamInterface<RejectCase> {};

TEST_P(MenuRejectTest, DoesNothingAtAll) {
  const RejectCase& c = GetParam();
  std::vector<std::string> texts(static_cast<std::size_t>(c.Items), "a");
  auto menu = Make(texts);
  menu->SetVelocity(1, 1);
  // Moves the box away from its first state, to item 1 at (51, 41), so that a selection wrongly
  // set to 0 or a position put back would be seen.
  menu->Render(1);
  // Brings back the plain background, so that a box drawn by the refused call would differ from
  // the picture saved below.
  Stage.ResetFrame();
  const auto face = fwtest::PixelsOf(*menu->Face);
  const auto frame = fwtest::PixelsOf(*Stage.Frame);
  menu->Render(c.Index);
  EXPECT_EQ(menu->Current, 1);
  EXPECT_EQ(menu->Left, 51);
  EXPECT_EQ(menu->Top, 41);
  EXPECT_EQ(menu->DX, 1);
  EXPECT_EQ(menu->DY, 1);
  EXPECT_EQ(fwtest::PixelsOf(*menu->Face), face);
  EXPECT_EQ(fwtest::PixelsOf(*Stage.Frame), frame);
}

// 256 is refused even where 300 items exist. An index cut down to one byte would turn it into 0
// and select the first item.
INSTANTIATE_TEST_SUITE_P(
    Indexes, MenuRejectTest,
    ::testing::Values(RejectCase{"Count", 3, 3}, RejectCase{"MinusOne", 3, -1},
                      RejectCase{"Smallest", 3, kMin}, RejectCase{"Largest", 3, kMax},
                      RejectCase{"Above255", 300, 256}, RejectCase{"CountOf300", 300, 300}),
    [](const ::testing::TestParamInfo<RejectCase>& i) { return std::string(i.param.Name); });

// With 300 items the next one after 255 exists but cannot be selected, so SelectNext stays where
// it is and does not wrap to 0.
TEST_F(MenuTest, Index255IsTheLastThatCanBeSelected) {
  auto menu = Make(std::vector<std::string>(300, ""));
  menu->Render(255);
  EXPECT_EQ(menu->Current, 255);
  menu->SelectNext();
  EXPECT_EQ(menu->Current, 255);
  menu->Render(299);
  EXPECT_EQ(menu->Current, 255);
}

// Without items every index is out of range, so nothing is drawn, not even the outline, and the
// box stands still in spite of its velocity. The layout still counts as done.
TEST_F(MenuTest, NoItemsAcceptsNothing) {
  auto menu = Make({});
  EXPECT_EQ(menu->Count, 0);
  EXPECT_TRUE(menu->ItemRects.empty());
  EXPECT_TRUE(menu->Ready);
  menu->SetVelocity(2, 2);
  menu->Render(0);
  menu->SelectPrev();
  menu->SelectNext();
  EXPECT_EQ(menu->Current, 0);
  EXPECT_EQ(menu->Left, 50);
  EXPECT_EQ(menu->Top, 40);
  EXPECT_TRUE(PixelsAre(*menu->Face, 100, 60, [](int, int) { return clBlack; }));
  EXPECT_TRUE(FrameIsBackground());
}

TEST_F(MenuTest, OneItemSelectPrevAndNextRenderItAndMoveOneStepEach) {
  auto menu = Make({"set"});
  menu->SetVelocity(1, -1);
  menu->SelectPrev();
  EXPECT_EQ(menu->Current, 0);
  EXPECT_EQ(menu->Left, 51);
  EXPECT_EQ(menu->Top, 39);
  EXPECT_TRUE(FrameShows(*menu->Face, 50, 40, true));
  // Removes the box drawn at the old place; the check below compares the whole stage and would
  // find its remains.
  Stage.ResetFrame();
  menu->SelectNext();
  EXPECT_EQ(menu->Current, 0);
  EXPECT_EQ(menu->Left, 52);
  EXPECT_EQ(menu->Top, 38);
  // Drawn at (51, 39), where the first step had left it, before the second step to (52, 38).
  EXPECT_TRUE(FrameShows(*menu->Face, 51, 39, true));
}

// A selection step from one item, and the item it must end on.
struct SelectCase {
  int From;
  bool Next;
  int To;
};

void PrintTo(const SelectCase& c, std::ostream* os) {
  *os << "from " << c.From << (c.Next ? ", next" : ", previous") << " to " << c.To;
}

class MenuSelectTest : public MenuTest, public ::testing::WithParamInterface<SelectCase> {};

TEST_P(MenuSelectTest, WrapsAtBothEnds) {
  const SelectCase& c = GetParam();
  auto menu = Make(kTitleItems);
  menu->Render(c.From);
  // Set only after the first rendering, which therefore leaves Left at 50. The 51 below shows that
  // selecting moves the box exactly one step.
  menu->SetVelocity(1, 0);
  c.Next ? menu->SelectNext() : menu->SelectPrev();
  EXPECT_EQ(menu->Current, c.To);
  EXPECT_EQ(menu->Left, 51);
  // A new box that has rendered only the target item. Equal faces mean that the band of the item
  // left behind is gone.
  auto expected = Make(kTitleItems);
  expected->Render(c.To);
  EXPECT_TRUE(SamePicture(*menu->Face, *expected->Face));
}

INSTANTIATE_TEST_SUITE_P(TitleMenu, MenuSelectTest,
                         ::testing::Values(SelectCase{0, false, 2}, SelectCase{2, true, 0},
                                           SelectCase{0, true, 1}, SelectCase{1, false, 0},
                                           SelectCase{2, false, 1}, SelectCase{1, true, 2}));

// A box on a stage of its own size, with its start, its step and the places it must pass through.
struct MoveCase {
  const char* Name;
  std::int32_t StageW, StageH, BoxW, BoxH, Left, Top, DX, DY;
  std::vector<std::pair<std::int32_t, std::int32_t>> Positions;  // after each move
};

void PrintTo(const MoveCase& c, std::ostream* os) { *os << c.Name; }

// Pairs each left edge with the same top, for boxes that move sideways only.
std::vector<std::pair<std::int32_t, std::int32_t>> Horizontal(std::vector<std::int32_t> lefts,
                                                              std::int32_t top) {
  std::vector<std::pair<std::int32_t, std::int32_t>> v;
  for (std::int32_t l : lefts) v.emplace_back(l, top);
  return v;
}

// 98, 99, 100, then back down to -5, then -4, -3.
std::vector<std::int32_t> WorkedSequence() {
  // For a box 100 wide on a stage of 200 that starts at 97. Its right edge meets the stage's at
  // 100, which turns the step; at the other end it turns at -5. These are 110 moves in all.
  std::vector<std::int32_t> v = {98, 99, 100};
  for (std::int32_t l = 99; l >= -5; --l) v.push_back(l);
  v.push_back(-4);
  v.push_back(-3);
  return v;
}

class MenuMoveTest : public ::testing::TestWithParam<MoveCase> {};

TEST_P(MenuMoveTest, BouncesOffTheStageEdges) {
  const MoveCase& c = GetParam();
  // Has to come before the menu, whose constructor loads the glyph sheet from the installed table.
  fwtest::ScopedResources resources(EmbeddedResources());
  TRK_platform stage(c.StageW, c.StageH);
  // Rendering refuses a box without items, but Move does not depend on them, so an empty list is
  // enough.
  TStringList none;
  TRK_menu menu(&stage, true, &none, 8, c.Left, c.Top, c.BoxW, c.BoxH);
  menu.SetVelocity(c.DX, c.DY);
  // Holds for the case with a step of (0, 0) too: setting a velocity switches motion on, whatever
  // its value.
  EXPECT_TRUE(menu.Moving);
  for (std::size_t i = 0; i < c.Positions.size(); ++i) {
    menu.Move();
    // Fatal, because each place follows from the one before and one wrong step would make all
    // later ones differ.
    ASSERT_EQ(menu.Left, c.Positions[i].first) << "move " << i + 1;
    ASSERT_EQ(menu.Top, c.Positions[i].second) << "move " << i + 1;
  }
}

// The step is added first and the edges are tested after that, so a turn counts from the next move
// and a box may overshoot. In the diagonal case Left goes from 97 to 104, past the limit of 100,
// and then back to 97; Top goes from -4 to -7 before it turns.
INSTANTIATE_TEST_SUITE_P(
    Sequences, MenuMoveTest,
    ::testing::Values(
        MoveCase{"Worked", 200, 150, 100, 60, 97, 40, 1, 0, Horizontal(WorkedSequence(), 40)},
        MoveCase{"AsWideAsTheStage", 100, 150, 100, 60, 0, 40, 1, 0,
                 Horizontal({1, 0, 1, 0, 1}, 40)},
        MoveCase{"Down", 200, 150, 100, 60, 10, 88, 0, 1, {{10, 89}, {10, 90}, {10, 89}, {10, 88}}},
        MoveCase{"Up", 200, 150, 100, 60, 10, -3, 0, -1, {{10, -4}, {10, -5}, {10, -4}, {10, -3}}},
        // Both tests hold at -5, yet the step turns once.
        MoveCase{"WiderThanTheStage", 50, 150, 100, 60, 0, 40, -5, 0,
                 Horizontal({-5, 0, -5, 0}, 40)},
        MoveCase{"Diagonal",
                 200,
                 150,
                 100,
                 60,
                 90,
                 2,
                 7,
                 -3,
                 {{97, -1}, {104, -4}, {97, -7}, {90, -4}, {83, -1}}},
        MoveCase{"Still", 200, 150, 100, 60, 30, 30, 0, 0, {{30, 30}, {30, 30}}},
        // The edge test compares the true sum, which does not fit 32 bits.
        MoveCase{"FarEdgePastTheLargestInteger", 100, 150, 10, 60, INT32_MAX - 5, 40, 1, 0,
                 Horizontal({INT32_MAX - 4, INT32_MAX - 5, INT32_MAX - 4}, 40)},
        // The position itself wraps as a 32-bit integer does.
        MoveCase{"WrapsPastTheLargestPosition", 100, 150, 10, 60, INT32_MAX, 40, 1, 0,
                 Horizontal({INT32_MIN, INT32_MAX, INT32_MIN}, 40)}),
    [](const ::testing::TestParamInfo<MoveCase>& i) { return std::string(i.param.Name); });

// Rendered at the far ends of the worked sequence: at 100 the right edge is
// the stage's last column; at -5 the first five columns are cut off.
TEST_F(MenuTest, RendersAtTheTurningPoints) {
  for (const std::int32_t left : {100, -5}) {
    Stage.ResetFrame();
    auto menu = Make(kTitleItems, false, 8, left, 40);
    menu->Render(0);
    EXPECT_TRUE(FrameShows(*menu->Face, left, 40, false)) << left;
    // Stage row 50 is row 10 of a face drawn at 40. Stage column 199 is face column 99 for the box
    // at 100, and stage column 0 is face column 5 for the one at -5.
    EXPECT_EQ(Stage.Frame->ScanLine(50)[left == 100 ? 199 : 0],
              menu->Face->ScanLine(10)[left == 100 ? 99 : 5]);
  }
}

TEST(TintChannel, WeightNearestToSixTenthsIsExactForEveryPair) {
  // The integer reference holds only for this very double, so the premise is checked before the
  // 65536 pairs are compared.
  ASSERT_EQ(0.6, std::ldexp(5404319552844595.0, -53));
  for (int c = 0; c < 256; ++c) {
    for (int t = 0; t < 256; ++t) {
      const auto cc = static_cast<std::uint8_t>(c), tt = static_cast<std::uint8_t>(t);
      ASSERT_EQ(TintChannel(cc, tt, 0.6), ExactTint(cc, tt)) << "c " << c << ", t " << t;
    }
  }
}

TEST(TintChannel, ResultsJustBelowSixTenths) {
  // In decimals 255 * 0.6 is 153, and a product rounded to double is 153 as well. The exact
  // product with the stored weight lies just below and is cut to 152. In the same way 160 gives 95
  // instead of 96 and 5 gives 2 instead of 3.
  EXPECT_EQ(TintChannel(255, 0, 0.6), 152);
  EXPECT_EQ(TintChannel(160, 0, 0.6), 95);
  EXPECT_EQ(TintChannel(5, 0, 0.6), 2);
  // The other share is just above 0.4, so here the exact result is slightly more than 102 and
  // cutting it off leaves 102.
  EXPECT_EQ(TintChannel(0, 255, 0.6), 102);
  EXPECT_EQ(TintChannel(128, 0, 0.6), 76);
}

TEST(TintChannel, MatchesExtendedPrecisionForOtherWeights) {
  // The reference needs a long double with 64 significant bits; where the platform has a different
  // one the test is skipped, not failed.
  if (LDBL_MANT_DIG != 64) GTEST_SKIP() << "long double has no 64-bit significand here";
  // The fixed seed makes every run try the same weights and channels.
  std::mt19937_64 random(20240611);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::uniform_int_distribution<int> exponent(-70, 20), byte(0, 255);
  for (int i = 0; i < 200000; ++i) {
    // The first eight rounds use chosen weights, among them 0, 1 and some outside that range; the
    // rest are spread over many magnitudes, from far below 1 up to about 2^20, with both signs.
    const double w = i < 8 ? std::vector<double>{0, 1, -1, 0.5, 2, 0.1, 1e-300, -0.6}[i]
                           : std::ldexp(unit(random), exponent(random));
    const auto c = static_cast<std::uint8_t>(byte(random));
    const auto t = static_cast<std::uint8_t>(byte(random));
    // Eight bits times 53 bits fit into 64, so this product is exact.
    const long double a = static_cast<long double>(c) * w;
    const long double b = (1.0L - w) * static_cast<long double>(t);
    // Cuts toward zero, for negative sums as well, and then keeps the low byte. With w = 2, c =
    // 200 and t = 100 the sum is 300 and the channel 44; with w = -1, c = 10 and t = 0 it is -10,
    // which gives 246.
    const long long v = static_cast<long long>(std::trunc(a + b));
    ASSERT_EQ(TintChannel(c, t, w), static_cast<std::uint8_t>(v & 0xFF))
        << "w " << w << ", c " << int{c} << ", t " << int{t};
  }
}

struct TintRectCase {
  const char* Name;
  TRect R;
};

void PrintTo(const TintRectCase& c, std::ostream* os) { *os << c.Name; }

class MenuTintRectTest : public MenuTest, public ::testing::WithParamInterface<TintRectCase> {};

// Bounds included; points outside the face and empty rectangles change
// nothing.
TEST_P(MenuTintRectTest, TintsExactlyThePointsOfTheRectangleOnTheFace) {
  // TintRect is called directly, without Render, so neither the outline nor the kept copy of the
  // face plays a part.
  const TRect r = GetParam().R;
  auto menu = Make({});
  auto coded = fwtest::MakeCoded(100, 60);
  // The face gets the coded picture, and the original stays as it was to compare against. Its
  // colours tell every point apart, so a tint that reads the wrong pixel fails.
  menu->Face->Assign(coded.get());
  const TColor highlight = RGB(10, 200, 77);
  menu->HighlightColor = highlight;
  menu->TintRect(r, 0.6);
  EXPECT_TRUE(PixelsAre(*menu->Face, 100, 60, [&](int x, int y) {
    const TColor p = coded->ScanLine(y)[x];
    // Plain comparisons without any sums, so the rectangles at the ends of the 32-bit range need
    // no special care. A reversed rectangle contains no point, and one with equal corners contains
    // exactly one.
    const bool inside = x >= r.Left && x <= r.Right && y >= r.Top && y <= r.Bottom;
    return inside ? ExactTint(p, highlight) : p;
  }));
}

INSTANTIATE_TEST_SUITE_P(
    Rectangles, MenuTintRectTest,
    ::testing::Values(TintRectCase{"Inside", Rect(3, 2, 10, 7)},
                      TintRectCase{"OnePoint", Rect(4, 4, 4, 4)},
                      TintRectCase{"RightBeforeLeft", Rect(10, 5, 9, 20)},
                      TintRectCase{"BottomAboveTop", Rect(10, 5, 30, 4)},
                      TintRectCase{"Reversed", Rect(kMax, kMax, kMin, kMin)},
                      TintRectCase{"OverTheTopLeftCorner", Rect(-10, -10, 5, 3)},
                      TintRectCase{"OverTheBottomRightCorner", Rect(90, 50, 130, 70)},
                      TintRectCase{"EverythingAndMore", Rect(kMin, kMin, kMax, kMax)},
                      TintRectCase{"RightOfTheFace", Rect(100, 0, 120, 10)},
                      TintRectCase{"AboveTheFace", Rect(0, -9, 99, -1)}),
    [](const ::testing::TestParamInfo<TintRectCase>& i) { return std::string(i.param.Name); });

TEST_F(MenuTest, TintRectFollowsChangesOfColourAndWeight) {
  auto menu = Make({});
  auto coded = fwtest::MakeCoded(100, 60);
  menu->Face->Assign(coded.get());
  const TRect r = Rect(0, 0, 99, 59);
  menu->TintRect(r, 0.6);
  // TintRect changes the face in place, so the coded picture has to be put back before each new
  // tint.
  menu->Face->Assign(coded.get());
  menu->HighlightColor = RGB(0, 255, 40);
  // The weight is the same as before and only the colour differs, so a result remembered from the
  // first call would show.
  menu->TintRect(r, 0.6);
  EXPECT_TRUE(PixelsAre(*menu->Face, 100, 60, [&](int x, int y) {
    return ExactTint(coded->ScanLine(y)[x], RGB(0, 255, 40));
  }));
  // A quarter is exact in any precision: (c + 3t) div 4.
  menu->Face->Assign(coded.get());
  // Now the colour stays and the weight changes. A green channel of 0 becomes (0 + 3 * 255) / 4 =
  // 191.
  menu->TintRect(r, 0.25);
  EXPECT_TRUE(PixelsAre(*menu->Face, 100, 60, [&](int x, int y) {
    const TColor p = coded->ScanLine(y)[x];
    return RGB(static_cast<std::uint8_t>((GetRValue(p) + 3 * 0) / 4),
               static_cast<std::uint8_t>((GetGValue(p) + 3 * 255) / 4),
               static_cast<std::uint8_t>((GetBValue(p) + 3 * 40) / 4));
  }));
}

TEST_F(MenuTest, DrawBorderFollowsTheFacesPresentSize) {
  auto menu = Make({});
  menu->BorderColor = RGB(1, 2, 3);
  // Shrinks the face after construction, while the menu's own Width and Height still say 100 x 60.
  // An outline that followed those would miss the right and bottom edges.
  menu->Face->SetSize(7, 4);
  menu->DrawBorder();
  EXPECT_TRUE(PixelsAre(*menu->Face, 7, 4, [&](int x, int y) {
    return OnRing(*menu->Face, x, y) ? RGB(1, 2, 3) : clBlack;
  }));
}

// Data offered as the glyph sheet, and the error text it must lead to. A null ResourceName stands
// for a table without entries.
struct BadFontCase {
  const char* Name;
  std::vector<std::uint8_t> Data;
  const char* ResourceName;
  const char* Message;
};

void PrintTo(const BadFontCase& c, std::ostream* os) { *os << c.Name; }

class MenuBadFontTest : public ::testing::TestWithParam<BadFontCase> {};

TEST_P(MenuBadFontTest, ConstructionFailsAndFreesEverything) {
  const BadFontCase& c = GetParam();
  // The entry only points to the case's bytes, which outlive the menu because the parameter lasts
  // for the whole test.
  const TResourceEntry entry{c.ResourceName, c.Data.data(), c.Data.size()};
  fwtest::ScopedResources resources(TResourceTable{&entry, c.ResourceName ? 1u : 0u});
  TRK_platform stage(200, 150);
  auto items = ListOf(kTitleItems);
  // Counted after the stage and the list exist, so that only the menu's own bitmaps can change the
  // number.
  const long before = LiveBitmaps();
  try {
    TRK_menu menu(&stage, true, items.get(), 8, 50, 40, 100, 60);
    ADD_FAILURE() << "construction succeeded";
  } catch (const Exception& e) {
    EXPECT_STREQ(e.what(), c.Message);
  }
  // A constructor that throws is not followed by the destructor, so what it had made by then must
  // be freed by its members.
  EXPECT_EQ(LiveBitmaps(), before);
  EXPECT_TRUE(stage.Frame->Empty());
}

std::vector<std::uint8_t> RealFontPrefix(std::size_t n) {
  // The cases are put together outside any fixture, so the real table is installed here for the
  // length of the call.
  fwtest::ScopedResources resources(EmbeddedResources());
  // A copy: the entry is three words, and a reference bound to what a call
  // with a temporary name returns looks dangling to some compilers.
  const TResourceEntry font = FindResource("FONT");
  // Asking for more than there is, as with 100000, gives the whole sheet.
  return std::vector<std::uint8_t>(font.Data, font.Data + std::min(n, font.Size));
}

// The valid sheet under the name "font" shows that names differ by case. The 40-byte case is a
// proper header with neither colours nor pixels behind it.
INSTANTIATE_TEST_SUITE_P(
    Resources, MenuBadFontTest,
    ::testing::Values(
        BadFontCase{"NoTable", {}, nullptr, "Resource FONT not found"},
        BadFontCase{"OtherName", RealFontPrefix(100000), "font", "Resource FONT not found"},
        BadFontCase{"Text", {'h', 'e', 'l', 'l', 'o'}, "FONT", "Bitmap image is not valid"},
        BadFontCase{"NoBytes", {}, "FONT", "Bitmap image is not valid"},
        BadFontCase{"HeaderOnly", RealFontPrefix(40), "FONT", "Bitmap image is not valid"}),
    [](const ::testing::TestParamInfo<BadFontCase>& i) { return std::string(i.param.Name); });

TEST_F(MenuTest, DestructionFreesEverything) {
  const long before = LiveBitmaps();
  auto menu = Make(kTitleItems);
  EXPECT_EQ(LiveBitmaps(), before + 3);  // face, glyph sheet, pristine copy
  menu->SetVelocity(1, 1);
  // Ten renderings go through all three items while the box moves; the count after them shows that
  // none leaves a bitmap behind.
  for (int i = 0; i < 10; ++i) menu->Render(i % 3);
  EXPECT_EQ(LiveBitmaps(), before + 3);
  menu.reset();
  EXPECT_EQ(LiveBitmaps(), before);
}

// A spacing too large or too small for 32-bit coordinates, and the rectangles that remain.
struct FailedLayoutCase {
  const char* Name;
  std::vector<std::string> Items;
  std::int32_t Spacing;
  std::vector<TRect> Rects;
};

void PrintTo(const FailedLayoutCase& c, std::ostream* os) { *os << c.Name; }

class MenuFailedLayoutTest : public MenuTest,
                             public ::testing::WithParamInterface<FailedLayoutCase> {};

// Lines whose coordinates do not fit leave the box invisible, but it keeps
// its selection and its motion.
TEST_P(MenuFailedLayoutTest, BoxLivesOnInvisible) {
  const FailedLayoutCase& c = GetParam();
  const long before = LiveBitmaps();
  auto menu = Make(c.Items, true, c.Spacing);
  EXPECT_FALSE(menu->Ready);
  EXPECT_EQ(menu->Pristine, nullptr);
  // One bitmap fewer than in a working box: the face and the glyph sheet exist, the untouched copy
  // was never made.
  EXPECT_EQ(LiveBitmaps(), before + 2);
  // There is still one rectangle for each item; those that could not be worked out are zero.
  ASSERT_EQ(menu->ItemRects.size(), c.Rects.size());
  for (std::size_t i = 0; i < c.Rects.size(); ++i) {
    EXPECT_TRUE(menu->ItemRects[i] == c.Rects[i]) << "item " << i;
  }
  EXPECT_TRUE(PixelsAre(*menu->Face, 100, 60, [](int, int) { return clBlack; }));

  menu->SetVelocity(2, 1);
  const std::int32_t last = menu->Count - 1;
  // The first rendering empties the face, so from here on there is nothing to show, yet the item
  // is selected and the step is made.
  menu->Render(last);
  EXPECT_EQ(menu->Current, last);
  EXPECT_TRUE(menu->Face->Empty());
  EXPECT_TRUE(FrameIsBackground());
  EXPECT_EQ(menu->Left, 52);
  EXPECT_EQ(menu->Top, 41);
  menu->SelectNext();
  EXPECT_EQ(menu->Current, 0);
  EXPECT_EQ(menu->Left, 54);
  EXPECT_TRUE(FrameIsBackground());
  // An index out of range is refused here as in a visible box, so the position does not change.
  menu->Render(menu->Count);
  EXPECT_EQ(menu->Left, 54);
  menu.reset();
  EXPECT_EQ(LiveBitmaps(), before);
}

// With a spacing of 2^30 the first line lies at 2^30 and fits, but the second would start at 2^31
// + 8. With the largest spacing the line's lower edge is already too big, and with the smallest
// one it falls below the range, so no rectangle is filled in.
INSTANTIATE_TEST_SUITE_P(
    Spacings, MenuFailedLayoutTest,
    ::testing::Values(FailedLayoutCase{"SecondLineOverflows",
                                       {"begin game", "set game"},
                                       1 << 30,
                                       {Rect(5, 1 << 29, 90, (1 << 30) + 8 + (1 << 29)), TRect{}}},
                      FailedLayoutCase{"LargestSpacing", {"a"}, kMax, {TRect{}}},
                      FailedLayoutCase{"SmallestSpacing", {"a", "b"}, kMin, {TRect{}, TRect{}}}),
    [](const ::testing::TestParamInfo<FailedLayoutCase>& i) { return std::string(i.param.Name); });

}  // namespace
