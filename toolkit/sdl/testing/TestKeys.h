// SDL's key events as the tests make them: the way back from the toolkit's
// virtual keys, found through the backend's own translation.
#pragma once

#include <SDL.h>

#include "Types.h"

namespace backend {

// The keypad's keys with NumLock on: their virtual keys come with it.
bool NumLockKey(WORD vk);
// The SDL key whose key-down the backend turns into vk: the main
// keyboard's where the keypad gives it too; SDLK_UNKNOWN for none.
SDL_Keycode SdlKeyFor(WORD vk);
// SDL's modifiers for a shift state (the left-hand keys').
Uint16 SdlModFor(TShiftState shift);

}  // namespace backend
