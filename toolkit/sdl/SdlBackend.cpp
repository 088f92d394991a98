// The backend on SDL: windows, events, presenting, the frame pacer's waits
// and the message box. Its private helpers: SdlKeys.cpp (keys both ways),
// SdlWindowHints.cpp (what needs the window system's own headers) and
// SdlGamepads.cpp (game controllers as keys).
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Backend.h"
#include "BackendTesting.h"
#include "Errors.h"
#include "FramePacer.h"
#include "SdlGamepads.h"
#include "SdlKeys.h"
#include "SdlWindowHints.h"
#include "WaylandPresenter.h"
#ifdef __EMSCRIPTEN__
#include "Web.h"
#endif

#if !defined(_WIN32)
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#define TITLESCREEN_POLL_WAIT 1
#endif
#if defined(TITLESCREEN_EGL_STANDIN)
#include <sys/stat.h>

#include <climits>
#endif

namespace backend {

namespace {

// Process-wide tallies for leak checks and tests; they outlive Start/Stop.
std::atomic<long> gLiveObjects{0};
std::atomic<long> gPresents{0};
// Set by a test before its windows are made; Stop forgets it.
bool gTestRenderer = false;

// How long after showing a window the backend looks for the borders that a
// window manager reports (a busy one may take seconds); without a window
// manager none ever come.
constexpr Uint32 kBordersWatchMs = 60000;
// How often a wait looks again while borders may come, where the window
// system's connection (whose traffic their arrival is) cannot be waited on.
constexpr int kBordersWatchStepMs = 10;
// How often a wait looks at the controllers while one is open: the window
// system's connection tells nothing of them.
constexpr int kPadLookMs = 8;
// How often SDL reads its sources at least, even when every wait timed out
// with nothing to read: plugged-in controllers are found by looking.
constexpr Uint64 kLookAnywayMs = 100;
// Frames a second where the display does not say.
constexpr int kDefaultFrameRate = 60;
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
// The largest client that Mesa's software rasterizer draws in the program's
// own thread: 640 x 480.
constexpr std::int64_t kOwnThreadRasterPixels = 640 * 480;
#endif

struct TRendererDeleter {
  void operator()(SDL_Renderer* r) const {
    SDL_DestroyRenderer(r);
    --gLiveObjects;
  }
};
struct TTextureDeleter {
  void operator()(SDL_Texture* t) const {
    SDL_DestroyTexture(t);
    --gLiveObjects;
  }
};
struct TWindowDeleter {
  void operator()(SDL_Window* w) const {
    SDL_DestroyWindow(w);
    --gLiveObjects;
  }
};

std::uint64_t SystemClock() {
  static const Uint64 frequency = SDL_GetPerformanceFrequency();
  const Uint64 ticks = SDL_GetPerformanceCounter();
  return static_cast<std::uint64_t>(ticks / frequency * 1000000000ull +
                                    ticks % frequency * 1000000000ull / frequency);
}

#if defined(TITLESCREEN_POLL_WAIT)
// A pipe that another thread writes a byte to when it has pushed an event,
// so that a wait on the window system's connection wakes for it too.
class TWakePipe {
 public:
  TWakePipe() {
    if (pipe(Fds_) != 0) {
      Fds_[0] = Fds_[1] = -1;
      return;
    }
    for (int fd : Fds_) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
  ~TWakePipe() {
    for (int fd : Fds_) {
      if (fd >= 0) close(fd);
    }
  }
  TWakePipe(const TWakePipe&) = delete;
  TWakePipe& operator=(const TWakePipe&) = delete;

  int ReadEnd() const { return Fds_[0]; }
  void Wake() const {
    const char byte = 1;
    if (Fds_[1] >= 0) (void)!write(Fds_[1], &byte, 1);
  }
  void Drain() const {
    char bytes[64];
    while (Fds_[0] >= 0 && read(Fds_[0], bytes, sizeof bytes) > 0) {
    }
  }

 private:
  int Fds_[2] = {-1, -1};
};
#endif

}  // namespace

struct TWindow {
  // Under Wayland: our own shared-memory buffers on SDL's surface; it goes
  // after the window.
  std::unique_ptr<TWaylandPresenter> Presenter;
  std::unique_ptr<SDL_Window, TWindowDeleter> Handle;
  // Only where the window has no surface of its own to draw into.
  std::unique_ptr<SDL_Renderer, TRendererDeleter> Renderer;
  std::unique_ptr<SDL_Texture, TTextureDeleter> Texture;
  std::int32_t TextureWidth = 0;
  std::int32_t TextureHeight = 0;
  // The surface last presented into; a new one holds nothing yet.
  SDL_Surface* Surface = nullptr;
  bool Resizable = true;
  TRect LastSent;
  // Looking for the window manager's borders until BordersWatchEnd.
  bool WatchBorders = false;
  Uint32 BordersWatchEnd = 0;
};

namespace {

// All that the backend holds between Start and Stop, made by Start and
// freed by Stop in the reverse order.
struct TState {
  TState(bool headless, bool ownWait) : Headless(headless), OwnWait(ownWait) {}

