#include "X11Platform.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <cstdlib>
#include <string>

#include "Errors.h"
#include "common/MesaSettings.h"
#include "common/PollWait.h"

namespace backend {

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

// Whether SDL's video, once started, may take its X11 driver: named, or
// none named and a display to open. SDL 2 tries X11 before Wayland; SDL 3
// (under sdl2-compat) tries first a compositor that offers what it prefers
// (wp_fifo_manager_v1), then X11. An X server of its own beside a Wayland
// session is taken for one SDL would use.
bool SdlMayTakeX11() {
  if (!SDL_getenv("DISPLAY")) return false;
  const char* driver = SDL_getenv("SDL_VIDEODRIVER");
  return !driver || SDL_strcasecmp(driver, "x11") == 0;
}

// The Motif window-manager hints: five longs, flags first, then the
// functions the window manager offers and the decorations it draws.
void SetStyleHints(Display* display, Window xwindow, const TWindowStyle& style) {
  constexpr unsigned long kHasFunctions = 1, kHasDecorations = 2;
  constexpr unsigned long kFunctionResize = 2, kFunctionMove = 4, kFunctionMinimize = 8,
                          kFunctionMaximize = 16, kFunctionClose = 32;
  constexpr unsigned long kDecorBorder = 2, kDecorResizeHandle = 4, kDecorTitle = 8,
                          kDecorMenu = 16, kDecorMinimize = 32, kDecorMaximize = 64;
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
    if (style.Maximize && style.Resizable) {
      functions |= kFunctionMaximize;
      decorations |= kDecorMaximize;
    }
  }
  const unsigned long hints[5] = {kHasFunctions | kHasDecorations, functions, decorations, 0, 0};
  const Atom property = XInternAtom(display, "_MOTIF_WM_HINTS", False);
  XChangeProperty(display, xwindow, property, property, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(hints), 5);
}

// Names the window with its caption where SDL's own naming may fail (SDL
// converts the caption through the C library's character sets, which cannot
// load when the process may open no more files): the EWMH name in UTF-8,
// and the classic name where the caption is plain ASCII.
void SetCaptionHints(Display* display, Window xwindow, const std::string& caption) {
  const auto* bytes = reinterpret_cast<const unsigned char*>(caption.data());
  const int length = static_cast<int>(caption.size());
  const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
  XChangeProperty(display, xwindow, XInternAtom(display, "_NET_WM_NAME", False), utf8, 8,
                  PropModeReplace, bytes, length);
  bool ascii = true;
  for (unsigned char c : caption) ascii = ascii && c < 0x80;
  if (ascii) {
    XChangeProperty(display, xwindow, XA_WM_NAME, XA_STRING, 8, PropModeReplace, bytes, length);
  }
}

// The desktop matches windows to the program's desktop entry, and so to its
// name and icon in docks and task switchers, by the window's class. SDL 2
// sets both parts from SDL_VIDEO_X11_WMCLASS; SDL 3 (sdl2-compat 2.32.54)
// only the class, the instance being the program file's name. Set here,
// both parts alike, before the window is mapped, on every SDL.
void SetClass(Display* display, Window xwindow) {
  const char* name = SDL_getenv("SDL_VIDEO_X11_WMCLASS");
  std::string both = name && *name ? name : TITLESCREEN_APP_ID;
  XClassHint hint;
  hint.res_name = both.data();
  hint.res_class = both.data();
  XSetClassHint(display, xwindow, &hint);
}

class TX11Platform final : public TPlatform {
 public:
  void WindowMade(SDL_Window* window, const std::string& caption,
                  const TWindowStyle& style) override {
    Window xwindow = 0;
    Display* display = X11Display(window, &xwindow);
    if (!display) return;
    SetClass(display, xwindow);
    SetCaptionHints(display, xwindow, caption);
    SetStyleHints(display, xwindow, style);
    XFlush(display);
  }

  void CaptionChanged(SDL_Window* window, const std::string& caption) override {
    Window xwindow = 0;
    if (Display* display = X11Display(window, &xwindow)) {
      SetCaptionHints(display, xwindow, caption);
      XFlush(display);
    }
  }

  // Waits on the X connection itself. Unlike SDL's own wait on X11, it never
  // sends the window a wake-up event: SDL sends that over a second
  // connection, and when the window is destroyed just after, the refusal
  // that comes back ends the program in Xlib's default error handler.
  TWaitEnd Wait(const TWaitContext& context, int ms) override {
    int connection = -1;
    if (Display* display = X11Display(context.Window, nullptr)) {
      XFlush(display);
      // Events that Xlib has read already were taken by the last look at
      // SDL's queue; new ones make the connection readable.
      if (XEventsQueued(display, QueuedAlready) > 0) return TWaitEnd::MayHaveCome;
      connection = ConnectionNumber(display);
    }
    return Wait_.Wait(connection, context.WatchingBorders, ms);
  }
  bool TakeForeignEvent(SDL_Event& event) override { return Wait_.TakeForeignEvent(event); }

