// libFuzzer target: every input is tried as a whole BMP file and as a packed
// DIB. Either may be refused; neither may crash, and what decodes must be
// consistent. A file cut to what its headers say it needs (as the picture
// reader reads it) must decode exactly as the whole file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "BmpCodec.h"
#include "Errors.h"

namespace {

void Check(const TDecodedImage& image) {
  if (image.Width <= 0 || image.Height <= 0 ||
      image.Pixels.size() !=
          static_cast<std::size_t>(image.Width) * static_cast<std::size_t>(image.Height) ||
      image.Pixels.size() * 4 > kMaxDecodedBytes) {
    std::abort();
  }
  for (TColor c : image.Pixels) {
    if ((c >> 24) != 0) std::abort();
  }
}

// The decoded file, or an empty picture when it is refused.
TDecodedImage DecodeOrEmpty(const std::uint8_t* data, std::size_t size) {
  try {
    TDecodedImage image = DecodeBmpFile(data, size);
    Check(image);
    return image;
  } catch (const EInvalidGraphic&) {
    return TDecodedImage{};
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const TDecodedImage whole = DecodeOrEmpty(data, size);
  try {
    const std::size_t head = size < kBmpHeadBytes ? size : kBmpHeadBytes;
    const std::uint64_t extent = BmpFileExtent(data, head);
    if (extent < size) {
      const TDecodedImage cut = DecodeOrEmpty(data, static_cast<std::size_t>(extent));
      // Only a run-length stream padded with deltas that move nowhere, past
      // the image size its header gives, may need more.
      const bool runLength = size >= 34 && (data[30] == 1 || data[30] == 2 || data[30] == 4) &&
                             data[31] == 0 && data[32] == 0 && data[33] == 0;
      if ((cut.Width != 0 || !runLength) &&
          (cut.Width != whole.Width || cut.Height != whole.Height || cut.Pixels != whole.Pixels)) {
        std::abort();
      }
    }
  } catch (const EInvalidGraphic&) {
    // The headers alone refuse it: so must the whole file.
    if (whole.Width != 0) std::abort();
  }
  try {
    Check(DecodePackedDib(data, size));
  } catch (const EInvalidGraphic&) {
  }
  return 0;
}