  const bool Headless;  // a driver that shows nothing
  // Waits poll the window system's connection and the wake pipe (X11, and
  // drivers that show nothing); elsewhere SDL's own wait, which wakes for
  // its window system and for other threads' pushes itself.
  const bool OwnWait;
  SDL_threadID MainThread = SDL_ThreadID();
#if defined(TITLESCREEN_POLL_WAIT)
  TWakePipe Wake;
  // Events pushed by other threads, taken out of SDL's queue so that the
  // wake pipe is written only once they can be read.
  std::mutex InboxLock;
  std::deque<SDL_Event> Inbox;
#endif
  std::unique_ptr<TGamepads> Gamepads;  // while the controller subsystem runs
  // Every window made and not yet destroyed.
  std::vector<TWindow*> Windows;
  // Toolkit events made by the backend itself, delivered before SDL's.
  std::deque<TEvent> Pending;
  TFramePacer Pacer{SystemClock};
  // The last present waited for the display's refresh itself.
  bool PresentWaited = false;
  // The last wait ended by its time with nothing to read and no controller
  // open: SDL has nothing new to read.
  bool Quiet = false;
  Uint64 LastPump = 0;  // SDL_GetTicks64 of the last pump
  // The compositor let a frame's callback go past its grace: the window is
  // hidden or covered, and frames keep to the beat alone until one comes.
  bool CallbacksStopped = false;
  int TestFrameRate = 0;
#ifdef __EMSCRIPTEN__
  bool InPage = false;  // in a web browser's page, on SDL's Emscripten driver
#endif
};

std::unique_ptr<TState> gState;

// Where a GL driver loads at all (SDL's renderer; under Wayland every
// window), in this process only. Must run before the first window is made,
// which is when SDL loads one; video start-up itself loads none.
//   - No shader cache on disk: the program writes no files.
//   - Mesa's software rasterizer starts a thread per core to draw one
//     texture a frame. For a small window its own thread alone costs half
//     as much; a large one needs the threads to keep up with the refresh.
// Settings that somebody made in the environment are left alone.
void TuneGlDriver(std::int32_t clientWidth, std::int32_t clientHeight) {
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
  if (static_cast<std::int64_t>(clientWidth) * clientHeight <= kOwnThreadRasterPixels) {
    setenv("LP_NUM_THREADS", "0", 0);
  }
#else
  (void)clientWidth;
  (void)clientHeight;
#endif
}

#if defined(TITLESCREEN_EGL_STANDIN)
// The stand-in for EGL (EglStandIn.c): beside the program (the build tree)
// or in the install's private folder, found from the program's own folder;
// empty when it is in neither.
std::string EglStandInPath() {
  char exe[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof exe - 1) return "";
  std::string folder(exe, static_cast<std::size_t>(length));
  folder.resize(folder.rfind('/') + 1);
  for (const std::string& path :
       {folder + TITLESCREEN_EGL_STANDIN,
        folder + TITLESCREEN_EGL_STANDIN_FROM_BINDIR "/" TITLESCREEN_EGL_STANDIN}) {
    char resolved[PATH_MAX];
    struct stat file;
    if (realpath(path.c_str(), resolved) && stat(resolved, &file) == 0 && S_ISREG(file.st_mode)) {
      return resolved;
    }
  }
  return "";
}
#endif

// SDL 2.26's Wayland driver loads an EGL library for every window it makes
// (SDL_VIDEO_EGL_DRIVER says which, else the system's, which brings Mesa and
// its LLVM), and our presenter never draws with it. While alive, this names
// our stand-in to SDL instead, under the Wayland driver, where it is found
// and unless somebody chose an EGL library already: that choice stands, as
// it does for every SDL program. The variable is set only while the window
// is made, so that nothing started later sees it.
class TEglStandIn {
 public:
  TEglStandIn() {
#if defined(TITLESCREEN_EGL_STANDIN)
    if (SDL_strcmp(SDL_GetCurrentVideoDriver(), "wayland") != 0 || getenv(kVariable)) return;
    const std::string path = EglStandInPath();
    Named_ = !path.empty() && setenv(kVariable, path.c_str(), 1) == 0;
    Set_ = Named_;
#endif
  }
  ~TEglStandIn() { Restore(); }
  TEglStandIn(const TEglStandIn&) = delete;
  TEglStandIn& operator=(const TEglStandIn&) = delete;

  // Whether SDL was given the stand-in.
  bool Named() const { return Named_; }
  // The variable as it was (unset).
  void Restore() {
#if defined(TITLESCREEN_EGL_STANDIN)
    if (Set_) unsetenv(kVariable);
#endif
    Set_ = false;
  }

