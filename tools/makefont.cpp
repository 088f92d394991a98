// makefont FONT.txt OUTPUT.dib
// Turns the glyph sheet's text drawing into the packed bitmap the program
// carries as "FONT": 320 x 8 pixels, 8 bits per pixel, a 256-colour table.
//
// The text holds forty cells in order, each a line "cell N label" and eight
// rows of eight characters: '.' background, '#' face, 's' shadow. Lines that
// are empty or start with ';' are comments. A cell that draws no shadow gets
// the face moved one pixel right and one down wherever that is not face; a
// cell that draws its own ('s') keeps it as drawn.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "PackedDib.h"

namespace {

constexpr int kCells = 40;
constexpr int kCell = 8;
constexpr std::uint8_t kBackground = 0;
constexpr std::uint8_t kShadow = 2;
constexpr std::uint8_t kFace = 73;

using packeddib::TRgb;

std::uint8_t Level(double v) {
  if (v < 0) v = 0;
  if (v > 255) v = 255;
  return static_cast<std::uint8_t>(v + 0.5);
}

// The twenty system colours sit in entries 0-9 and 246-255. Between them: a
// grey ramp, then ramps of 24 per hue (12 from dark to full, 12 from full
// toward a pastel whose other channels reach 160), so that the green ramp
// ends on the face colour (160, 255, 160) at entry 73; a fine grey ramp fills
// what is left.
std::vector<TRgb> Palette() {
  std::vector<TRgb> p(256);
  const TRgb low[10] = {{0, 0, 0},       {128, 0, 0},    {0, 128, 0},   {128, 128, 0},
                        {0, 0, 128},     {128, 0, 128},  {0, 128, 128}, {192, 192, 192},
                        {192, 220, 192}, {166, 202, 240}};
  const TRgb high[10] = {{255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0},
                         {0, 255, 0},     {255, 255, 0},   {0, 0, 255},     {255, 0, 255},
                         {0, 255, 255},   {255, 255, 255}};
  for (int i = 0; i < 10; ++i) {
    p[i] = low[i];
    p[246 + i] = high[i];
  }
  int next = 10;
  for (int i = 0; i < 16; ++i, ++next) {
    const std::uint8_t v = Level(8 + i * 240.0 / 15);
    p[next] = {v, v, v};
  }
  struct THue {
    double R, G, B;
  };
  const THue hues[] = {
      {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 0.5, 0}, {0, 0.5, 1},
  };
  for (const THue& h : hues) {
    for (int i = 0; i < 12; ++i, ++next) {
      const double f = 255.0 * (i + 1) / 12;
      p[next] = {Level(h.R * f), Level(h.G * f), Level(h.B * f)};
    }
    for (int i = 0; i < 12; ++i, ++next) {
      const double t = 160.0 * (i + 1) / 12;
      p[next] = {Level(h.R * 255 + (1 - h.R) * t), Level(h.G * 255 + (1 - h.G) * t),
                 Level(h.B * 255 + (1 - h.B) * t)};
    }
  }
  const int fine = 246 - next;
  for (int i = 0; i < fine; ++i, ++next) {
    const std::uint8_t v = Level(4 + i * 248.0 / (fine - 1));
    p[next] = {v, v, v};
  }
  return p;
}

bool Fail(const std::string& path, int line, const std::string& message) {
  std::fprintf(stderr, "%s:%d: %s\n", path.c_str(), line, message.c_str());
  return false;
}

// cells[k] holds 64 characters, row 0 first.
bool ReadFont(const std::string& path, std::vector<std::string>& cells) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "makefont: cannot read %s\n", path.c_str());
    return false;
  }
  cells.clear();
  std::string line;
  int lineNo = 0;
  int rowsLeft = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    if (rowsLeft == 0) {
      const std::string expected = "cell " + std::to_string(cells.size());
      if (line.compare(0, expected.size(), expected) != 0 ||
          (line.size() > expected.size() && line[expected.size()] != ' ')) {
        return Fail(path, lineNo, "expected \"" + expected + "\"");
      }
      if (cells.size() == kCells) return Fail(path, lineNo, "more than 40 cells");
      cells.emplace_back();
      rowsLeft = kCell;
      continue;
    }
    if (line.size() != kCell || line.find_first_not_of(".#s") != std::string::npos) {
      return Fail(path, lineNo, "a row is eight of '.', '#', 's'");
    }
    cells.back() += line;
    --rowsLeft;
  }
  if (rowsLeft != 0) return Fail(path, lineNo, "the last cell is short");
  if (cells.size() != kCells) return Fail(path, lineNo, "expected 40 cells");
  return true;
}

std::vector<std::uint8_t> Rasterise(const std::vector<std::string>& cells) {
  const int width = kCells * kCell;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * kCell, kBackground);
  for (int k = 0; k < kCells; ++k) {
    const std::string& cell = cells[k];
    const bool drawnShadow = cell.find('s') != std::string::npos;
    for (int y = 0; y < kCell; ++y) {
      for (int x = 0; x < kCell; ++x) {
        const char c = cell[y * kCell + x];
        std::uint8_t index = kBackground;
        if (c == '#') {
          index = kFace;
        } else if (drawnShadow) {
          if (c == 's') index = kShadow;
        } else if (x > 0 && y > 0 && cell[(y - 1) * kCell + x - 1] == '#') {
          index = kShadow;
        }
        pixels[static_cast<std::size_t>(y) * width + k * kCell + x] = index;
      }
    }
  }
  return pixels;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: makefont FONT.txt OUTPUT.dib\n");
    return 2;
  }
  std::vector<std::string> cells;
  if (!ReadFont(argv[1], cells)) return 1;
  const std::vector<std::uint8_t> dib =
      packeddib::Encode(kCells * kCell, kCell, 8, Palette(), Rasterise(cells));
  if (!packeddib::WriteFile(argv[2], dib)) {
    std::fprintf(stderr, "makefont: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
