#include "BmpCodec.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>
#include <cstring>

#include "BulkMemory.h"
#include "Errors.h"

// Every size and offset below is computed in 64 bits from at most 32-bit
// fields, so no sum or product of them can wrap; each is compared with the
// data size before anything is read or allocated.

namespace {

using std::size_t;
using std::uint16_t;
using std::uint32_t;
using std::uint64_t;
using std::uint8_t;

constexpr size_t kFileHeaderSize = 14;
constexpr size_t kCoreHeaderSize = 12;

// Compression codes of the Windows headers. OS/2 2.x headers reuse 3 and 4
// for their own Huffman and 24-bit run-length schemes.
constexpr uint32_t kBiRgb = 0;
constexpr uint32_t kBiRle8 = 1;
constexpr uint32_t kBiRle4 = 2;
constexpr uint32_t kBiBitFields = 3;
constexpr uint32_t kBiJpegOrRle24 = 4;
constexpr uint32_t kBiAlphaBitFields = 6;

enum class TEncoding { Indexed, Rgb24, Masked, Rle4, Rle8, Rle24 };

#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
constexpr bool kLittleEndianHost = false;
#else
constexpr bool kLittleEndianHost = true;
#endif

[[noreturn]] void Refuse() { throw EInvalidGraphic(); }

// v as loaded from little-endian bytes.
uint32_t Little32(uint32_t v) {
  if constexpr (kLittleEndianHost) {
    return v;
  } else {
    return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24);
  }
}

uint16_t Read16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t Read32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// One colour channel of a bit-field pixel: where it sits and how its n-bit
// values widen to 8 bits, round(v * 255 / (2^n - 1)).
class TChannel {
 public:
  // mask is non-zero and contiguous.
  explicit TChannel(uint32_t mask) {
    while (((mask >> Shift) & 1) == 0) ++Shift;
    while (Bits < 32 - Shift && ((mask >> (Shift + Bits)) & 1) != 0) ++Bits;
    const uint64_t max = (uint64_t{1} << Bits) - 1;
    Max = static_cast<uint32_t>(max);
    if (Bits <= kTableBits) {
      Table.resize(static_cast<size_t>(max) + 1);
      for (uint64_t v = 0; v <= max; ++v) Table[v] = Widen(v, max);
    }
  }

  uint8_t Value(uint32_t pixel) const {
    const uint32_t v = (pixel >> Shift) & Max;
    return Bits <= kTableBits ? Table[v] : Widen(v, Max);
  }

 private:
  static constexpr int kTableBits = 16;
  static uint8_t Widen(uint64_t v, uint64_t max) {
    return static_cast<uint8_t>((v * 510 + max) / (2 * max));
  }

  int Shift = 0;
  int Bits = 0;
  uint32_t Max = 0;
  std::vector<uint8_t> Table;
};

bool IsContiguous(uint32_t mask) {
  const uint32_t low = mask & (~mask + 1);
  return ((mask + low) & mask) == 0;
}

// Everything the pixel decoders need, checked against the data.
struct TLayout {
  int32_t Width = 0;
  int32_t Height = 0;
  bool TopDown = false;
  unsigned BitCount = 0;
  TEncoding Encoding = TEncoding::Indexed;
  std::array<uint32_t, 3> Masks{};  // red, green, blue
  // Colours an index may name; indexes at or past PaletteSize are refused.
  std::array<TColor, 256> Palette{};
  size_t PaletteSize = 0;
  const uint8_t* Pixels = nullptr;
  size_t PixelBytes = 0;
};

bool KnownHeaderSize(uint32_t size) {
  switch (size) {
    case 12:   // OS/2 1.x BITMAPCOREHEADER
    case 16:   // OS/2 2.x, shortest form
    case 40:   // BITMAPINFOHEADER
    case 52:   // BITMAPV2INFOHEADER (colour masks)
    case 56:   // BITMAPV3INFOHEADER (plus alpha mask)
    case 64:   // OS/2 2.x, full form
    case 108:  // BITMAPV4HEADER
    case 124:  // BITMAPV5HEADER
      return true;
    default:
      return false;
  }
}

// What the info header at data + infoOffset says, checked against the
// header's own bytes; the colour table and the pixels are not looked at.
struct THeader {
  TLayout Layout;  // without palette and pixels
  uint32_t HeaderSize = 0;
  bool Core = false;
  uint32_t ColorsUsed = 0;
  uint32_t ImageSize = 0;  // the pixel data's size as the header gives it, or 0
  size_t MaskBytes = 0;    // masks stored after a 40-byte header
};

