/*
 * Compares screenshots with the pictures they should show, pixel by pixel; a check returns an
 * empty string when it passes and a complaint otherwise. At full size CheckTitleFrame finds the
 * menu box by its difference from the background, then holds each client pixel to what its place
 * in the box allows and records the glyph pixels. Those masks can be merged over several frames
 * until CheckLetters has every cell complete. A stretched box loses or repeats rows and columns,
 * so the scaled checks look only at its colours, its extent and the middle of the tinted band.
 */
#include "ScreenCheck.h"

#include <algorithm>
#include <cstring>

namespace e2e {

namespace {

// Width and height of one character's cell in pixels.
constexpr int kCell = 8;

int CharsOf(const TMenuLine& line) { return static_cast<int>(std::strlen(line.Text)); }

// u and v are counted from the box's top left corner. The right and bottom limits lie just outside
// the cells.
bool InTextCells(const TMenuLine& line, int u, int v) {
  return u >= line.TextLeft && u < line.TextLeft + CharsOf(line) * kCell && v >= line.TextTop &&
         v < line.TextTop + kCell;
}

// Masks run row by row over the whole line of text, not cell by cell: in a line of three
// characters a row has 24 entries, so the pixel one row down and two to the right has index 26.
// CheckLetters relies on the same layout.
int MaskIndex(const TMenuLine& line, int u, int v) {
  return (v - line.TextTop) * CharsOf(line) * kCell + (u - line.TextLeft);
}

// Collects the wrong pixels of one check and tells about the first.
class TMismatches {
 public:
  void Add(int x, int y, std::uint32_t seen, const std::string& expected) {
    // Only the first mismatch is put into words; the others just count, which keeps a wholly wrong
    // screenshot cheap and its message short.
    if (Count_++ == 0) {
      First_ = "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " + Describe(seen) +
               ", expected " + expected;
    }
  }
  std::string Report() const {
    if (Count_ == 0) return "";
    return std::to_string(Count_) + " pixels wrong; the first: " + First_;
  }

