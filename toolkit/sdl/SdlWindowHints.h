// What the backend needs from the window system that SDL has no call for.
// Only SdlBackend.cpp includes this; the window system's own headers stay in
// SdlWindowHints.cpp, where their macros cannot reach the backend's names.
#pragma once

#include <string>

#include "Backend.h"

struct SDL_Window;

namespace backend {

// Tells the window manager which of its functions and decorations the
// window has, where the window system has a way to say so beyond SDL's
// resizable flag: X11's Motif hints, which window managers read, and the
// window's style bits on Windows (minimise and maximise boxes, the window
// menu). Elsewhere nothing.
void SetStyleHints(SDL_Window* window, const TWindowStyle& style);

// The window system's connection as a file descriptor to wait on, after
// sending what is buffered for it; -1 where there is none to wait on
// (anything but X11). queued: events are already read from it and wait in
// the client library, so there is nothing to wait for.
//
// Unlike SDL's own wait on X11, waiting on the connection never sends the
// window a wake-up event: SDL sends that over a second connection, and when
// the window is destroyed just after, the refusal that comes back ends the
// program in Xlib's default error handler.
int WindowSystemConnection(SDL_Window* window, bool& queued);

// Names the window with its caption where SDL's own naming may fail (X11,
// where SDL converts the caption through the C library's character sets,
// which cannot load when the process may open no more files): the EWMH name
// in UTF-8, and the classic name where the caption is plain ASCII.
void SetCaptionHints(SDL_Window* window, const std::string& caption);

// Before video starts, where SDL will draw on an X server: makes SDL take a
// TrueColor visual that its framebuffer can fill (24 or 32 bits) where the
// screen's default one cannot be (a 30-bit deep-colour screen), unless
// somebody chose a visual already. Returns the default visual's depth when
// the screen has no visual the program can draw with (an 8-bit screen), 0
// otherwise.
// On a server of several screens with DISPLAY naming one but the first, SDL
// is kept to that screen alone: it lists every screen's outputs in one
// space where each screen's start at (0, 0), so a window placed by its
// position would always land on the first screen.
int ChooseFramebufferVisual();

// The system's colour for a system colour index, where it has one (Windows);
// false elsewhere.
bool SystemColorOf(int index, TColor& color);

}  // namespace backend