THeader ReadHeader(const uint8_t* data, size_t size, size_t infoOffset) {
  if (size < infoOffset + 4) Refuse();
  const uint8_t* info = data + infoOffset;
  const uint32_t headerSize = Read32(info);
  if (!KnownHeaderSize(headerSize) || size - infoOffset < headerSize) Refuse();
  const bool core = headerSize == kCoreHeaderSize;
  const bool os2v2 = headerSize == 16 || headerSize == 64;

  TLayout layout;
  int64_t width = 0;
  int64_t height = 0;
  uint32_t planes = 0;
  uint32_t compression = kBiRgb;
  uint32_t colorsUsed = 0;
  uint32_t imageSize = 0;
  if (core) {
    width = Read16(info + 4);
    height = Read16(info + 6);
    planes = Read16(info + 8);
    layout.BitCount = Read16(info + 10);
  } else {
    width = static_cast<int32_t>(Read32(info + 4));
    height = static_cast<int32_t>(Read32(info + 8));
    planes = Read16(info + 12);
    layout.BitCount = Read16(info + 14);
    if (headerSize >= 40) {
      compression = Read32(info + 16);
      imageSize = Read32(info + 20);
      colorsUsed = Read32(info + 32);
    }
  }
  if (planes != 1) Refuse();
  if (height < 0) {
    layout.TopDown = true;
    height = -height;
  }
  if (width <= 0 || height <= 0 || width > INT32_MAX || height > INT32_MAX) Refuse();
  if (static_cast<uint64_t>(width) * static_cast<uint64_t>(height) * 4 > kMaxDecodedBytes) {
    Refuse();
  }
  layout.Width = static_cast<int32_t>(width);
  layout.Height = static_cast<int32_t>(height);

  const unsigned bits = layout.BitCount;
  size_t maskBytes = 0;
  switch (compression) {
    case kBiRgb:
      if (bits == 1 || bits == 2 || bits == 4 || bits == 8) {
        layout.Encoding = TEncoding::Indexed;
      } else if (bits == 24) {
        layout.Encoding = TEncoding::Rgb24;
      } else if (bits == 16) {
        layout.Encoding = TEncoding::Masked;
        layout.Masks = {0x7C00, 0x03E0, 0x001F};
      } else if (bits == 32) {
        layout.Encoding = TEncoding::Masked;
        layout.Masks = {0xFF0000, 0x00FF00, 0x0000FF};
      } else {
        Refuse();
      }
      break;
    case kBiRle8:
      if (bits != 8) Refuse();
      layout.Encoding = TEncoding::Rle8;
      break;
    case kBiRle4:
      if (bits != 4) Refuse();
      layout.Encoding = TEncoding::Rle4;
      break;
    case kBiBitFields:
    case kBiAlphaBitFields: {
      // For OS/2 2.x headers code 3 is Huffman-coded 1-bit data, not read here.
      if (os2v2 || (bits != 16 && bits != 32)) Refuse();
      layout.Encoding = TEncoding::Masked;
      const uint8_t* masks = info + 40;
      if (headerSize == 40) {
        maskBytes = compression == kBiAlphaBitFields ? 16 : 12;
        if (size - infoOffset - headerSize < maskBytes) Refuse();
        masks = info + headerSize;
      }
      layout.Masks = {Read32(masks), Read32(masks + 4), Read32(masks + 8)};
      // The alpha mask is not read: alpha is dropped.
      const uint64_t limit = uint64_t{1} << bits;
      for (uint32_t m : layout.Masks) {
        if (m == 0 || m >= limit || !IsContiguous(m)) Refuse();
      }
      if ((layout.Masks[0] & layout.Masks[1]) != 0 || (layout.Masks[0] & layout.Masks[2]) != 0 ||
          (layout.Masks[1] & layout.Masks[2]) != 0) {
        Refuse();
      }
      break;
    }
    case kBiJpegOrRle24:
      // For Windows headers this is an embedded JPEG, not read here.
      if (!os2v2 || bits != 24) Refuse();
      layout.Encoding = TEncoding::Rle24;
      break;
    default:
      Refuse();
  }
  const bool rle = layout.Encoding == TEncoding::Rle4 || layout.Encoding == TEncoding::Rle8 ||
                   layout.Encoding == TEncoding::Rle24;
  if (rle && layout.TopDown) Refuse();
  return THeader{layout, headerSize, core, colorsUsed, imageSize, maskBytes};
}

