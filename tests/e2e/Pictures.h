// Pictures for the end-to-end tests: what the program is given (bitmap
// files in several layouts) and what the screen shows (PPM screenshots).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace e2e {

// A colour with red in the lowest byte, as the bitmap writer takes it.
constexpr std::uint32_t Rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
  return r | (g << 8) | (b << 16);
}
constexpr std::uint32_t RedOf(std::uint32_t c) { return c & 0xFF; }
constexpr std::uint32_t GreenOf(std::uint32_t c) { return (c >> 8) & 0xFF; }
constexpr std::uint32_t BlueOf(std::uint32_t c) { return (c >> 16) & 0xFF; }
std::string Describe(std::uint32_t colour);

struct TImage {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint32_t> Pixels;  // top row first

  std::uint32_t At(int x, int y) const { return Pixels[static_cast<std::size_t>(y) * Width + x]; }
  // The part at (x, y) of the given size; it must lie inside the image.
  TImage Crop(int x, int y, int width, int height) const;
};

// Parses a binary PPM (P6, 8-bit channels). Throws when the data are not one.
TImage ParsePpm(const std::string& data);

// Every pixel tells its coordinates and the picture it belongs to (k, 1 to
// 4): red x mod 256, green y mod 256, blue 16k + 4(x div 256) + y div 256.
// Blue stays within 16..79, so no pixel is pure black or any colour of the
// menu box, which lets a screenshot tell picture from box exactly.
TImage CodedPicture(int width, int height, int k);

// Client pixel (x, y) of a stretch without smoothing over width x height.
std::uint32_t StretchedAt(const TImage& picture, int width, int height, int x, int y);

// Windows bitmap files.
std::vector<std::uint8_t> EncodeBmp24(const TImage& picture, bool topDown);
// Palette entries (at most 256) and one index per pixel, top row first.
std::vector<std::uint8_t> EncodeBmp8(int width, int height,
                                     const std::vector<std::uint32_t>& palette,
                                     const std::vector<std::uint8_t>& indices);
// 16 bits per pixel with the 5-6-5 bit-field masks; one value per pixel.
std::vector<std::uint8_t> EncodeBmp565(int width, int height,
                                       const std::vector<std::uint16_t>& values);

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace e2e
