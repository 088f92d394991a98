// makeicon ICON.txt (dib OUTPUT.dib | SIZE OUTPUT.png | ico OUTPUT.ico)...
// Turns the icon's text drawing into:
// - dib: the program's "MAINICON" resource, a packed bitmap of the drawing
//   itself, 32 x 32 pixels at 4 bits per pixel with its 16-colour table;
// - SIZE: an RGBA PNG of SIZE x SIZE pixels for the desktop's icon theme;
// - ico: the Windows program's icon file, the drawing at 16, 24, 32, 48 and
//   256 pixels in true colour with transparency, the largest as a PNG.
//
// Every picture of another size than 32 is the drawing resampled by area:
// each of its pixels takes the drawing's colours under it, each weighted by
// how much of the pixel it covers (see Resample). Where the size is a whole
// multiple of 32 that is an exact enlargement, every pixel of the drawing an
// N x N square; at 16, 24 and 48 the pixels that straddle two of the
// drawing's pixels are their mean.
//
// The text gives sixteen lines "colour INDEX CHAR RRGGBB", then a line
// "picture" and 32 rows of 32 characters. Lines that are empty or start with
// ';' are comments; a ';' after a colour line starts a comment too. Index 0 is
// the transparent colour: the PNG makes it fully transparent, and the program
// treats that entry (black) as see-through when it sets the window icon.
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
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

struct TRgba {
  std::uint8_t R = 0;
  std::uint8_t G = 0;
  std::uint8_t B = 0;
  std::uint8_t A = 0;
};

// The drawing at size x size pixels, top row first. Target pixel (tx, ty)
// covers [tx * 32, tx * 32 + 32) in units where source pixel (sx, sy) covers
// [sx * size, sx * size + size), each way: the overlaps are whole numbers. Its
// opacity is the opaque share of its area; its colour is the mean of the
// opaque colours under it, weighted by area. The transparent colour adds
// nothing to the colour, so edges do not darken.
std::vector<TRgba> Resample(const TIcon& icon, int size) {
  std::vector<TRgba> out(static_cast<std::size_t>(size) * size);
  auto overlap = [size](int t, int s) {
    const int lo = std::max(t * kSize, s * size);
    const int hi = std::min((t + 1) * kSize, (s + 1) * size);
    return std::max(0, hi - lo);
  };
  for (int ty = 0; ty < size; ++ty) {
    const int sy0 = ty * kSize / size;
    const int sy1 = std::min(kSize - 1, ((ty + 1) * kSize - 1) / size);
    for (int tx = 0; tx < size; ++tx) {
      const int sx0 = tx * kSize / size;
      const int sx1 = std::min(kSize - 1, ((tx + 1) * kSize - 1) / size);
      std::uint64_t area = 0, r = 0, g = 0, b = 0;
      for (int sy = sy0; sy <= sy1; ++sy) {
        for (int sx = sx0; sx <= sx1; ++sx) {
          const std::uint8_t index = icon.Indices[static_cast<std::size_t>(sy) * kSize + sx];
          if (index == 0) continue;
          const std::uint64_t w = static_cast<std::uint64_t>(overlap(tx, sx)) * overlap(ty, sy);
          const TRgb& c = icon.Palette[index];
          area += w;
          r += w * c.R;
          g += w * c.G;
          b += w * c.B;
        }
      }
      TRgba& p = out[static_cast<std::size_t>(ty) * size + tx];
      if (area == 0) continue;
      // Rounded to the nearest; the whole pixel is kSize * kSize units.
      const std::uint64_t whole = static_cast<std::uint64_t>(kSize) * kSize;
      p.R = static_cast<std::uint8_t>((2 * r + area) / (2 * area));
      p.G = static_cast<std::uint8_t>((2 * g + area) / (2 * area));
      p.B = static_cast<std::uint8_t>((2 * b + area) / (2 * area));
      p.A = static_cast<std::uint8_t>((2 * 255 * area + whole) / (2 * whole));
    }
  }
  return out;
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
  const uLong crc = crc32(0, png.data() + start, static_cast<uInt>(png.size() - start));
  PutBe32(png, static_cast<std::uint32_t>(crc));
}