 private:
  static constexpr const char* kVariable = "SDL_VIDEO_EGL_DRIVER";
  bool Named_ = false;
  bool Set_ = false;
};

// SDL's reason for the last failure, in the toolkit's words where it has
// them. On Windows SDL appends the system's text for the last system error,
// which need not have anything to do with the failure: it is left out.
std::string FailureText() {
  std::string text = SDL_GetError();
  if (text.find("Out of memory") != std::string::npos) throw EOutOfMemory();
#if defined(_WIN32)
  if (const std::size_t colon = text.find(": "); colon != std::string::npos) text.resize(colon);
#endif
  return text;
}

// Whether the process may open too few more files for a connection to the
// window system and what SDL opens beside it (four).
bool ProcessOutOfFiles() {
#if defined(TITLESCREEN_POLL_WAIT)
  int fds[4];
  int opened = 0;
  bool out = false;
  for (; opened < 4; ++opened) {
    fds[opened] = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fds[opened] < 0) {
      out = errno == EMFILE || errno == ENFILE;
      break;
    }
  }
  for (int i = 0; i < opened; ++i) close(fds[i]);
  return out;
#else
  return false;
#endif
}

// SDL's drivers that show nothing, which it falls back to without a display.
bool ShowsNothing(const char* driver) {
  const std::string name = driver ? driver : "";
  return name == "offscreen" || name == "dummy";
}

Uint32 SdlWindowId(const TWindow* window) { return SDL_GetWindowID(window->Handle.get()); }

// A controller's key-down goes where typed keys go: to the window with the
// keyboard focus, or with none to the main form.
void PadKeyDown(WORD key, TEvent& out) {
  out = TEvent{};
  out.Kind = TEventKind::KeyDown;
  SDL_Window* focus = SDL_GetKeyboardFocus();
  out.WindowId = focus ? SDL_GetWindowID(focus) : 0;
  out.Key = key;
}

bool DueRepeat(TEvent& out) {
  WORD key = 0;
  if (!gState->Gamepads || !gState->Gamepads->DueRepeat(key)) return false;
  PadKeyDown(key, out);
  return true;
}

// Turns an SDL event into a toolkit event; false for events the toolkit
// does not deliver.
bool Translate(const SDL_Event& e, TEvent& out) {
  switch (e.type) {
    case SDL_QUIT:
      out = TEvent{};
      out.Kind = TEventKind::Quit;
      return true;
    case SDL_KEYDOWN: {
      const WORD vk = VirtualKey(e.key.keysym.sym, e.key.keysym.mod);
      if (vk == 0) return false;
      out = TEvent{};
      out.Kind = TEventKind::KeyDown;
      out.WindowId = e.key.windowID;
      out.Key = vk;
      out.Shift = ShiftState(e.key.keysym.mod);
      return true;
    }
    case SDL_WINDOWEVENT:
      out = TEvent{};
      out.WindowId = e.window.windowID;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          out.Kind = TEventKind::Close;
          return true;
        case SDL_WINDOWEVENT_EXPOSED:
          out.Kind = TEventKind::Expose;
          return true;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          out.Kind = TEventKind::Invalidated;
          return true;
        default:
          return false;
      }
    default: {
      WORD key = 0;
      if (!gState->Gamepads || !gState->Gamepads->Translate(e, key)) return false;
      PadKeyDown(key, out);
      return true;
    }
  }
}

// A Borders event for the first window whose borders have turned up.
bool BordersReported(TEvent& out) {
  for (TWindow* w : gState->Windows) {
    if (!w->WatchBorders) continue;
    int top = 0, left = 0, bottom = 0, right = 0;
    const int rc = SDL_GetWindowBordersSize(w->Handle.get(), &top, &left, &bottom, &right);
    const TBorders borders{left, top, right, bottom};
    if (rc == 0 && borders.Known()) {
      w->WatchBorders = false;
      out = TEvent{};
      out.Kind = TEventKind::Borders;
      out.WindowId = SdlWindowId(w);
      out.Borders = borders;
      return true;
    }
    if (rc != 0 || SDL_TICKS_PASSED(SDL_GetTicks(), w->BordersWatchEnd)) w->WatchBorders = false;
  }
  return false;
}

bool WatchingBorders() {
  return std::any_of(gState->Windows.begin(), gState->Windows.end(),
                     [](TWindow* w) { return w->WatchBorders; });
}

// The presenter whose frame callbacks pace the frames, if any.
TWaylandPresenter* PacingPresenter() {
  return gState->Windows.empty() ? nullptr : gState->Windows.front()->Presenter.get();
}

// Lets SDL read what the window system and the controllers have for it,
// unless the last wait (our own, or under Wayland the presenter's while the
// window is hidden) ended by its time with nothing to read and no
// controller open: then there is nothing, and the reads would only fail.
// Now and then it reads anyway: plugged-in controllers are found so.
void PumpIfNeeded() {
  TState& s = *gState;
  const Uint64 now = SDL_GetTicks64();
  const bool ownReads = s.OwnWait || PacingPresenter() != nullptr;
  if (!ownReads || !s.Quiet || now - s.LastPump >= kLookAnywayMs) {
    SDL_PumpEvents();
    s.LastPump = now;
  }
}

// The next event to deliver, without waiting.
bool NextEvent(TEvent& event) {
  if (!gState->Pending.empty()) {
    event = gState->Pending.front();
    gState->Pending.pop_front();
    return true;
  }
  SDL_Event e;
#if defined(TITLESCREEN_POLL_WAIT)
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(gState->InboxLock);
      if (gState->Inbox.empty()) break;
      e = gState->Inbox.front();
      gState->Inbox.pop_front();
    }
    if (Translate(e, event)) return true;
  }
#endif
  PumpIfNeeded();
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    if (Translate(e, event)) return true;
  }
  return BordersReported(event) || DueRepeat(event);
}

// Whether an event is waiting to be delivered; it stays queued.
bool EventPending() {
  if (!gState->Pending.empty()) return true;
  TEvent event;
  if (!NextEvent(event)) return false;
  gState->Pending.push_front(event);
  return true;
}

#if defined(TITLESCREEN_POLL_WAIT)
// SDL's event filter: events pushed by other threads go to the inbox, and
// the wake pipe tells a waiting main thread. Those of the main thread (all
// of SDL's own, made while it pumps) stay in SDL's queue.
int SDLCALL TakeForeignEvents(void* state, SDL_Event* event) {
  auto* s = static_cast<TState*>(state);
  if (SDL_ThreadID() == s->MainThread) return 1;
  {
    std::lock_guard<std::mutex> lock(s->InboxLock);
    s->Inbox.push_back(*event);
  }
  s->Wake.Wake();
  return 0;
}
#endif

