// The stage: its two pictures, their independence, and presenting the frame
// at a point or stretched over a canvas's clip rectangle.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "CountedBitmaps.h"
#include "EmbeddedResources.h"
#include "FrameworkFixtures.h"
#include "U_base.h"

namespace {

using fwtest::CodedColor;
using fwtest::kSentinel;
using fwtest::PixelsAre;
using fwtest::SamePicture;

// Draws a few things into the frame so that it differs from the background.
void Scribble(TRK_platform& stage) {
  // The marks are a white block over x 2 to 8 and y 2 to 6, a black corner pixel and a red square
  // over x 10 to 14 and y 3 to 7, so a frame must be at least 15 by 8 to show them whole. The
  // canvas keeps its white brush afterwards.
  TCanvas* c = stage.Frame->Canvas();
  c->Brush.Color = clWhite;
  c->FillRect(Rect(2, 2, 9, 7));
  c->SetPixel(0, 0, clBlack);
  auto stamp = fwtest::MakeFilled(5, 5, clRed);
  c->Draw(10, 3, stamp.get());
}

TEST(Stage, CreateStoresAnySizeAndStartsEmpty) {
  const std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  const std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  // Negative and extreme sizes are stored as given. They are harmless here because the constructor
  // leaves both pictures empty instead of allocating pixels for them.
  const std::pair<std::int32_t, std::int32_t> sizes[] = {
      {320, 200}, {0, 0}, {-5, 7}, {kMax, kMin}, {1, kMax}};
  for (const auto& [w, h] : sizes) {
    TRK_platform stage(w, h);
    EXPECT_EQ(stage.Width, w);
    EXPECT_EQ(stage.Height, h);
    ASSERT_NE(stage.Frame, nullptr);
    ASSERT_NE(stage.Background, nullptr);
    EXPECT_TRUE(stage.Frame->Empty());
    EXPECT_TRUE(stage.Background->Empty());
  }
}

TEST(Stage, DestructionFreesBothPictures) {
  // Counts are compared with this starting value, so bitmaps that are already alive elsewhere do
  // not matter.
  const long before = LiveBitmaps();
  {
    TRK_platform stage(40, 30);
    EXPECT_EQ(LiveBitmaps(), before + 2);
    auto picture = fwtest::MakeCoded(40, 30);
    stage.SetBackground(picture.get());
    // Each target dies at the end of its pass, which leaves the stage's two pictures and the given
    // one: before + 3. A picture leaked or kept by Present would make the count grow over the 20
    // passes.
    for (int i = 0; i < 20; ++i) {
      auto target = fwtest::MakeFilled(40, 30, kSentinel);
      stage.Present(target->Canvas(), 0, 0, true);
    }
    EXPECT_EQ(LiveBitmaps(), before + 3);
  }
  EXPECT_EQ(LiveBitmaps(), before);
}

// A new background drops what was drawn into the frame; every present, at a
// point or stretched, shows the frame and starts the next one from the clean
// background, transparency settings included.
TEST(Stage, PresentShowsTheFrameAndStartsTheNextFromTheBackground) {
  TRK_platform stage(40, 30);
  auto first = fwtest::MakeFilled(40, 30, clWhite);
  stage.SetBackground(first.get());
  Scribble(stage);
  auto picture = fwtest::MakeCoded(40, 30);
  // This selects a fixed key, the colour of the bottom-right pixel. An automatic key would come
  // from the bottom-left pixel instead, so losing the mode or the colour in a copy shows up below.
  // Transparency itself stays off, so the whole frame is still drawn.
  picture->SetTransparentColor(CodedColor(39, 29));
  stage.SetBackground(picture.get());
  bool firstPass = true;
  for (const bool stretch : {true, false, true}) {
    // The copy has to be taken before Present, which puts the frame back to the background as part
    // of the call.
    TBitmap shown;
    shown.Assign(stage.Frame.get());
    // The first frame holds the new background alone.
    if (firstPass) {
      EXPECT_TRUE(SamePicture(shown, *picture));
    }
    firstPass = false;
    auto target = fwtest::MakeFilled(40, 30, kSentinel);
    stage.Present(target->Canvas(), 0, 0, stretch);
    EXPECT_TRUE(SamePicture(*target, shown)) << "stretch " << stretch;
    EXPECT_TRUE(SamePicture(*stage.Frame, *stage.Background));
    EXPECT_TRUE(SamePicture(*stage.Background, *picture));
    EXPECT_EQ(stage.Frame->Transparent(), stage.Background->Transparent());
    EXPECT_EQ(stage.Frame->TransparentMode(), tmFixed);
    EXPECT_EQ(stage.Frame->TransparentColor(), CodedColor(39, 29));
    Scribble(stage);
    // Without a real difference here, the next pass could find frame and background equal even if
    // Present had reset nothing.
    ASSERT_FALSE(SamePicture(*stage.Frame, *stage.Background));
  }
}

TEST(Stage, PicturesAreIndependentCopies) {
  TRK_platform stage(40, 30);
  auto picture = fwtest::MakeCoded(40, 30);
  stage.SetBackground(picture.get());
  // A second picture with the same pixels serves as the yardstick, because the one handed to the
  // stage is painted over, resized and freed below.
  const auto reference = fwtest::MakeCoded(40, 30);

  // Drawing into the frame leaves the background alone.
  Scribble(stage);
  EXPECT_TRUE(SamePicture(*stage.Background, *reference));

  // Changing, resizing and freeing the given picture leaves both alone.
  stage.ResetFrame();
  // The frame was reset just before this, so it equals the reference again and any change from
  // here on can only come through the given picture.
  picture->Canvas()->Brush.Color = clWhite;
  picture->Canvas()->FillRect(picture->Canvas()->ClipRect());
  picture->SetTransparent(true);
  EXPECT_TRUE(SamePicture(*stage.Frame, *reference));
  EXPECT_TRUE(SamePicture(*stage.Background, *reference));
  // Resizing and then freeing the source would expose a stage that still shared its pixels or kept
  // a pointer to it.
  picture->SetSize(3, 3);
  picture.reset();
  EXPECT_TRUE(SamePicture(*stage.Frame, *reference));
  EXPECT_TRUE(SamePicture(*stage.Background, *reference));
  EXPECT_FALSE(stage.Frame->Transparent());

  // Drawing into the background (which only the stage does) is not seen
  // through the frame either.
  stage.Background->Canvas()->SetPixel(1, 1, clWhite);
  EXPECT_EQ(stage.Frame->ScanLine(1)[1], CodedColor(1, 1));
}

TEST(Stage, SetBackgroundOfAnotherSizeKeepsWidthAndHeight) {
  TRK_platform stage(320, 200);
  // One size smaller than the stage, one larger and one empty: the pictures follow the given
  // bitmap, while Width and Height stay as constructed.
  const std::pair<std::int32_t, std::int32_t> sizes[] = {{50, 20}, {400, 300}, {0, 0}};
  for (const auto& [w, h] : sizes) {
    auto picture = fwtest::MakeCoded(w, h);
    stage.SetBackground(picture.get());
    EXPECT_EQ(stage.Frame->Width(), w);
    EXPECT_EQ(stage.Frame->Height(), h);
    EXPECT_EQ(stage.Background->Width(), w);
    EXPECT_EQ(stage.Background->Height(), h);
    EXPECT_TRUE(SamePicture(*stage.Frame, *picture));
    EXPECT_EQ(stage.Width, 320);
    EXPECT_EQ(stage.Height, 200);
  }
  // A missing picture empties both.
  auto picture = fwtest::MakeCoded(5, 5);
  stage.SetBackground(picture.get());
  stage.SetBackground(nullptr);
  EXPECT_TRUE(stage.Frame->Empty());
  EXPECT_TRUE(stage.Background->Empty());
  EXPECT_EQ(stage.Width, 320);
}

TEST(Stage, StretchIgnoresXAndY) {
  TRK_platform stage(30, 20);
  auto picture = fwtest::MakeCoded(30, 20);
  stage.SetBackground(picture.get());
  // The target is smaller than the frame and of other proportions, so an offset that slipped into
  // the stretched path would shift pixels or leave sentinel ones behind.
  auto reference = fwtest::MakeFilled(17, 11, kSentinel);
  stage.Present(reference->Canvas(), 0, 0, true);
  const std::pair<std::int32_t, std::int32_t> offsets[] = {
      {5, 3}, {-7, 2}, {100, 100}, {std::numeric_limits<std::int32_t>::min(), 1}};
  for (const auto& [x, y] : offsets) {
    auto target = fwtest::MakeFilled(17, 11, kSentinel);
    stage.Present(target->Canvas(), x, y, true);
    EXPECT_TRUE(SamePicture(*target, *reference)) << x << ", " << y;
  }
}

struct StretchCase {
  const char* Name;
  std::int32_t FrameW, FrameH, TargetW, TargetH;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in its
// messages rather than the raw bytes of the struct.
void PrintTo(const StretchCase& c, std::ostream* os) { *os << c.Name; }

class StageStretchTest : public ::testing::TestWithParam<StretchCase> {};

// Every target pixel takes one frame pixel; each target column one frame
// column and each row one frame row, in order, so shrinking leaves whole
// columns and rows out and enlarging repeats them (the title window's client
// area leaves out 6 columns and 27 rows of a 320 x 200 frame).
TEST_P(StageStretchTest, CoversTheClipRectangleWithWholeColumnsAndRows) {
  const StretchCase& c = GetParam();
  TRK_platform stage(c.FrameW, c.FrameH);
  auto picture = fwtest::MakeCoded(c.FrameW, c.FrameH);
  stage.SetBackground(picture.get());
  auto target = fwtest::MakeFilled(c.TargetW, c.TargetH, kSentinel);
  // The loops below visit the whole bitmap, which equals the clip rectangle only if nothing
  // narrows it.
  ASSERT_TRUE(target->Canvas()->ClipRect() == Rect(0, 0, c.TargetW, c.TargetH));
  stage.Present(target->Canvas(), 0, 0, true);

  // Index is the target column or row, value is the frame column or row shown there. Both target
  // sizes must be at least 1, since element 0 is read further down.
  std::vector<int> columnOf(c.TargetW, -1), rowOf(c.TargetH, -1);
  for (int y = 0; y < c.TargetH; ++y) {
    for (int x = 0; x < c.TargetW; ++x) {
      const TColor p = target->ScanLine(y)[x];
      ASSERT_TRUE(fwtest::IsCoded(p)) << "pixel (" << x << ", " << y << ") not covered";
      const int sx = fwtest::CodedX(p), sy = fwtest::CodedY(p);
      ASSERT_LT(sx, c.FrameW);
      ASSERT_LT(sy, c.FrameH);
      // Row 0 fills columnOf and the first pixel of each row fills rowOf, both ahead of the
      // comparisons that use them. The later pixels must then agree with those entries.
      if (y == 0) columnOf[x] = sx;
      if (x == 0) rowOf[y] = sy;
      ASSERT_EQ(sx, columnOf[x]) << "column " << x << " mixes frame columns";
      ASSERT_EQ(sy, rowOf[y]) << "row " << y << " mixes frame rows";
    }
  }
  // Equal neighbours are allowed because enlarging repeats a column; a decrease would mean the
  // picture is mirrored or shuffled.
  for (int x = 1; x < c.TargetW; ++x) EXPECT_LE(columnOf[x - 1], columnOf[x]);
  for (int y = 1; y < c.TargetH; ++y) EXPECT_LE(rowOf[y - 1], rowOf[y]);
  EXPECT_EQ(columnOf[0], 0);
  EXPECT_EQ(rowOf[0], 0);
  // The sets drop repeats, so their sizes are the numbers of different frame columns and rows that
  // reached the target.
  const std::set<int> columns(columnOf.begin(), columnOf.end()), rows(rowOf.begin(), rowOf.end());
  // Enlarging 10 x 5 to 33 x 21 must show all 10 columns and 5 rows. Shrinking 7 x 3 to a single
  // pixel shows one of each and leaves out 6 columns and 2 rows.
  const int shownColumns = std::min(c.FrameW, c.TargetW), shownRows = std::min(c.FrameH, c.TargetH);
  EXPECT_EQ(static_cast<int>(columns.size()), shownColumns);
  EXPECT_EQ(static_cast<int>(rows.size()), shownRows);
  EXPECT_EQ(c.FrameW - static_cast<int>(columns.size()), std::max(0, c.FrameW - c.TargetW));
  EXPECT_EQ(c.FrameH - static_cast<int>(rows.size()), std::max(0, c.FrameH - c.TargetH));
}

// The last case mixes both directions: its 12 columns are repeated across 50, while 9 of its 40
// rows remain.
INSTANTIATE_TEST_SUITE_P(Sizes, StageStretchTest,
                         ::testing::Values(StretchCase{"TitleWindowClientArea", 320, 200, 314, 173},
                                           StretchCase{"SameSize", 40, 30, 40, 30},
                                           StretchCase{"Enlarged", 10, 5, 33, 21},
                                           StretchCase{"ShrunkToOnePixel", 7, 3, 1, 1},
                                           StretchCase{"WiderButLower", 12, 40, 50, 9}),
                         [](const ::testing::TestParamInfo<StretchCase>& i) {
                           // The name becomes part of the test name, so it must be unique within
                           // the suite and hold only letters, digits and underscores.
                           return std::string(i.param.Name);
                         });

// X and Y place the frame's top-left corner in target coordinates and may lie anywhere in the
// 32-bit range.
struct PlaceCase {
  const char* Name;
  std::int32_t X, Y;
};

void PrintTo(const PlaceCase& c, std::ostream* os) { *os << c.Name; }

class StagePlaceTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(StagePlaceTest, OpaqueFrameReplacesExactlyItsOwnPixels) {
  const PlaceCase& c = GetParam();
  constexpr int kW = 6, kH = 4, kTW = 20, kTH = 12;
  TRK_platform stage(kW, kH);
  auto picture = fwtest::MakeCoded(kW, kH);
  stage.SetBackground(picture.get());
  auto target = fwtest::MakeFilled(kTW, kTH, kSentinel);
  stage.Present(target->Canvas(), c.X, c.Y, false);
  EXPECT_TRUE(PixelsAre(*target, kTW, kTH, [&](int x, int y) {
    // Maps a target pixel back to the frame pixel expected there. The subtraction is done in 64
    // bits because y minus the smallest 32-bit value, as in FarAway, does not fit in 32.
    const std::int64_t fx = std::int64_t{x} - c.X, fy = std::int64_t{y} - c.Y;
    if (fx < 0 || fy < 0 || fx >= kW || fy >= kH) return kSentinel;
    return CodedColor(static_cast<int>(fx), static_cast<int>(fy));
  }));
}

// With a 6 x 4 frame on a 20 x 12 target, (14, 8) ends flush with the far corner, (17, 10) leaves
// 3 columns and 2 rows visible, and (-2, -1) puts frame pixel (2, 1) at the target's origin. At x
// = -6 or y = 12 the frame just misses the target.
INSTANTIATE_TEST_SUITE_P(
    Positions, StagePlaceTest,
    ::testing::Values(PlaceCase{"Origin", 0, 0}, PlaceCase{"Inside", 3, 5},
                      PlaceCase{"AtTheFarCorner", 14, 8}, PlaceCase{"PartlyLeftAndAbove", -2, -1},
                      PlaceCase{"PartlyRightAndBelow", 17, 10}, PlaceCase{"WhollyLeft", -6, 0},
                      PlaceCase{"WhollyBelow", 0, 12},
                      PlaceCase{"FarAway", std::numeric_limits<std::int32_t>::max(),
                                std::numeric_limits<std::int32_t>::min()}),
    [](const ::testing::TestParamInfo<PlaceCase>& i) { return std::string(i.param.Name); });

TEST(Stage, TransparentFrameLeavesItsTransparentColourOut) {
  // A picture with a fixed key, and one keyed by its bottom-left pixel.
  for (const bool fixed : {true, false}) {
    auto picture = fwtest::MakeCoded(8, 6);
    const TColor key = fixed ? clWhite : CodedColor(0, 5);
    // Scatters the key over x 0, 2, 4 and 6 of row 2, so that holes must appear between opaque
    // pixels and not just in a corner.
    for (int x = 0; x < 8; x += 2) picture->WritableScanLine(2)[x] = key;
    picture->WritableScanLine(5)[0] = key;
    // Setting the colour switches the key to fixed. When this is skipped, the bottom-left pixel
    // written above decides the key.
    if (fixed) picture->SetTransparentColor(clWhite);
    picture->SetTransparent(true);
    TRK_platform stage(8, 6);
    stage.SetBackground(picture.get());
    for (const bool stretch : {false, true}) {
      auto target = fwtest::MakeFilled(8, 6, kSentinel);
      stage.Present(target->Canvas(), 0, 0, stretch);
      EXPECT_TRUE(PixelsAre(*target, 8, 6,
                            [&](int x, int y) {
                              // The given picture still holds the expected pixels, since the stage
                              // works on its own copies. The target has the frame's size, so
                              // stretching maps pixels one to one and both modes share this
                              // expectation.
                              const TColor p = picture->ScanLine(y)[x];
                              return p == key ? kSentinel : p;
                            }))
          << "fixed " << fixed << ", stretch " << stretch;
    }
  }
}

TEST(Stage, WithoutBackgroundPresentDrawsNothing) {
  TRK_platform stage(20, 10);
  // The stage has a size but no pixels, so both modes must leave the target untouched, and the
  // reset that follows must not create pictures.
  for (const bool stretch : {true, false}) {
    auto target = fwtest::MakeFilled(20, 10, kSentinel);
    stage.Present(target->Canvas(), 0, 0, stretch);
    EXPECT_TRUE(PixelsAre(*target, 20, 10, [](int, int) { return kSentinel; }));
    EXPECT_TRUE(stage.Frame->Empty());
    EXPECT_TRUE(stage.Background->Empty());
  }
}

// The menu box composited twice between presents: both boxes show, one step
// apart; the next present shows only the box of its own frame.
TEST(Stage, TwoCompositesBetweenPresentsBothShow) {
  // Declared ahead of the menu, so the resources are in place before it is constructed and are
  // released after it is destroyed.
  fwtest::ScopedResources resources(EmbeddedResources());
  constexpr int kW = 200, kH = 150;
  TRK_platform stage(kW, kH);
  auto picture = fwtest::MakeCoded(kW, kH);
  stage.SetBackground(picture.get());
  TStringList items;
  items.Add("begin game");
  items.Add("set game");
  TRK_menu menu(&stage, true, &items, 8, 20, 30, 100, 60);
  // One pixel right and down per Render, which makes successive boxes overlap yet remain
  // distinguishable.
  menu.SetVelocity(1, 1);

  // The box as composited at (left, top) over whatever is below it.
  auto expectBoxes = [&](std::vector<std::pair<int, int>> corners) {
    // Boxes are laid over the clean picture in the order given, later ones on top, with black face
    // pixels letting what is below show through. There is no clipping, so each box must lie inside
    // the picture. For corner (21, 31), face pixel (2, 3) lands at index 34 * 200 + 23 = 6823.
    std::vector<TColor> expected = fwtest::PixelsOf(*picture);
    for (const auto& [left, top] : corners) {
      for (int y = 0; y < menu.Face->Height(); ++y) {
        for (int x = 0; x < menu.Face->Width(); ++x) {
          const TColor f = menu.Face->ScanLine(y)[x];
          if (f != clBlack) expected[static_cast<std::size_t>(top + y) * kW + left + x] = f;
        }
      }
    }
    return expected;
  };

  // Render draws at the current corner and then moves, giving (20, 30) and (21, 31). It does not
  // clear the frame, so the first box stays under the second until Present resets it.
  menu.Render(0);
  menu.Render(0);
  auto target = fwtest::MakeFilled(kW, kH, kSentinel);
  stage.Present(target->Canvas(), 0, 0, true);
  EXPECT_EQ(fwtest::PixelsOf(*target), expectBoxes({{20, 30}, {21, 31}}));

  // The menu's position survives the present, so this box continues at (22, 32), while the two
  // earlier boxes are gone from the frame.
  menu.Render(0);
  stage.Present(target->Canvas(), 0, 0, true);
  EXPECT_EQ(fwtest::PixelsOf(*target), expectBoxes({{22, 32}}));

  // Nothing was rendered since the last present, so the bare background appears. Reusing the
  // target works because an opaque stretched frame overwrites all of it.
  stage.Present(target->Canvas(), 0, 0, true);
  EXPECT_TRUE(SamePicture(*target, *picture));
}

}  // namespace
