#include "Graphics.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdlib>
#include <cstring>

#include "Backend.h"
#include "BmpCodec.h"
#include "BmpFile.h"
#include "BulkMemory.h"
#include "Errors.h"
#include "Resources.h"

namespace {

std::atomic<std::uint64_t> gLastVersion{0};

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
  const std::int64_t x1 = std::min<std::int64_t>(x + w, s.Width());
  const std::int64_t y1 = std::min<std::int64_t>(y + h, s.Height());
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
  // Every pixel is written, the kept ones with their own value: a select
  // the compiler turns into vector code where a conditional store stays a
  // branch per pixel.
  for (std::int32_t i = 0; i < n; ++i) {
    dst[i] = (src[i] & kRgbMask) != key ? src[i] : dst[i];
  }
}

// floor((first + i) * source / target) for i = 0, 1, 2, ..., one step at a
// time without a division. first >= 0 and target > 0.
struct TNearestStep {
  TNearestStep(std::int64_t first, std::int64_t source, std::int64_t target)
      : Target(target), Whole(source / target), Part(source % target) {
    const std::int64_t start = first * source;
    Index = start / target;
    Remainder = start % target;
  }
  void Next() {
    Index += Whole;
    Remainder += Part;
    if (Remainder >= Target) {
      Remainder -= Target;
      ++Index;
    }
  }
  std::int64_t Target, Whole, Part;
  std::int64_t Index = 0, Remainder = 0;
};

// A stretched row is made of runs of target columns. A copy run takes
// consecutive picture columns and is copied whole; any other run takes its
// columns one by one from the column table (repeated columns when
// enlarging, skips of more than one when shrinking a lot).
struct TColumnRun {
  std::int32_t Target;  // first column of the run, from the clip's left
  std::int32_t Length;
  bool Copy;
};

// Shorter stretches of consecutive columns are cheaper picked one by one
// than copied.
constexpr std::int32_t kMinCopyRun = 16;

// The column table and its runs, made once per StretchDraw and kept between
// calls, so that frames of a size already drawn allocate nothing.
struct TStretchPlan {
  std::vector<std::int32_t> Columns;  // picture column of every target column
  std::vector<TColumnRun> Runs;
};

TStretchPlan& StretchScratch() {
  static thread_local TStretchPlan plan;
  return plan;
}

