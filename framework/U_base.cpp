/*
 * Composes frames off screen: drawing code paints on a copy of the background until Present shows
 * it and puts the background back. TRK_menu prints its lines once into a face bitmap through
 * DrawString, GlyphCell and BlitCell, and keeps a copy of the result. An accepted Render starts
 * again from that copy, tints the selected band, adds the border, draws the face into the
 * platform's Frame and then moves the box if it is in motion. SetBackground therefore comes first,
 * and a Render must precede the Present that is to show it. Tints are computed in integer-built
 * floating point and cached in tables.
 */
#include "U_base.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <limits>
#include <stdexcept>

TRK_form::TRK_form(TApplication* Owner, const TFormDescription& description)
    : TForm(Owner, description) {
  DoubleBuffered = true;
}

TRK_platform::TRK_platform(std::int32_t Width, std::int32_t Height)
    : Frame(std::make_unique<TBitmap>()),
      Background(std::make_unique<TBitmap>()),
      Width(Width),
      Height(Height) {}

TRK_platform::~TRK_platform() {
  Frame.reset();
  Background.reset();
}

// Both bitmaps get the picture, so Frame can be drawn on at once, without a ResetFrame first.
void TRK_platform::SetBackground(const TBitmap* Picture) {
  Frame->Assign(Picture);
  Background->Assign(Picture);
}

void TRK_platform::ResetFrame() { Frame->Assign(Background.get()); }

// X and Y count only when Stretch is false. Frame is back to the bare background on return, so
// whatever should stay visible has to be drawn again for each Present.
void TRK_platform::Present(TCanvas* Canvas, std::int32_t X, std::int32_t Y, bool Stretch) {
  try {
    if (Stretch) {
      Canvas->StretchDraw(Canvas->ClipRect(), Frame.get());
    } else {
      Canvas->Draw(X, Y, Frame.get());
    }
  } catch (...) {
    // The next frame starts from the clean background whatever happened.
    ResetFrame();
    throw;
  }
  ResetFrame();
}

void BlitCell(TBitmap* Target, std::int32_t TargetX, std::int32_t TargetY, std::int32_t Width,
              std::int32_t Height, TBitmap* Source, std::int32_t SourceX, std::int32_t SourceY) {
  HDC target = Target->Canvas()->Handle();
  HDC source = Source->Canvas()->Handle();
  // AND followed by OR gives (T & S) | S, which is S for every bit. With T = 0xCC and S = 0x0F the
  // first pass leaves 0x0C and the second 0x0F.
  BitBlt(target, TargetX, TargetY, Width, Height, source, SourceX, SourceY, SRCAND);
  BitBlt(target, TargetX, TargetY, Width, Height, source, SourceX, SourceY, SRCPAINT);
}

// Cells run 0-9 for digits, 10 for '*', 11-36 for 'a' to 'z', 37 for space and 38 for '%'. Thus
// 'c' is cell 13, at x = 104 in a sheet of 8-pixel cells. Capitals have no cell and give -1.
int GlyphCell(unsigned char Character) {
  if (Character >= '0' && Character <= '9') return Character - '0';
  if (Character >= 'a' && Character <= 'z') return 11 + (Character - 'a');
  switch (Character) {
    case ' ':
      return 37;
    case '%':
      return 38;
    case '*':
      return 10;
    default:
      return -1;
  }
}

void DrawString(TBitmap* Target, TBitmap* Sheet, std::int32_t CellSize, const std::string& Text,
                std::int32_t X, std::int32_t Y) {
  const std::size_t n = Text.size();
  // The pen is 64 bits wide so that stepping past the 32-bit limit is a plain comparison and not
  // an overflow.
  std::int64_t pen = X;
  for (std::size_t i = 0; i < n; ++i) {
    // Past the largest coordinate nothing more can land on a picture.
    if (pen > std::numeric_limits<std::int32_t>::max()) break;
    const int cell = GlyphCell(static_cast<unsigned char>(Text[i]));
    if (cell >= 0) {
      BlitCell(Target, static_cast<std::int32_t>(pen), Y, CellSize, CellSize, Sheet,
               cell * CellSize, 0);
    }
    // The pen advances even when no cell was found, so an unknown character leaves a gap and the
    // later ones keep their columns.
    pen += CellSize;
  }
}

namespace {

// Keeps the low 32 bits, so 2147483648 becomes -2147483648. Going through unsigned types avoids
// signed overflow.
std::int32_t Wrap32(std::int64_t v) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
}

