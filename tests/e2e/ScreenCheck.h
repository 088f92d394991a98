// What a screenshot of the client area must show, pixel by pixel. Each check
// returns an empty string when the picture is right, else what is wrong.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "Pictures.h"

namespace e2e {

constexpr std::uint32_t kBorderGreen = Rgb(0, 128, 0);
constexpr std::uint32_t kGlyphFace = Rgb(160, 255, 160);
constexpr std::uint32_t kGlyphShadow = Rgb(0, 128, 0);
constexpr std::uint32_t kTintedGround = Rgb(102, 0, 0);
constexpr std::uint32_t kTintedFace = Rgb(198, 152, 95);
constexpr std::uint32_t kTintedShadow = Rgb(102, 76, 0);
constexpr std::uint32_t kButtonFace = Rgb(212, 208, 200);

constexpr int kBoxWidth = 100;
constexpr int kBoxHeight = 60;

// One line of the title menu, in box coordinates, bounds included.
struct TMenuLine {
  const char* Text;
  int TextLeft, TextTop;
  int BandLeft, BandTop, BandRight, BandBottom;
};
constexpr std::array<TMenuLine, 3> kMenuLines = {{
    {"begin game", 10, 8, 5, 4, 95, 20},
    {"set game", 18, 24, 9, 20, 91, 36},
    {"exit game", 14, 40, 7, 36, 93, 52},
}};

// The glyphs of each line as seen so far: per pixel of the line's cells,
// -1 not seen (outside the client), 0 ground, 1 face, 2 shadow.
struct TGlyphMasks {
  std::array<std::vector<int>, 3> Lines;
  TGlyphMasks();
  // Takes in what another screenshot saw; a pixel that disagrees with an
  // earlier one is an error.
  std::string Merge(const TGlyphMasks& other);
  // The same character looks the same wherever it is, a space is empty,
  // different letters differ, and every letter has face and shadow.
  std::string CheckLetters() const;
};

struct TTitleFrame {
  int Left = 0;  // the box's top-left corner on the client
  int Top = 0;
  int Selected = -1;
  TGlyphMasks Glyphs;
};

// A client area shown 1:1: the background with one menu box over it, found
// where it is. Fills frame on success.
std::string CheckTitleFrame(const TImage& client, const TImage& background, TTitleFrame& frame);

// CheckTitleFrame, with this line selected; fills seen, when given, on success.
std::string CheckTitleSelected(const TImage& client, const TImage& background, int selected,
                               TTitleFrame* seen);

// A client area smaller or larger than the background: every pixel is the
// stretched background's, except those of one menu box (no larger than the
// box) in the box's colours.
std::string CheckScaledTitleFrame(const TImage& client, const TImage& background);

// CheckScaledTitleFrame, with this line selected: where the band's rows
// lie within the rows that the box covers.
std::string CheckScaledTitleSelected(const TImage& client, const TImage& background, int selected);

// Every client pixel is the picture's, stretched without smoothing.
std::string CheckStretched(const TImage& client, const TImage& picture);

// Every client pixel is this colour.
std::string CheckPlain(const TImage& client, std::uint32_t colour);

}  // namespace e2e