// Plans n target columns, the first being column first of a target width of
// target, over a picture width of source.
void PlanColumns(TStretchPlan& plan, std::int64_t first, std::int32_t n, std::int64_t source,
                 std::int64_t target) {
  plan.Columns.resize(static_cast<std::size_t>(n));
  plan.Runs.clear();
  TNearestStep step(first, source, target);
  for (std::int32_t i = 0; i < n; ++i, step.Next()) {
    plan.Columns[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(step.Index);
  }
  const std::int32_t* columns = plan.Columns.data();
  for (std::int32_t i = 0; i < n;) {
    std::int32_t j = i + 1;
    while (j < n && columns[j] == columns[j - 1] + 1) ++j;
    const std::int32_t length = j - i;
    if (length >= kMinCopyRun) {
      plan.Runs.push_back(TColumnRun{i, length, true});
    } else if (!plan.Runs.empty() && !plan.Runs.back().Copy) {
      plan.Runs.back().Length += length;
    } else {
      plan.Runs.push_back(TColumnRun{i, length, false});
    }
    i = j;
  }
}

// Wide enough for products of two 33-bit values.
__extension__ typedef __int128 TWide;

// floor(n / d) and ceil(n / d) for d > 0.
TWide FloorDiv(TWide n, TWide d) {
  const TWide q = n / d;
  return n % d != 0 && n < 0 ? q - 1 : q;
}
TWide CeilDiv(TWide n, TWide d) { return -FloorDiv(-n, d); }

// One axis of a line segment: where it starts, how far and which way it goes,
// and the surface's extent along it.
struct TLineAxis {
  std::int64_t Start, Delta, Extent;
  std::int64_t Length() const { return Delta < 0 ? -Delta : Delta; }
  std::int64_t Sign() const { return Delta < 0 ? -1 : 1; }
  // The distances k moved along this axis that keep Start + Sign() * k
  // inside the surface: [Low, High], empty when Low > High.
  std::int64_t Low() const { return Delta < 0 ? Start - (Extent - 1) : -Start; }
  std::int64_t High() const { return Delta < 0 ? Start : Extent - 1 - Start; }
};

// Bresenham's line from one point towards another, the other left out. Step
// i, for i from 0 to a - 1 (a the length along the major axis, b along the
// other), has moved i pixels along the major axis and
// floor((2 * b * i + a) / (2 * a)) along the other. The steps inside the
// surface are found from that first, so that only they are walked.
// rows: the changed rows of a width x height surface, which take in the part
// of the segment inside.
void DrawSegment(const TSurface::TRows& rows, std::int32_t width, std::int32_t height,
                 const TPoint& from, const TPoint& to, TColor c) {
  const std::int64_t dx = std::int64_t{to.X} - from.X, dy = std::int64_t{to.Y} - from.Y;
  const bool xMajor = std::llabs(dx) >= std::llabs(dy);
  const TLineAxis x{from.X, dx, width}, y{from.Y, dy, height};
  const TLineAxis& major = xMajor ? x : y;
  const TLineAxis& minor = xMajor ? y : x;
  const std::int64_t a = major.Length(), b = minor.Length();
  if (a == 0) return;

  // Along the major axis the steps move one pixel each.
  std::int64_t first = std::max<std::int64_t>(major.Low(), 0);
  std::int64_t end = std::min<std::int64_t>(major.High(), a - 1) + 1;
  // Along the other they move k(i) = floor((2bi + a) / 2a) pixels, between
  // 0 and b: k(i) >= K from i = ceil((2aK - a) / 2b), k(i) <= K up to
  // i < ceil((2a(K + 1) - a) / 2b).
  const std::int64_t kLow = minor.Low(), kHigh = minor.High();
  if (kLow > kHigh || kLow > b || kHigh < 0) return;
  if (kLow > 0) {
    const TWide i = CeilDiv(TWide{2} * a * kLow - a, TWide{2} * b);
    first = std::max<std::int64_t>(first, static_cast<std::int64_t>(i));
  }
  if (kHigh < b) {
    const TWide i = CeilDiv(TWide{2} * a * (kHigh + 1) - a, TWide{2} * b);
    end = std::min<std::int64_t>(end, static_cast<std::int64_t>(i));
  }
  if (first >= end) return;

  const TWide start = TWide{2} * b * first + a;
  const std::int64_t moved = static_cast<std::int64_t>(start / (TWide{2} * a));
  std::int64_t remainder = static_cast<std::int64_t>(start % (TWide{2} * a));
  const std::int64_t px = xMajor ? x.Start + x.Sign() * first : x.Start + x.Sign() * moved;
  const std::int64_t py = xMajor ? y.Start + y.Sign() * moved : y.Start + y.Sign() * first;
  const std::ptrdiff_t stepX = static_cast<std::ptrdiff_t>(x.Sign());
  const std::ptrdiff_t stepY = static_cast<std::ptrdiff_t>(y.Sign()) * width;
  const std::ptrdiff_t alongMajor = xMajor ? stepX : stepY;
  const std::ptrdiff_t alongMinor = xMajor ? stepY : stepX;
  TColor* pixel = rows.Row(static_cast<std::int32_t>(py)) + px;
  for (std::int64_t n = end - first;;) {
    *pixel = c;
    if (--n == 0) break;
    pixel += alongMajor;
    remainder += 2 * b;
    if (remainder >= 2 * a) {
      remainder -= 2 * a;
      pixel += alongMinor;
    }
  }
}

}  // namespace

namespace {

std::uint64_t NewVersion() { return ++gLastVersion; }

}  // namespace

TSurface::TRows TSurface::Change(std::int32_t x0, std::int32_t y0, std::int32_t x1,
                                 std::int32_t y1) {
  assert(x0 >= 0 && y0 >= 0 && x1 <= Width_ && y1 <= Height_ && "change outside the surface");
  const TRows rows = Writable(y0, y1);
  if (x0 < x1 && y0 < y1) Record(Rect(x0, y0, x1, y1));
  return rows;
}