// A value (-1)^Negative * Mantissa * 2^Exponent with a 64-bit significand,
// rounded to nearest (ties to even) after every operation: extended
// precision, done in integers so that every compiler and processor gives
// the same results.
struct TExtended {
  bool Negative = false;
  // Zero is Mantissa == 0, whatever the other fields hold. The top bit need not be set: FromInt(1)
  // is simply 1 * 2^0.
  std::uint64_t Mantissa = 0;
  int Exponent = 0;
};

struct TU128 {
  std::uint64_t Hi = 0, Lo = 0;
};

int CountLeadingZeros(std::uint64_t v) {
  int n = 0;
  for (std::uint64_t bit = std::uint64_t{1} << 63; bit && !(v & bit); bit >>= 1) ++n;
  return v ? n : 64;
}

TU128 Multiply(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t aLo = a & 0xFFFFFFFF, aHi = a >> 32, bLo = b & 0xFFFFFFFF, bHi = b >> 32;
  const std::uint64_t ll = aLo * bLo, lh = aLo * bHi, hl = aHi * bLo, hh = aHi * bHi;
  // Three values below 2^32 cannot overflow 64 bits. The low half of mid becomes the top of Lo,
  // and its carry goes into Hi through mid >> 32.
  const std::uint64_t mid = (ll >> 32) + (lh & 0xFFFFFFFF) + (hl & 0xFFFFFFFF);
  TU128 r;
  r.Lo = (ll & 0xFFFFFFFF) | (mid << 32);
  r.Hi = hh + (lh >> 32) + (hl >> 32) + (mid >> 32);
  return r;
}

// Shifts right by n (0 < n < 128), folding every bit shifted out into the
// lowest bit so that rounding still sees it.
TU128 ShiftRightSticky(TU128 v, int n) {
  TU128 r;
  bool lost;
  if (n >= 64) {
    // n == 64 is kept apart because it would shift by 128 - 64 = 64, which is undefined for a
    // 64-bit value.
    lost = v.Lo != 0 || (n > 64 && (v.Hi << (128 - n)) != 0);
    r.Lo = n == 64 ? v.Hi : v.Hi >> (n - 64);
    r.Hi = 0;
  } else {
    lost = (v.Lo << (64 - n)) != 0;
    r.Lo = (v.Lo >> n) | (v.Hi << (64 - n));
    r.Hi = v.Hi >> n;
  }
  // For example, 17 shifted by 3 is 2 with a bit lost, so the result is 3.
  if (lost) r.Lo |= 1;
  return r;
}

// Rounds the 128-bit magnitude v * 2^exponent to 64 significant bits.
TExtended Round(bool negative, TU128 v, int exponent) {
  TExtended r;
  r.Negative = negative;
  if (v.Hi == 0 && v.Lo == 0) return r;
  const int bits = v.Hi ? 128 - CountLeadingZeros(v.Hi) : 64 - CountLeadingZeros(v.Lo);
  // Values of up to 64 bits are exact and pass through without being normalised.
  if (bits <= 64) {
    r.Mantissa = v.Lo;
    r.Exponent = exponent;
    return r;
  }
  const int shift = bits - 64;
  // Keep the 64 top bits; look at the rest to round.
  std::uint64_t kept, restHi, half;
  // A shift of 64 has its own branch, since the general one would shift a 64-bit word by its full
  // width.
  if (shift == 64) {
    kept = v.Hi;
    restHi = v.Lo;
    half = std::uint64_t{1} << 63;
  } else {
    kept = (v.Lo >> shift) | (v.Hi << (64 - shift));
    restHi = v.Lo & ((std::uint64_t{1} << shift) - 1);
    half = std::uint64_t{1} << (shift - 1);
  }
  // With shift == 2 the dropped part is 0 to 3 and half is 2: 1 rounds down, 3 rounds up, and 2
  // rounds up only when kept is odd.
  const bool roundUp = restHi > half || (restHi == half && (kept & 1));
  r.Exponent = exponent + shift;
  if (roundUp) {
    ++kept;
    if (kept == 0) {  // carried out of the top bit
      kept = std::uint64_t{1} << 63;
      ++r.Exponent;
    }
  }
  r.Mantissa = kept;
  return r;
}

TExtended FromDouble(double d) {
  TExtended r;
  if (d == 0) return r;
  int e = 0;
  const double f = std::frexp(std::fabs(d), &e);  // f in [0.5, 1)
  r.Negative = d < 0;
  // A finite double has at most 53 significant bits, so scaling f by 2^53 gives an exact integer.
  // For 0.5 that is 2^52 with Exponent -53.
  r.Mantissa = static_cast<std::uint64_t>(std::ldexp(f, 53));
  r.Exponent = e - 53;
  return r;
}

