// libFuzzer target: every input is tried as a whole BMP file and as a packed
// DIB. Either may be refused; neither may crash, and what decodes must be
// consistent.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    Check(DecodeBmpFile(data, size));
  } catch (const EInvalidGraphic&) {
  }
  try {
    Check(DecodePackedDib(data, size));
  } catch (const EInvalidGraphic&) {
  }
  return 0;
}
