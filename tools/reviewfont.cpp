// reviewfont FONT_DIB OUT_BMP
// A picture of the glyph sheet for a person to look at: makefont's packed
// sheet (320 x 8, 8 bits a pixel, a 256-colour table) with each cell
// enlarged eight times and set off by grey gaps, as a 24-bit bitmap. The
// build's target glyph_sheet_review writes it to the build folder; the
// sheet's shapes are checked by the framework's tests, not here.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "BmpWriter.h"

namespace {

constexpr int kCells = 40;
constexpr int kSheetWidth = kCells * 8;
constexpr std::size_t kTableOffset = 40;
constexpr std::size_t kPixelsOffset = kTableOffset + 256 * 4;
constexpr std::size_t kSheetSize = kPixelsOffset + kSheetWidth * 8;

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: reviewfont FONT_DIB OUT_BMP\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::vector<std::uint8_t> sheet{std::istreambuf_iterator<char>(in),
                                        std::istreambuf_iterator<char>()};
  if (sheet.size() != kSheetSize) {
    std::fprintf(stderr, "reviewfont: %s is not a packed 320 x 8 sheet of 256 colours\n", argv[1]);
    return 1;
  }
  constexpr int kScale = 8, kGap = 4;
  constexpr int width = kCells * (8 * kScale + kGap) + kGap, height = 8 * kScale + 2 * kGap;
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height, 0x606060);
  for (int cell = 0; cell < kCells; ++cell) {
    for (int y = 0; y < 8 * kScale; ++y) {
      for (int x = 0; x < 8 * kScale; ++x) {
        // The rows are stored bottom row first.
        const std::size_t row = 7 - y / kScale;
        const std::uint8_t i = sheet[kPixelsOffset + row * kSheetWidth + cell * 8 + x / kScale];
        const std::uint8_t* quad = sheet.data() + kTableOffset + i * 4;
        pixels[static_cast<std::size_t>(y + kGap) * width + kGap + cell * (8 * kScale + kGap) + x] =
            quad[2] | (quad[1] << 8) | (quad[0] << 16);
      }
    }
  }
  if (!bmpwriter::WriteFile(argv[2], bmpwriter::Encode24(width, height, pixels))) {
    std::fprintf(stderr, "reviewfont: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
