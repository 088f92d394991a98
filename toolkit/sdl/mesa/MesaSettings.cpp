#include "MesaSettings.h"

#include <cstdint>
#include <cstdlib>

namespace backend {

namespace {
// The largest client that Mesa's software rasterizer draws in the program's
// own thread: 640 x 480.
constexpr std::int64_t kOwnThreadRasterPixels = 640 * 480;
}  // namespace

void TuneMesa(const TStartOptions& options) {
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
  const std::int64_t pixels = static_cast<std::int64_t>(options.ClientWidth) * options.ClientHeight;
  if (pixels <= kOwnThreadRasterPixels) setenv("LP_NUM_THREADS", "0", 0);
}

}  // namespace backend