// The one wait: sleeps until input may have come (from the window system,
// from another thread's push), ms milliseconds have passed (ms < 0: no
// limit) or a held controller button is due to repeat. False when waiting
// failed.
bool WaitForInput(int ms) {
  TState& s = *gState;
  const int repeat = s.Gamepads ? s.Gamepads->MsToNextRepeat() : -1;
  if (repeat >= 0 && (ms < 0 || repeat < ms)) ms = repeat;
  if (s.Gamepads && s.Gamepads->OpenCount() > 0 && (ms < 0 || ms > kPadLookMs)) ms = kPadLookMs;
#ifdef __EMSCRIPTEN__
  if (s.InPage) {
    web::WaitForInput(ms);
    return true;
  }
#endif
#if defined(TITLESCREEN_POLL_WAIT)
  if (s.OwnWait) {
    pollfd fds[2] = {{s.Wake.ReadEnd(), POLLIN, 0}, {-1, POLLIN, 0}};
    bool queued = false;
    const int connection =
        s.Windows.empty() ? -1 : WindowSystemConnection(s.Windows.front()->Handle.get(), queued);
    if (queued) {
      s.Quiet = false;
      return true;
    }
    fds[1].fd = connection;
    // SDL learns of borders while it pumps, with no event of its own: where
    // their arrival cannot wake the wait, look again shortly.
    if (connection < 0 && WatchingBorders()) {
      ms = ms < 0 ? kBordersWatchStepMs : std::min(ms, kBordersWatchStepMs);
    }
    const int rc = poll(fds, connection < 0 ? 1 : 2, ms);
    if (rc > 0 && (fds[0].revents & POLLIN)) s.Wake.Drain();
    // Controllers are read only by pumping.
    s.Quiet = rc == 0 && !(s.Gamepads && s.Gamepads->OpenCount() > 0);
    return rc >= 0 || errno == EINTR || ms >= 0;
  }
#endif
  // Our Wayland presenter's events (frame callbacks) come on the same
  // connection as SDL's but wake none of SDL's waits: with a limit (the
  // frame loop's) the presenter waits on the connection; an event that
  // another thread pushes is then seen when the limit is up.
  // While the compositor shows nothing of the window (no frame callbacks,
  // so no keyboard either, and no key repeat for SDL to make), a wait that
  // read nothing leaves SDL nothing to read.
  if (TWaylandPresenter* presenter = PacingPresenter(); presenter && ms >= 0) {
    const bool read = presenter->Wait(ms);
    s.Quiet = !read && s.CallbacksStopped && !(s.Gamepads && s.Gamepads->OpenCount() > 0);
    return true;
  }
  // SDL's own wait: on Windows and under Wayland it wakes for the window
  // system's messages and for events that other threads push.
  if (WatchingBorders()) ms = ms < 0 ? kBordersWatchStepMs : std::min(ms, kBordersWatchStepMs);
  SDL_Event e;
  TEvent event;
  if (SDL_WaitEventTimeout(&e, ms)) {
    if (Translate(e, event)) s.Pending.push_back(event);
    return true;
  }
  return ms >= 0;
}

int FrameRate() {
  if (gState->TestFrameRate > 0) return gState->TestFrameRate;
  if (gState->Headless) return 0;
  SDL_DisplayMode mode;
  if (!gState->Windows.empty() &&
      SDL_GetWindowDisplayMode(gState->Windows.front()->Handle.get(), &mode) == 0 &&
      mode.refresh_rate > 0) {
    return mode.refresh_rate;
  }
  return kDefaultFrameRate;
}

// Our colours (red lowest) into a 32-bit surface: as they are, or with red
// and blue swapped; any other layout through SDL's conversion.
void CopyToSurface(const TColor* pixels, std::int32_t width, const TRect& r, SDL_Surface* surface) {
  const SDL_PixelFormat* f = surface->format;
  const std::size_t n = static_cast<std::size_t>(r.Right - r.Left);
  auto* base = static_cast<Uint8*>(surface->pixels);
  const bool four = f->BytesPerPixel == 4;
  const bool same = four && f->Rmask == 0xFF && f->Gmask == 0xFF00 && f->Bmask == 0xFF0000;
  const bool swapped = four && f->Rmask == 0xFF0000 && f->Gmask == 0xFF00 && f->Bmask == 0xFF;
  if (!same && !swapped) {
    SDL_ConvertPixels(r.Right - r.Left, r.Bottom - r.Top, SDL_PIXELFORMAT_XBGR8888,
                      pixels + static_cast<std::size_t>(r.Top) * width + r.Left, width * 4,
                      f->format, base + r.Top * surface->pitch + r.Left * f->BytesPerPixel,
                      surface->pitch);
    return;
  }
  const Uint32 alpha = f->Amask;
  for (std::int32_t y = r.Top; y < r.Bottom; ++y) {
    const TColor* from = pixels + static_cast<std::size_t>(y) * width + r.Left;
    auto* to = reinterpret_cast<Uint32*>(base + y * surface->pitch) + r.Left;
    if (same) {
      for (std::size_t i = 0; i < n; ++i) to[i] = from[i] | alpha;
    } else {
      for (std::size_t i = 0; i < n; ++i) {
        const TColor c = from[i];
        to[i] = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF) | alpha;
      }
    }
  }
}

bool IsWhole(const TRect& r, std::int32_t width, std::int32_t height) {
  return r.Left <= 0 && r.Top <= 0 && r.Right >= width && r.Bottom >= height;
}

// r within a w x h target; empty when none of it is.
TRect ClipTo(const TRect& r, std::int32_t w, std::int32_t h) {
  return Rect(std::max(r.Left, 0), std::max(r.Top, 0), std::min(r.Right, w), std::min(r.Bottom, h));
}

