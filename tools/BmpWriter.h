// Writes Windows bitmaps: the headers, and whole 24-bit files for the sample
// pictures and test fixtures.
// Header-only so that build tools and tests can share it without the toolkit.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace bmpwriter {

// Every field of the file is little-endian.
inline void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

inline void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// The 14-byte file header and the 40-byte info header; the caller appends
// tableBytes of masks and colour table, then imageBytes of rows. A negative
// height stores the top row first. colours is the colour table's entry count.
inline std::vector<std::uint8_t> Headers(std::int32_t width, std::int32_t height, int bitCount,
                                         std::uint32_t compression, std::uint32_t tableBytes,
                                         std::uint32_t colours, std::uint32_t imageBytes) {
  const std::uint32_t offBits = 14 + 40 + tableBytes;
  std::vector<std::uint8_t> out = {'B', 'M'};
  Put32(out, offBits + imageBytes);
  Put32(out, 0);
  Put32(out, offBits);
  Put32(out, 40);
  Put32(out, static_cast<std::uint32_t>(width));
  Put32(out, static_cast<std::uint32_t>(height));
  Put16(out, 1);
  Put16(out, static_cast<std::uint32_t>(bitCount));
  Put32(out, compression);
  Put32(out, imageBytes);
  Put32(out, 2835);  // about 72 dots per inch
  Put32(out, 2835);
  Put32(out, colours);
  Put32(out, 0);
  return out;
}

// pixels: width * height colours, top row first, red in the lowest byte.
inline std::vector<std::uint8_t> Encode24(std::int32_t width, std::int32_t height,
                                          const std::vector<std::uint32_t>& pixels) {
  const std::uint32_t rowBytes = (static_cast<std::uint32_t>(width) * 3 + 3) & ~3u;
  const std::uint32_t imageBytes = rowBytes * static_cast<std::uint32_t>(height);
  std::vector<std::uint8_t> out = Headers(width, height, 24, 0, 0, 0, imageBytes);
  out.reserve(out.size() + imageBytes);
  for (std::int32_t y = height - 1; y >= 0; --y) {
    const std::size_t start = out.size();
    for (std::int32_t x = 0; x < width; ++x) {
      const std::uint32_t c = pixels[static_cast<std::size_t>(y) * width + x];
      out.push_back(static_cast<std::uint8_t>(c >> 16));
      out.push_back(static_cast<std::uint8_t>(c >> 8));
      out.push_back(static_cast<std::uint8_t>(c));
    }
    while (out.size() - start < rowBytes) out.push_back(0);
  }
  return out;
}

inline bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  const bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace bmpwriter
