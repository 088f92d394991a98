// Plain value types shared by every layer: colours, rectangles, points,
// key codes and the drawing handle.
#pragma once

#include <cstdint>

// A colour value: red in the lowest byte, then green, then blue; the top byte
// is zero for every real colour.
using TColor = std::uint32_t;

constexpr TColor clBlack = 0x000000;
constexpr TColor clRed = 0x0000FF;
constexpr TColor clGreen = 0x008000;
constexpr TColor clWhite = 0xFFFFFF;
// System colours: the top byte set and the system's colour index below it;
// ColorToRGB gives the colour the system has for it, when it is drawn.
constexpr TColor clSystemColor = 0xFF000000;
// The system's button face: on Windows the system's own, elsewhere the
// stand-in desktop's grey (212, 208, 200).
constexpr TColor clBtnFace = clSystemColor | 15;
// What a pixel read outside a surface answers; never a real colour.
constexpr TColor clInvalid = 0xFFFFFFFF;

constexpr std::uint8_t GetRValue(TColor c) { return static_cast<std::uint8_t>(c & 0xFF); }
constexpr std::uint8_t GetGValue(TColor c) { return static_cast<std::uint8_t>((c >> 8) & 0xFF); }
constexpr std::uint8_t GetBValue(TColor c) { return static_cast<std::uint8_t>((c >> 16) & 0xFF); }
constexpr TColor RGB(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<TColor>(r) | (static_cast<TColor>(g) << 8) | (static_cast<TColor>(b) << 16);
}

struct TPoint {
  std::int32_t X = 0;
  std::int32_t Y = 0;
  friend bool operator==(const TPoint& a, const TPoint& b) { return a.X == b.X && a.Y == b.Y; }
};

constexpr TPoint Point(std::int32_t x, std::int32_t y) { return TPoint{x, y}; }

// Right and Bottom are exclusive wherever a rectangle bounds pixels to fill or
// to stretch into.
struct TRect {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Right = 0;
  std::int32_t Bottom = 0;
  constexpr std::int32_t Width() const { return Right - Left; }
  constexpr std::int32_t Height() const { return Bottom - Top; }
  friend bool operator==(const TRect& a, const TRect& b) {
    return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
  }
};

constexpr TRect Rect(std::int32_t l, std::int32_t t, std::int32_t r, std::int32_t b) {
  return TRect{l, t, r, b};
}

constexpr bool IsEmpty(const TRect& r) { return r.Left >= r.Right || r.Top >= r.Bottom; }
// The smallest rectangle holding both (either may be empty).
constexpr TRect UnionRect(const TRect& a, const TRect& b) {
  if (IsEmpty(a)) return IsEmpty(b) ? TRect{} : b;
  if (IsEmpty(b)) return a;
  return Rect(a.Left < b.Left ? a.Left : b.Left, a.Top < b.Top ? a.Top : b.Top,
              a.Right > b.Right ? a.Right : b.Right, a.Bottom > b.Bottom ? a.Bottom : b.Bottom);
}
// The part of r inside (0, 0, width, height); empty (all 0) when none.
constexpr TRect ClipRect(const TRect& r, std::int32_t width, std::int32_t height) {
  const TRect c = Rect(r.Left > 0 ? r.Left : 0, r.Top > 0 ? r.Top : 0,
                       r.Right < width ? r.Right : width, r.Bottom < height ? r.Bottom : height);
  return IsEmpty(c) ? TRect{} : c;
}
// Whether inner lies wholly within outer (not empty).
constexpr bool Contains(const TRect& outer, const TRect& inner) {
  return !IsEmpty(outer) && inner.Left >= outer.Left && inner.Top >= outer.Top &&
         inner.Right <= outer.Right && inner.Bottom <= outer.Bottom;
}

// Virtual-key codes as the key-down event reports them.
using WORD = std::uint16_t;
constexpr WORD VK_BACK = 8;
constexpr WORD VK_TAB = 9;
constexpr WORD VK_RETURN = 13;
constexpr WORD VK_SHIFT = 16;
constexpr WORD VK_CONTROL = 17;
constexpr WORD VK_MENU = 18;
constexpr WORD VK_ESCAPE = 27;
constexpr WORD VK_SPACE = 32;
constexpr WORD VK_PRIOR = 33;  // Page Up
constexpr WORD VK_NEXT = 34;   // Page Down
constexpr WORD VK_END = 35;
constexpr WORD VK_HOME = 36;
constexpr WORD VK_LEFT = 37;
constexpr WORD VK_UP = 38;
constexpr WORD VK_RIGHT = 39;
constexpr WORD VK_DOWN = 40;
constexpr WORD VK_INSERT = 45;
constexpr WORD VK_DELETE = 46;
// The keypad's digits and point, with NumLock on.
constexpr WORD VK_NUMPAD0 = 0x60;
constexpr WORD VK_DECIMAL = 0x6E;

// Modifier state of a key event, as bits.
using TShiftState = std::uint8_t;
constexpr TShiftState ssShift = 1;
constexpr TShiftState ssAlt = 2;
constexpr TShiftState ssCtrl = 4;
