// Decoding of Windows bitmaps (BMP files and packed device-independent
// bitmaps) into 32-bit pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Types.h"

struct TDecodedImage {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  // Width * Height colours, top row first, each a TColor (red lowest byte,
  // top byte zero).
  std::vector<TColor> Pixels;
};

// The largest picture the decoder accepts, in bytes of decoded pixels
// (4 bytes each).
constexpr std::size_t kMaxDecodedBytes = std::size_t{256} * 1024 * 1024;

// What is read: 1, 2, 4, 8, 16, 24 and 32 bits per pixel; RLE4, RLE8 and the
// OS/2 24-bit run-length scheme; bit-field masks of any width (channels of n
// bits widen to round(v * 255 / (2^n - 1))); top-down rows; OS/2 1.x and 2.x,
// Windows 40-, 52-, 56-, 108- and 124-byte headers. Alpha is dropped. Pixels a
// run-length stream skips are black. Refused: indexes past the colour table,
// runs or deltas that leave the picture, embedded JPEG or PNG, Huffman-coded
// data, 64 bits per pixel, and pictures larger than kMaxDecodedBytes.

// A whole BMP file ("BM" file header first). Throws EInvalidGraphic when the
// data are not a bitmap this decoder accepts; never reads outside data.
TDecodedImage DecodeBmpFile(const std::uint8_t* data, std::size_t size);

// What a file's headers need to be read: the file header, the largest info
// header and its colour masks.
constexpr std::size_t kBmpHeadBytes = 14 + 124 + 16;

// head: the first kBmpHeadBytes of a BMP file, or all of a shorter one. Returns
// how many bytes from the start of the file DecodeBmpFile can read at most:
// the pixel offset plus the longest pixel data the info header allows (for a
// run-length stream, one that no sensible encoder exceeds, or the image size
// the header gives when that is larger), or the end of a declared colour
// table when that is further. The file size in the header is
// not trusted. Throws EInvalidGraphic when the headers already refuse the
// file.
std::uint64_t BmpFileExtent(const std::uint8_t* head, std::size_t size);

// A packed device-independent bitmap: an info header, the colour table and
// the pixels, with no file header (how bitmap resources are stored).
TDecodedImage DecodePackedDib(const std::uint8_t* data, std::size_t size);