bool PresentToSurface(TWindow* window, const TColor* pixels, std::int32_t width,
                      std::int32_t height, const TRect& r) {
  SDL_Surface* surface = SDL_GetWindowSurface(window->Handle.get());
  if (!surface) throw Exception(SDL_GetError());
  if (surface != window->Surface) {
    window->Surface = surface;
    if (!IsWhole(r, width, height)) return false;
  }
  // The surface may lag the client's size for a moment after a change.
  const TRect sent = ClipTo(r, std::min(width, surface->w), std::min(height, surface->h));
  if (sent.Left >= sent.Right || sent.Top >= sent.Bottom) return true;
#ifdef __EMSCRIPTEN__
  if (gState->InPage) {
    web::PresentRect(pixels, width, height, sent);
    window->LastSent = sent;
    ++gPresents;
    return true;
  }
#endif
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) throw Exception(SDL_GetError());
  CopyToSurface(pixels, width, sent, surface);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  const SDL_Rect rect{sent.Left, sent.Top, sent.Right - sent.Left, sent.Bottom - sent.Top};
  if (SDL_UpdateWindowSurfaceRects(window->Handle.get(), &rect, 1) != 0) {
    throw Exception(SDL_GetError());
  }
  window->LastSent = sent;
  ++gPresents;
  return true;
}

bool PresentWithPresenter(TWindow* window, const TColor* pixels, std::int32_t width,
                          std::int32_t height, const TRect& r) {
  // A buffer on the surface of a window never shown would keep SDL from
  // giving it its toplevel role; showing it sends all anyway.
  if (!(SDL_GetWindowFlags(window->Handle.get()) & SDL_WINDOW_SHOWN)) return true;
  // New buffers are filled whole from the pixels by the presenter itself.
  if (window->Presenter->Present(pixels, width, height, r)) {
    window->LastSent = ClipTo(r, width, height);
    ++gPresents;
  }
  return true;
}

bool PresentWithRenderer(TWindow* window, const TColor* pixels, std::int32_t width,
                         std::int32_t height, const TRect& r) {
  if (!window->Texture || window->TextureWidth != width || window->TextureHeight != height) {
    window->Texture.reset();
    window->Texture.reset(SDL_CreateTexture(window->Renderer.get(), SDL_PIXELFORMAT_XBGR8888,
                                            SDL_TEXTUREACCESS_STREAMING, width, height));
    if (!window->Texture) throw Exception(SDL_GetError());
    ++gLiveObjects;
    window->TextureWidth = width;
    window->TextureHeight = height;
    if (!IsWhole(r, width, height)) return false;
  }
  const TRect sent = ClipTo(r, width, height);
  if (sent.Left >= sent.Right || sent.Top >= sent.Bottom) return true;
  const SDL_Rect rect{sent.Left, sent.Top, sent.Right - sent.Left, sent.Bottom - sent.Top};
  SDL_UpdateTexture(window->Texture.get(), &rect,
                    pixels + static_cast<std::size_t>(sent.Top) * width + sent.Left, width * 4);
  // The whole texture each time: what the renderer showed before is gone
  // once presented.
  SDL_RenderCopy(window->Renderer.get(), window->Texture.get(), nullptr, nullptr);
  SDL_RenderPresent(window->Renderer.get());
  SDL_RendererInfo info;
  gState->PresentWaited = SDL_GetRendererInfo(window->Renderer.get(), &info) == 0 &&
                          (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0 && !gState->Headless;
  window->LastSent = sent;
  ++gPresents;
  return true;
}

// A non-resizable window's least and largest size are its size.
void KeepSize(TWindow* window, std::int32_t width, std::int32_t height) {
  if (window->Resizable) return;
  SDL_SetWindowMinimumSize(window->Handle.get(), width, height);
  SDL_SetWindowMaximumSize(window->Handle.get(), width, height);
}

}  // namespace

void Start() {
  if (gState) return;
  // Drawing goes into the window system's own framebuffer (shared memory
  // on X11, GDI on Windows) rather than through a GPU renderer that SDL
  // would put behind it.
  SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  // Where a renderer is needed after all (no framebuffer of the window
  // system's own): our stretch decides every pixel, SDL copies 1:1 and
  // waits for the refresh.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "1");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
#if !defined(_WIN32) && !defined(__EMSCRIPTEN__)
  // The desktop matches the program's windows to its desktop entry, and
  // so to its name and icon in docks and task switchers, by this name: X11's
  // window class and Wayland's app id. SDL reads both when video starts; a
  // name somebody chose is left alone.
  setenv("SDL_VIDEO_X11_WMCLASS", TITLESCREEN_APP_ID, 0);
  setenv("SDL_VIDEO_WAYLAND_WMCLASS", TITLESCREEN_APP_ID, 0);
  // Xlib gives every window SDL makes an input method, and its own one
  // first reads the locale's whole table of compose sequences: thousands of
  // them, a third of a 320 x 200 start-up. The program reads keys, never
  // text, so it has no use for them; a table somebody named is left alone.
  setenv("XCOMPOSEFILE", "/dev/null", 0);
#endif
  const int unsupportedDepth = ChooseFramebufferVisual();
#ifdef __EMSCRIPTEN__
  const bool inPage = web::Start();
#endif
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    // SDL says "no video device" where it could not open one for want of
    // file descriptors: the real reason then.
    if (ProcessOutOfFiles()) throw Exception("Too many open files");
    throw Exception(SDL_GetError());
  }
  if (unsupportedDepth != 0 && SDL_strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw Exception("The screen's colour depth (" + std::to_string(unsupportedDepth) +
                    " bits) is not supported");
  }
  // With no display SDL falls back to drivers that show nothing; a window
  // nobody can see is only wanted when asked for by name (as tests do).
  const bool headless = ShowsNothing(SDL_GetCurrentVideoDriver());
  if (headless && !SDL_getenv("SDL_VIDEODRIVER")) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (ProcessOutOfFiles()) throw Exception("Too many open files");
    throw Exception("No available video device");
  }
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
#if defined(TITLESCREEN_POLL_WAIT)
  const bool ownWait = headless || driver == "x11";
