#include "FirstShown.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>

namespace e2e {

struct TFirstShown::TState {
  Display* X = nullptr;
  int DamageEvent = 0;
  Atom Pid = 0;
  std::map<Window, pid_t> Owners;

  ~TState() {
    if (X) XCloseDisplay(X);
  }

  // New windows get a damage object at once, before anything is drawn in
  // them, and are watched for windows of their own.
  void Watch(Window window, bool damage) {
    XSelectInput(X, window, SubstructureNotifyMask);
    if (damage) XDamageCreate(X, window, XDamageReportRawRectangles);
  }

  pid_t WindowPid(Window window) {
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    pid_t pid = 0;
    if (XGetWindowProperty(X, window, Pid, 0, 1, False, XA_CARDINAL, &type, &format, &items, &left,
                           &data) == Success &&
        data) {
      if (format == 32 && items == 1) pid = static_cast<pid_t>(*reinterpret_cast<long*>(data));
      XFree(data);
    }
    return pid;
  }

  // The pid of the window or of its nearest ancestor that has one; asked
  // again until one is found (a program names its window before mapping
  // it, but after making it).
  pid_t Owner(Window window) {
    if (const auto known = Owners.find(window); known != Owners.end() && known->second) {
      return known->second;
    }
    pid_t owner = 0;
    for (Window w = window; w != 0 && owner == 0;) {
      owner = WindowPid(w);
      Window root = 0, parent = 0, *children = nullptr;
      unsigned count = 0;
      if (!XQueryTree(X, w, &root, &parent, &children, &count)) break;
      if (children) XFree(children);
      w = parent == root ? 0 : parent;
    }
    Owners[window] = owner;
    return owner;
  }

  // The window's pixel at (x, y), red in the lowest byte (as Rgb makes
  // it); false while it is not
  // viewable or smaller.
  bool Pixel(Window window, int x, int y, std::uint32_t& colour) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(X, window, &a) || a.map_state != IsViewable || x >= a.width ||
        y >= a.height) {
      return false;
    }
    XImage* image = XGetImage(X, window, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) return false;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    const auto channel = [pixel](unsigned long mask) -> std::uint32_t {
      if (mask == 0) return 0;
      int shift = 0;
      while (!(mask & 1)) {
        mask >>= 1;
        ++shift;
      }
      return static_cast<std::uint32_t>(((pixel >> shift) & mask) * 255 / mask);
    };
    colour = channel(image->red_mask) | channel(image->green_mask) << 8 |
             channel(image->blue_mask) << 16;
    XDestroyImage(image);
    return true;
  }
};

TFirstShown::TFirstShown(const std::string& display) : State_(std::make_unique<TState>()) {
  // Windows come and go while they are looked at (a window manager's
  // short-lived ones); a request about one already gone is no fault.
  XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
  State_->X = XOpenDisplay(display.c_str());
  if (!State_->X) throw std::runtime_error("cannot open the display " + display);
  int error = 0;
  if (!XDamageQueryExtension(State_->X, &State_->DamageEvent, &error)) {
    throw std::runtime_error("the X server has no DAMAGE extension");
  }
  State_->Pid = XInternAtom(State_->X, "_NET_WM_PID", False);
  State_->Watch(DefaultRootWindow(State_->X), false);
  XSync(State_->X, False);
}

TFirstShown::~TFirstShown() = default;

bool TFirstShown::Next(pid_t pid, int x, int y, std::chrono::steady_clock::time_point end,
                       std::uint32_t& colour) {
  TState& s = *State_;
  for (;;) {
    while (XPending(s.X)) {
      XEvent event;
      XNextEvent(s.X, &event);
      if (event.type == CreateNotify) {
        s.Watch(event.xcreatewindow.window, true);
      } else if (event.type == s.DamageEvent + XDamageNotify) {
        const Drawable drawable = reinterpret_cast<const XDamageNotifyEvent&>(event).drawable;
        if (s.Owner(drawable) != pid) continue;
        // Held, the server draws nothing else before the pixel is read.
        XGrabServer(s.X);
        const bool read = s.Pixel(drawable, x, y, colour);
        XUngrabServer(s.X);
        XFlush(s.X);
        if (read) return true;
      }
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          end - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) return false;
    pollfd fd{ConnectionNumber(s.X), POLLIN, 0};
    poll(&fd, 1, static_cast<int>(left));
  }
}

bool TFirstShown::ClearingChanges(const std::string& windowId) {
  Display* x = State_->X;
  const auto window = static_cast<Window>(std::stoul(windowId, nullptr, 16));
  const auto read = [&] {
    XWindowAttributes a{};
    if (!XGetWindowAttributes(x, window, &a) || a.map_state != IsViewable) {
      throw std::runtime_error("window " + windowId + " is not shown");
    }
    // XDestroyImage is a macro.
    const auto destroy = [](XImage* i) { XDestroyImage(i); };
    std::unique_ptr<XImage, decltype(destroy)> image(
        XGetImage(x, window, 0, 0, static_cast<unsigned>(a.width), static_cast<unsigned>(a.height),
                  AllPlanes, ZPixmap),
        destroy);
    if (!image) throw std::runtime_error("window " + windowId + " cannot be read");
    return std::string(image->data, static_cast<std::size_t>(image->bytes_per_line) *
                                        static_cast<std::size_t>(image->height));
  };
  XGrabServer(x);
  std::string before, after;
  try {
    before = read();
    XClearArea(x, window, 0, 0, 0, 0, False);
    after = read();
  } catch (...) {
    XUngrabServer(x);
    XFlush(x);
    throw;
  }
  XUngrabServer(x);
  XFlush(x);
  return before != after;
}

}  // namespace e2e
