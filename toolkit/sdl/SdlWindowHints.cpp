#include "SdlWindowHints.h"

#include <SDL.h>

#if defined(TITLESCREEN_HAVE_X11)
#include <SDL_syswm.h>
#if defined(SDL_VIDEO_DRIVER_X11)
#include <poll.h>
#define TITLESCREEN_X11_HINTS 1
#endif
#endif

namespace backend {

#if defined(TITLESCREEN_X11_HINTS)
namespace {

Display* X11Display(SDL_Window* window, Window* xwindow) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) {
    return nullptr;
  }
  if (xwindow) *xwindow = info.info.x11.window;
  return info.info.x11.display;
}

}  // namespace

void SetFixedFrameHints(SDL_Window* window) {
  Window xwindow = 0;
  Display* display = X11Display(window, &xwindow);
  if (!display) return;
  // The Motif window-manager hints: five longs, flags first, then the
  // functions the window manager offers and the decorations it draws.
  constexpr unsigned long kHasFunctions = 1, kHasDecorations = 2;
  constexpr unsigned long kFunctionMove = 4, kFunctionMinimize = 8, kFunctionClose = 32;
  constexpr unsigned long kDecorBorder = 2, kDecorTitle = 8, kDecorMenu = 16, kDecorMinimize = 32;
  const unsigned long hints[5] = {kHasFunctions | kHasDecorations,
                                  kFunctionMove | kFunctionMinimize | kFunctionClose,
                                  kDecorBorder | kDecorTitle | kDecorMenu | kDecorMinimize, 0, 0};
  const Atom property = XInternAtom(display, "_MOTIF_WM_HINTS", False);
  XChangeProperty(display, xwindow, property, property, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(hints), 5);
  XFlush(display);
}

bool WaitForWindowSystem(SDL_Window* window, int ms) {
  Display* display = X11Display(window, nullptr);
  if (!display) return false;
  XFlush(display);
  // Events that Xlib has read already were taken by the caller's last
  // poll of SDL's queue; new ones make the connection readable.
  if (XEventsQueued(display, QueuedAlready) > 0) return true;
  pollfd connection{ConnectionNumber(display), POLLIN, 0};
  poll(&connection, 1, ms);
  return true;
}
#else
void SetFixedFrameHints(SDL_Window*) {}
bool WaitForWindowSystem(SDL_Window*, int) { return false; }
#endif

}  // namespace backend
