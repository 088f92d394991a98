#include "X11Platform.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xresource.h>
#include <X11/Xutil.h>
#if defined(TITLESCREEN_X11_XRANDR)
#include <X11/extensions/Xrandr.h>
#endif
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Errors.h"
#include "common/SdlVersion.h"
#include "mesa/MesaSettings.h"
#include "posix/PollWait.h"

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

// Whether a Wayland compositor is there for SDL to take: named, or at the
// socket libwayland tries when none is named.
bool WaylandReachable() {
  const char* named = SDL_getenv("WAYLAND_DISPLAY");
  if (named && *named) return true;
  const char* runtime = SDL_getenv("XDG_RUNTIME_DIR");
  return runtime && *runtime && access((std::string(runtime) + "/wayland-0").c_str(), F_OK) == 0;
}

// XCOMPOSEFILE was set for SDL's start of its X11 video, to be taken back.
bool gComposeCleared = false;
// XMODIFIERS likewise, and what it was before (none: unset).
bool gModifiersSet = false;
std::optional<std::string> gModifiers;

#if defined(TITLESCREEN_X11_XRANDR)
// RandR's own errors (an output, CRTC or mode unknown) come when one went
// away between SDL's hearing of it and its asking about it, as SDL 3 does
// while monitors are switched off; Xlib's default handler would end the
// program. Every other error goes to the handler there was.
int gRandRErrorBase = -1;
XErrorHandler gPreviousErrorHandler = nullptr;

int PassOverRandRErrors(Display* display, XErrorEvent* error) {
  if (gRandRErrorBase >= 0 && error->error_code >= gRandRErrorBase &&
      error->error_code <= gRandRErrorBase + RRNumberErrors - 1) {
    return 0;
  }
  return gPreviousErrorHandler ? gPreviousErrorHandler(display, error) : 0;
}
#endif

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

// The whole-number scale the desktop gives GTK programs, in 120ths:
// GDK_SCALE where it is a whole number of at least 1, else the X resource
// Xft.dpi over 96 rounded down (at least 1), else 1. Never a fraction: X
// has no scale of its own, and a window drawn at 1.5 would blend.
int DesktopScale120(Display* display) {
  if (const char* gdk = SDL_getenv("GDK_SCALE"); gdk && *gdk) {
    char* end = nullptr;
    const long scale = std::strtol(gdk, &end, 10);
    if (*end == '\0' && scale >= 1 && scale <= 16) return static_cast<int>(scale) * 120;
  }
  const char* resources = display ? XResourceManagerString(display) : nullptr;
  if (!resources) return 120;
  XrmInitialize();
  XrmDatabase database = XrmGetStringDatabase(resources);
  if (!database) return 120;
  int scale = 1;
  char* type = nullptr;
  XrmValue value{};
  if (XrmGetResource(database, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr) {
    const double dpi = std::strtod(value.addr, nullptr);
    if (std::isfinite(dpi) && dpi >= 96.0) scale = static_cast<int>(std::min(dpi / 96.0, 16.0));
  }
  XrmDestroyDatabase(database);
  return scale * 120;
}

// Read once, as the program's video starts; 1 where no X server is asked.
int gDesktopScale120 = 120;

// How long a window manager that offers to tell a window's borders before
// it is mapped gets to answer; openbox answers within a millisecond or two.
constexpr Uint32 kFrameExtentsWaitMs = 250;

// Whether the running window manager says (EWMH's _NET_SUPPORTED) that it
// tells a window's borders before mapping it (_NET_REQUEST_FRAME_EXTENTS).
bool OffersFrameExtents(Display* display) {
  const Atom supported = XInternAtom(display, "_NET_SUPPORTED", False);
  const Atom request = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, DefaultRootWindow(display), supported, 0, 4096, False, XA_ATOM,
                         &type, &format, &count, &after, &data) != Success ||
      !data) {
    return false;
  }
  bool offered = false;
  if (type == XA_ATOM && format == 32) {
    const auto* atoms = reinterpret_cast<const Atom*>(data);
    for (unsigned long i = 0; i < count && !offered; ++i) offered = atoms[i] == request;
  }
  XFree(data);
  return offered;
}

