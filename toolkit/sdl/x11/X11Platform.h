// X11: what the backend tells the window manager through Xlib beyond SDL
// (Motif hints, names, the class), its own wait on the X connection, and
// the checks of the screen before SDL's video starts. Built where Xlib is
// found and SDL has its X11 driver.
#pragma once

#include <memory>

#include "common/Platform.h"

namespace backend {

// Before SDL's video starts, where SDL may draw on an X server: the
// environment SDL and Xlib read, and a visual SDL's framebuffer can fill.
// Throws Exception where the screen has no visual the program can draw
// with (an 8-bit screen), before SDL meets it.
void PrepareX11Video(const TStartOptions& options);
// Once SDL's video has started, on whichever driver: takes back what
// PrepareX11Video set for that start alone.
void X11VideoStarted();
std::unique_ptr<TPlatform> MakeX11Platform();

}  // namespace backend