// The most pixel data a decoder of header can read. Uncompressed rows are
// exactly that long. A run-length stream costs at most 4 bytes for every
// pixel it covers or skips along a row (a one-pixel run of RLE24, a delta of
// one column), at most 4 for every row it leaves (an end of line, a delta
// downward) and 2 for its end; only deltas that move nowhere make it longer,
// and a stream that has them is read as far as the header's own image size
// says.
uint64_t MaxPixelBytes(const THeader& header) {
  const TLayout& layout = header.Layout;
  const uint64_t w = static_cast<uint64_t>(layout.Width);
  const uint64_t h = static_cast<uint64_t>(layout.Height);
  switch (layout.Encoding) {
    case TEncoding::Rle4:
    case TEncoding::Rle8:
    case TEncoding::Rle24:
      return std::max<uint64_t>(4 * w * h + 4 * h + 2, header.ImageSize);
    default:
      return (w * layout.BitCount + 31) / 32 * 4 * h;
  }
}

// info: the info header at data + infoOffset. pixelOffset: where the pixels
// start as the file header says, or 0 for a packed DIB, whose pixels follow
// the colour table.
TLayout ReadLayout(const uint8_t* data, size_t size, size_t infoOffset, uint64_t pixelOffset) {
  const THeader header = ReadHeader(data, size, infoOffset);
  TLayout layout = header.Layout;
  const unsigned bits = layout.BitCount;
  const bool core = header.Core;
  const uint32_t colorsUsed = header.ColorsUsed;
  const uint32_t headerSize = header.HeaderSize;
  const size_t maskBytes = header.MaskBytes;

  // The colour table: biClrUsed entries, which must lie inside the data; when
  // that is zero (always for core headers), 2^bits for an indexed picture and
  // none otherwise. A file's pixel offset may cut the implied 2^bits short, as
  // OS/2 files with smaller tables do.
  const bool indexed = layout.Encoding == TEncoding::Indexed ||
                       layout.Encoding == TEncoding::Rle4 || layout.Encoding == TEncoding::Rle8;
  const uint64_t entrySize = core ? 3 : 4;
  const bool declared = !core && colorsUsed != 0;
  const uint64_t entries = declared ? colorsUsed : indexed ? (uint64_t{1} << bits) : 0;
  const uint64_t tableStart = infoOffset + headerSize + maskBytes;
  const uint64_t tableEnd = tableStart + entries * entrySize;
  if (pixelOffset == 0) pixelOffset = tableEnd;
  if (declared && tableEnd > size) Refuse();
  if (pixelOffset < tableStart || pixelOffset >= size) Refuse();
  if (indexed) {
    const uint64_t fitting = std::min(entries, (pixelOffset - tableStart) / entrySize);
    layout.PaletteSize = static_cast<size_t>(std::min<uint64_t>(fitting, uint64_t{1} << bits));
    for (size_t i = 0; i < layout.PaletteSize; ++i) {
      const uint8_t* e = data + tableStart + i * entrySize;
      layout.Palette[i] = RGB(e[2], e[1], e[0]);
    }
  }
  layout.Pixels = data + pixelOffset;
  layout.PixelBytes = size - static_cast<size_t>(pixelOffset);
  return layout;
}

TDecodedImage BlackPicture(const TLayout& layout) {
  TDecodedImage image;
  image.Width = layout.Width;
  image.Height = layout.Height;
  image.Pixels =
      BulkPixels(static_cast<size_t>(layout.Width) * static_cast<size_t>(layout.Height), clBlack);
  return image;
}

// Row y of the picture as stored, 0 being the first row in the data.
TColor* OutputRow(TDecodedImage& image, const TLayout& layout, int64_t y) {
  assert(y >= 0 && y < layout.Height);
  const int64_t row = layout.TopDown ? y : layout.Height - 1 - y;
  return image.Pixels.data() + static_cast<size_t>(row) * static_cast<size_t>(layout.Width);
}

