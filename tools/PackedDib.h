// Writes packed device-independent bitmaps (info header, colour table, pixels;
// no file header), the form in which the program carries its bitmaps.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "BmpWriter.h"

namespace packeddib {

struct TRgb {
  std::uint8_t R = 0;
  std::uint8_t G = 0;
  std::uint8_t B = 0;
};

using bmpwriter::Put16;
using bmpwriter::Put32;

// indices: width * height colour-table indices, top row first. bitCount is 4
// or 8; rows are stored bottom row first and padded to four bytes.
inline std::vector<std::uint8_t> Encode(std::int32_t width, std::int32_t height, int bitCount,
                                        const std::vector<TRgb>& palette,
                                        const std::vector<std::uint8_t>& indices) {
  const std::uint32_t rowBytes =
      ((static_cast<std::uint32_t>(width) * static_cast<std::uint32_t>(bitCount) + 31) / 32) * 4;
  const std::uint32_t imageBytes = rowBytes * static_cast<std::uint32_t>(height);
  std::vector<std::uint8_t> out;
  Put32(out, 40);
  Put32(out, static_cast<std::uint32_t>(width));
  Put32(out, static_cast<std::uint32_t>(height));
  Put16(out, 1);
  Put16(out, static_cast<std::uint32_t>(bitCount));
  Put32(out, 0);  // BI_RGB
  Put32(out, imageBytes);
  Put32(out, 2834);  // about 72 dots per inch
  Put32(out, 2834);
  Put32(out, static_cast<std::uint32_t>(palette.size()));
  Put32(out, static_cast<std::uint32_t>(palette.size()));
  for (const TRgb& c : palette) {
    out.push_back(c.B);
    out.push_back(c.G);
    out.push_back(c.R);
    out.push_back(0);
  }
  for (std::int32_t y = height - 1; y >= 0; --y) {
    const std::size_t start = out.size();
    const std::uint8_t* row = indices.data() + static_cast<std::size_t>(y) * width;
    if (bitCount == 8) {
      out.insert(out.end(), row, row + width);
    } else {
      for (std::int32_t x = 0; x < width; x += 2) {
        const std::uint8_t low = x + 1 < width ? row[x + 1] : 0;
        out.push_back(static_cast<std::uint8_t>((row[x] << 4) | (low & 0x0F)));
      }
    }
    out.resize(start + rowBytes, 0);
  }
  return out;
}

inline bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  file.close();
  return static_cast<bool>(file);
}

}  // namespace packeddib
