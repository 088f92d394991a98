#include "Graphics.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "BmpCodec.h"
#include "Errors.h"
#include "Resources.h"

namespace {

std::atomic<long> gLiveBitmaps{0};

constexpr TColor kRgbMask = 0x00FFFFFF;

// The part of a w x h block at (x, y) that lies inside a surface of
// width x height; empty when nothing does.
struct TSpan {
  std::int32_t X0, Y0, X1, Y1;  // exclusive ends
  bool Empty() const { return X0 >= X1 || Y0 >= Y1; }
};

TSpan ClipToSurface(std::int64_t x, std::int64_t y, std::int64_t w, std::int64_t h,
                    const TSurface& s) {
  const std::int64_t x0 = std::max<std::int64_t>(x, 0);
  const std::int64_t y0 = std::max<std::int64_t>(y, 0);
  const std::int64_t x1 = std::min<std::int64_t>(x + w, s.Width);
  const std::int64_t y1 = std::min<std::int64_t>(y + h, s.Height);
  return TSpan{static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0),
               static_cast<std::int32_t>(std::max(x0, x1)),
               static_cast<std::int32_t>(std::max(y0, y1))};
}

// Copies n pixels, leaving out those of the transparent colour key when
// keyed is set.
inline void CopyRun(TColor* dst, const TColor* src, std::int32_t n, bool keyed, TColor key) {
  if (!keyed) {
    std::memcpy(dst, src, static_cast<std::size_t>(n) * sizeof(TColor));
    return;
  }
  for (std::int32_t i = 0; i < n; ++i) {
    if ((src[i] & kRgbMask) != key) dst[i] = src[i];
  }
}

}  // namespace

void TSurface::Resize(std::int32_t width, std::int32_t height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == 0 || height == 0) {
    width = height = 0;
  }
  if (width == Width && height == Height) return;
  std::vector<TColor> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                             clBlack);
  const std::int32_t keepW = std::min(width, Width);
  const std::int32_t keepH = std::min(height, Height);
  for (std::int32_t y = 0; y < keepH; ++y) {
    std::memcpy(pixels.data() + static_cast<std::size_t>(y) * width, Row(y),
                static_cast<std::size_t>(keepW) * sizeof(TColor));
  }
  Pixels.swap(pixels);
  Width = width;
  Height = height;
  Dirty = true;
}

void TCanvas::FillRect(const TRect& r) {
  const TSpan s = ClipToSurface(r.Left, r.Top, static_cast<std::int64_t>(r.Right) - r.Left,
                                static_cast<std::int64_t>(r.Bottom) - r.Top, Surface_);
  if (s.Empty()) return;
  const TColor c = Brush.Color & kRgbMask;
  for (std::int32_t y = s.Y0; y < s.Y1; ++y) {
    TColor* row = Surface_.Row(y);
    std::fill(row + s.X0, row + s.X1, c);
  }
  Surface_.Dirty = true;
}

void TCanvas::Polyline(const TPoint* points, int count) {
  const TColor c = Pen.Color & kRgbMask;
  for (int i = 0; i + 1 < count; ++i) {
    // Bresenham from a towards b, b itself left out.
    std::int64_t x = points[i].X, y = points[i].Y;
    const std::int64_t x1 = points[i + 1].X, y1 = points[i + 1].Y;
    const std::int64_t dx = std::llabs(x1 - x), dy = -std::llabs(y1 - y);
    const int sx = x < x1 ? 1 : -1, sy = y < y1 ? 1 : -1;
    std::int64_t err = dx + dy;
    while (x != x1 || y != y1) {
      if (x >= 0 && y >= 0 && x < Surface_.Width && y < Surface_.Height) {
        Surface_.Row(static_cast<std::int32_t>(y))[x] = c;
      }
      const std::int64_t e2 = 2 * err;
      if (e2 >= dy) {
        err += dy;
        x += sx;
      }
      if (e2 <= dx) {
        err += dx;
        y += sy;
      }
    }
  }
  Surface_.Dirty = true;
}

TColor TCanvas::Pixel(std::int32_t x, std::int32_t y) const {
  if (x < 0 || y < 0 || x >= Surface_.Width || y >= Surface_.Height) return clInvalid;
  return Surface_.Row(y)[x];
}