  // SDL's move, and where a window manager has framed the window, the same
  // asked of it by its own protocol (EWMH's _NET_MOVERESIZE_WINDOW). SDL
  // 2.32.4 moves a window that keeps its size to where it last knew it with
  // every change of its least and largest size, and then takes its own
  // request for done; SDL 3 (sdl2-compat 2.32.54 over 3.2.10) moves the
  // window itself once mapped, after which openbox leaves it where it is
  // at SDL's move requests. Either way the window stays off-centre by its
  // borders; 2.26.5 needs only SDL's move, and the request changes nothing
  // there.
  void PlaceWindow(SDL_Window* window, int x, int y) override {
    SDL_SetWindowPosition(window, x, y);
    int top = 0, left = 0, bottom = 0, right = 0;
    if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) ||
        SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0 ||
        !TBorders{left, top, right, bottom}.Known()) {
      return;
    }
    Window xwindow = 0;
    Display* display = X11Display(window, &xwindow);
    if (!display) return;
    // The frame's top left, north-west gravity, x and y only, from an
    // application.
    constexpr long kX = 1L << 8, kY = 1L << 9, kFromApplication = 1L << 12;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = xwindow;
    e.xclient.message_type = XInternAtom(display, "_NET_MOVERESIZE_WINDOW", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = NorthWestGravity | kX | kY | kFromApplication;
    e.xclient.data.l[1] = x - left;
    e.xclient.data.l[2] = y - top;
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(display);
  }

 private:
  TPollWait Wait_;
};

}  // namespace

void PrepareX11Video(const TStartOptions& options) {
  // The class SDL 2 gives its windows (SetClass); a name somebody chose is
  // left alone.
  setenv("SDL_VIDEO_X11_WMCLASS", TITLESCREEN_APP_ID, 0);
  // Xlib gives every window SDL makes an input method, and its own one
  // first reads the locale's whole table of compose sequences: thousands of
  // them, a third of a 320 x 200 start-up. The program reads keys, never
  // text, so it has no use for them; a table somebody named is left alone.
  setenv("XCOMPOSEFILE", "/dev/null", 0);
  TuneMesa(options);
  if (!SdlMayTakeX11()) return;
  // No input method server (XMODIFIERS names the desktop's: IBus, fcitx5)
  // for a program that reads no text: Xlib's own stands in. Opening the
  // server's (a handshake as SDL starts) sometimes never returned with
  // fcitx5 5.1 under SDL 3.
  setenv("XMODIFIERS", "@im=none", 1);
  // A connection of our own for the questions: SDL has none yet.
  Display* display = XOpenDisplay(nullptr);
  if (!display) return;
  const int screen = DefaultScreen(display);
  // On a server of several screens with DISPLAY naming one but the first,
  // SDL is kept to that screen alone: it lists every screen's outputs in
  // one space where each screen's start at (0, 0), so a window placed by
  // its position would always land on the first screen. Without XRandR SDL
  // makes one display of the default screen; the program asks for no
  // display modes.
  if (screen != 0 && ScreenCount(display) > 1) SDL_SetHint(SDL_HINT_VIDEO_X11_XRANDR, "0");
  // SDL's framebuffer fills 16, 24 and 32-bit visuals. Where the default
  // one is another (a 30-bit deep-colour screen) SDL is given a TrueColor
  // visual of 24 or 32 bits, unless somebody chose one already. An 8-bit
  // screen has none: SDL 2 starts on it and cannot draw there, and SDL 3
  // (sdl2-compat 2.32.54 over 3.2.10) crashes while its video starts. It
  // is told here, before SDL meets the screen, on every SDL.
  const int depth = DefaultDepth(display, screen);
  int unsupported = 0;
  if (!SDL_getenv("SDL_VIDEO_X11_VISUALID") && depth != 15 && depth != 16 && depth != 24 &&
      depth != 32) {
    XVisualInfo found;
    if (XMatchVisualInfo(display, screen, 24, TrueColor, &found) ||
        XMatchVisualInfo(display, screen, 32, TrueColor, &found)) {
      const std::string id = std::to_string(found.visualid);
      setenv("SDL_VIDEO_X11_VISUALID", id.c_str(), 1);
    } else if (depth < 15) {
      unsupported = depth;
    }
  }
  XCloseDisplay(display);
  if (unsupported != 0) {
    throw Exception("The screen's colour depth (" + std::to_string(unsupported) +
                    " bits) is not supported");
  }
}

std::unique_ptr<TPlatform> MakeX11Platform() { return std::make_unique<TX11Platform>(); }

}  // namespace backend