TSurface::TRows TSurface::Writable(std::int32_t y0, std::int32_t y1) {
  if (y0 >= y1) return TRows(Pixels_->data(), Width_, 0, y0, y1);  // no rows to write
  if (Pixels_.use_count() > 1 && CoverBand(y0, y1)) {
    return TRows(Band_.data(), Width_, BandOrigin_, y0, y1);
  }
  Unshare();
  return TRows(Pixels_->data(), Width_, 0, y0, y1);
}

const std::vector<TColor>& TSurface::Pixels() const {
  if (BandTop_ < BandBottom_) {
    // A clean band holds the block's rows: the block is all of it.
    if (BandClean_) {
      BandTop_ = BandBottom_ = 0;
    } else {
      Unshare();
    }
  }
  return *Pixels_;
}

void TSurface::Unshare() const {
  const std::size_t width = static_cast<std::size_t>(Width_);
  const auto band = [&](std::vector<TColor>& to) {
    for (std::int32_t y = BandTop_; y < BandBottom_; ++y) {
      std::memcpy(to.data() + static_cast<std::size_t>(y) * width, Row(y), width * sizeof(TColor));
    }
  };
  if (Pixels_.use_count() <= 1) {
    // The others have let the block go: the band's rows go back into it.
    if (!BandClean_) band(*Pixels_);
  } else {
    auto own = std::make_shared<std::vector<TColor>>();
    own->reserve(Pixels_->size());
    AdviseBulkWrite(own->data(), Pixels_->size() * sizeof(TColor));
    own->assign(Pixels_->begin(), Pixels_->end());
    band(*own);
    Pixels_ = std::move(own);
  }
  DropBand();
}

void TSurface::DropBand() const {
  std::vector<TColor>().swap(Band_);
  BandRows_ = BandOrigin_ = BandTop_ = BandBottom_ = 0;
  BandClean_ = true;
}

bool TSurface::CoverBand(std::int32_t y0, std::int32_t y1) {
  const bool hasRows = BandTop_ < BandBottom_;
  std::int32_t top = y0, bottom = y1;
  if (hasRows && !BandClean_) {
    // Rows written since the band was last clean stay in it.
    top = std::min(top, BandTop_);
    bottom = std::max(bottom, BandBottom_);
  }
  const std::int32_t rows = bottom - top;
  if (static_cast<std::int64_t>(rows) * 2 > Height_) return false;
  const std::size_t rowBytes = static_cast<std::size_t>(Width_) * sizeof(TColor);
  const auto kept = [&](std::int32_t y) { return hasRows && y >= BandTop_ && y < BandBottom_; };
  // Where row y comes from: the band as it is, or the block.
  const auto source = [&](std::int32_t y) {
    return kept(y) ? BandRow(y, BandOrigin_) : BlockRow(y);
  };
  const std::int32_t end = BandOrigin_ + BandRows_;
  if (top < BandOrigin_ || bottom > end) {
    // Room for twice the rows, around them; rows the band keeps move with it,
    // in an order that reads each before anything is written over it.
    const std::int32_t room = std::min(Height_, std::max(BandRows_, 2 * rows));
    const std::int32_t origin = std::clamp(top - (room - rows) / 2, 0, Height_ - room);
    if (room != BandRows_) {
      std::vector<TColor> band(static_cast<std::size_t>(room) * static_cast<std::size_t>(Width_));
      for (std::int32_t y = top; y < bottom; ++y) {
        std::memcpy(
            band.data() + static_cast<std::size_t>(y - origin) * static_cast<std::size_t>(Width_),
            source(y), rowBytes);
      }
      Band_.swap(band);
    } else {
      const bool down = origin < BandOrigin_;  // rows move further into the band
      for (std::int32_t i = 0; i < rows; ++i) {
        const std::int32_t y = down ? bottom - 1 - i : top + i;
        std::memmove(BandRow(y, origin), source(y), rowBytes);
      }
    }
    BandRows_ = room;
    BandOrigin_ = origin;
  } else {
    for (std::int32_t y = top; y < bottom; ++y) {
      if (!kept(y)) std::memcpy(BandRow(y, BandOrigin_), BlockRow(y), rowBytes);
    }
  }
  BandTop_ = top;
  BandBottom_ = bottom;
  BandClean_ = false;
  return true;
}

