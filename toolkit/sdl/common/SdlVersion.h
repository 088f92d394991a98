// Which SDL the program runs on, for what differs between them.
#pragma once

#include <SDL.h>

namespace backend {

// The SDL linked at run time is at least major.minor.patch.
inline bool SdlAtLeast(int major, int minor, int patch) {
  SDL_version v;
  SDL_GetVersion(&v);
  return SDL_VERSIONNUM(v.major, v.minor, v.patch) >= SDL_VERSIONNUM(major, minor, patch);
}

// SDL 3 beneath sdl2-compat, whose versions are 2.x.50 and on.
inline bool SdlIsCompat() {
  SDL_version v;
  SDL_GetVersion(&v);
  return v.major == 2 && v.patch >= 50;
}

}  // namespace backend
