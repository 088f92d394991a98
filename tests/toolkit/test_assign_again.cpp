// Assigning a picture again from the source it was copied from: however the
// copy was drawn on in between, afterwards it equals the source, and drawing
// on either never reaches the other.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "Graphics.h"

namespace {

void Fill(TBitmap& b, std::int32_t w, std::int32_t h, TColor tag) {
  // Each pixel holds its tag, row and column: with tag 1, pixel (3, 2) is 0x010203. No two pixels
  // are alike as long as width and height stay within 256, so a pixel restored from the wrong
  // place shows.
  b.SetSize(w, h);
  for (std::int32_t y = 0; y < h; ++y) {
    for (std::int32_t x = 0; x < w; ++x) b.WritableScanLine(y)[x] = (tag << 16) | (y << 8) | x;
  }
}

// Returned by value, so the result is a snapshot that later drawing can't change.
std::vector<TColor> Pixels(const TBitmap& b) { return b.Canvas()->Surface().Pixels(); }

constexpr std::int32_t kW = 40, kH = 30;

struct TWriter {
  const char* Name;
  // Gets a picture filled by Fill and may leave it with another size or empty.
  std::function<void(TBitmap&)> Write;
};

void PrintTo(const TWriter& w, std::ostream* os) { *os << w.Name; }

// Each changes some pixels of a kW x kH picture, in a different way.
const std::vector<TWriter>& Writers() {
  // Built on the first call and kept for the rest of the run, so the returned reference stays
  // valid.
  static const std::vector<TWriter> writers = [] {
    std::vector<TWriter> w;
    w.push_back({"FillRect", [](TBitmap& b) {
                   b.Canvas()->Brush.Color = clRed;
                   b.Canvas()->FillRect(Rect(3, 4, 9, 7));
                 }});
    w.push_back({"FillRectOverTheEdge", [](TBitmap& b) {
                   b.Canvas()->Brush.Color = clRed;
                   // Clipped to the picture, this changes rows 25 to 29 over the full width.
                   b.Canvas()->FillRect(Rect(-5, 25, 50, 40));
                 }});
    w.push_back({"Polyline", [](TBitmap& b) {
                   b.Canvas()->Pen.Color = clGreen;
                   b.Canvas()->Polyline({Point(2, 28), Point(37, 1), Point(39, 29)});
                 }});
    w.push_back({"PolylineFromOutside", [](TBitmap& b) {
                   b.Canvas()->Pen.Color = clGreen;
                   // Both ends lie outside while the line crosses the picture, so the changed
                   // pixels can't be told from the end points.
                   b.Canvas()->Polyline({Point(-20, -20), Point(60, 50)});
                 }});
    w.push_back({"SetPixel", [](TBitmap& b) { b.Canvas()->SetPixel(39, 29, clRed); }});
    // Writes through the row pointer, past the canvas and its drawing calls.
    w.push_back({"ScanLine", [](TBitmap& b) { b.WritableScanLine(17)[0] = 0x00ABCDEF; }});
    w.push_back({"Draw", [](TBitmap& b) {
                   TBitmap face;
                   Fill(face, 10, 6, 0x11);
                   // Reaches over the top and right edges: columns 33 to 39 and rows 0 to 3
                   // change.
                   b.Canvas()->Draw(33, -2, &face);
                 }});
    w.push_back({"DrawKeyed", [](TBitmap& b) {
                   TBitmap face;
                   Fill(face, 10, 6, 0x11);
                   face.SetTransparent(true);
                   b.Canvas()->Draw(5, 5, &face);
                 }});
    w.push_back({"DrawTwice", [](TBitmap& b) {
                   TBitmap face;
                   Fill(face, 4, 4, 0x22);
                   // Two small changes far apart, so putting back the last one alone would leave
                   // the first.
                   b.Canvas()->Draw(1, 1, &face);
                   b.Canvas()->Draw(30, 22, &face);
                 }});
    w.push_back({"StretchDraw", [](TBitmap& b) {
                   TBitmap face;
                   Fill(face, 3, 3, 0x33);
                   b.Canvas()->StretchDraw(Rect(20, 10, 31, 29), &face);
                 }});
    w.push_back({"BitBlt", [](TBitmap& b) {
                   TBitmap face;
                   Fill(face, 8, 8, 0x44);
                   BitBlt(b.Canvas()->Handle(), 12, 20, 8, 8, face.Canvas()->Handle(), 0, 0,
                          SRCAND);
                 }});
    w.push_back({"BitBltWithinItself", [](TBitmap& b) {
                   // Source and target overlap in columns and rows 5 to 9 of the same picture.
                   BitBlt(b.Canvas()->Handle(), 0, 0, 10, 10, b.Canvas()->Handle(), 5, 5, SRCCOPY);
                 }});
    // After this the sizes differ, so assigning again has to bring back the size as well as the
    // pixels.
    w.push_back({"Resize", [](TBitmap& b) { b.SetSize(kW + 3, kH - 1); }});
    w.push_back({"EmptiedByAMissingPicture", [](TBitmap& b) { b.Assign(nullptr); }});
    return w;
  }();
  return writers;
}

class AssignAgain : public ::testing::TestWithParam<TWriter> {};

TEST_P(AssignAgain, TheCopyEqualsTheSourceAgain) {
  TBitmap source, copy;
  Fill(source, kW, kH, 1);
  const std::vector<TColor> original = Pixels(source);
  copy.Assign(&source);
  GetParam().Write(copy);
  // Checked before the second Assign, because a source changed along with the copy would equal it
  // afterwards and hide the fault.
  ASSERT_EQ(Pixels(source), original) << "drawing on the copy reached the source";
  copy.Assign(&source);
  EXPECT_EQ(copy.Width(), kW);
  EXPECT_EQ(copy.Height(), kH);
  EXPECT_EQ(Pixels(copy), original);
}

TEST_P(AssignAgain, ASourceChangedSinceIsCopiedWhole) {
  TBitmap source, copy;
  Fill(source, kW, kH, 1);
  copy.Assign(&source);
  // Both sides now differ from the first Assign: the copy at (0, 0) and the source wherever the
  // writer drew. Undoing the copy's own changes alone would miss the source's.
  copy.Canvas()->SetPixel(0, 0, clWhite);
  GetParam().Write(source);
  const std::vector<TColor> changed = Pixels(source);
  copy.Assign(&source);
  // Compared with the source and not with kW and kH, since two of the writers change its size or
  // empty it.
  EXPECT_EQ(copy.Width(), source.Width());
  EXPECT_EQ(copy.Height(), source.Height());
  EXPECT_EQ(Pixels(copy), changed);
}

TEST_P(AssignAgain, ACopyOfTheCopyComesBackToTheSource) {
  TBitmap source, copy, second;
  Fill(source, kW, kH, 1);
  copy.Assign(&source);
  second.Assign(&copy);
  GetParam().Write(second);
  // The second picture was copied from the copy, yet is assigned from the source. Both hold the
  // same pixels, so the result must not depend on which one it came from.
  second.Assign(&source);
  EXPECT_EQ(Pixels(second), Pixels(source));
}

INSTANTIATE_TEST_SUITE_P(Writers, AssignAgain, ::testing::ValuesIn(Writers()),
                         [](const auto& info) { return std::string(info.param.Name); });

TEST(AssignAgainFrom, AnotherSourceOfTheSameSizeIsCopiedWhole) {
  TBitmap first, second, copy;
  // The sizes match and the tags 1 and 2 differ in every pixel, so putting back just the changed
  // pixel (3, 3) would leave the rest of the first picture standing.
  Fill(first, kW, kH, 1);
  Fill(second, kW, kH, 2);
  copy.Assign(&first);
  copy.Canvas()->SetPixel(3, 3, clRed);
  copy.Assign(&second);
  EXPECT_EQ(Pixels(copy), Pixels(second));
}

TEST(AssignAgainFrom, ChangesOverManyFramesAllGoBack) {
  // As the stage does: the box drawn somewhere else on every frame, the
  // frame reset from the background after each.
  TBitmap background, frame, face;
  Fill(background, kW, kH, 1);
  Fill(face, 6, 5, 0x55);
  frame.Assign(&background);
  for (int i = 0; i < 50; ++i) {
    // The box goes from x = -8 to 41 and y stays between -2 and 27, so it passes over the edges
    // and is wholly outside on some frames. For i = 10 it is at (2, 8), from 70 % 30 - 2.
    frame.Canvas()->Draw(i - 8, (i * 7) % kH - 2, &face);
    frame.Assign(&background);
    // Compared after each reset, so a leftover pixel is reported on the frame where it first
    // appears, before later boxes can cover it.
    ASSERT_EQ(Pixels(frame), Pixels(background)) << "frame " << i;
  }
}

}  // namespace