void TCanvas::SetPixel(std::int32_t x, std::int32_t y, TColor color) {
  if (x < 0 || y < 0 || x >= Surface_.Width || y >= Surface_.Height) return;
  Surface_.Row(y)[x] = color & kRgbMask;
  Surface_.Dirty = true;
}

void TCanvas::Draw(std::int32_t x, std::int32_t y, const TBitmap* picture) {
  if (!picture || picture->Empty()) return;
  if (&picture->Canvas()->Surface() == &Surface_) {
    // A picture drawn onto itself is read from a copy, as a block transfer is.
    TBitmap copy;
    copy.Assign(picture);
    Draw(x, y, &copy);
    return;
  }
  const TSpan s = ClipToSurface(x, y, picture->Width(), picture->Height(), Surface_);
  if (s.Empty()) return;
  const bool keyed = picture->Transparent();
  const TColor key = picture->TransparentColor() & kRgbMask;
  const std::int32_t n = s.X1 - s.X0;
  for (std::int32_t ty = s.Y0; ty < s.Y1; ++ty) {
    CopyRun(Surface_.Row(ty) + s.X0, picture->ScanLine(ty - y) + (s.X0 - x), n, keyed, key);
  }
  Surface_.Dirty = true;
}

void TCanvas::StretchDraw(const TRect& r, const TBitmap* picture) {
  if (!picture || picture->Empty()) return;
  if (&picture->Canvas()->Surface() == &Surface_) {
    TBitmap copy;
    copy.Assign(picture);
    StretchDraw(r, &copy);
    return;
  }
  const std::int64_t dw = static_cast<std::int64_t>(r.Right) - r.Left;
  const std::int64_t dh = static_cast<std::int64_t>(r.Bottom) - r.Top;
  if (dw <= 0 || dh <= 0) return;
  const TSpan s = ClipToSurface(r.Left, r.Top, dw, dh, Surface_);
  if (s.Empty()) return;
  const std::int64_t sw = picture->Width(), sh = picture->Height();
  const bool keyed = picture->Transparent();
  const TColor key = picture->TransparentColor() & kRgbMask;
  const std::int32_t n = s.X1 - s.X0;

  // Source column of every target column inside the clip.
  std::vector<std::int32_t> columns(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) {
    columns[static_cast<std::size_t>(i)] =
        static_cast<std::int32_t>((std::int64_t{s.X0} + i - r.Left) * sw / dw);
  }
  std::int64_t previousRow = -1;
  for (std::int32_t ty = s.Y0; ty < s.Y1; ++ty) {
    const std::int64_t sy = (std::int64_t{ty} - r.Top) * sh / dh;
    TColor* dst = Surface_.Row(ty) + s.X0;
    if (!keyed && sy == previousRow) {
      // An enlarged row repeats the row above it.
      std::memcpy(dst, dst - Surface_.Width, static_cast<std::size_t>(n) * sizeof(TColor));
      continue;
    }
    const TColor* src = picture->ScanLine(static_cast<std::int32_t>(sy));
    for (std::int32_t i = 0; i < n; ++i) {
      const TColor c = src[columns[static_cast<std::size_t>(i)]];
      if (!keyed || (c & kRgbMask) != key) dst[i] = c;
    }
    previousRow = sy;
  }
  Surface_.Dirty = true;
}

