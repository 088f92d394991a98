#include "TestKeys.h"

#include "SdlKeys.h"

namespace backend {

bool NumLockKey(WORD vk) { return (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD0 + 9) || vk == VK_DECIMAL; }

SDL_Keycode SdlKeyFor(WORD vk) {
  if (vk == 0) return SDLK_UNKNOWN;
  const Uint16 mod = NumLockKey(vk) ? KMOD_NUM : 0;
  // SDL's printable keys, then those it names by scancode in their order,
  // where the main keyboard's come before the keypad's.
  for (SDL_Keycode key = 1; key < 128; ++key) {
    if (VirtualKey(key, mod) == vk) return key;
  }
  for (int code = 0; code < SDL_NUM_SCANCODES; ++code) {
    const SDL_Keycode key = SDL_SCANCODE_TO_KEYCODE(code);
    if (VirtualKey(key, mod) == vk) return key;
  }
  return SDLK_UNKNOWN;
}

Uint16 SdlModFor(TShiftState shift) {
  Uint16 mod = 0;
  if (shift & ssShift) mod |= KMOD_LSHIFT;
  if (shift & ssAlt) mod |= KMOD_LALT;
  if (shift & ssCtrl) mod |= KMOD_LCTRL;
  return mod;
}

}  // namespace backend