 private:
  long Count_ = 0;
  std::string First_;
};

std::string SizeError(const TImage& client, int width, int height) {
  if (client.Width == width && client.Height == height) return "";
  return "client is " + std::to_string(client.Width) + " x " + std::to_string(client.Height) +
         ", expected " + std::to_string(width) + " x " + std::to_string(height);
}

}  // namespace

// One entry per pixel of the text: -1 not seen yet, 0 ground, 1 face, 2 shadow.
TGlyphMasks::TGlyphMasks() {
  for (std::size_t i = 0; i < kMenuLines.size(); ++i)
    Lines[i].assign(static_cast<std::size_t>(CharsOf(kMenuLines[i]) * kCell * kCell), -1);
}

// Fills gaps from another frame, which helps when part of the box lay outside the client. Pixels
// known to both must agree. On a contradiction it stops at once, and what was merged before that
// stays merged.
std::string TGlyphMasks::Merge(const TGlyphMasks& other) {
  for (std::size_t i = 0; i < Lines.size(); ++i) {
    for (std::size_t p = 0; p < Lines[i].size(); ++p) {
      const int seen = other.Lines[i][p];
      if (seen < 0) continue;
      if (Lines[i][p] >= 0 && Lines[i][p] != seen) {
        return std::string("the glyphs of \"") + kMenuLines[i].Text + "\" changed between frames";
      }
      Lines[i][p] = seen;
    }
  }
  return "";
}

// Knows no font: it asks only that equal characters look equal, different ones differ, and that a
// space is blank while the others have both face and shadow.
std::string TGlyphMasks::CheckLetters() const {
  struct TCell {
    char Char;
    std::vector<int> Pixels;
  };
  std::vector<TCell> cells;
  for (std::size_t i = 0; i < Lines.size(); ++i) {
    const int n = CharsOf(kMenuLines[i]);
    for (int c = 0; c < n; ++c) {
      TCell cell{kMenuLines[i].Text[c], {}};
      for (int row = 0; row < kCell; ++row)
        for (int col = 0; col < kCell; ++col)
          cell.Pixels.push_back(
              Lines[i][static_cast<std::size_t>(row * n * kCell + c * kCell + col)]);
      // An unseen pixel would make the comparisons below meaningless, so incomplete masks are
      // refused first.
      if (std::count(cell.Pixels.begin(), cell.Pixels.end(), -1) > 0) {
        return std::string("part of \"") + kMenuLines[i].Text + "\" was never seen";
      }
      cells.push_back(cell);
    }
  }
  for (const auto& a : cells) {
    const auto faces = std::count(a.Pixels.begin(), a.Pixels.end(), 1);
    const auto shadows = std::count(a.Pixels.begin(), a.Pixels.end(), 2);
    if (a.Char == ' ' && (faces || shadows)) return "a space shows glyph pixels";
    if (a.Char != ' ' && (!faces || !shadows)) {
      return std::string("letter '") + a.Char + "' lacks face or shadow pixels";
    }
    for (const auto& b : cells) {
      // Both equalities must have the same answer, which covers two faults in one test: one letter
      // drawn in two ways, and two letters drawn alike. A cell compared with itself passes.
      if ((a.Char == b.Char) != (a.Pixels == b.Pixels)) {
        return std::string("letters '") + a.Char + "' and '" + b.Char +
               (a.Char == b.Char ? "' look different" : "' look the same");
      }
    }
  }
  return "";
}

std::string CheckTitleFrame(const TImage& client, const TImage& background, TTitleFrame& frame) {
  // The loops below use the same coordinates in both images without further checks, so the sizes
  // must be equal first.
  if (auto e = SizeError(client, background.Width, background.Height); !e.empty()) return e;
  int maxX = -1, maxY = -1;
  for (int y = 0; y < client.Height; ++y)
    for (int x = 0; x < client.Width; ++x)
      if (client.At(x, y) != background.At(x, y)) {
        maxX = std::max(maxX, x);
        maxY = std::max(maxY, y);
      }
  if (maxX < 0) return "no menu box over the background";
  // The box's right and bottom edges never leave the client; its left and
  // top ones go out by up to five pixels.
  const int left = maxX - (kBoxWidth - 1);
  // The outline's last row is kBoxHeight - 1 rows below its first, so the lowest changed pixel
  // gives the top; the column works the same way.
  const int top = maxY - (kBoxHeight - 1);
  if (left < -5 || top < -5) {
    return "changed pixels reach further than one box: box would be at (" + std::to_string(left) +
           ", " + std::to_string(top) + ")";
  }
  int selected = -1;
  for (std::size_t i = 0; i < kMenuLines.size(); ++i) {
    const auto& line = kMenuLines[i];
    // One pixel at the band's left end, a row below its top, decides whether a line is tinted. The
    // full band is checked later, once it is known which line to expect it on.
    if (client.At(left + line.BandLeft, top + line.BandTop + 1) != kTintedGround) continue;
    if (selected >= 0) return "more than one line is tinted";
    selected = static_cast<int>(i);
  }
  if (selected < 0) return "no line is tinted";

  TGlyphMasks glyphs;
  TMismatches wrong;
  const auto& band = kMenuLines[static_cast<std::size_t>(selected)];
  for (int y = 0; y < client.Height; ++y) {
    for (int x = 0; x < client.Width; ++x) {
      // Position inside the box. When the box hangs out by three pixels, left is -3 and client
      // column 0 is u = 3.
      const int u = x - left, v = y - top;
      const std::uint32_t seen = client.At(x, y), under = background.At(x, y);
      const bool inBox = u >= 0 && u < kBoxWidth && v >= 0 && v < kBoxHeight;
      if (!inBox) {
        if (seen != under) wrong.Add(x, y, seen, "the background " + Describe(under));
        continue;
      }
      // The outline is tested before the band and the text, so it must be unbroken wherever it
      // lies inside the client.
      if (u == 0 || v == 0 || u == kBoxWidth - 1 || v == kBoxHeight - 1) {
        if (seen != kBorderGreen) wrong.Add(x, y, seen, "the outline " + Describe(kBorderGreen));
        continue;
      }
      const TMenuLine* textLine = nullptr;
      std::size_t textIndex = 0;
      for (std::size_t i = 0; i < kMenuLines.size(); ++i)
        if (InTextCells(kMenuLines[i], u, v)) {
          textLine = &kMenuLines[i];
          textIndex = i;
        }
      const bool inBand =
          u >= band.BandLeft && u <= band.BandRight && v >= band.BandTop && v <= band.BandBottom;
      int kind = -1;
      if (inBand) {
        kind = seen == kTintedGround ? 0 : seen == kTintedFace ? 1 : seen == kTintedShadow ? 2 : -1;
        // Tinted ground may be anywhere in the band, but face and shadow only in the text cells of
        // the selected line.
        if (kind < 0 || (kind > 0 && textLine != &band)) {
          wrong.Add(x, y, seen, "a tinted colour of the band");
          continue;
        }
      } else if (textLine) {
        // Outside the band the box has no ground of its own: where no glyph is drawn, the
        // background must show through unchanged.
        kind = seen == under ? 0 : seen == kGlyphFace ? 1 : seen == kGlyphShadow ? 2 : -1;
        if (kind < 0) {
          wrong.Add(x, y, seen, "a glyph colour or the background " + Describe(under));
          continue;
        }
      } else if (seen != under) {
        wrong.Add(x, y, seen, "the background " + Describe(under) + " through the box");
        continue;
      }
      // Pixels outside the client are never visited, so their entries remain -1 for Merge to fill.
      if (textLine)
        glyphs.Lines[textIndex][static_cast<std::size_t>(MaskIndex(*textLine, u, v))] = kind;
    }
  }
  if (auto e = wrong.Report(); !e.empty()) {
    return "box at (" + std::to_string(left) + ", " + std::to_string(top) + "): " + e;
  }
  // Written only after all checks have passed, so a failed check leaves the caller's frame as it
  // was.
  frame.Left = left;
  frame.Top = top;
  frame.Selected = selected;
  frame.Glyphs = glyphs;
  return "";
}

std::string CheckScaledTitleFrame(const TImage& client, const TImage& background) {
  static const std::uint32_t kBoxColours[] = {kBorderGreen, kGlyphFace, kTintedGround, kTintedFace,
                                              kTintedShadow};
  TMismatches wrong;
  // Starting values beyond the opposite edges, so the first box pixel sets all four.
  int minX = client.Width, minY = client.Height, maxX = -1, maxY = -1;
  bool outline = false, band = false;
  for (int y = 0; y < client.Height; ++y) {
    for (int x = 0; x < client.Width; ++x) {
      const std::uint32_t seen = client.At(x, y);
      const std::uint32_t under = StretchedAt(background, client.Width, client.Height, x, y);
      if (seen == under) continue;
      // The stretch picks source pixels without mixing them, so a changed pixel must have one of
      // the exact box colours; a blended shade counts as wrong.
      if (std::find(std::begin(kBoxColours), std::end(kBoxColours), seen) ==
          std::end(kBoxColours)) {
        wrong.Add(x, y, seen, "the stretched background " + Describe(under) + " or a box colour");
        continue;
      }
      outline = outline || seen == kBorderGreen;
      band = band || seen == kTintedGround;
      minX = std::min(minX, x);
      minY = std::min(minY, y);
      maxX = std::max(maxX, x);
      maxY = std::max(maxY, y);
    }
  }
  if (auto e = wrong.Report(); !e.empty()) return e;
  if (!outline || !band) return "no menu box with an outline and a tinted band";
  // A stretch shows at most this many client columns (rows) of the box.
  const int widest = (kBoxWidth * client.Width + background.Width - 1) / background.Width;
  // Rounded up, because a fraction of a pixel can still claim a whole row. A box 101 high in a
  // picture of 640 rows, shown 480 high, gives (48480 + 639) / 640 = 76, where the exact value is
  // 75.75.
  const int tallest = (kBoxHeight * client.Height + background.Height - 1) / background.Height;
  if (maxX - minX + 1 > widest || maxY - minY + 1 > tallest) {
    return "box colours cover " + std::to_string(maxX - minX + 1) + " x " +
           std::to_string(maxY - minY + 1) + " pixels, more than one box";
  }
  return "";
}

// The expected pixels are worked out from the client's own size, so this does not judge whether
// that size is right.
std::string CheckStretched(const TImage& client, const TImage& picture) {
  TMismatches wrong;
  for (int y = 0; y < client.Height; ++y)
    for (int x = 0; x < client.Width; ++x) {
      const std::uint32_t expected = StretchedAt(picture, client.Width, client.Height, x, y);
      if (client.At(x, y) != expected) wrong.Add(x, y, client.At(x, y), Describe(expected));
    }
  return wrong.Report();
}

std::string CheckPlain(const TImage& client, std::uint32_t colour) {
  TMismatches wrong;
  for (int y = 0; y < client.Height; ++y)
    for (int x = 0; x < client.Width; ++x)
      if (client.At(x, y) != colour) wrong.Add(x, y, client.At(x, y), Describe(colour));
  return wrong.Report();
}

std::string CheckTitleSelected(const TImage& client, const TImage& background, int selected,
                               TTitleFrame* seen) {
  TTitleFrame frame;
  if (auto e = CheckTitleFrame(client, background, frame); !e.empty()) return e;
  if (frame.Selected != selected) {
    return "line " + std::to_string(frame.Selected) + " is selected, expected " +
           std::to_string(selected);
  }
  // seen may be null, and it is filled only when the frame is right and the expected line is
  // selected.
  if (seen) *seen = frame;
  return "";
}

namespace {

// The selected line of a squeezed title frame: box rows 4 + 16 i to
// 20 + 16 i hold line i's band; -1 when no band shows.
int SelectedLineOfScaled(const TImage& client, const TImage& background) {
  int boxTop = client.Height, boxBottom = -1;
  long bandRows = 0, bandCount = 0;
  for (int y = 0; y < client.Height; ++y)
    for (int x = 0; x < client.Width; ++x) {
      const std::uint32_t c = client.At(x, y);
      // What differs from the stretched background belongs to the box; the top and bottom of these
      // pixels give its extent.
      if (c == StretchedAt(background, client.Width, client.Height, x, y)) continue;
      boxTop = std::min(boxTop, y);
      boxBottom = std::max(boxBottom, y);
      if (c == kTintedGround) {
        bandRows += y;
        ++bandCount;
      }
    }
  // A box of a single row gives -1 too, as it has no height to measure the band against.
  if (bandCount == 0 || boxBottom <= boxTop) return -1;
  // The mean row of the tinted pixels, turned back into rows of the unstretched box. Averaging
  // evens out the rows that the stretch dropped or repeated.
  const double v =
      (static_cast<double>(bandRows) / bandCount - boxTop) * kBoxHeight / (boxBottom - boxTop + 1);
  return static_cast<int>((v - 12) / 16 + 0.5 + 16) - 16;
}

}  // namespace

std::string CheckScaledTitleSelected(const TImage& client, const TImage& background, int selected) {
  // Comes first because the estimate below takes every changed pixel for part of the box.
  if (auto e = CheckScaledTitleFrame(client, background); !e.empty()) return e;
  const int line = SelectedLineOfScaled(client, background);
  if (line == selected) return "";
  return "line " + std::to_string(line) + " is selected, expected " + std::to_string(selected);
}

}  // namespace e2e
