// Pictures whose pixels say where they came from, pixel-by-pixel comparison
// that reports the first difference, and a guard for the resource table.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <vector>

#include "Graphics.h"
#include "Resources.h"
#include "Types.h"

namespace fwtest {

// Never the colour of a coded pixel, of a sheet cell or of black.
constexpr TColor kSentinel = RGB(0x11, 0x22, 0x33);

// A colour that names the point (x, y) for x < 2048 and y < 4096; never black.
inline TColor CodedColor(std::int32_t x, std::int32_t y) {
  return RGB(static_cast<std::uint8_t>(x & 0xFF), static_cast<std::uint8_t>(y & 0xFF),
             static_cast<std::uint8_t>(0x80 | ((x >> 8) & 0x7) | (((y >> 8) & 0xF) << 3)));
}
inline bool IsCoded(TColor c) { return (GetBValue(c) & 0x80) != 0; }
inline std::int32_t CodedX(TColor c) { return GetRValue(c) | ((GetBValue(c) & 0x7) << 8); }
inline std::int32_t CodedY(TColor c) { return GetGValue(c) | (((GetBValue(c) >> 3) & 0xF) << 8); }

inline std::unique_ptr<TBitmap> MakeFilled(std::int32_t w, std::int32_t h, TColor color) {
  auto b = std::make_unique<TBitmap>();
  b->SetSize(w, h);
  for (std::int32_t y = 0; y < b->Height(); ++y) {
    for (std::int32_t x = 0; x < b->Width(); ++x) b->WritableScanLine(y)[x] = color;
  }
  return b;
}

inline std::unique_ptr<TBitmap> MakeCoded(std::int32_t w, std::int32_t h) {
  auto b = MakeFilled(w, h, clBlack);
  for (std::int32_t y = 0; y < h; ++y) {
    for (std::int32_t x = 0; x < w; ++x) b->WritableScanLine(y)[x] = CodedColor(x, y);
  }
  return b;
}

inline std::vector<TColor> PixelsOf(const TBitmap& b) {
  std::vector<TColor> v;
  for (std::int32_t y = 0; y < b.Height(); ++y) {
    v.insert(v.end(), b.ScanLine(y), b.ScanLine(y) + b.Width());
  }
  return v;
}

inline std::string Hex(TColor c) {
  std::ostringstream s;
  s << "(" << int{GetRValue(c)} << ", " << int{GetGValue(c)} << ", " << int{GetBValue(c)} << ")";
  return s.str();
}

// Every pixel of actual against expected(x, y); names the first difference
// and counts them all.
inline ::testing::AssertionResult PixelsAre(const TBitmap& actual, std::int32_t w, std::int32_t h,
                                            const std::function<TColor(int, int)>& expected) {
  if (actual.Width() != w || actual.Height() != h) {
    return ::testing::AssertionFailure() << "size " << actual.Width() << " x " << actual.Height()
                                         << ", expected " << w << " x " << h;
  }
  long wrong = 0;
  std::ostringstream first;
  for (std::int32_t y = 0; y < h; ++y) {
    for (std::int32_t x = 0; x < w; ++x) {
      const TColor a = actual.ScanLine(y)[x], e = expected(x, y);
      if (a != e && wrong++ == 0) {
        first << "at (" << x << ", " << y << ") " << Hex(a) << ", expected " << Hex(e);
      }
    }
  }
  if (wrong == 0) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << wrong << " pixels differ, first " << first.str();
}

inline ::testing::AssertionResult SamePicture(const TBitmap& actual, const TBitmap& expected) {
  return PixelsAre(actual, expected.Width(), expected.Height(),
                   [&](int x, int y) { return expected.ScanLine(y)[x]; });
}

// Installs a resource table for the guard's lifetime and puts the previous
// one back afterwards.
class ScopedResources {
 public:
  explicit ScopedResources(TResourceTable table) : Previous_(SetResourceTable(table)) {}
  ~ScopedResources() { SetResourceTable(Previous_); }
  ScopedResources(const ScopedResources&) = delete;
  ScopedResources& operator=(const ScopedResources&) = delete;

 private:
  TResourceTable Previous_;
};

}  // namespace fwtest
