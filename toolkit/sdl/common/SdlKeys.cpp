/*
 * Turns SDL key codes and modifier bits into the toolkit's virtual keys and shift flags by
 * searching two constant tables. The keypad table goes first, since its answers hang on NumLock,
 * and other keys fall through to the table of ranges. Nothing is kept between calls.
 */
#include "SdlKeys.h"

#include <cstddef>

namespace backend {

namespace {

// Count keys from First on each side, in step.
struct TKeyRange {
  SDL_Keycode First;
  WORD Vk;
  int Count;
};

// A range needs codes that run on without a gap on both sides: F5 is 4 past SDLK_F1, so it gives
// 112 + 4 = 116.
constexpr TKeyRange kKeys[] = {
    {SDLK_a, 'A', 26},
    {SDLK_0, '0', 10},
    {SDLK_F1, 112, 12},
    {SDLK_RETURN, VK_RETURN, 1},
    {SDLK_KP_ENTER, VK_RETURN, 1},
    {SDLK_ESCAPE, VK_ESCAPE, 1},
    {SDLK_UP, VK_UP, 1},
    {SDLK_DOWN, VK_DOWN, 1},
    {SDLK_LEFT, VK_LEFT, 1},
    {SDLK_RIGHT, VK_RIGHT, 1},
    {SDLK_HOME, VK_HOME, 1},
    {SDLK_END, VK_END, 1},
    {SDLK_PAGEUP, VK_PRIOR, 1},
    {SDLK_PAGEDOWN, VK_NEXT, 1},
    {SDLK_INSERT, VK_INSERT, 1},
    {SDLK_DELETE, VK_DELETE, 1},
    {SDLK_SPACE, VK_SPACE, 1},
    {SDLK_TAB, VK_TAB, 1},
    {SDLK_BACKSPACE, VK_BACK, 1},
    {SDLK_LSHIFT, VK_SHIFT, 1},
    {SDLK_RSHIFT, VK_SHIFT, 1},
    {SDLK_LCTRL, VK_CONTROL, 1},
    {SDLK_RCTRL, VK_CONTROL, 1},
    {SDLK_LALT, VK_MENU, 1},
    {SDLK_RALT, VK_MENU, 1},
};

// The keypad: its key, and what it is with NumLock off and on.
struct TKeypadKey {
  SDL_Keycode Key;
  WORD NumLockOff;
  WORD NumLockOn;
};

// Keypad 5 moves nothing, so with NumLock off it gives 0, as an unknown key does.
constexpr TKeypadKey kKeypad[] = {
    {SDLK_KP_0, VK_INSERT, VK_NUMPAD0},      {SDLK_KP_1, VK_END, VK_NUMPAD0 + 1},
    {SDLK_KP_2, VK_DOWN, VK_NUMPAD0 + 2},    {SDLK_KP_3, VK_NEXT, VK_NUMPAD0 + 3},
    {SDLK_KP_4, VK_LEFT, VK_NUMPAD0 + 4},    {SDLK_KP_5, 0, VK_NUMPAD0 + 5},
    {SDLK_KP_6, VK_RIGHT, VK_NUMPAD0 + 6},   {SDLK_KP_7, VK_HOME, VK_NUMPAD0 + 7},
    {SDLK_KP_8, VK_UP, VK_NUMPAD0 + 8},      {SDLK_KP_9, VK_PRIOR, VK_NUMPAD0 + 9},
    {SDLK_KP_PERIOD, VK_DELETE, VK_DECIMAL},
};

}  // namespace

WORD VirtualKey(SDL_Keycode key, Uint16 mod) {
  for (const TKeypadKey& k : kKeypad) {
    if (k.Key == key) return (mod & KMOD_NUM) ? k.NumLockOn : k.NumLockOff;
  }
  for (const TKeyRange& r : kKeys) {
    // The end is exclusive: 26 from SDLK_a takes in z and stops there.
    if (key >= r.First && key < r.First + r.Count) {
      return static_cast<WORD>(r.Vk + (key - r.First));
    }
  }
  return 0;
}

TShiftState ShiftState(Uint16 mod) {
  TShiftState s = 0;
  if (mod & KMOD_SHIFT) s |= ssShift;
  if (mod & KMOD_ALT) s |= ssAlt;
  if (mod & KMOD_CTRL) s |= ssCtrl;
  return s;
}

}  // namespace backend