void TSurface::Record(const TRect& r) {
  Version_ = NewVersion();
  Changed_ = UnionRect(Changed_, r);
  if (Damage_) *Damage_ = UnionRect(*Damage_, r);
}

void TSurface::Renew() {
  Version_ = NewVersion();
  Base_ = Version_;
  Changed_ = TRect{};
  if (Damage_) *Damage_ = UnionRect(*Damage_, Rect(0, 0, Width_, Height_));
}

void TSurface::Resize(std::int32_t width, std::int32_t height) {
  width = std::max(width, 0);
  height = std::max(height, 0);
  if (width == 0 || height == 0) {
    width = height = 0;
  }
  if (width == Width_ && height == Height_) return;
  const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (count > Pixels_->max_size()) throw EOutOfMemory();
  // A little smaller each way (a form's client losing its borders), with
  // pixels of its own: the rows close up where they are, and no block is
  // made and filled anew (8 MB at 1920 x 1080). Much smaller, a block of
  // the new size holds them, so that the old one's room is given back.
  if (width <= Width_ && height <= Height_ && count * 2 >= Pixels_->size() &&
      Pixels_.use_count() == 1) {
    Unshare();  // the band's rows back into the block
    TColor* block = Pixels_->data();
    for (std::int32_t y = 1; y < height; ++y) {
      std::memmove(block + static_cast<std::size_t>(y) * static_cast<std::size_t>(width),
                   block + static_cast<std::size_t>(y) * static_cast<std::size_t>(Width_),
                   static_cast<std::size_t>(width) * sizeof(TColor));
    }
    Pixels_->resize(count);
    Width_ = width;
    Height_ = height;
    Renew();
    return;
  }
  std::vector<TColor> pixels = BulkPixels(count, clBlack);
  const std::int32_t keepW = std::min(width, Width_);
  const std::int32_t keepH = std::min(height, Height_);
  for (std::int32_t y = 0; y < keepH; ++y) {
    std::memcpy(pixels.data() + static_cast<std::size_t>(y) * width, Row(y),
                static_cast<std::size_t>(keepW) * sizeof(TColor));
  }
  Pixels_ = std::make_shared<std::vector<TColor>>(std::move(pixels));
  DropBand();
  Width_ = width;
  Height_ = height;
  Renew();
}