// The borders the window manager has set on the window (EWMH's
// _NET_FRAME_EXTENTS: left, right, top, bottom; all 0 for a window it draws
// none around); false while it has set none.
bool FrameExtents(Display* display, Window xwindow, TBorders& borders) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, xwindow, XInternAtom(display, "_NET_FRAME_EXTENTS", False), 0, 4,
                         False, XA_CARDINAL, &type, &format, &count, &after, &data) != Success) {
    return false;
  }
  const bool set = data && type == XA_CARDINAL && format == 32 && count == 4;
  if (set) {
    const auto* values = reinterpret_cast<const long*>(data);
    borders = TBorders{static_cast<std::int32_t>(values[0]), static_cast<std::int32_t>(values[2]),
                       static_cast<std::int32_t>(values[1]), static_cast<std::int32_t>(values[3])};
  }
  if (data) XFree(data);
  return set;
}

// How long a window manager gets to grant a resize of a window it does not
// show yet; openbox grants one within a millisecond.
constexpr Uint32 kConfigureWaitMs = 100;

// A window not yet mapped is configured (resized) by Xlib first, and the
// call waits, looking every millisecond, until the server has it so (a
// window manager grants such requests itself, a little later): SDL 2.32
// then finds the window as it asks for it at its first look, where it
// would otherwise sleep 10 ms before looking again. The request is SDL's to
// make all the same, so that SDL knows how large the window is. Nothing is
// done for a mapped window.
template <typename TConfigure, typename TDone>
void ConfigureHidden(SDL_Window* window, TConfigure configure, TDone done) {
  if (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) return;
  Window xwindow = 0;
  Display* display = X11Display(window, &xwindow);
  if (!display) return;
  configure(display, xwindow);
  const Uint32 end = SDL_GetTicks() + kConfigureWaitMs;
  for (;;) {
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, xwindow, &attributes) || done(attributes) ||
        SDL_TICKS_PASSED(SDL_GetTicks(), end)) {
      return;
    }
    poll(nullptr, 0, 1);
  }
}

// SDL 3 (beneath sdl2-compat) takes a window's new size from the server's
// word of it (ConfigureNotify) as it pumps its events, and until then, when
// it is not told to wait for the resize, still tells the old size. The
// resize of a window not yet mapped, which the server has granted already
// (ConfigureHidden), is waited for by pumping SDL's events until SDL tells
// the new size (the events pumped stay queued), so that the window's outer
// size, and the centring by it, is taken from the new one. SDL 2 tells it
// at once.
void AwaitSdlSize(SDL_Window* window, int width, int height) {
  const Uint32 end = SDL_GetTicks() + kConfigureWaitMs;
  for (;;) {
    int w = 0, h = 0;
    SDL_GetWindowSize(window, &w, &h);
    if ((w == width && h == height) || SDL_TICKS_PASSED(SDL_GetTicks(), end)) return;
    SDL_PumpEvents();
    SDL_GetWindowSize(window, &w, &h);
    if (w == width && h == height) return;
    poll(nullptr, 0, 1);
  }
}

// While it lives, the window operations SDL is asked for on a window not
// yet mapped are not waited for. sdl2-compat asks SDL 3 to wait for every
// window operation to take effect, as SDL 2's did, by this hint; for a
// window nobody sees SDL 3 then sleeps 10 ms for each change of its least
// or largest size, whose only effect is a hint to the window manager, and
// each move, which it keeps to make when it maps the window. SDL 2 sets
// no such hint, and there is nothing to do; the hint's value is given back
// at the end, and where somebody set it in the environment it stands.
class TNoWaitWhileHidden {
 public:
  explicit TNoWaitWhileHidden(SDL_Window* window) {
    if (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) return;
    const char* value = SDL_GetHint(kHint);
    if (!value || SDL_strcmp(value, "0") == 0) return;
    Old_ = value;
    Set_ = SDL_SetHint(kHint, "0") == SDL_TRUE;
  }
  ~TNoWaitWhileHidden() {
    if (Set_) SDL_SetHint(kHint, Old_.c_str());
  }
  TNoWaitWhileHidden(const TNoWaitWhileHidden&) = delete;
  TNoWaitWhileHidden& operator=(const TNoWaitWhileHidden&) = delete;