bool BitBlt(HDC dest, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, HDC src,
            std::int32_t xSrc, std::int32_t ySrc, DWORD rop) {
  if (!dest || !src) return false;
  if (rop != SRCCOPY && rop != SRCAND && rop != SRCPAINT) return false;
  if (w <= 0 || h <= 0) return true;
  TSurface& d = dest->Surface();
  const TSurface& s = src->Surface();
  // Clip against the target, then against the source, keeping both
  // rectangles the same size.
  std::int64_t dx0 = x, dy0 = y, dx1 = static_cast<std::int64_t>(x) + w,
               dy1 = static_cast<std::int64_t>(y) + h;
  const std::int64_t offX = static_cast<std::int64_t>(xSrc) - x;
  const std::int64_t offY = static_cast<std::int64_t>(ySrc) - y;
  dx0 = std::max({dx0, std::int64_t{0}, -offX});
  dy0 = std::max({dy0, std::int64_t{0}, -offY});
  dx1 = std::min({dx1, static_cast<std::int64_t>(d.Width), s.Width - offX});
  dy1 = std::min({dy1, static_cast<std::int64_t>(d.Height), s.Height - offY});
  if (dx0 >= dx1 || dy0 >= dy1) return true;
  const std::size_t n = static_cast<std::size_t>(dx1 - dx0);

  // A transfer within one surface reads a copy of the source rows first.
  std::vector<TColor> scratch;
  const bool same = &d == &s;
  if (same) scratch.resize(n * static_cast<std::size_t>(dy1 - dy0));
  for (std::int64_t ty = dy0; ty < dy1; ++ty) {
    const TColor* from = s.Row(static_cast<std::int32_t>(ty + offY)) + (dx0 + offX);
    if (same) {
      TColor* keep = scratch.data() + n * static_cast<std::size_t>(ty - dy0);
      std::memcpy(keep, from, n * sizeof(TColor));
    }
  }
  for (std::int64_t ty = dy0; ty < dy1; ++ty) {
    const TColor* from = same ? scratch.data() + n * static_cast<std::size_t>(ty - dy0)
                              : s.Row(static_cast<std::int32_t>(ty + offY)) + (dx0 + offX);
    TColor* to = d.Row(static_cast<std::int32_t>(ty)) + dx0;
    if (rop == SRCCOPY) {
      std::memcpy(to, from, n * sizeof(TColor));
    } else if (rop == SRCAND) {
      for (std::size_t i = 0; i < n; ++i) to[i] &= from[i];
    } else {
      for (std::size_t i = 0; i < n; ++i) to[i] |= from[i];
    }
  }
  d.Dirty = true;
  return true;
}

TBitmap::TBitmap() { ++gLiveBitmaps; }

TBitmap::~TBitmap() { --gLiveBitmaps; }

long TBitmap::LiveCount() { return gLiveBitmaps.load(); }

void TBitmap::SetSize(std::int32_t width, std::int32_t height) { Surface_.Resize(width, height); }

void TBitmap::Assign(const TBitmap* source) {
  if (source == this) return;
  if (!source) {
    Surface_.Resize(0, 0);
    return;
  }
  Surface_.Width = source->Surface_.Width;
  Surface_.Height = source->Surface_.Height;
  Surface_.Pixels = source->Surface_.Pixels;  // reuses this picture's storage when it fits
  Surface_.Dirty = true;
  Transparent_ = source->Transparent_;
  TransparentColor_ = source->TransparentColor_;
  Mode_ = source->Mode_;
}

TColor TBitmap::TransparentColor() const {
  if (Mode_ == tmFixed) return TransparentColor_;
  if (Empty()) return clBlack;
  return Surface_.Row(Surface_.Height - 1)[0];
}

void TBitmap::SetTransparentColor(TColor color) {
  TransparentColor_ = color;
  Mode_ = tmFixed;
}

void TBitmap::TakeImage(std::int32_t width, std::int32_t height, std::vector<TColor>&& pixels) {
  Surface_.Pixels = std::move(pixels);
  Surface_.Width = width;
  Surface_.Height = height;
  Surface_.Dirty = true;
  Mode_ = tmAuto;
}

void TBitmap::LoadFromFile(const std::string& fileName) {
  std::FILE* f = std::fopen(fileName.c_str(), "rb");
  if (!f) throw EFOpenError(fileName);
  // Nothing this decoder accepts needs more than the largest picture plus
  // its headers and palette; the rest of a longer file is never read.
  constexpr std::size_t kMaxFileBytes = kMaxDecodedBytes + (std::size_t{1} << 20);
  std::vector<std::uint8_t> bytes;
  std::uint8_t chunk[1 << 16];
  bool failed = false;
  while (bytes.size() < kMaxFileBytes) {
    const std::size_t want = std::min(sizeof chunk, kMaxFileBytes - bytes.size());
    const std::size_t got = std::fread(chunk, 1, want, f);
    bytes.insert(bytes.end(), chunk, chunk + got);
    if (got < want) {
      failed = std::ferror(f) != 0;
      break;
    }
  }
  std::fclose(f);
  if (failed) throw EFOpenError(fileName);
  TDecodedImage image = DecodeBmpFile(bytes.data(), bytes.size());
  TakeImage(image.Width, image.Height, std::move(image.Pixels));
}

void TBitmap::LoadFromResourceName(const std::string& name) {
  const TResourceEntry& entry = FindResource(name);
  TDecodedImage image = DecodePackedDib(entry.Data, entry.Size);
  TakeImage(image.Width, image.Height, std::move(image.Pixels));
}
