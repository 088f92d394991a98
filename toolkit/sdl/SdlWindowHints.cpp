/*
 * Reaches past SDL to the native window and sets what SDL leaves out, with the X11, Windows or
 * empty variant of each function chosen at compile time. The calls that take a window look up its
 * native handles afresh each time and do nothing, or return -1, when SDL runs on another window
 * system. ChooseFramebufferVisual is the exception: it has no window and leaves its choice in an
 * SDL hint and an environment variable, so it must run before SDL starts video.
 */
#include "SdlWindowHints.h"

#include <SDL.h>

// SDL's window-system header brings the window system's own along: only
// where they are there.
#if defined(TITLESCREEN_HAVE_X11) && defined(SDL_VIDEO_DRIVER_X11)
#define TITLESCREEN_X11_HINTS 1
#endif
#if defined(TITLESCREEN_X11_HINTS) || defined(_WIN32)
#include <SDL_syswm.h>
#define TITLESCREEN_WM_INFO 1
#endif
#if defined(_WIN32)
#include <windows.h>
#endif
#if defined(TITLESCREEN_X11_HINTS)
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <string>
#endif

namespace backend {

namespace {

#if defined(TITLESCREEN_WM_INFO)
// SDL reads the version the caller was built with from info before filling it, so the version has
// to be set first. On false the rest of info must not be read.
bool WindowInfo(SDL_Window* window, SDL_SysWMinfo& info) {
  SDL_VERSION(&info.version);
  return window && SDL_GetWindowWMInfo(window, &info);
}
#endif

#if defined(TITLESCREEN_X11_HINTS)
// Null when the window is not on X11, which an X11 build can still meet when SDL picks another
// driver; xwindow is then left as it was. The display is SDL's own connection, so callers must not
// close it.
Display* X11Display(SDL_Window* window, Window* xwindow) {
  SDL_SysWMinfo info;
  if (!WindowInfo(window, info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
  if (xwindow) *xwindow = info.info.x11.window;
  return info.info.x11.display;
}
#endif

}  // namespace

void SetStyleHints(SDL_Window* window, const TWindowStyle& style) {
#if defined(TITLESCREEN_X11_HINTS)
  Window xwindow = 0;
  if (Display* display = X11Display(window, &xwindow)) {
    // The Motif window-manager hints: five longs, flags first, then the
    // functions the window manager offers and the decorations it draws.
    constexpr unsigned long kHasFunctions = 1, kHasDecorations = 2;
    constexpr unsigned long kFunctionResize = 2, kFunctionMove = 4, kFunctionMinimize = 8,
                            kFunctionMaximize = 16, kFunctionClose = 32;
    constexpr unsigned long kDecorBorder = 2, kDecorResizeHandle = 4, kDecorTitle = 8,
                            kDecorMenu = 16, kDecorMinimize = 32, kDecorMaximize = 64;
    // Moving is offered even without a border. A bordered, fixed-size window with a system menu
    // and a minimise box gets functions 4 + 32 + 8 = 44 and decorations 2 + 8 + 16 + 32 = 58.
    unsigned long functions = kFunctionMove, decorations = 0;
    if (style.Border) decorations |= kDecorBorder;
    if (style.Resizable) {
      functions |= kFunctionResize;
      if (style.Border) decorations |= kDecorResizeHandle;
    }
    if (style.Border && style.SystemMenu) {
      functions |= kFunctionClose;
      decorations |= kDecorTitle | kDecorMenu;
      if (style.Minimize) {
        functions |= kFunctionMinimize;
        decorations |= kDecorMinimize;
      }
      // Maximising changes the size, so a window that is not resizable gets no such function or
      // button.
      if (style.Maximize && style.Resizable) {
        functions |= kFunctionMaximize;
        decorations |= kDecorMaximize;
      }
    }
    // Xlib takes format 32 data as an array of C longs, even where a long has 64 bits, so the
    // element type must stay long. The last two fields are zero and no flag announces them.
    const unsigned long hints[5] = {kHasFunctions | kHasDecorations, functions, decorations, 0, 0};
    const Atom property = XInternAtom(display, "_MOTIF_WM_HINTS", False);
    XChangeProperty(display, xwindow, property, property, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(hints), 5);
    XFlush(display);
  }
#elif defined(_WIN32)
  SDL_SysWMinfo info;
  if (WindowInfo(window, info) && info.subsystem == SDL_SYSWM_WINDOWS && style.Border) {
    HWND hwnd = info.info.win.window;
    LONG_PTR bits = GetWindowLongPtrW(hwnd, GWL_STYLE);
    const LONG_PTR boxes = WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    // All three bits are cleared before the wanted ones are set, so a box that was dropped from
    // the style goes away while the other style bits stay as they were.
    bits &= ~boxes;
    if (style.SystemMenu) {
      bits |= WS_SYSMENU;
      if (style.Minimize) bits |= WS_MINIMIZEBOX;
      if (style.Maximize && style.Resizable) bits |= WS_MAXIMIZEBOX;
    }
    SetWindowLongPtrW(hwnd, GWL_STYLE, bits);
    // Windows caches the frame, and SWP_FRAMECHANGED makes it apply the new style bits. The other
    // flags keep position, size, stacking and activation, so the zeros are ignored.
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }
#else
  (void)window;
  (void)style;
#endif
}

int WindowSystemConnection(SDL_Window* window, bool& queued) {
  queued = false;
#if defined(TITLESCREEN_X11_HINTS)
  Display* display = X11Display(window, nullptr);
  if (!display) return -1;
  // A request left in Xlib's buffer during the wait would never reach the server, and its answer
  // could not end the wait.
  XFlush(display);
  // Events that Xlib has read already were taken by the caller's last
  // poll of SDL's queue; new ones make the connection readable.
  queued = XEventsQueued(display, QueuedAlready) > 0;
  return ConnectionNumber(display);
#else
  (void)window;
  return -1;
#endif
}

void SetCaptionHints(SDL_Window* window, const std::string& caption) {
#if defined(TITLESCREEN_X11_HINTS)
  Window xwindow = 0;
  Display* display = X11Display(window, &xwindow);
  if (!display) return;
  const auto* bytes = reinterpret_cast<const unsigned char*>(caption.data());
  // The length counts bytes, not characters, as format 8 properties require.
  const int length = static_cast<int>(caption.size());
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  XChangeProperty(display, xwindow, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8,
                  PropModeReplace, bytes, length);
  bool ascii = true;
  for (unsigned char c : caption) ascii = ascii && c < 0x80;
  // XA_STRING is Latin-1, where the bytes of a UTF-8 sequence would read as separate wrong
  // characters. With such a caption WM_NAME keeps its old value; an empty caption counts as ASCII
  // and clears both names.
  if (ascii) {
    XChangeProperty(display, xwindow, XA_WM_NAME, XA_STRING, 8, PropModeReplace, bytes, length);
  }
  XFlush(display);
#else
  (void)window;
  (void)caption;
#endif
}

int ChooseFramebufferVisual() {
#if defined(TITLESCREEN_X11_HINTS)
  if (!SDL_getenv("DISPLAY")) return 0;
  const char* driver = SDL_getenv("SDL_VIDEODRIVER");
  // With the variable unset SDL may still pick X11, so the check goes on.
  if (driver && SDL_strcasecmp(driver, "x11") != 0) return 0;
  // A connection of our own for the question: SDL has none yet.
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 0;
  const int screen = DefaultScreen(display);
  // Without XRandR SDL makes one display of the default screen; the program
  // asks for no display modes.
  if (screen != 0 && ScreenCount(display) > 1) SDL_SetHint(SDL_HINT_VIDEO_X11_XRANDR, "0");
  const int depth = DefaultDepth(display, screen);
  int unsupported = 0;
  // A default depth of 30 enters here and takes a 24-bit TrueColor visual, or else a 32-bit one.
  // If neither exists, a depth of 8 is returned as unsupported, while 30 still returns 0.
  if (!SDL_getenv("SDL_VIDEO_X11_VISUALID") && depth != 15 && depth != 16 && depth != 24 &&
      depth != 32) {
    XVisualInfo found;
    if (XMatchVisualInfo(display, screen, 24, TrueColor, &found) ||
        XMatchVisualInfo(display, screen, 32, TrueColor, &found)) {
      // The visual's id is passed as decimal text, which SDL's X11 driver reads when it picks a
      // visual.
      const std::string id = std::to_string(found.visualid);
      setenv("SDL_VIDEO_X11_VISUALID", id.c_str(), 1);
    } else if (depth < 15) {
      unsupported = depth;
    }
  }
  XCloseDisplay(display);
  return unsupported;
#else
  return 0;
#endif
}

bool SystemColorOf(int index, TColor& color) {
#if defined(_WIN32)
  // COLORREF keeps red in its lowest byte, as TColor does.
  color = static_cast<TColor>(GetSysColor(index)) & 0xFFFFFF;
  return true;
#else
  (void)index;
  (void)color;
  // color is left untouched, so callers must test the result before using it.
  return false;
#endif
}

}  // namespace backend