TDecodedImage DecodeUncompressed(const TLayout& layout) {
  const uint64_t rowBits = static_cast<uint64_t>(layout.Width) * layout.BitCount;
  const size_t stride = static_cast<size_t>((rowBits + 31) / 32 * 4);
  // The last row may lack its padding.
  const uint64_t needed =
      uint64_t{stride} * static_cast<uint64_t>(layout.Height - 1) + (rowBits + 7) / 8;
  if (needed > layout.PixelBytes) Refuse();

  // Rows are appended top first, each cleared only while it is in the cache,
  // rather than clearing the whole picture before overwriting it.
  TDecodedImage image;
  image.Width = layout.Width;
  image.Height = layout.Height;
  const size_t w = static_cast<size_t>(layout.Width);
  image.Pixels.reserve(w * static_cast<size_t>(layout.Height));
  AdviseBulkWrite(image.Pixels.data(), image.Pixels.capacity() * sizeof(TColor));
  auto eachRow = [&](auto&& decodeRow) {
    for (int64_t row = 0; row < layout.Height; ++row) {
      const int64_t y = layout.TopDown ? row : layout.Height - 1 - row;
      image.Pixels.resize(image.Pixels.size() + w);
      decodeRow(layout.Pixels + stride * static_cast<size_t>(y), image.Pixels.data() + w * row);
    }
  };
  const unsigned bits = layout.BitCount;
  if (layout.Encoding == TEncoding::Indexed && bits == 8) {
    eachRow([&](const uint8_t* src, TColor* out) {
      for (size_t x = 0; x < w; ++x) {
        if (src[x] >= layout.PaletteSize) Refuse();
        out[x] = layout.Palette[src[x]];
      }
    });
  } else if (layout.Encoding == TEncoding::Indexed) {
    const unsigned perByte = 8 / bits;
    const unsigned mask = (1u << bits) - 1;
    eachRow([&](const uint8_t* src, TColor* out) {
      for (size_t x = 0; x < w; ++x) {
        const unsigned shift = 8 - bits * (static_cast<unsigned>(x % perByte) + 1);
        const unsigned index = (src[x / perByte] >> shift) & mask;
        if (index >= layout.PaletteSize) Refuse();
        out[x] = layout.Palette[index];
      }
    });
  } else if (layout.Encoding == TEncoding::Rgb24) {
    eachRow([&](const uint8_t* src, TColor* out) {
      // Four bytes at a time (B, G, R and the next pixel's B) but the last.
      size_t x = 0;
      for (; x + 1 < w; ++x, src += 3) {
        uint32_t v;
        std::memcpy(&v, src, 4);
        v = Little32(v);
        out[x] = ((v & 0xFF) << 16) | (v & 0xFF00) | ((v >> 16) & 0xFF);
      }
      out[x] = RGB(src[2], src[1], src[0]);
    });
  } else {
    const TChannel r(layout.Masks[0]);
    const TChannel g(layout.Masks[1]);
    const TChannel b(layout.Masks[2]);
    if (bits == 16) {
      eachRow([&](const uint8_t* src, TColor* out) {
        for (size_t x = 0; x < w; ++x, src += 2) {
          const uint32_t p = Read16(src);
          out[x] = RGB(r.Value(p), g.Value(p), b.Value(p));
        }
      });
    } else {
      eachRow([&](const uint8_t* src, TColor* out) {
        for (size_t x = 0; x < w; ++x, src += 4) {
          const uint32_t p = Read32(src);
          out[x] = RGB(r.Value(p), g.Value(p), b.Value(p));
        }
      });
    }
  }
  return image;
}