TExtended FromInt(std::int64_t v) {
  TExtended r;
  r.Negative = v < 0;
  r.Mantissa = static_cast<std::uint64_t>(v < 0 ? -v : v);
  return r;
}

TExtended Mul(const TExtended& a, const TExtended& b) {
  return Round(a.Negative != b.Negative, Multiply(a.Mantissa, b.Mantissa), a.Exponent + b.Exponent);
}

TExtended Add(TExtended a, TExtended b) {
  // Zeros must leave here, because normalising one would shift by 64.
  if (a.Mantissa == 0) return b;
  if (b.Mantissa == 0) return a;
  // Normalise both so that the top bit is set, a the larger in exponent.
  const int za = CountLeadingZeros(a.Mantissa), zb = CountLeadingZeros(b.Mantissa);
  a.Mantissa <<= za;
  a.Exponent -= za;
  b.Mantissa <<= zb;
  b.Exponent -= zb;
  if (b.Exponent > a.Exponent) std::swap(a, b);
  // 62 guard bits below a's mantissa; b is shifted into them with a sticky
  // bit, which rounds exactly as the infinitely precise sum would.
  constexpr int kGuard = 62;
  // The mantissa now fills bits 62 to 125. The two free bits above it leave room for the carry of
  // an addition.
  TU128 x{a.Mantissa >> (64 - kGuard), a.Mantissa << kGuard};
  TU128 y{b.Mantissa >> (64 - kGuard), b.Mantissa << kGuard};
  const long long d = static_cast<long long>(a.Exponent) - b.Exponent;
  // y is below 2^126, so a shift this large leaves only the sticky bit. This also keeps n inside
  // the range ShiftRightSticky accepts.
  if (d >= 127) {
    y = TU128{0, 1};
  } else if (d > 0) {
    y = ShiftRightSticky(y, static_cast<int>(d));
  }
  TU128 sum;
  bool negative = a.Negative;
  if (a.Negative == b.Negative) {
    sum.Lo = x.Lo + y.Lo;
    sum.Hi = x.Hi + y.Hi + (sum.Lo < x.Lo ? 1 : 0);
  } else {
    // The smaller magnitude is taken from the larger, so the unsigned difference cannot go below
    // zero, and the result takes the larger one's sign.
    const bool xBigger = x.Hi > y.Hi || (x.Hi == y.Hi && x.Lo >= y.Lo);
    const TU128& big = xBigger ? x : y;
    const TU128& small = xBigger ? y : x;
    sum.Lo = big.Lo - small.Lo;
    sum.Hi = big.Hi - small.Hi - (big.Lo < small.Lo ? 1 : 0);
    negative = xBigger ? a.Negative : b.Negative;
  }
  return Round(negative, sum, a.Exponent - kGuard);
}

// Truncates toward zero and keeps the low 8 bits of the integer.
std::uint8_t TruncLow8(const TExtended& v) {
  std::uint64_t magnitude = 0;
  if (v.Exponent >= 0) {
    // From 64 upward the low 8 bits are zero in any case, and the shift itself would be undefined.
    magnitude = v.Exponent >= 64 ? 0 : v.Mantissa << v.Exponent;
  } else {
    magnitude = v.Exponent <= -64 ? 0 : v.Mantissa >> -v.Exponent;
  }
  // Two's complement negation, so -3 yields 253.
  const std::uint64_t value = v.Negative ? ~magnitude + 1 : magnitude;
  return static_cast<std::uint8_t>(value & 0xFF);
}

}  // namespace

// Weight is the share that c keeps; a non-finite one returns c unchanged. The precision shows in
// the result: for c = 255, t = 0 and Weight = 0.6, the stored 0.6 lies slightly below 0.6, so the
// product is just under 153 and truncates to 152, where double arithmetic would round to 153
// first. Weights outside 0 to 1 can wrap: c = 200, t = 0, Weight = 2 gives 400, kept as 144.
std::uint8_t TintChannel(std::uint8_t c, std::uint8_t t, double Weight) {
  if (!std::isfinite(Weight)) return c;
  const TExtended w = FromDouble(Weight);
  const TExtended a = Mul(FromInt(c), w);
  const TExtended b = Add(FromInt(1), TExtended{!w.Negative, w.Mantissa, w.Exponent});
  return TruncLow8(Add(a, Mul(b, FromInt(t))));
}