void TSurface::Take(std::int32_t width, std::int32_t height, std::vector<TColor>&& pixels) {
  assert(width >= 0 && height >= 0 &&
         pixels.size() == static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
  Pixels_ = std::make_shared<std::vector<TColor>>(std::move(pixels));
  DropBand();
  Width_ = width;
  Height_ = height;
  Renew();
}

void TSurface::Rebase() const {
  if (IsEmpty(Changed_)) return;
  Base_ = Version_;
  Changed_ = TRect{};
}

void TSurface::CopyFrom(const TSurface& from) {
  if (&from == this || from.Version_ == Version_) return;
  from.Rebase();
  if (Base_ != 0 && Base_ == from.Base_ && Width_ == from.Width_ && Height_ == from.Height_) {
    // Both differ from one content only where either changed.
    const TRect c = UnionRect(Changed_, from.Changed_);
    const std::size_t n = static_cast<std::size_t>(std::max(c.Right - c.Left, 0));
    if (n > 0 && Pixels_ == from.Pixels_ && from.BandTop_ == from.BandBottom_) {
      // The source is the block this surface shares, so this differs from
      // it only in the band, inside c: the band becomes the block's again.
      for (std::int32_t y = std::max(c.Top, BandTop_); y < std::min(c.Bottom, BandBottom_); ++y) {
        std::memcpy(BandRow(y, BandOrigin_) + c.Left, from.Row(y) + c.Left, n * sizeof(TColor));
      }
      BandClean_ = true;
    } else if (n > 0) {
      const TRows rows = Writable(c.Top, c.Bottom);
      for (std::int32_t y = c.Top; y < c.Bottom; ++y) {
        std::memcpy(rows.Row(y) + c.Left, from.Row(y) + c.Left, n * sizeof(TColor));
      }
    }
    if (Damage_) *Damage_ = UnionRect(*Damage_, c);
  } else {
    const bool sameSize = Width_ == from.Width_ && Height_ == from.Height_;
    Width_ = from.Width_;
    Height_ = from.Height_;
    Pixels_ = from.Pixels_;  // shared until either is written
    if (from.BandTop_ < from.BandBottom_) {
      Band_ = from.Band_;
      BandRows_ = from.BandRows_;
      BandOrigin_ = from.BandOrigin_;
      BandTop_ = from.BandTop_;
      BandBottom_ = from.BandBottom_;
      BandClean_ = from.BandClean_;
    } else if (BandRows_ > 0 && sameSize) {
      // The room is kept for the rows this surface writes next.
      BandTop_ = BandBottom_ = 0;
      BandClean_ = true;
    } else {
      DropBand();
    }
    if (Damage_) *Damage_ = UnionRect(*Damage_, Rect(0, 0, Width_, Height_));
  }
  Version_ = from.Version_;
  Base_ = from.Base_;
  Changed_ = from.Changed_;
}

TColor ColorToRGB(TColor c) {
  if ((c & 0xFF000000u) != clSystemColor || c == clInvalid) return c;
  return backend::SystemColor(static_cast<int>(c & kRgbMask)) & kRgbMask;
}

void TCanvas::FillRect(const TRect& r) {
  const TSpan s = ClipToSurface(r.Left, r.Top, static_cast<std::int64_t>(r.Right) - r.Left,
                                static_cast<std::int64_t>(r.Bottom) - r.Top, Surface_);
  if (s.Empty()) return;
  const TColor c = ColorToRGB(Brush.Color) & kRgbMask;
  const TSurface::TRows rows = Surface_.Change(s.X0, s.Y0, s.X1, s.Y1);
  for (std::int32_t y = s.Y0; y < s.Y1; ++y) {
    TColor* row = rows.Row(y);
    std::fill(row + s.X0, row + s.X1, c);
  }
}

void TCanvas::Polyline(const TPoint* points, int count) {
  const TColor c = ColorToRGB(Pen.Color) & kRgbMask;
  // Every segment stays within the box around the points.
  std::int64_t minX = 0, minY = 0, maxX = -1, maxY = -1;
  if (count >= 2) {
    minX = maxX = points[0].X;
    minY = maxY = points[0].Y;
    for (int i = 1; i < count; ++i) {
      minX = std::min<std::int64_t>(minX, points[i].X);
      minY = std::min<std::int64_t>(minY, points[i].Y);
      maxX = std::max<std::int64_t>(maxX, points[i].X);
      maxY = std::max<std::int64_t>(maxY, points[i].Y);
    }
  }
  const TSpan box = ClipToSurface(minX, minY, maxX - minX + 1, maxY - minY + 1, Surface_);
  if (box.Empty()) return;
  const TSurface::TRows rows = Surface_.Change(box.X0, box.Y0, box.X1, box.Y1);
  for (int i = 0; i + 1 < count; ++i) {
    DrawSegment(rows, Surface_.Width(), Surface_.Height(), points[i], points[i + 1], c);
  }
}

TColor TCanvas::Pixel(std::int32_t x, std::int32_t y) const {
  if (x < 0 || y < 0 || x >= Surface_.Width() || y >= Surface_.Height()) return clInvalid;
  return Surface_.Row(y)[x];
}

void TCanvas::SetPixel(std::int32_t x, std::int32_t y, TColor color) {
  if (x < 0 || y < 0 || x >= Surface_.Width() || y >= Surface_.Height()) return;
  Surface_.Change(x, y, x + 1, y + 1).Row(y)[x] = ColorToRGB(color) & kRgbMask;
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
  const TSurface::TRows rows = Surface_.Change(s.X0, s.Y0, s.X1, s.Y1);
  for (std::int32_t ty = s.Y0; ty < s.Y1; ++ty) {
    CopyRun(rows.Row(ty) + s.X0, picture->ScanLine(ty - y) + (s.X0 - x), n, keyed, key);
  }
}

namespace {

// The target columns (or rows) of a stretch over target cells whose picture
// column floor(i * source / target) lies in [from, to): those i with
// ceil(from * target / source) <= i < ceil(to * target / source).
std::int64_t FirstTargetOf(std::int64_t from, std::int64_t source, std::int64_t target) {
  return (from * target + source - 1) / source;
}

}  // namespace

struct TCanvas::TStretchMemory {
  std::uint64_t TargetVersion = 0;  // the target's pixels right after it
  std::uint64_t SourceVersion = 0, SourceBase = 0;
  TRect SourceChanged;
  std::int32_t SourceWidth = 0, SourceHeight = 0;
  TRect Target;
  bool Keyed = false;
  TColor Key = 0;
};

TCanvas::TCanvas(TSurface& surface)
    : Surface_(surface), Stretched_(std::make_unique<TStretchMemory>()) {}

TCanvas::~TCanvas() = default;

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
  const TSurface& from = picture->Canvas()->Surface();
  const bool keyed = picture->Transparent();
  const TColor key = picture->TransparentColor() & kRgbMask;

  // Where the target still holds this canvas's last stretch into the same
  // rectangle, only the target cells taken from where the picture may
  // differ from the one drawn then are drawn again.
  TSpan todo = s;
  TStretchMemory& last = *Stretched_;
  if (last.TargetVersion == Surface_.Version() && last.Target == r &&
      last.SourceWidth == from.Width() && last.SourceHeight == from.Height() &&
      last.Keyed == keyed && (!keyed || last.Key == key) &&
      (last.SourceVersion == from.Version() || last.SourceBase == from.Base())) {
    const TRect area = last.SourceVersion == from.Version()
                           ? TRect{}
                           : UnionRect(last.SourceChanged, from.Changed());
    if (IsEmpty(area)) {
      todo = TSpan{s.X0, s.Y0, s.X0, s.Y0};
    } else {
      const std::int64_t x0 = r.Left + FirstTargetOf(area.Left, from.Width(), dw);
      const std::int64_t x1 = r.Left + FirstTargetOf(area.Right, from.Width(), dw);
      const std::int64_t y0 = r.Top + FirstTargetOf(area.Top, from.Height(), dh);
      const std::int64_t y1 = r.Top + FirstTargetOf(area.Bottom, from.Height(), dh);
      todo = TSpan{static_cast<std::int32_t>(std::clamp<std::int64_t>(x0, s.X0, s.X1)),
                   static_cast<std::int32_t>(std::clamp<std::int64_t>(y0, s.Y0, s.Y1)),
                   static_cast<std::int32_t>(std::clamp<std::int64_t>(x1, s.X0, s.X1)),
                   static_cast<std::int32_t>(std::clamp<std::int64_t>(y1, s.Y0, s.Y1))};
    }
  }

  if (!todo.Empty()) {
    const std::int32_t n = todo.X1 - todo.X0;
    TStretchPlan& plan = StretchScratch();
    PlanColumns(plan, todo.X0 - std::int64_t{r.Left}, n, from.Width(), dw);
    const std::int32_t* columns = plan.Columns.data();

    const TSurface::TRows rows = Surface_.Change(todo.X0, todo.Y0, todo.X1, todo.Y1);
    TNearestStep step(todo.Y0 - std::int64_t{r.Top}, from.Height(), dh);
    std::int64_t previousRow = -1;
    for (std::int32_t ty = todo.Y0; ty < todo.Y1; ++ty, step.Next()) {
      const std::int64_t sy = step.Index;
      TColor* dst = rows.Row(ty) + todo.X0;
      if (!keyed && sy == previousRow) {
        // An enlarged row repeats the row above it.
        std::memcpy(dst, rows.Row(ty - 1) + todo.X0, static_cast<std::size_t>(n) * sizeof(TColor));
        continue;
      }
      const TColor* src = from.Row(static_cast<std::int32_t>(sy));
      for (const TColumnRun& run : plan.Runs) {
        TColor* to = dst + run.Target;
        if (run.Copy) {
          CopyRun(to, src + columns[run.Target], run.Length, keyed, key);
        } else if (!keyed) {
          const std::int32_t* cols = columns + run.Target;
          for (std::int32_t i = 0; i < run.Length; ++i) to[i] = src[cols[i]];
        } else {
          const std::int32_t* cols = columns + run.Target;
          for (std::int32_t i = 0; i < run.Length; ++i) {
            const TColor c = src[cols[i]];
            to[i] = (c & kRgbMask) != key ? c : to[i];
          }
        }
      }
      previousRow = sy;
    }
  }
  last.TargetVersion = Surface_.Version();
  last.SourceVersion = from.Version();
  last.SourceBase = from.Base();
  last.SourceChanged = from.Changed();
  last.SourceWidth = from.Width();
  last.SourceHeight = from.Height();
  last.Target = r;
  last.Keyed = keyed;
  last.Key = key;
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
  dx1 = std::min({dx1, static_cast<std::int64_t>(d.Width()), s.Width() - offX});
  dy1 = std::min({dy1, static_cast<std::int64_t>(d.Height()), s.Height() - offY});
  if (dx0 >= dx1 || dy0 >= dy1) return true;
  const std::size_t n = static_cast<std::size_t>(dx1 - dx0);

  // A transfer within one surface reads a copy of the source rows first.
  std::vector<TColor> scratch;
  const bool same = &d == &s;
  if (same) {
    scratch.resize(n * static_cast<std::size_t>(dy1 - dy0));
    for (std::int64_t ty = dy0; ty < dy1; ++ty) {
      const TColor* from = s.Row(static_cast<std::int32_t>(ty + offY)) + (dx0 + offX);
      TColor* keep = scratch.data() + n * static_cast<std::size_t>(ty - dy0);
      std::memcpy(keep, from, n * sizeof(TColor));
    }
  }
  const TSurface::TRows rows =
      d.Change(static_cast<std::int32_t>(dx0), static_cast<std::int32_t>(dy0),
               static_cast<std::int32_t>(dx1), static_cast<std::int32_t>(dy1));
  for (std::int64_t ty = dy0; ty < dy1; ++ty) {
    const TColor* from = same ? scratch.data() + n * static_cast<std::size_t>(ty - dy0)
                              : s.Row(static_cast<std::int32_t>(ty + offY)) + (dx0 + offX);
    TColor* to = rows.Row(static_cast<std::int32_t>(ty)) + dx0;
    if (rop == SRCCOPY) {
      std::memcpy(to, from, n * sizeof(TColor));
    } else if (rop == SRCAND) {
      for (std::size_t i = 0; i < n; ++i) to[i] &= from[i];
    } else {
      for (std::size_t i = 0; i < n; ++i) to[i] |= from[i];
    }
  }
  return true;
}