 private:
  static constexpr const char* kHint = "SDL_VIDEO_SYNC_WINDOW_OPERATIONS";
  std::string Old_;
  bool Set_ = false;
};

// Whether the server refused what SetPictureBackground asked of it.
bool gPictureRefused = false;
// The pixels of a band of a background's rows (256 KB).
constexpr unsigned kBackgroundBandPixels = 65536;

// Makes first the window's background, so that the X server itself paints
// it where the window appears, ahead of the first frame the window's own
// drawing puts there: otherwise the server paints the window's background
// colour first (SDL 3 under a window manager shows black for a moment).
// Only for a window whose pixels are 32 bits of a true-colour visual, as
// SDL's framebuffer needs them; elsewhere nothing changes. The pixmap is
// the server's to keep while it is the background; ours goes at once.
bool SetPictureBackground(Display* display, Window xwindow, const TPixelsView& first) {
  if (!first.Pixels || first.Width <= 0 || first.Height <= 0) return false;
  XWindowAttributes a{};
  if (!XGetWindowAttributes(display, xwindow, &a) || !a.visual ||
      (a.visual->c_class != TrueColor && a.visual->c_class != DirectColor)) {
    return false;
  }
  const auto shift = [](unsigned long mask) {
    int s = 0;
    while (mask && !(mask & 1)) {
      mask >>= 1;
      ++s;
    }
    return mask == 0xFF ? s : -1;  // 8 bits a channel, or none of ours
  };
  const int red = shift(a.visual->red_mask), green = shift(a.visual->green_mask),
            blue = shift(a.visual->blue_mask);
  if (red < 0 || green < 0 || blue < 0) return false;
  const auto width = static_cast<unsigned>(first.Width);
  const auto height = static_cast<unsigned>(first.Height);
  // The picture goes a band of rows at a time through one small buffer, so
  // that the server takes in a band while the next is made. XDestroyImage
  // frees an image's data with free(): the image is made without data and
  // lent the buffer.
  const unsigned bandRows = std::max(1u, std::min(height, kBackgroundBandPixels / width));
  std::vector<std::uint32_t> band(static_cast<std::size_t>(width) * bandRows);
  std::unique_ptr<XImage, void (*)(XImage*)> image(
      XCreateImage(display, a.visual, static_cast<unsigned>(a.depth), ZPixmap, 0, nullptr, width,
                   bandRows, 32, 0),
      [](XImage* i) {
        i->data = nullptr;
        XDestroyImage(i);
      });
  if (!image || image->bits_per_pixel != 32 ||
      image->bytes_per_line != static_cast<int>(width * 4)) {
    return false;
  }
  image->data = reinterpret_cast<char*>(band.data());
  // A server short of memory for a large picture refuses the pixmap, which
  // Xlib's default handler would end the program for: the refusal is
  // caught, and the window then appears as it would without.
  gPictureRefused = false;
  const XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) {
    gPictureRefused = true;
    return 0;
  });
  const Pixmap pixmap =
      XCreatePixmap(display, xwindow, width, height, static_cast<unsigned>(a.depth));
  GC gc = XCreateGC(display, pixmap, 0, nullptr);
  for (unsigned top = 0; top < height; top += bandRows) {
    const unsigned rows = std::min(bandRows, height - top);
    const TColor* from = first.Pixels + static_cast<std::size_t>(top) * width;
    const std::size_t count = static_cast<std::size_t>(rows) * width;
    for (std::size_t i = 0; i < count; ++i) {
      const TColor c = from[i];
      band[i] =
          ((c & 0xFFu) << red) | (((c >> 8) & 0xFFu) << green) | (((c >> 16) & 0xFFu) << blue);
    }
    XPutImage(display, pixmap, gc, image.get(), 0, 0, 0, static_cast<int>(top), width, rows);
  }
  XFreeGC(display, gc);
  XSync(display, False);
  if (!gPictureRefused) XSetWindowBackgroundPixmap(display, xwindow, pixmap);
  XFreePixmap(display, pixmap);
  XSync(display, False);
  XSetErrorHandler(previous);
  return !gPictureRefused;
}