// Items is copied into a list of the menu's own, while Platform is only stored as a pointer and
// must outlive every Render and Move.
TRK_menu::TRK_menu(TRK_platform* Platform, bool Transparent, const TStringList* Items,
                   std::int32_t Spacing, std::int32_t Left, std::int32_t Top, std::int32_t Width,
                   std::int32_t Height) {
  assert(Items && "a menu box needs its list of items");
  try {
    this->Platform = Platform;
    this->Left = Left;
    this->Top = Top;
    this->Width = Width;
    this->Height = Height;
    HighlightColor = clRed;
    BorderColor = clRed;
    // Layout measures text with a literal 8 per character, so the two values have to change
    // together.
    GlyphSize = 8;
    Moving = false;
    this->Spacing = Spacing;

    Face = std::make_unique<TBitmap>();
    Face->SetSize(Width, Height);
    Face->Canvas()->Brush.Color = clBlack;
    Face->Canvas()->FillRect(Face->Canvas()->ClipRect());

    // The face keeps black as a fixed transparent colour, not one read
    // from its pixels.
    Face->SetTransparentColor(clBlack);
    Face->SetTransparent(Transparent);

    Count = Items->Count();
    this->Items = std::make_unique<TStringList>();
    this->Items->Assign(Items);

    // Layout writes through at(), so the vector needs its full size beforehand.
    ItemRects.assign(static_cast<std::size_t>(Count), TRect{});

    Font = std::make_unique<TBitmap>();
    Font->LoadFromResourceName("FONT");
    Font->SetTransparentMode(tmAuto);
    Font->SetTransparent(true);

    // Set before the call because Layout reports failure by clearing it.
    Ready = true;
    Layout();

    if (Ready) {
      // Taken after the text is drawn but before any tint or border, which is what Restore relies
      // on. It stays null if Layout failed.
      Pristine = std::make_unique<TBitmap>();
      Pristine->Assign(Face.get());
    }
  } catch (...) {
    // The destructor does not run for an object whose constructor throws.
    Destroy();
    throw;
  }
}

TRK_menu::~TRK_menu() { Destroy(); }

void TRK_menu::Destroy() {
  Face.reset();
  Items.reset();
  Font.reset();
  Pristine.reset();
  ItemRects.clear();
}

// Centres each line and records its band. With Width 200, Spacing 10 and a first line of 10
// characters, b = (200 - 80) / 2 = 60 and e = 10, so the record is {30, 5, 140, 23}. The next line
// has e = 28. Sums are 64-bit so that they can be range-checked before narrowing. An exception
// ends here as Ready == false, with earlier lines already drawn.
void TRK_menu::Layout() {
  try {
    for (std::int32_t i = 0; i < Items->Count(); ++i) {
      const std::string& s = Items->Strings(i);
      const std::int64_t n = static_cast<std::int64_t>(s.size());
      const std::int64_t b = (Width - n * 8) / 2;
      const std::int64_t e = (i + std::int64_t{1}) * Spacing + std::int64_t{i} * GlyphSize;
      const std::int64_t r[4] = {b / 2, e - Spacing / 2, b + n * 8, e + GlyphSize + Spacing / 2};
      for (std::int64_t v : r) {
        // A line too long for the coordinates cannot be laid out.
        if (v < std::numeric_limits<std::int32_t>::min() ||
            v > std::numeric_limits<std::int32_t>::max()) {
          throw std::range_error("menu line out of range");
        }
      }
      ItemRects.at(static_cast<std::size_t>(i)) =
          Rect(static_cast<std::int32_t>(r[0]), static_cast<std::int32_t>(r[1]),
               static_cast<std::int32_t>(r[2]), static_cast<std::int32_t>(r[3]));
      DrawString(Face.get(), Font.get(), GlyphSize, s, static_cast<std::int32_t>(b),
                 static_cast<std::int32_t>(e));
    }
  } catch (...) {
    Ready = false;
  }
}

void TRK_menu::Render(std::int32_t Index) {
  // A refused index leaves Current, the face and the position as they were; an empty menu refuses
  // every index.
  if (Index < 0 || Index > Count - 1 || Index > 255) return;
  // Without this the previous band would stay tinted, and repeated renders would tint the same
  // pixels again.
  Restore();
  Current = Index;
  TRect band = ItemRects[static_cast<std::size_t>(Index)];
  // Adding Left turns the end of the text into a band edge that mirrors the left margin: 30 + 140
  // = 170 in a face 200 wide.
  band.Right = Wrap32(std::int64_t{band.Left} + band.Right);
  TintRect(band, 0.6);
  DrawBorder();
  Platform->Frame->Canvas()->Draw(Left, Top, Face.get());
  // Moving comes after drawing, so the new position first shows at the next Render.
  if (Moving) Move();
}

