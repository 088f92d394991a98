// SDL's keys as the toolkit's virtual-key codes. Private to the SDL backend
// and its tests.
#pragma once

#include <SDL.h>

#include "Types.h"

namespace backend {

// The virtual key of an SDL key-down; 0 for a key the toolkit has no code
// for. Keypad Enter is Enter. The keypad's digits and point are the
// navigation keys with NumLock off (8 Up, 2 Down, 4 Left, 6 Right, 7 Home,
// 1 End, 9 Page Up, 3 Page Down, 0 Insert, point Delete), as Windows gives
// them to programs, and VK_NUMPAD0 .. VK_NUMPAD9 and VK_DECIMAL with it on.
WORD VirtualKey(SDL_Keycode key, Uint16 mod);

TShiftState ShiftState(Uint16 mod);

}  // namespace backend