class TX11Platform final : public TPlatform {
 public:
  explicit TX11Platform(int scale120) : Scale120_(scale120) {}
  ~TX11Platform() override {
#if defined(TITLESCREEN_X11_XRANDR)
    if (gRandRErrorBase >= 0) XSetErrorHandler(gPreviousErrorHandler);
    gRandRErrorBase = -1;
#endif
  }

  void WindowMade(SDL_Window* window, const std::string& caption,
                  const TWindowStyle& style) override {
    Window xwindow = 0;
    Display* display = X11Display(window, &xwindow);
    if (!display) return;
#if defined(TITLESCREEN_X11_XRANDR)
    int eventBase = 0, errorBase = 0;
    if (gRandRErrorBase < 0 && XRRQueryExtension(display, &eventBase, &errorBase)) {
      gRandRErrorBase = errorBase;
      gPreviousErrorHandler = XSetErrorHandler(PassOverRandRErrors);
    }
#endif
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

  // SDL's X11 sizes and positions are the screen's pixels.
  bool SizesInDevicePixels() const override { return true; }

  // One scale for every output: the desktop's; with no window, that of
  // where new windows open. SDL 2 keeps the monitors it knows while every
  // one is switched off (`xrandr --output ... --off`, or a laptop's lid
  // shut with no other monitor): RandR's active monitors tell, asked a few
  // times a second.
  bool WindowOutput(SDL_Window* window, TOutput& output) override {
    output = TOutput{};
    const bool on = !window || (AnyMonitorOn(window) && TPlatform::WindowOutput(window, output));
    output.Scale120 = Scale120_;
    return on;
  }

  // A window manager that offers it is asked for the borders it will draw
  // around the window before the window is mapped, so that the window is
  // mapped at its outer size and centred by it: moving or resizing a window
  // once a window manager shows it makes SDL 2.32 and SDL 3 wait up to
  // 100 ms for the move, and shows the window first where it does not
  // stay. Without a window manager nobody answers, and nothing is asked.
  bool BordersBeforeMapping(SDL_Window* window, TBorders& borders) override {
    if (TPlatform::BordersBeforeMapping(window, borders)) return true;
    Window xwindow = 0;
    Display* display = X11Display(window, &xwindow);
    if (!display || !OffersFrameExtents(display)) return false;
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = xwindow;
    e.xclient.message_type = XInternAtom(display, "_NET_REQUEST_FRAME_EXTENTS", False);
    e.xclient.format = 32;
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(display);
    const Uint32 end = SDL_GetTicks() + kFrameExtentsWaitMs;
    TBorders answer;
    while (!FrameExtents(display, xwindow, answer)) {
      const int left = static_cast<int>(end - SDL_GetTicks());
      if (left <= 0) return false;
      pollfd connection{ConnectionNumber(display), POLLIN, 0};
      poll(&connection, 1, left);
    }
    // SDL 2 takes the borders from the property's change, which it has
    // read by now or reads on this pump (the events it queues stay queued);
    // SDL 3 reads them only once it maps the window, and then keeps the
    // client where it was asked to be, which is all the same here.
    SDL_PumpEvents();
    if (TPlatform::BordersBeforeMapping(window, borders)) return true;
    borders = answer;
    return borders.Known();
  }

  // A window not yet mapped is resized by Xlib first (ConfigureHidden),
  // then by SDL without SDL 3's wait, and returns once SDL tells the new
  // size (AwaitSdlSize).
  void SetClientSize(SDL_Window* window, int width, int height) override {
    const bool hidden = !(SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN);
    ConfigureHidden(
        window,
        [&](Display* display, Window xwindow) {
          XResizeWindow(display, xwindow, static_cast<unsigned>(width),
                        static_cast<unsigned>(height));
        },
        [&](const XWindowAttributes& a) { return a.width == width && a.height == height; });
    {
      TNoWaitWhileHidden noWait(window);
      SDL_SetWindowSize(window, width, height);
    }
    if (hidden) AwaitSdlSize(window, width, height);
  }

  // SDL 3 maps the window, waits for the map and moves it where it was
  // placed, and under sdl2-compat sleeps 10 ms at a time after that until
  // it sees the window where it expects it, which a window manager that
  // frames it keeps it from seeing: the map is not waited for beyond SDL's
  // own wait.
  //
  // The window appears with first as its background, and is given back a
  // background of none once it shows: the server paints nothing of its own
  // then when part of it is uncovered, and the window keeps what it showed
  // until it is drawn again.
  void MapWindow(SDL_Window* window, const TPixelsView& first) override {
    Window xwindow = 0;
    if (Display* display = X11Display(window, &xwindow)) {
      if (SetPictureBackground(display, xwindow, first)) {
        if (std::find(Backgrounds_.begin(), Backgrounds_.end(), xwindow) == Backgrounds_.end()) {
          Backgrounds_.push_back(xwindow);
        }
      }
    }
    TNoWaitWhileHidden noWait(window);
    SDL_ShowWindow(window);
  }

  // The first exposure of a window that shows comes after the server has
  // painted its background (a window manager maps it a little after our
  // request): the picture has done its part.
  void Exposed(SDL_Window* window) override {
    if (Backgrounds_.empty()) return;
    Window xwindow = 0;
    Display* display = X11Display(window, &xwindow);
    const auto it = std::find(Backgrounds_.begin(), Backgrounds_.end(), xwindow);
    if (!display || it == Backgrounds_.end()) return;
    XWindowAttributes a{};
    if (!XGetWindowAttributes(display, xwindow, &a) || a.map_state != IsViewable) return;
    XSetWindowBackgroundPixmap(display, xwindow, None);
    XFlush(display);
    Backgrounds_.erase(it);
  }

  void KeepSize(SDL_Window* window, int width, int height) override {
    TNoWaitWhileHidden noWait(window);
    TPlatform::KeepSize(window, width, height);
  }

  // SDL's move, and where a window manager has framed the window, the same
  // asked of it by its own protocol (EWMH's _NET_MOVERESIZE_WINDOW). SDL
  // 2.32.4 moves a window that keeps its size to where it last knew it with
  // every change of its least and largest size, and then takes its own
  // request for done; SDL 3 (sdl2-compat 2.32.54 over 3.2.10) moves the
  // window itself once mapped, after which openbox leaves it where it is
  // at SDL's move requests. Either way the window stays off-centre by its
  // borders; 2.26.5 needs only SDL's move, and the request changes nothing
  // there. A window not yet mapped is placed without SDL 3's wait, and on
  // SDL 2 (2.26.5, 2.32.4) it is moved by Xlib alone: SDL 2 moves it and
  // then sleeps 10 ms at a time until it sees it move, which under a window
  // manager that grants the move a little later is one sleep at least (a
  // move of ours before SDL's makes 2.32 wait its whole 100 ms for a change
  // it never sees), and nothing of SDL 2's depends on the move being its
  // own: it learns the window's place from the server as it would after
  // its own. SDL 3 keeps the place it was asked for to make at the map, and
  // is asked.
  void SetClientPosition(SDL_Window* window, int x, int y) override {
    if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) && !SdlIsCompat()) {
      // Where SDL would move it: the frame's top left, as far as SDL knows
      // the borders.
      TBorders known;
      SdlBorders(window, known);
      const int left = x - known.Left, top = y - known.Top;
      ConfigureHidden(
          window,
          [&](Display* display, Window xwindow) { XMoveWindow(display, xwindow, left, top); },
          [&](const XWindowAttributes& a) { return a.x == left && a.y == top; });
      return;
    }
    {
      TNoWaitWhileHidden noWait(window);
      SDL_SetWindowPosition(window, x, y);
    }
    TBorders borders;
    if (!(SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) || !SdlBorders(window, borders) ||
        !borders.Known()) {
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
    e.xclient.data.l[1] = x - borders.Left;
    e.xclient.data.l[2] = y - borders.Top;
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &e);
    XFlush(display);
  }

 private:
  // Windows mapped with a picture for background that have not shown yet.
  std::vector<Window> Backgrounds_;

  bool AnyMonitorOn(SDL_Window* window) {
#if defined(TITLESCREEN_X11_XRANDR)
    constexpr Uint64 kMonitorsLookMs = 250;
    const Uint64 now = SDL_GetTicks64();
    if (MonitorsLooked_ != 0 && now - MonitorsLooked_ < kMonitorsLookMs) return MonitorOn_;
    MonitorsLooked_ = now;
    Display* display = X11Display(window, nullptr);
    // A server without RandR 1.5 tells nothing of its monitors: they are
    // taken for on.
    if (!display) return MonitorOn_ = true;
    if (!RandRAsked_) {
      int major = 0, minor = 0;
      RandRAsked_ = true;
      MonitorsTold_ =
          XRRQueryVersion(display, &major, &minor) && (major > 1 || (major == 1 && minor >= 5));
    }
    if (!MonitorsTold_) return MonitorOn_ = true;
    int count = 0;
    XRRMonitorInfo* monitors = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
    if (monitors) XRRFreeMonitors(monitors);
    return MonitorOn_ = count > 0;
#else
    (void)window;
    return true;
#endif
  }

  TPollWait Wait_;
  int Scale120_;
  Uint64 MonitorsLooked_ = 0;  // SDL_GetTicks64 of the last look; 0 before the first
  bool MonitorOn_ = true;
  bool RandRAsked_ = false;
  bool MonitorsTold_ = false;  // the server has RandR 1.5, which lists monitors
};

}  // namespace

