// Which SDL the program runs on: the library that its name for SDL 2
// (libSDL2-2.0.so.0) finds here, asked for its version at run time, since
// one build runs on SDL 2 itself or on sdl2-compat over SDL 3, whichever is
// installed. Some tests concern only the SDLs that behave a certain way.
#pragma once

#include <optional>
#include <string>

namespace e2e {

struct TSdlVersion {
  int Major = 0, Minor = 0, Patch = 0;
  bool AtLeast(int major, int minor) const {
    return Major > major || (Major == major && Minor >= minor);
  }
  std::string Text() const;
};

// Empty when the library or its SDL_GetVersion is not found.
std::optional<TSdlVersion> RunningSdl();

// Empty when SDL's Wayland driver loads an EGL library for every window,
// also one made without SDL_WINDOW_OPENGL (measured: 2.26.5 does; 2.32.4
// and sdl2-compat 2.32.54 over SDL 3.2.10 load none; the versions between
// were not measured, so they count as loading it). Else the reason, for a
// test that is about the EGL library loaded for such a window.
std::string SkipUnlessSdlLoadsEglForEveryWaylandWindow();

}  // namespace e2e