#else
  const bool ownWait = false;
#endif
  gState = std::make_unique<TState>(headless, ownWait);
#ifdef __EMSCRIPTEN__
  gState->InPage = inPage && !headless;
#endif
#if defined(TITLESCREEN_POLL_WAIT)
  if (ownWait) SDL_SetEventFilter(TakeForeignEvents, gState.get());
#endif
  // A is the south face button on every pad, whatever its label says.
  SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
  // Controllers are optional: without them the keyboard still works.
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) {
    gState->Gamepads = std::make_unique<TGamepads>();
  }
}

void Stop() {
  // The reverse of Start; subsystems that others started keep running.
  if (!gState) return;
  assert(gState->Windows.empty() && "windows outlive the backend");
  if (gState->Gamepads) {
    gState->Gamepads.reset();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }
#if defined(TITLESCREEN_POLL_WAIT)
  if (gState->OwnWait) SDL_SetEventFilter(nullptr, nullptr);
#endif
  gState.reset();
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  gTestRenderer = false;
}

void ClampClientSize(std::int32_t& width, std::int32_t& height) {
  width = std::clamp(width, 1, kMaxClientSize);
  height = std::clamp(height, 1, kMaxClientSize);
}

TWindow* CreateWindow(const std::string& caption, std::int32_t x, std::int32_t y,
                      std::int32_t clientWidth, std::int32_t clientHeight,
                      const TWindowStyle& style) {
  assert(gState && "windows are made once the backend has started");
  assert(clientWidth >= 1 && clientWidth <= kMaxClientSize && clientHeight >= 1 &&
         clientHeight <= kMaxClientSize && "client size not clamped");
  if (gState->Windows.empty()) TuneGlDriver(clientWidth, clientHeight);
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (style.Resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (!style.Border) flags |= SDL_WINDOW_BORDERLESS;
  auto window = std::make_unique<TWindow>();
  const auto make = [&] {
    return SDL_CreateWindow(caption.c_str(), x, y, clientWidth, clientHeight, flags);
  };
  // With the stand-in for EGL the window is kept only with our presenter,
  // which needs no GL. Otherwise it goes, and with it SDL's load of the
  // stand-in; made again without it, it gets the real EGL that SDL's
  // renderer draws with, and all goes on as without the stand-in.
  TEglStandIn standIn;
  SDL_Window* handle = make();
  standIn.Restore();
  if (standIn.Named()) {
    if (handle && !gTestRenderer) window->Presenter = TWaylandPresenter::Create(handle);
    if (!window->Presenter) {
      if (handle) SDL_DestroyWindow(handle);
      handle = make();
    }
  }
  window->Handle.reset(handle);
  if (!window->Handle) throw Exception(FailureText());
  ++gLiveObjects;
  window->Resizable = style.Resizable;
  SetCaptionHints(window->Handle.get(), caption);
  KeepSize(window.get(), clientWidth, clientHeight);
  SetStyleHints(window->Handle.get(), style);
  // The window system's own framebuffer where it has one; SDL's renderer
  // (with the refresh wait) where it has none, as under Wayland. A
  // framebuffer that memory ran out for is that failure, never a reason
  // for a renderer, which needs more.
  // Under Wayland our own shared memory, where it can be had (made above
  // already with the stand-in). SDL 2.26's Wayland driver loads the GL
  // driver (the stand-in, or the real EGL and with it Mesa and LLVM) for
  // every window, and our presenter needs none of it. SDL counts the loads:
  // this drops the window's, and with the last the driver goes. Destroying
  // the window later finds the count at 0 and does no more.
  if (!gTestRenderer && !window->Presenter) {
    window->Presenter = TWaylandPresenter::Create(window->Handle.get());
  }
  if (window->Presenter && (SDL_GetWindowFlags(window->Handle.get()) & SDL_WINDOW_OPENGL)) {
    SDL_GL_UnloadLibrary();
  }
  SDL_ClearError();
  const bool surface =
      window->Presenter || (!gTestRenderer && SDL_GetWindowSurface(window->Handle.get()));
  if (!surface && !gTestRenderer) (void)FailureText();
  if (!surface) {
    window->Renderer.reset(SDL_CreateRenderer(window->Handle.get(), -1, SDL_RENDERER_PRESENTVSYNC));
    if (!window->Renderer) window->Renderer.reset(SDL_CreateRenderer(window->Handle.get(), -1, 0));
    if (!window->Renderer) throw Exception(FailureText());
    ++gLiveObjects;
  }
  gState->Windows.push_back(window.get());
  return window.release();
}

void DestroyWindow(TWindow* window) {
  assert(window && gState);
  auto& windows = gState->Windows;
  windows.erase(std::remove(windows.begin(), windows.end(), window), windows.end());
  // Texture, renderer, window: the reverse of their making. Our presenter
  // after the window: SDL's surface waits on a queue of the presenter's
  // until SDL has destroyed it.
  std::unique_ptr<TWindow> owned(window);
  owned->Texture.reset();
  owned->Renderer.reset();
  owned->Handle.reset();
  owned->Presenter.reset();
}

std::uint32_t WindowId(const TWindow* window) {
  assert(window);
  return SdlWindowId(window);
}

void SetCaption(TWindow* window, const std::string& caption) {
  assert(window);
  SDL_SetWindowTitle(window->Handle.get(), caption.c_str());
  SetCaptionHints(window->Handle.get(), caption);
}

void SetIcon(TWindow* window, const TColor* pixels, std::int32_t width, std::int32_t height) {
  assert(window);
  if (!pixels || width <= 0 || height <= 0) return;
  SDL_Surface* icon =
      SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ABGR8888);
  if (!icon) return;
  for (std::int32_t y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<Uint32*>(static_cast<Uint8*>(icon->pixels) + y * icon->pitch);
    for (std::int32_t x = 0; x < width; ++x) {
      const TColor c = pixels[y * width + x] & 0xFFFFFF;
      row[x] = c == 0 ? 0 : (c | 0xFF000000u);
    }
  }
  SDL_SetWindowIcon(window->Handle.get(), icon);
  SDL_FreeSurface(icon);
}