void PrepareX11Video(const TStartOptions& options) {
  // The class SDL 2 gives its windows (SetClass); a name somebody chose is
  // left alone.
  setenv("SDL_VIDEO_X11_WMCLASS", TITLESCREEN_APP_ID, 0);
  TuneMesa(options);
  gDesktopScale120 = DesktopScale120(nullptr);
  if (!SdlMayTakeX11()) return;
  // Xlib's own input method, which SDL opens while its X11 video starts,
  // first reads the locale's whole table of compose sequences: thousands of
  // them, a third of a 320 x 200 start-up. The program reads keys, never
  // text, so it is given none, for that start alone (X11VideoStarted), and
  // only where SDL takes X11 for certain: xkbcommon, which SDL's Wayland
  // keyboard reads the same variable with, calls an empty table an error.
  // SDL 3 beneath sdl2-compat (versions 2.x.50 and on) may take a Wayland
  // compositor first. A table somebody named is left alone.
  const bool waylandFirst = !SDL_getenv("SDL_VIDEODRIVER") && SdlIsCompat() && WaylandReachable();
  if (!waylandFirst && !SDL_getenv("XCOMPOSEFILE")) {
    setenv("XCOMPOSEFILE", "/dev/null", 1);
    gComposeCleared = true;
  }
  // No input method server (XMODIFIERS names the desktop's: IBus, fcitx5)
  // for a program that reads no text: Xlib's own stands in. Opening the
  // server's (a handshake as SDL starts) sometimes never returned with
  // fcitx5 5.1 under SDL 3. Xlib reads the variable as SDL's video starts;
  // what the program starts later gets the desktop's back.
  if (const char* modifiers = SDL_getenv("XMODIFIERS")) gModifiers = modifiers;
  gModifiersSet = true;
  setenv("XMODIFIERS", "@im=none", 1);
  // A connection of our own for the questions: SDL has none yet.
  Display* display = XOpenDisplay(nullptr);
  if (!display) return;
  gDesktopScale120 = DesktopScale120(display);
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

void X11VideoStarted() {
  // What the program starts (the error box's helper) inherits nothing of
  // what was set for this start alone.
  if (gComposeCleared) unsetenv("XCOMPOSEFILE");
  gComposeCleared = false;
  if (gModifiersSet) {
    if (gModifiers) {
      setenv("XMODIFIERS", gModifiers->c_str(), 1);
    } else {
      unsetenv("XMODIFIERS");
    }
  }
  gModifiersSet = false;
  gModifiers.reset();
}

std::unique_ptr<TPlatform> MakeX11Platform() {
  return std::make_unique<TX11Platform>(gDesktopScale120);
}

}  // namespace backend