// zlib at its strongest setting; its output depends only on the input and
// zlib's version, so the build makes the same bytes every time.
bool Deflate(const std::vector<std::uint8_t>& raw, std::vector<std::uint8_t>& z) {
  uLongf size = compressBound(static_cast<uLong>(raw.size()));
  z.resize(size);
  if (compress2(z.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK) {
    return false;
  }
  z.resize(size);
  return true;
}

// Each row is filtered as PNG's encoders usually choose: of "None", "Sub"
// (the difference to the pixel on the left) and "Up" (to the pixel above),
// the one whose bytes, read as signed, add up to the least. Runs of one
// colour and repeated rows become runs of zeros.
bool EncodePng(const TIcon& icon, int size, std::vector<std::uint8_t>& png) {
  const std::vector<TRgba> pixels = Resample(icon, size);
  const std::size_t rowBytes = static_cast<std::size_t>(size) * 4;
  std::vector<std::uint8_t> rows;
  rows.reserve(rowBytes * size);
  for (const TRgba& p : pixels) rows.insert(rows.end(), {p.R, p.G, p.B, p.A});
  std::vector<std::uint8_t> raw;
  raw.reserve((rowBytes + 1) * size);
  std::vector<std::uint8_t> candidate(rowBytes), best(rowBytes);
  for (int y = 0; y < size; ++y) {
    const std::uint8_t* row = rows.data() + rowBytes * y;
    const std::uint8_t* above = y > 0 ? row - rowBytes : nullptr;
    std::uint8_t bestFilter = 0;
    long bestCost = -1;
    for (std::uint8_t filter = 0; filter <= 2; ++filter) {
      long cost = 0;
      for (std::size_t i = 0; i < rowBytes; ++i) {
        std::uint8_t prior = 0;
        if (filter == 1 && i >= 4) prior = row[i - 4];
        if (filter == 2 && above) prior = above[i];
        candidate[i] = static_cast<std::uint8_t>(row[i] - prior);
        cost += std::abs(static_cast<int>(static_cast<std::int8_t>(candidate[i])));
      }
      if (bestCost < 0 || cost < bestCost) {
        bestCost = cost;
        bestFilter = filter;
        best.swap(candidate);
      }
    }
    raw.push_back(bestFilter);
    raw.insert(raw.end(), best.begin(), best.end());
  }
  std::vector<std::uint8_t> z;
  if (!Deflate(raw, z)) return false;
  png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> header;
  PutBe32(header, static_cast<std::uint32_t>(size));
  PutBe32(header, static_cast<std::uint32_t>(size));
  header.insert(header.end(), {8, 6, 0, 0, 0});  // 8 bits, RGBA, deflate, no interlace
  PutChunk(png, "IHDR", header);
  PutChunk(png, "IDAT", z);
  PutChunk(png, "IEND", {});
  return true;
}

// One image of an icon file in the form Windows reads below 256 pixels: a
// 32-bit info header with the height doubled, as icons count it, the BGRA
// rows bottom row first, then the transparency mask (1 where nothing is
// drawn), which true-colour images carry for older readers.
std::vector<std::uint8_t> EncodeIcoBitmap(const TIcon& icon, int size) {
  const std::vector<TRgba> pixels = Resample(icon, size);
  const std::uint32_t maskRowBytes = ((static_cast<std::uint32_t>(size) + 31) / 32) * 4;
  const std::uint32_t colourBytes = static_cast<std::uint32_t>(size) * size * 4;
  std::vector<std::uint8_t> image;
  packeddib::Put32(image, 40);
  packeddib::Put32(image, static_cast<std::uint32_t>(size));
  packeddib::Put32(image, static_cast<std::uint32_t>(2 * size));
  packeddib::Put16(image, 1);   // planes
  packeddib::Put16(image, 32);  // bits per pixel
  packeddib::Put32(image, 0);   // BI_RGB
  packeddib::Put32(image, colourBytes + maskRowBytes * static_cast<std::uint32_t>(size));
  for (int i = 0; i < 4; ++i) packeddib::Put32(image, 0);
  for (int y = size - 1; y >= 0; --y) {
    for (int x = 0; x < size; ++x) {
      const TRgba& p = pixels[static_cast<std::size_t>(y) * size + x];
      image.insert(image.end(), {p.B, p.G, p.R, p.A});
    }
  }
  for (int y = size - 1; y >= 0; --y) {
    std::vector<std::uint8_t> row(maskRowBytes, 0);
    for (int x = 0; x < size; ++x) {
      if (pixels[static_cast<std::size_t>(y) * size + x].A == 0) {
        row[x / 8] |= static_cast<std::uint8_t>(0x80 >> (x % 8));
      }
    }
    image.insert(image.end(), row.begin(), row.end());
  }
  return image;
}

// The icon file: its directory, then the images, smallest first.
bool EncodeIco(const TIcon& icon, std::vector<std::uint8_t>& ico) {
  constexpr int kIcoSizes[] = {16, 24, 32, 48, 256};
  constexpr std::uint32_t kCount = sizeof kIcoSizes / sizeof kIcoSizes[0];
  std::vector<std::vector<std::uint8_t>> images;
  for (const int size : kIcoSizes) {
    std::vector<std::uint8_t> image;
    if (size == 256) {
      if (!EncodePng(icon, size, image)) return false;
    } else {
      image = EncodeIcoBitmap(icon, size);
    }
    images.push_back(std::move(image));
  }
  ico.clear();
  packeddib::Put16(ico, 0);  // reserved
  packeddib::Put16(ico, 1);  // an icon
  packeddib::Put16(ico, kCount);
  std::uint32_t offset = 6 + 16 * kCount;
  for (std::uint32_t i = 0; i < kCount; ++i) {
    const int size = kIcoSizes[i];
    const auto side = static_cast<std::uint8_t>(size == 256 ? 0 : size);  // 0 means 256
    ico.insert(ico.end(), {side, side, 0, 0});                            // no colour table
    packeddib::Put16(ico, 1);                                             // planes
    packeddib::Put16(ico, 32);                                            // bits per pixel
    packeddib::Put32(ico, static_cast<std::uint32_t>(images[i].size()));
    packeddib::Put32(ico, offset);
    offset += static_cast<std::uint32_t>(images[i].size());
  }
  for (const auto& image : images) ico.insert(ico.end(), image.begin(), image.end());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || argc % 2 == 1) {
    std::fprintf(
        stderr,
        "usage: makeicon ICON.txt (dib OUTPUT.dib | SIZE OUTPUT.png | ico OUTPUT.ico)...\n");
    return 2;
  }
  TIcon icon;
  if (!ReadIcon(argv[1], icon)) return 1;
  for (int i = 2; i + 1 < argc; i += 2) {
    const std::string kind = argv[i];
    std::vector<std::uint8_t> bytes;
    if (kind == "dib") {
      bytes = packeddib::Encode(kSize, kSize, 4, icon.Palette, icon.Indices);
    } else if (kind == "ico") {
      if (!EncodeIco(icon, bytes)) {
        std::fprintf(stderr, "makeicon: cannot compress %s\n", argv[i + 1]);
        return 1;
      }
    } else {
      // Up to 2048: more than any theme asks for.
      if (kind.empty() || kind.size() > 4 ||
          kind.find_first_not_of("0123456789") != std::string::npos || std::stoi(kind) < 1 ||
          std::stoi(kind) > 2048) {
        std::fprintf(stderr, "makeicon: dib, ico or a size in pixels from 1 to 2048, not %s\n",
                     argv[i]);
        return 2;
      }
      if (!EncodePng(icon, std::stoi(kind), bytes)) {
        std::fprintf(stderr, "makeicon: cannot compress %s\n", argv[i + 1]);
        return 1;
      }
    }
    if (!packeddib::WriteFile(argv[i + 1], bytes)) {
      std::fprintf(stderr, "makeicon: cannot write %s\n", argv[i + 1]);
      return 1;
    }
  }
  return 0;
}