bool BordersBeforeShowing(const TWindow* window, TBorders& borders) {
  borders = TBorders{};
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(window->Handle.get(), &top, &left, &bottom, &right) != 0) {
    return false;
  }
  borders = TBorders{left, top, right, bottom};
  return borders.Known();
}

void ShowWindow(TWindow* window, TBorders& borders) {
  assert(window);
  borders = TBorders{};
  SDL_ShowWindow(window->Handle.get());
  // Under Wayland the size limits reach the compositor only once the window
  // is shown (it has no toplevel before), and before its first buffer.
  if (SDL_strcmp(SDL_GetCurrentVideoDriver(), "wayland") == 0) {
    int width = 0, height = 0;
    SDL_GetWindowSize(window->Handle.get(), &width, &height);
    KeepSize(window, width, height);
  }
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(window->Handle.get(), &top, &left, &bottom, &right) != 0) {
    return;  // this driver knows no borders
  }
  borders = TBorders{left, top, right, bottom};
  if (borders.Known()) return;
  // A window manager sets the borders a little after mapping, if at all.
  window->WatchBorders = true;
  window->BordersWatchEnd = SDL_GetTicks() + kBordersWatchMs;
}

void HideWindow(TWindow* window) {
  assert(window);
  window->WatchBorders = false;
  SDL_HideWindow(window->Handle.get());
  if (window->Presenter) window->Presenter->Hidden();
}

void SetClientSize(TWindow* window, std::int32_t width, std::int32_t height) {
  assert(window);
  assert(width >= 1 && width <= kMaxClientSize && height >= 1 && height <= kMaxClientSize &&
         "client size not clamped");
  // The limits first: a window never sized outside them.
  if (!window->Resizable) {
    SDL_SetWindowMaximumSize(window->Handle.get(), kMaxClientSize, kMaxClientSize);
    SDL_SetWindowMinimumSize(window->Handle.get(), 1, 1);
  }
  SDL_SetWindowSize(window->Handle.get(), width, height);
  KeepSize(window, width, height);
}

void SetClientPosition(TWindow* window, std::int32_t x, std::int32_t y) {
  assert(window);
  SDL_SetWindowPosition(window->Handle.get(), x, y);
}

void ScreenSize(std::int32_t& width, std::int32_t& height) {
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) == 0) {
    width = mode.w;
    height = mode.h;
  } else {
    width = height = 0;
  }
}

bool Present(TWindow* window, const TColor* pixels, std::int32_t width, std::int32_t height,
             const TRect& r) {
  assert(window);
  assert((pixels || width <= 0 || height <= 0) && "no pixels to present");
  assert(r.Left >= 0 && r.Top >= 0 && r.Right <= width && r.Bottom <= height &&
         "the rectangle to send lies outside the client");
  if (width <= 0 || height <= 0) return true;
  if (window->Presenter) return PresentWithPresenter(window, pixels, width, height, r);
  return window->Renderer ? PresentWithRenderer(window, pixels, width, height, r)
                          : PresentToSurface(window, pixels, width, height, r);
}

bool WaitForFrameTime() {
  if (!gState) return true;
  TState& s = *gState;
#ifdef __EMSCRIPTEN__
  // In a page, at the browser's animation frames.
  if (s.InPage && s.TestFrameRate == 0) {
    for (;;) {
      if (EventPending()) return false;
      if (web::WaitForAnimationFrame()) {
        s.Pacer.FrameRanNow();
        return true;
      }
    }
  }
#endif
  if (s.PresentWaited) {
    s.PresentWaited = false;
    s.Pacer.FrameRanNow();
    return true;
  }
  const int rate = FrameRate();
  if (rate <= 0) return true;
  // With our Wayland presenter the compositor's frame callback starts the
  // next frame. While a callback is awaited and none comes within half a
  // frame after the beat (the window is hidden or covered), the beat does,
  // and the presenter sends nothing then; from then on the beat alone, with
  // no grace to wait out, until a callback comes again (one wake-up a frame
  // while hidden rather than two).
  TWaylandPresenter* paced = PacingPresenter();
  std::uint64_t graceEnd = 0;
  for (;;) {
    if (paced && paced->TakeFrameDue()) {
      s.CallbacksStopped = false;
      s.Quiet = false;
      s.Pacer.FrameRanNow();
      return true;
    }
    std::uint64_t ns = s.Pacer.NanosecondsToNextFrame(rate);
    if (ns == 0 && paced && paced->Waiting() && !s.CallbacksStopped) {
      const std::uint64_t now = SystemClock();
      if (graceEnd == 0) graceEnd = now + 500000000ull / static_cast<std::uint64_t>(rate);
      ns = graceEnd > now ? graceEnd - now : 0;
    }
    if (ns == 0) break;
    if (EventPending()) return false;
    const std::uint64_t ms = (ns + 999999) / 1000000;
    WaitForInput(static_cast<int>(std::min<std::uint64_t>(ms, 1000)));
  }
  if (graceEnd != 0) s.CallbacksStopped = true;
  s.Pacer.FrameRuns(rate);
  return true;
}