void TBitmap::SetSize(std::int32_t width, std::int32_t height) { Surface_.Resize(width, height); }

void TBitmap::Assign(const TBitmap* source) {
  if (source == this) return;
  if (!source) {
    Surface_.Resize(0, 0);
    return;
  }
  Surface_.CopyFrom(source->Surface_);
  Transparent_ = source->Transparent_;
  TransparentColor_ = source->TransparentColor_;
  Mode_ = source->Mode_;
}

TColor TBitmap::TransparentColor() const {
  if (Mode_ == tmFixed) return TransparentColor_;
  if (Empty()) return clBlack;
  return Surface_.Row(Surface_.Height() - 1)[0];
}

void TBitmap::SetTransparentColor(TColor color) {
  TransparentColor_ = color;
  Mode_ = tmFixed;
}

void TBitmap::LoadFromFile(const std::string& fileName) {
  const TFileBytes bytes = ReadBmpFile(fileName);
  TDecodedImage image = DecodeBmpFile(bytes.data(), bytes.size());
  Surface_.Take(image.Width, image.Height, std::move(image.Pixels));
  Mode_ = tmAuto;
}

void TBitmap::LoadFromResourceName(const std::string& name) {
  const TResourceEntry& entry = FindResource(name);
  TDecodedImage image = DecodePackedDib(entry.Data, entry.Size);
  Surface_.Take(image.Width, image.Height, std::move(image.Pixels));
  Mode_ = tmAuto;
}
