// makeicon ICON.txt OUTPUT.dib [SCALE OUTPUT.png]...
// Turns the icon's text drawing into the program's "MAINICON" resource, a
// packed bitmap of 32 x 32 pixels at 4 bits per pixel with a 16-colour table,
// and into RGBA PNGs for the desktop's icon theme: each of (32 * SCALE)
// pixels square, every pixel of the drawing an exact SCALE x SCALE square.
//
// The text gives sixteen lines "colour INDEX CHAR RRGGBB", then a line
// "picture" and 32 rows of 32 characters. Lines that are empty or start with
// ';' are comments; a ';' after a colour line starts a comment too. Index 0 is
// the transparent colour: the PNG makes it fully transparent, and the program
// treats that entry (black) as see-through when it sets the window icon.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "PackedDib.h"

namespace {

constexpr int kSize = 32;
constexpr int kColours = 16;

using packeddib::TRgb;

struct TIcon {
  std::vector<TRgb> Palette = std::vector<TRgb>(kColours);
  std::vector<std::uint8_t> Indices;  // top row first
};

bool Fail(const std::string& path, int line, const std::string& message) {
  std::fprintf(stderr, "%s:%d: %s\n", path.c_str(), line, message.c_str());
  return false;
}

bool ReadIcon(const std::string& path, TIcon& icon) {
  std::ifstream in(path);
  if (!in) {
    std::fprintf(stderr, "makeicon: cannot read %s\n", path.c_str());
    return false;
  }
  std::array<int, 256> indexOf;
  indexOf.fill(-1);
  std::array<bool, kColours> defined{};
  bool inPicture = false;
  std::string line;
  int lineNo = 0;
  while (std::getline(in, line)) {
    ++lineNo;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == ';') continue;
    if (inPicture) {
      if (icon.Indices.size() == static_cast<std::size_t>(kSize) * kSize) {
        return Fail(path, lineNo, "more than 32 rows");
      }
      if (line.size() != kSize) return Fail(path, lineNo, "a row is 32 characters");
      for (const char c : line) {
        const int index = indexOf[static_cast<unsigned char>(c)];
        if (index < 0) return Fail(path, lineNo, std::string("no colour for '") + c + "'");
        icon.Indices.push_back(static_cast<std::uint8_t>(index));
      }
      continue;
    }
    if (line == "picture") {
      for (int i = 0; i < kColours; ++i) {
        if (!defined[i]) return Fail(path, lineNo, "colour " + std::to_string(i) + " missing");
      }
      inPicture = true;
      continue;
    }
    std::istringstream words(line.substr(0, line.find(';')));
    std::string keyword, ch, hex;
    int index = -1;
    if (!(words >> keyword >> index >> ch >> hex) || keyword != "colour" || index < 0 ||
        index >= kColours || ch.size() != 1 || hex.size() != 6 ||
        hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
      return Fail(path, lineNo, "expected \"colour INDEX CHAR RRGGBB\"");
    }
    if (defined[index] || indexOf[static_cast<unsigned char>(ch[0])] >= 0) {
      return Fail(path, lineNo, "colour index or character given twice");
    }
    const unsigned long rgb = std::stoul(hex, nullptr, 16);
    icon.Palette[index] = {static_cast<std::uint8_t>(rgb >> 16),
                           static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb)};
    indexOf[static_cast<unsigned char>(ch[0])] = index;
    defined[index] = true;
  }
  if (icon.Indices.size() != static_cast<std::size_t>(kSize) * kSize) {
    return Fail(path, lineNo, "expected a picture of 32 rows");
  }
  return true;
}

std::uint32_t Crc32(const std::uint8_t* data, std::size_t size, std::uint32_t crc = 0) {
  crc = ~crc;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void PutBe32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void PutChunk(std::vector<std::uint8_t>& png, const char* type,
              const std::vector<std::uint8_t>& data) {
  PutBe32(png, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = png.size();
  png.insert(png.end(), type, type + 4);
  png.insert(png.end(), data.begin(), data.end());
  PutBe32(png, Crc32(png.data() + start, png.size() - start));
}

// A zlib stream of stored (uncompressed) deflate blocks.
std::vector<std::uint8_t> ZlibStored(const std::vector<std::uint8_t>& raw) {
  std::vector<std::uint8_t> z{0x78, 0x01};
  std::size_t pos = 0;
  do {
    const std::size_t n = std::min<std::size_t>(raw.size() - pos, 65535);
    const bool last = pos + n == raw.size();
    z.push_back(last ? 1 : 0);
    z.push_back(static_cast<std::uint8_t>(n));
    z.push_back(static_cast<std::uint8_t>(n >> 8));
    z.push_back(static_cast<std::uint8_t>(~n));
    z.push_back(static_cast<std::uint8_t>(~n >> 8));
    z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(pos),
             raw.begin() + static_cast<std::ptrdiff_t>(pos + n));
    pos += n;
  } while (pos < raw.size());
  std::uint32_t a = 1, b = 0;
  for (const std::uint8_t byte : raw) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  PutBe32(z, (b << 16) | a);
  return z;
}

std::vector<std::uint8_t> EncodePng(const TIcon& icon, int scale) {
  const int size = kSize * scale;
  std::vector<std::uint8_t> raw;
  raw.reserve(static_cast<std::size_t>(size) * (size * 4 + 1));
  for (int y = 0; y < size; ++y) {
    raw.push_back(0);  // filter: none
    for (int x = 0; x < size; ++x) {
      const std::uint8_t index =
          icon.Indices[static_cast<std::size_t>(y / scale) * kSize + x / scale];
      const TRgb& c = icon.Palette[index];
      raw.insert(raw.end(), {c.R, c.G, c.B, static_cast<std::uint8_t>(index == 0 ? 0 : 255)});
    }
  }
  std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  PutBe32(header, static_cast<std::uint32_t>(size));
  PutBe32(header, static_cast<std::uint32_t>(size));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no interlace
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", ZlibStored(raw));
  PutChunk(png, "IEND", {});
  return png;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc % 2 == 0) {
    std::fprintf(stderr, "usage: makeicon ICON.txt OUTPUT.dib [SCALE OUTPUT.png]...\n");
    return 2;
  }
  TIcon icon;
  if (!ReadIcon(argv[1], icon)) return 1;
  if (!packeddib::WriteFile(argv[2],
                            packeddib::Encode(kSize, kSize, 4, icon.Palette, icon.Indices))) {
    std::fprintf(stderr, "makeicon: cannot write %s\n", argv[2]);
    return 1;
  }
  for (int i = 3; i + 1 < argc; i += 2) {
    const std::string scale = argv[i];
    // Up to 64: a 2048-pixel icon is more than any theme asks for.
    if (scale.empty() || scale.size() > 2 ||
        scale.find_first_not_of("0123456789") != std::string::npos || std::stoi(scale) < 1 ||
        std::stoi(scale) > 64) {
      std::fprintf(stderr, "makeicon: the scale is a whole number from 1 to 64, not %s\n", argv[i]);
      return 2;
    }
    if (!packeddib::WriteFile(argv[i + 1], EncodePng(icon, std::stoi(scale)))) {
      std::fprintf(stderr, "makeicon: cannot write %s\n", argv[i + 1]);
      return 1;
    }
  }
  return 0;
}