bool PollEvent(TEvent& event) {
  if (!gState) return false;
  return NextEvent(event);
}

void WaitEvent(TEvent& event) {
  if (!gState) return;
  for (;;) {
    if (NextEvent(event)) return;
    if (!WaitForInput(-1)) break;
  }
  event = TEvent{};
}

TColor SystemColor(int index) {
  TColor color = 0;
  if (SystemColorOf(index, color)) return color;
  constexpr int kButtonFace = 15;
  return index == kButtonFace ? RGB(212, 208, 200) : clBlack;
}

bool ShowErrorBox(const std::string& caption, const std::string& text) {
  // No parent: with one and no window manager the box lands in the wrong place.
  return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, caption.c_str(), text.c_str(), nullptr) ==
         0;
}

void PostKeyDown(const TWindow* window, WORD key, TShiftState shift, bool repeat) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.windowID = window ? SdlWindowId(window) : 0;
  e.key.state = SDL_PRESSED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.sym = SdlKey(key);
  e.key.keysym.scancode = SDL_GetScancodeFromKey(e.key.keysym.sym);
  e.key.keysym.mod = SdlMod(shift);
  if ((key >= VK_NUMPAD0 && key <= VK_NUMPAD0 + 9) || key == VK_DECIMAL) {
    e.key.keysym.mod |= KMOD_NUM;
  }
  SDL_PushEvent(&e);
}

namespace {
void PostWindowEvent(const TWindow* window, Uint8 kind) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = window ? SdlWindowId(window) : 0;
  e.window.event = kind;
  SDL_PushEvent(&e);
}
}  // namespace

void PostClose(const TWindow* window) { PostWindowEvent(window, SDL_WINDOWEVENT_CLOSE); }

void PostExpose(const TWindow* window) { PostWindowEvent(window, SDL_WINDOWEVENT_EXPOSED); }

void PostInvalidated(const TWindow* window) {
  PostWindowEvent(window, SDL_WINDOWEVENT_SIZE_CHANGED);
}

void PostBorders(const TWindow* window, const TBorders& borders) {
  assert(gState);
  TEvent event;
  event.Kind = TEventKind::Borders;
  event.WindowId = window ? SdlWindowId(window) : 0;
  event.Borders = borders;
  gState->Pending.push_back(event);
}

void SetFrameRateForTests(int framesPerSecond) {
  assert(gState);
  gState->TestFrameRate = framesPerSecond;
  gState->Pacer.Reset();
}

void SetClockForTests(TFramePacer::TClock clock) {
  assert(gState);
  gState->Pacer = TFramePacer(clock ? clock : SystemClock);
}

void UseRendererForTests(bool renderer) { gTestRenderer = renderer; }

TColor ShownPixel(const TWindow* window, std::int32_t x, std::int32_t y) {
  assert(window);
  int w = 0, h = 0;
  SDL_GetWindowSize(window->Handle.get(), &w, &h);
  if (x < 0 || y < 0 || x >= w || y >= h) return clInvalid;
  if (window->Presenter) return window->Presenter->ShownPixel(x, y);
  Uint32 pixel = 0;
  const SDL_Rect at{x, y, 1, 1};
  if (window->Renderer) {
    if (SDL_RenderReadPixels(window->Renderer.get(), &at, SDL_PIXELFORMAT_XBGR8888, &pixel, 4) !=
        0) {
      return clInvalid;
    }
    return pixel & 0xFFFFFF;
  }
  SDL_Surface* surface = SDL_GetWindowSurface(window->Handle.get());
  if (!surface || x >= surface->w || y >= surface->h) return clInvalid;
  const auto* row = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch;
  std::memcpy(&pixel, row + x * surface->format->BytesPerPixel, surface->format->BytesPerPixel);
  Uint8 r = 0, g = 0, b = 0;
  SDL_GetRGB(pixel, surface->format, &r, &g, &b);
  return RGB(r, g, b);
}

TRect LastSent(const TWindow* window) {
  assert(window);
  return window->LastSent;
}

TShownStyle ShownStyle(const TWindow* window) {
  assert(window);
  SDL_Window* w = window->Handle.get();
  const Uint32 flags = SDL_GetWindowFlags(w);
  int width = 0, height = 0, minW = 0, minH = 0, maxW = 0, maxH = 0;
  SDL_GetWindowSize(w, &width, &height);
  SDL_GetWindowMinimumSize(w, &minW, &minH);
  SDL_GetWindowMaximumSize(w, &maxW, &maxH);
  return TShownStyle{(flags & SDL_WINDOW_RESIZABLE) != 0, (flags & SDL_WINDOW_BORDERLESS) == 0,
                     minW == width && maxW == width && minH == height && maxH == height};
}

bool Mapped(const TWindow* window) {
  assert(window);
  return (SDL_GetWindowFlags(window->Handle.get()) & SDL_WINDOW_SHOWN) != 0;
}

long PresentCount() { return gPresents.load(); }

long LiveObjectCount() { return gLiveObjects.load(); }

}  // namespace backend
