/*
 * Builds test pictures, encodes them as bitmap files and reads screenshots back, so that what was
 * given to the program can be compared with what it shows. In memory the top row comes first and
 * red is the lowest byte of a pixel; the encoders turn this into the file's order of blue, green,
 * red, with padded rows and mostly the bottom row first. CodedPicture and StretchedAt supply the
 * expected pixels, while ParsePpm and Crop supply the seen ones. Unusable input and failed writes
 * are reported by exceptions.
 */
#include "Pictures.h"

#include <cctype>
#include <cstdio>
#include <stdexcept>

#include "BmpWriter.h"

namespace e2e {

namespace {

constexpr std::uint32_t kBiRgb = 0;
constexpr std::uint32_t kBiBitFields = 3;

using bmpwriter::Headers;
using bmpwriter::Put16;
using bmpwriter::Put32;

// Bytes in one row, rounded up to a multiple of four as the bitmap format requires. Five pixels of
// 24 bits make 120 bits, which take four 32-bit words: 16 bytes, the last one padding.
std::uint32_t Stride(int width, int bitCount) {
  return (static_cast<std::uint32_t>(width) * bitCount + 31) / 32 * 4;
}

// Measures from the row's own start, because the headers in front of the pixels need not end on a
// multiple of the stride.
void Pad(std::vector<std::uint8_t>& out, std::size_t rowStart, std::uint32_t stride) {
  while (out.size() - rowStart < stride) out.push_back(0);
}

}  // namespace

std::string Describe(std::uint32_t c) {
  return "(" + std::to_string(RedOf(c)) + ", " + std::to_string(GreenOf(c)) + ", " +
         std::to_string(BlueOf(c)) + ")";
}

TImage TImage::Crop(int x, int y, int width, int height) const {
  // At does not check its coordinates, so the whole rectangle is checked here first. A width or
  // height of zero passes and gives an image without pixels.
  if (x < 0 || y < 0 || width < 0 || height < 0 || x + width > Width || y + height > Height) {
    throw std::runtime_error("crop outside the image");
  }
  TImage out;
  out.Width = width;
  out.Height = height;
  out.Pixels.reserve(static_cast<std::size_t>(width) * height);
  for (int row = y; row < y + height; ++row)
    for (int col = x; col < x + width; ++col) out.Pixels.push_back(At(col, row));
  return out;
}

TImage ParsePpm(const std::string& data) {
  std::size_t pos = 0;
  // Skips white space and # comments, then returns the text up to the next white space and leaves
  // pos on it. At the end of the data the token is empty, which fails the comparisons below and
  // makes std::stoi throw.
  auto token = [&]() {
    for (;;) {
      while (pos < data.size() && std::isspace(static_cast<unsigned char>(data[pos]))) ++pos;
      if (pos < data.size() && data[pos] == '#') {
        while (pos < data.size() && data[pos] != '\n') ++pos;
      } else {
        break;
      }
    }
    const std::size_t start = pos;
    while (pos < data.size() && !std::isspace(static_cast<unsigned char>(data[pos]))) ++pos;
    return data.substr(start, pos - start);
  };
  if (token() != "P6") throw std::runtime_error("not a binary PPM");
  TImage image;
  image.Width = std::stoi(token());
  image.Height = std::stoi(token());
  if (token() != "255") throw std::runtime_error("PPM channels are not 8-bit");
  ++pos;  // the one whitespace byte before the samples
  const std::size_t count = static_cast<std::size_t>(image.Width) * image.Height;
  // Must come before the loop, which reads three bytes per pixel without looking at the end. Bytes
  // after the last sample are ignored.
  if (data.size() < pos + count * 3) throw std::runtime_error("PPM data cut short");
  image.Pixels.resize(count);
  const auto* p = reinterpret_cast<const unsigned char*>(data.data()) + pos;
  for (std::size_t i = 0; i < count; ++i, p += 3) image.Pixels[i] = Rgb(p[0], p[1], p[2]);
  return image;
}

TImage CodedPicture(int width, int height, int k) {
  TImage image;
  image.Width = width;
  image.Height = height;
  image.Pixels.resize(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Red and green hold the low eight bits of x and y, blue the rest. With k = 2, pixel (300,
      // 10) gets red 44, green 10 and blue 32 + 4 + 0 = 36. The two parts in blue have two bits
      // each, so positions stay distinct while x and y are below 1024.
      const std::uint32_t blue = 16u * k + 4u * (x >> 8) + (y >> 8);
      image.Pixels[static_cast<std::size_t>(y) * width + x] = Rgb(x & 0xFF, y & 0xFF, blue);
    }
  return image;
}

std::uint32_t StretchedAt(const TImage& picture, int width, int height, int x, int y) {
  // Rounds down to the source pixel: column 5 of a 640-wide picture shown 960 wide comes from 5 *
  // 640 / 960 = 3. For x below width the result stays below the picture's width. The product is
  // taken in long long so that it cannot overflow an int.
  const auto sx = static_cast<int>(static_cast<long long>(x) * picture.Width / width);
  const auto sy = static_cast<int>(static_cast<long long>(y) * picture.Height / height);
  return picture.At(sx, sy);
}

std::vector<std::uint8_t> EncodeBmp24(const TImage& picture, bool topDown) {
  if (!topDown) return bmpwriter::Encode24(picture.Width, picture.Height, picture.Pixels);
  const std::uint32_t stride = Stride(picture.Width, 24);
  // A negative height in the header tells readers that the top row comes first, so the rows below
  // are written in memory order.
  auto out = Headers(picture.Width, -picture.Height, 24, kBiRgb, 0, 0, stride * picture.Height);
  for (int y = 0; y < picture.Height; ++y) {
    const std::size_t start = out.size();
    for (int x = 0; x < picture.Width; ++x) {
      const std::uint32_t c = picture.At(x, y);
      out.push_back(static_cast<std::uint8_t>(BlueOf(c)));
      out.push_back(static_cast<std::uint8_t>(GreenOf(c)));
      out.push_back(static_cast<std::uint8_t>(RedOf(c)));
    }
    Pad(out, start, stride);
  }
  return out;
}

std::vector<std::uint8_t> EncodeBmp8(int width, int height,
                                     const std::vector<std::uint32_t>& palette,
                                     const std::vector<std::uint8_t>& indices) {
  const std::uint32_t stride = Stride(width, 8);
  const auto colours = static_cast<std::uint32_t>(palette.size());
  // The palette takes four bytes per colour and stands between the headers and the pixels.
  auto out = Headers(width, height, 8, kBiRgb, colours * 4, colours, stride * height);
  for (const std::uint32_t c : palette) {
    out.push_back(static_cast<std::uint8_t>(BlueOf(c)));
    out.push_back(static_cast<std::uint8_t>(GreenOf(c)));
    out.push_back(static_cast<std::uint8_t>(RedOf(c)));
    // The fourth byte of a palette entry is reserved and stays zero.
    out.push_back(0);
  }
  // The indices come top row first, but a positive height means that the file starts with the
  // bottom row.
  for (int y = height - 1; y >= 0; --y) {
    const std::size_t start = out.size();
    for (int x = 0; x < width; ++x) out.push_back(indices[static_cast<std::size_t>(y) * width + x]);
    Pad(out, start, stride);
  }
  return out;
}

std::vector<std::uint8_t> EncodeBmp565(int width, int height,
                                       const std::vector<std::uint16_t>& values) {
  const std::uint32_t stride = Stride(width, 16);
  auto out = Headers(width, height, 16, kBiBitFields, 12, 0, stride * height);
  // The masks for red, green and blue, in this order: five, six and five bits. They fill the 12
  // bytes announced to Headers, and readers need them to take the values apart.
  Put32(out, 0xF800);
  Put32(out, 0x07E0);
  Put32(out, 0x001F);
  for (int y = height - 1; y >= 0; --y) {
    const std::size_t start = out.size();
    for (int x = 0; x < width; ++x) Put16(out, values[static_cast<std::size_t>(y) * width + x]);
    Pad(out, start, stride);
  }
  return out;
}

void WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  // Throws, so that a test does not go on with a picture that was never written.
  if (!bmpwriter::WriteFile(path, bytes)) throw std::runtime_error("cannot write " + path);
}

}  // namespace e2e
