// Pictures and canvases: one pixel format (TColor, 32 bits a pixel) for every
// surface, pictures and window client areas alike.
#pragma once

#include <cassert>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "Types.h"

// A block of pixels, top row first. A canvas draws on one; pictures and
// windows own theirs. Pixels are read through Row and Pixels and written
// only through Change, which records what was written.
//
// The records, each reset only where said:
//   Version  names the pixels: two surfaces of the same Version hold the
//            same pixels. Every change takes a new one; a copy takes its
//            source's.
//   Base     names the pixels this surface is measured against, and
//            Changed bounds where its pixels may differ from them. A resize
//            or a load takes a new Base and empties Changed; being copied
//            from makes a surface's own pixels its Base (emptying Changed),
//            and the copy takes both. So two surfaces of one Base differ at
//            most inside the union of their Changed: what copying one onto
//            the other again and stretching one where the other was
//            stretched before redraw, and no more.
// A window's client surface also adds every change to the damage its form
// keeps (RecordDamageInto): what the next present sends.
class TSurface {
 public:
  // Rows of a rectangle that has been recorded as changed. They follow one
  // another in memory, a width apart, from the rectangle's top to its bottom.
  class TRows {
   public:
    TColor* Row(std::int32_t y) const {
      assert(y >= Y0_ && y < Y1_ && "row outside the changed rectangle");
      return Base_ + static_cast<std::size_t>(y - Origin_) * static_cast<std::size_t>(Width_);
    }

   private:
    friend class TSurface;
    // base holds row origin first, then the rows after it.
    TRows(TColor* base, std::int32_t width, std::int32_t origin, std::int32_t y0, std::int32_t y1)
        : Base_(base), Width_(width), Origin_(origin), Y0_(y0), Y1_(y1) {}
    TColor* Base_;
    std::int32_t Width_, Origin_;
    // The rows one may ask for; read by the assertion alone.
    [[maybe_unused]] std::int32_t Y0_, Y1_;
  };

  TSurface() = default;
  TSurface(const TSurface&) = delete;
  TSurface& operator=(const TSurface&) = delete;

  std::int32_t Width() const { return Width_; }
  std::int32_t Height() const { return Height_; }
  // All the pixels, top row first. A surface keeping rows of its own over
  // shared pixels that differ from them takes a whole copy of its own first.
  const std::vector<TColor>& Pixels() const;
  const TColor* Row(std::int32_t y) const {
    assert(y >= 0 && y < Height_ && "row outside the surface");
    return y >= BandTop_ && y < BandBottom_ ? BandRow(y, BandOrigin_) : BlockRow(y);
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
  // Becomes a copy of source, copying only where the two may differ.
  void CopyFrom(const TSurface& source);

  std::uint64_t Version() const { return Version_; }
  std::uint64_t Base() const { return Base_; }
  const TRect& Changed() const { return Changed_; }

  // From now on every change (a resize: the whole surface) is also added to
  // *damage; nullptr stops it. The owner of damage resets it.
  void RecordDamageInto(TRect* damage) { Damage_ = damage; }

 private:
  void Record(const TRect& r);
  void Renew();
  // Rows y0 to y1 - 1 to write, kept apart from pixels that are shared.
  TRows Writable(std::int32_t y0, std::int32_t y1);
  // Gives this surface pixels of its own, to write, its band's rows in them.
  void Unshare() const;
  // Makes the band hold rows y0 to y1 - 1 besides those it must keep; false
  // where that would be more than half the rows.
  bool CoverBand(std::int32_t y0, std::int32_t y1);
  void DropBand() const;
  // Row y in the shared block, and where the band keeps it when the band
  // starts at row origin.
  TColor* BlockRow(std::int32_t y) const {
    return Pixels_->data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(Width_);
  }
  TColor* BandRow(std::int32_t y, std::int32_t origin) const {
    return Band_.data() + static_cast<std::size_t>(y - origin) * static_cast<std::size_t>(Width_);
  }
  // Makes the pixels as they are the Base; they stay the same.
  void Rebase() const;

  std::int32_t Width_ = 0;
  std::int32_t Height_ = 0;
  // Copies share their source's pixels until either is written. Rows that
  // a surface writes while its pixels are shared go into a band of its own:
  // rows BandTop_ to BandBottom_ - 1, row y at (y - BandOrigin_) widths into
  // Band_, which has room for BandRows_ rows; the shared block holds the
  // rest. Every pixel of the band outside Changed is the block's, and a
  // clean band holds the block's rows only, so it may move. A band that
  // would hold more than half the rows gives way to a whole copy. (The
  // stage's working frame writes only the menu box's rows over the
  // background it shares.) Pixels() is all of them at once, so it folds the
  // band in. Members that move pixels between the block and the band, and
  // not what they read as, are mutable.
  mutable std::shared_ptr<std::vector<TColor>> Pixels_ = std::make_shared<std::vector<TColor>>();
  mutable std::vector<TColor> Band_;
  mutable std::int32_t BandRows_ = 0;
  mutable std::int32_t BandOrigin_ = 0;
  mutable std::int32_t BandTop_ = 0;
  mutable std::int32_t BandBottom_ = 0;
  mutable bool BandClean_ = true;
  std::uint64_t Version_ = 0;
  // Records, not pixels: a surface being copied from rebases itself.
  mutable std::uint64_t Base_ = 0;
  mutable TRect Changed_;
  TRect* Damage_ = nullptr;
};

// The colour to draw for c: a system colour as the system has it now, any
// other as it is.
TColor ColorToRGB(TColor c);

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
  explicit TCanvas(TSurface& surface);
  ~TCanvas();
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
  // What this canvas's last stretched drawing drew, so that the next one
  // of the same picture into the same rectangle redraws only what differs.
  struct TStretchMemory;

  TSurface& Surface_;
  std::unique_ptr<TStretchMemory> Stretched_;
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
  // Row y to read; reading records nothing.
  const TColor* ScanLine(std::int32_t y) const { return Surface_.Row(y); }
  // Row y to write: it counts as changed.
  TColor* WritableScanLine(std::int32_t y) {
    assert(y >= 0 && y < Surface_.Height() && "row outside the picture");
    return Surface_.Change(0, y, Surface_.Width(), y + 1).Row(y);
  }
  // Rows of r (inside the picture) to write: r counts as changed.
  TSurface::TRows ChangeRows(const TRect& r) { return Surface_.Change(r); }

 private:
  TSurface Surface_;
  TCanvas Canvas_{Surface_};
  bool Transparent_ = false;
  TColor TransparentColor_ = clBlack;
  TTransparentMode Mode_ = tmAuto;
};
