// Pictures and canvases: one pixel format (TColor, 32 bits a pixel) for every
// surface, pictures and window client areas alike.
#pragma once

#include <cassert>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "Types.h"

// A block of pixels, top row first. A canvas draws on one; pictures and
// windows own theirs.
struct TSurface {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::vector<TColor> Pixels;
  // Set by every canvas operation that may change pixels; a window presents
  // its client area when it is set, and clears it.
  bool Dirty = false;
  // Two surfaces of the same Version hold the same pixels; every change
  // takes a new one. CopyOf is the Version this surface was last copied
  // from (0: none), and Changed bounds what has changed since, so that
  // copying that source again needs only that part.
  std::uint64_t Version = 0;
  std::uint64_t CopyOf = 0;
  std::int32_t ChangedX0 = 0, ChangedY0 = 0, ChangedX1 = 0, ChangedY1 = 0;

  // y is a row of the surface.
  TColor* Row(std::int32_t y) {
    assert(y >= 0 && y < Height);
    return Pixels.data() + static_cast<std::size_t>(y) * Width;
  }
  const TColor* Row(std::int32_t y) const {
    assert(y >= 0 && y < Height);
    return Pixels.data() + static_cast<std::size_t>(y) * Width;
  }
  // Resizes, keeping the pixels that both sizes share; new pixels are black.
  void Resize(std::int32_t width, std::int32_t height);
  // Every writer of Pixels calls this with the part it may have changed
  // (inside the surface; Right and Bottom exclusive), and sets Dirty.
  void Touch(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);
  // All pixels changed, and no longer a copy of anything.
  void TouchAll();
};

struct TPen {
  TColor Color = clBlack;  // always solid and one pixel wide
};

struct TBrush {
  TColor Color = clWhite;
};

class TBitmap;
class TCanvas;

// The drawing handle of a canvas, for block transfers.
using HDC = TCanvas*;

class TCanvas {
 public:
  explicit TCanvas(TSurface& surface) : Surface_(surface) {}
  TCanvas(const TCanvas&) = delete;
  TCanvas& operator=(const TCanvas&) = delete;

  TPen Pen;
  TBrush Brush;

  // The whole surface: (0, 0, width, height).
  TRect ClipRect() const { return Rect(0, 0, Surface_.Width, Surface_.Height); }

  // Fills r (Right and Bottom exclusive) with the brush colour.
  void FillRect(const TRect& r);
  // Lines with the pen between successive points; each segment leaves out
  // its last point, which the next segment starts from.
  void Polyline(const TPoint* points, int count);
  void Polyline(std::initializer_list<TPoint> points) {
    Polyline(points.begin(), static_cast<int>(points.size()));
  }
  // clInvalid outside the surface.
  TColor Pixel(std::int32_t x, std::int32_t y) const;
  // Outside the surface nothing changes.
  void SetPixel(std::int32_t x, std::int32_t y, TColor color);

  // Draws picture at its own size with its top-left corner at (x, y).
  // A transparent picture leaves the pixels of its transparent colour out.
  void Draw(std::int32_t x, std::int32_t y, const TBitmap* picture);
  // Draws picture scaled to cover r exactly (Right and Bottom exclusive),
  // nearest neighbour: target column x takes picture column
  // (x - r.Left) * picture width / r.Width(), rows likewise. Honours the
  // picture's transparency as Draw does.
  void StretchDraw(const TRect& r, const TBitmap* picture);

  HDC Handle() { return this; }
  // Writers through it call TSurface::Touch.
  TSurface& Surface() { return Surface_; }
  const TSurface& Surface() const { return Surface_; }

 private:
  TSurface& Surface_;
};

// Raster operations of BitBlt.
using DWORD = std::uint32_t;
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCPAINT = 0x00EE0086;  // destination OR source
constexpr DWORD SRCAND = 0x008800C6;    // destination AND source

// Combines the w x h rectangle of src at (xSrc, ySrc) into dest at (x, y).
// Parts outside either surface are left out. Returns false for a missing
// handle or an unknown operation.
bool BitBlt(HDC dest, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h, HDC src,
            std::int32_t xSrc, std::int32_t ySrc, DWORD rop);

enum TTransparentMode { tmAuto, tmFixed };

class TBitmap {
 public:
  TBitmap();
  ~TBitmap();
  TBitmap(const TBitmap&) = delete;
  TBitmap& operator=(const TBitmap&) = delete;

  std::int32_t Width() const { return Surface_.Width; }
  std::int32_t Height() const { return Surface_.Height; }
  bool Empty() const { return Surface_.Width == 0 || Surface_.Height == 0; }
  // Sizes keep the pixels both sizes share; new pixels are black. Negative
  // sizes count as 0.
  void SetWidth(std::int32_t width) { SetSize(width, Surface_.Height); }
  void SetHeight(std::int32_t height) { SetSize(Surface_.Width, height); }
  void SetSize(std::int32_t width, std::int32_t height);

  // Copies size, pixels and transparency settings; a missing source empties
  // this picture and keeps its transparency settings. Copying again from a
  // source that has not changed since copies only what changed here.
  void Assign(const TBitmap* source);

  bool Transparent() const { return Transparent_; }
  void SetTransparent(bool value) { Transparent_ = value; }
  // Fixed mode: the colour that was set. Automatic mode: the bottom-left
  // pixel's colour (black for an empty picture).
  TColor TransparentColor() const;
  // Also makes the mode fixed.
  void SetTransparentColor(TColor color);
  TTransparentMode TransparentMode() const { return Mode_; }
  void SetTransparentMode(TTransparentMode mode) { Mode_ = mode; }

  // Opens fileName exactly as given. Throws EFOpenError when it cannot be
  // read, EInvalidGraphic when it is not a bitmap; either way the picture
  // stays as it was. A loaded picture is in automatic transparency mode.
  void LoadFromFile(const std::string& fileName);
  // Loads a packed device-independent bitmap from the embedded resources.
  // Throws EResNotFound or EInvalidGraphic.
  void LoadFromResourceName(const std::string& name);

  TCanvas* Canvas() { return &Canvas_; }
  const TCanvas* Canvas() const { return &Canvas_; }
  // y is a row of the picture. The row may be written: it counts as changed.
  TColor* ScanLine(std::int32_t y) {
    assert(y >= 0 && y < Surface_.Height);
    Surface_.Touch(0, y, Surface_.Width, y + 1);
    return Surface_.Row(y);
  }
  const TColor* ScanLine(std::int32_t y) const { return Surface_.Row(y); }

  // Pictures alive in the process, for leak checks.
  static long LiveCount();

 private:
  void TakeImage(std::int32_t width, std::int32_t height, std::vector<TColor>&& pixels);

  TSurface Surface_;
  TCanvas Canvas_{Surface_};
  bool Transparent_ = false;
  TColor TransparentColor_ = clBlack;
  TTransparentMode Mode_ = tmAuto;
};