// Run-length data, bottom row first. Pixels the stream skips (by a delta, an
// early end of line or an early end of bitmap) stay black. Runs that cross the
// end of a row, deltas that leave the picture and indexes past the colour
// table are refused; so is data that stops before the last row without an
// end-of-bitmap code.
TDecodedImage DecodeRle(const TLayout& layout) {
  TDecodedImage image = BlackPicture(layout);
  const uint8_t* p = layout.Pixels;
  const uint8_t* const end = p + layout.PixelBytes;
  const int64_t width = layout.Width;
  const int64_t height = layout.Height;
  const TEncoding encoding = layout.Encoding;
  const size_t valueBytes = encoding == TEncoding::Rle24 ? 3 : 1;
  int64_t x = 0;
  int64_t y = 0;
  auto colour = [&layout](unsigned index) {
    if (index >= layout.PaletteSize) Refuse();
    return layout.Palette[index];
  };
  // Room in the current row for count more pixels.
  auto claim = [&](int64_t count) -> TColor* {
    if (y >= height || x + count > width) Refuse();
    TColor* out = OutputRow(image, layout, y) + x;
    x += count;
    return out;
  };

  while (true) {
    if (end - p < 2) {
      if (p == end && y >= height) break;
      Refuse();
    }
    const unsigned count = p[0];
    if (count > 0) {
      if (static_cast<size_t>(end - p) < 1 + valueBytes) Refuse();
      TColor* out = claim(count);
      if (encoding == TEncoding::Rle8) {
        std::fill(out, out + count, colour(p[1]));
      } else if (encoding == TEncoding::Rle4) {
        // A run of one uses only the high nibble.
        const TColor pair[2] = {colour(p[1] >> 4), count > 1 ? colour(p[1] & 0x0F) : clBlack};
        for (unsigned i = 0; i < count; ++i) out[i] = pair[i & 1];
      } else {
        std::fill(out, out + count, RGB(p[3], p[2], p[1]));
      }
      p += 1 + valueBytes;
      continue;
    }
    const unsigned code = p[1];
    p += 2;
    if (code == 0) {  // end of line
      if (y >= height) Refuse();
      x = 0;
      ++y;
    } else if (code == 1) {  // end of bitmap
      break;
    } else if (code == 2) {  // delta
      if (end - p < 2) Refuse();
      x += p[0];
      y += p[1];
      p += 2;
      if (x > width || y > height || (y == height && x > 0)) Refuse();
    } else {  // absolute run of `code` pixels, padded to a 16-bit boundary
      const size_t bytes = encoding == TEncoding::Rle4 ? (code + 1) / 2 : code * valueBytes;
      const size_t padded = (bytes + 1) & ~size_t{1};
      if (static_cast<size_t>(end - p) < padded) Refuse();
      TColor* out = claim(code);
      for (unsigned i = 0; i < code; ++i) {
        if (encoding == TEncoding::Rle8) {
          out[i] = colour(p[i]);
        } else if (encoding == TEncoding::Rle4) {
          const uint8_t b = p[i / 2];
          out[i] = colour((i & 1) != 0 ? b & 0x0F : b >> 4);
        } else {
          const uint8_t* e = p + 3 * i;
          out[i] = RGB(e[2], e[1], e[0]);
        }
      }
      p += padded;
    }
  }
  return image;
}

TDecodedImage Decode(const TLayout& layout) {
  switch (layout.Encoding) {
    case TEncoding::Rle4:
    case TEncoding::Rle8:
    case TEncoding::Rle24:
      return DecodeRle(layout);
    default:
      return DecodeUncompressed(layout);
  }
}

}  // namespace

TDecodedImage DecodeBmpFile(const std::uint8_t* data, std::size_t size) {
  if (data == nullptr || size < kFileHeaderSize || data[0] != 'B' || data[1] != 'M') Refuse();
  // The declared file size is not used: the data at hand is what counts.
  const uint32_t pixelOffset = Read32(data + 10);
  // Zero would mean "after the colour table" to ReadLayout; a file must say.
  if (pixelOffset == 0) Refuse();
  return Decode(ReadLayout(data, size, kFileHeaderSize, pixelOffset));
}

std::uint64_t BmpFileExtent(const std::uint8_t* head, std::size_t size) {
  if (head == nullptr || size < kFileHeaderSize || head[0] != 'B' || head[1] != 'M') Refuse();
  const uint32_t pixelOffset = Read32(head + 10);
  if (pixelOffset == 0) Refuse();
  const THeader header = ReadHeader(head, size, kFileHeaderSize);
  // A declared colour table must lie inside the file even where the pixels
  // start before its end.
  const uint64_t entrySize = header.Core ? 3 : 4;
  const uint64_t tableEnd = kFileHeaderSize + uint64_t{header.HeaderSize} + header.MaskBytes +
                            uint64_t{header.ColorsUsed} * entrySize;
  return std::max(uint64_t{pixelOffset} + MaxPixelBytes(header), tableEnd);
}

TDecodedImage DecodePackedDib(const std::uint8_t* data, std::size_t size) {
  if (data == nullptr) Refuse();
  return Decode(ReadLayout(data, size, 0, 0));
}
