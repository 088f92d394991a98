// SDL's drivers that show nothing (dummy, offscreen), which tests name and
// SDL falls back to without a display: no window is seen, so frames are
// not paced.
#pragma once

#include <memory>

#include "common/Platform.h"

namespace backend {

class THeadlessPlatform : public TPlatform {
 public:
  THeadlessPlatform() = default;
  bool ShowsNothing() const override { return true; }
  // Measured as X11 and Windows measure: a scale the tests set multiplies
  // the sizes SDL is given.
  bool SizesInDevicePixels() const override { return true; }
};

// With a wait of our own where the system has poll() (these drivers have no
// connection whose wait would wake for other threads' pushes), else SDL's.
std::unique_ptr<TPlatform> MakeHeadlessPlatform();

}  // namespace backend
