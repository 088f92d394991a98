// What the backend needs from the window system that SDL has no call for.
// Only SdlBackend.cpp includes this; the window system's own headers stay in
// SdlWindowHints.cpp, where their macros cannot reach the backend's names.
#pragma once

struct SDL_Window;

namespace backend {

// A fixed single border with a title, a window menu, a minimise button and
// no maximise button, where the window system has a way to say so (X11's
// Motif hints, which window managers read). Elsewhere nothing: on Windows a
// window that cannot be resized already has no maximise button.
void SetFixedFrameHints(SDL_Window* window);

// Sends what is buffered for the window system and sleeps until it has
// input for the program or ms milliseconds have passed (ms < 0: no limit).
// False, at once, where the window system offers no such wait (anything
// but X11). Unlike SDL's own wait on X11, this one never sends the window
// a wake-up event: SDL sends that over a second connection, and when the
// window is destroyed just after, the refusal that comes back ends the
// program in Xlib's default error handler.
bool WaitForWindowSystem(SDL_Window* window, int ms);

}  // namespace backend