void TRK_menu::TintRect(const TRect& r, double Weight) {
  // Points outside the face stay as they are, so only the overlap is
  // visited; each channel's results come from a table made with the exact
  // arithmetic.
  const std::int32_t x0 = std::max(r.Left, 0);
  const std::int32_t y0 = std::max(r.Top, 0);
  const std::int32_t x1 = std::min<std::int64_t>(r.Right, std::int64_t{Face->Width()} - 1);
  const std::int32_t y1 = std::min<std::int64_t>(r.Bottom, std::int64_t{Face->Height()} - 1);
  if (x0 > x1 || y0 > y1) return;
  // HighlightColor is a public field, so a change is noticed by comparing it here and not by a
  // setter.
  if (!TintValid_ || TintColor_ != HighlightColor || TintWeight_ != Weight) {
    for (int c = 0; c < 256; ++c) {
      const auto v = static_cast<std::uint8_t>(c);
      TintR_[c] = TintChannel(v, GetRValue(HighlightColor), Weight);
      TintG_[c] = TintChannel(v, GetGValue(HighlightColor), Weight);
      TintB_[c] = TintChannel(v, GetBValue(HighlightColor), Weight);
    }
    TintValid_ = true;
    TintColor_ = HighlightColor;
    TintWeight_ = Weight;
  }
  // x1 and y1 are the last points included, hence the + 1 for the rectangle's far edges.
  const TSurface::TRows rows = Face->ChangeRows(Rect(x0, y0, x1 + 1, y1 + 1));
  for (std::int32_t y = y0; y <= y1; ++y) {
    TColor* row = rows.Row(y);
    for (std::int32_t x = x0; x <= x1; ++x) {
      const TColor c = row[x];
      row[x] = RGB(TintR_[GetRValue(c)], TintG_[GetGValue(c)], TintB_[GetBValue(c)]);
    }
  }
}

void TRK_menu::DrawBorder() {
  TCanvas* canvas = Face->Canvas();
  // The face's pen is shared with other drawing, so its colour is put back afterwards.
  const TColor saved = canvas->Pen.Color;
  canvas->Pen.Color = BorderColor;
  const std::int32_t w = Face->Width(), h = Face->Height();
  canvas->Polyline(
      {Point(0, 0), Point(w - 1, 0), Point(w - 1, h - 1), Point(0, h - 1), Point(0, 0)});
  canvas->Pen.Color = saved;
}

void TRK_menu::Restore() { Face->Assign(Pristine.get()); }

void TRK_menu::Move() {
  // Positions wrap as 32-bit integers do; the edge tests compare the true
  // sums, so no extreme value makes them misfire.
  Left = Wrap32(std::int64_t{Left} + DX);
  Top = Wrap32(std::int64_t{Top} + DY);
  // The box may slide up to 5 pixels past the left or top edge, but turns as soon as it touches
  // the right or bottom. With a platform 320 wide, Width 200 and DX 3, Left going from 119 to 122
  // gives 322 >= 320, so DX becomes -3.
  if (std::int64_t{Left} + 5 <= 0 || std::int64_t{Left} + Width >= Platform->Width) {
    DX = Wrap32(-std::int64_t{DX});
  }
  if (std::int64_t{Top} + 5 <= 0 || std::int64_t{Top} + Height >= Platform->Height) {
    DY = Wrap32(-std::int64_t{DY});
  }
}

// Steps back with wraparound. It goes through Render, which updates Current and also draws the box
// and, if Moving, advances it.
void TRK_menu::SelectPrev() {
  if (Current == 0) {
    Render(Count - 1);
  } else {
    Render(Current - 1);
  }
}

void TRK_menu::SelectNext() {
  // On the last line the selection returns to 0: with Count 3 and Current 2 the test holds. For an
  // empty menu the other branch asks for index 1, which Render refuses.
  if (Count == Current + 1) {
    Render(0);
  } else {
    Render(Current + 1);
  }
}

void TRK_menu::SetVelocity(std::int32_t DX, std::int32_t DY) {
  this->DX = DX;
  this->DY = DY;
  // Motion is switched on even for a velocity of 0, 0, which simply leaves the position unchanged.
  Moving = true;
}
