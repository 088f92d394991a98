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
// windows own theirs. Pixels are read through Row and Pixels and written
// only through Change, which records what was written: the copy-back of
// TBitmap::Assign, the stretch that redraws only what changed and a
// window's present, which sends only what changed, all rely on the record.
class TSurface {
 public:
  // Rows of a rectangle that has been recorded as changed.
  class TRows {
   public:
    TColor* Row(std::int32_t y) const {
      assert(y >= Y0_ && y < Y1_ && "row outside the changed rectangle");
      return Base_ + static_cast<std::size_t>(y) * static_cast<std::size_t>(Width_);
    }

   private:
    friend class TSurface;
    TRows(TColor* base, std::int32_t width, std::int32_t y0, std::int32_t y1)
        : Base_(base), Width_(width), Y0_(y0), Y1_(y1) {}
    TColor* Base_;
    std::int32_t Width_, Y0_, Y1_;
  };

  std::int32_t Width() const { return Width_; }
  std::int32_t Height() const { return Height_; }
  const std::vector<TColor>& Pixels() const { return Pixels_; }
  const TColor* Row(std::int32_t y) const {
    assert(y >= 0 && y < Height_ && "row outside the surface");
    return Pixels_.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(Width_);
  }

  // Records (x0, y0)-(x1, y1) as changed (Right and Bottom exclusive,
  // inside the surface) and gives its rows to write. An empty rectangle
  // records nothing.
  TRows Change(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1);
  TRows Change(const TRect& r) { return Change(r.Left, r.Top, r.Right, r.Bottom); }
  // Resizes, keeping the pixels that both sizes share; new pixels are black.
  void Resize(std::int32_t width, std::int32_t height);
  // Takes width x height pixels, top row first, as the whole new content.
  void Take(std::int32_t width, std::int32_t height, std::vector<TColor>&& pixels);
  // Becomes a copy of source; copying again from a source that has not
  // changed since copies only what changed here.
  void CopyFrom(const TSurface& source);

  // Two surfaces of the same Version hold the same pixels; every change
  // takes a new one. CopyOf is the Version this surface was last copied
  // from (0: none), and Changed bounds what has changed since.
  std::uint64_t Version() const { return Version_; }
  std::uint64_t CopyOf() const { return CopyOf_; }
  const TRect& Changed() const { return Changed_; }

  // What changed since the last ClearDamage: what a window has to send
  // to the screen. Empty when nothing did.
  const TRect& Damage() const { return Damage_; }
  void ClearDamage() { Damage_ = TRect{}; }

  // What the last stretched drawing onto this surface drew, so that the
  // next one from the same picture redraws only what changed in it.
  struct TStretchMemory {
    std::uint64_t TargetVersion = 0;  // 0: nothing to build on
    std::uint64_t SourceVersion = 0, SourceCopyOf = 0;
    TRect SourceChanged;
    std::int32_t SourceWidth = 0, SourceHeight = 0;
    TRect Target;
    bool Keyed = false;
    TColor Key = 0;
  };
  TStretchMemory Stretched;

 private:
  void Record(const TRect& r);
  void RecordAll();

  std::int32_t Width_ = 0;
  std::int32_t Height_ = 0;
  std::vector<TColor> Pixels_;
  std::uint64_t Version_ = 0;
  std::uint64_t CopyOf_ = 0;
  TRect Changed_;
  TRect Damage_;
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
  TRect ClipRect() const { return Rect(0, 0, Surface_.Width(), Surface_.Height()); }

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

  std::int32_t Width() const { return Surface_.Width(); }
  std::int32_t Height() const { return Surface_.Height(); }
  bool Empty() const { return Surface_.Width() == 0 || Surface_.Height() == 0; }
  // Sizes keep the pixels both sizes share; new pixels are black. Negative
  // sizes count as 0.
  void SetWidth(std::int32_t width) { SetSize(width, Surface_.Height()); }
  void SetHeight(std::int32_t height) { SetSize(Surface_.Width(), height); }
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
  // The row may be written: it counts as changed.
  TColor* ScanLine(std::int32_t y) {
    assert(y >= 0 && y < Surface_.Height() && "row outside the picture");
    return Surface_.Change(0, y, Surface_.Width(), y + 1).Row(y);
  }
  const TColor* ScanLine(std::int32_t y) const { return Surface_.Row(y); }

  // Pictures alive in the process, for leak checks.
  static long LiveCount();

 private:
  TSurface Surface_;
  TCanvas Canvas_{Surface_};
  bool Transparent_ = false;
  TColor TransparentColor_ = clBlack;
  TTransparentMode Mode_ = tmAuto;
};
