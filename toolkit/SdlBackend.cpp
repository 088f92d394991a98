// The one file that talks to SDL: windows, events, presenting and the
// message box. Its private helpers: SdlWindowHints.cpp holds what needs the
// window system's own headers, SdlGamepads.cpp turns game controllers into
// keys.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "Backend.h"
#include "Errors.h"
#include "SdlGamepads.h"
#include "SdlWindowHints.h"
#ifdef __EMSCRIPTEN__
#include "sdl/Web.h"
#endif

namespace backend {

namespace {

std::atomic<long> gLiveObjects{0};
std::atomic<long> gPresents{0};
bool gStarted = false;
std::unique_ptr<TGamepads> gGamepads;  // while the controller subsystem runs

// How long after showing a window the backend looks for the frame that a
// window manager reports (a busy one may take seconds); without a window
// manager none ever comes.
constexpr Uint32 kFrameWatchMs = 60000;
// How often a wait for messages looks again while a frame may come, where
// the window system's own wait (which the frame's arrival ends) is not to
// be had.
constexpr int kFrameWatchStepMs = 10;
// How often a wait for messages looks at the controllers while one is open.
constexpr int kPadLookMs = 8;
// Frames a second where the display does not say.
constexpr int kDefaultFrameRate = 60;

// Toolkit events made by the backend itself, delivered before SDL's.
std::deque<TEvent> gPending;
// Whether the last present waited for the display's refresh itself.
bool gPresentWaited = false;
// The time of the last frame, in performance-counter ticks; 0 before the
// first.
Uint64 gLastFrameTime = 0;
int gTestFrameRate = 0;
bool gTestRenderer = false;
bool gHeadless = false;  // a driver that shows nothing
#ifdef __EMSCRIPTEN__
bool gInPage = false;  // in a web browser's page, not under node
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

Uint32 SdlWindowId(const TWindow* window);
TWindow* FindWindow(Uint32 id);
void NeedWholeClient(TWindow* window);

WORD VirtualKey(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return static_cast<WORD>('A' + (key - SDLK_a));
  if (key >= SDLK_0 && key <= SDLK_9) return static_cast<WORD>('0' + (key - SDLK_0));
  if (key >= SDLK_F1 && key <= SDLK_F12) return static_cast<WORD>(112 + (key - SDLK_F1));
  switch (key) {
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
      return VK_RETURN;
    case SDLK_ESCAPE:
      return VK_ESCAPE;
    case SDLK_UP:
      return VK_UP;
    case SDLK_DOWN:
      return VK_DOWN;
    case SDLK_LEFT:
      return VK_LEFT;
    case SDLK_RIGHT:
      return VK_RIGHT;
    case SDLK_SPACE:
      return VK_SPACE;
    case SDLK_TAB:
      return VK_TAB;
    case SDLK_BACKSPACE:
      return VK_BACK;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
      return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
      return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT:
      return VK_MENU;
    default:
      return 0;
  }
}

SDL_Keycode SdlKey(WORD vk) {
  if (vk >= 'A' && vk <= 'Z') return SDLK_a + (vk - 'A');
  if (vk >= '0' && vk <= '9') return SDLK_0 + (vk - '0');
  if (vk >= 112 && vk <= 123) return SDLK_F1 + (vk - 112);
  switch (vk) {
    case VK_RETURN:
      return SDLK_RETURN;
    case VK_ESCAPE:
      return SDLK_ESCAPE;
    case VK_UP:
      return SDLK_UP;
    case VK_DOWN:
      return SDLK_DOWN;
    case VK_LEFT:
      return SDLK_LEFT;
    case VK_RIGHT:
      return SDLK_RIGHT;
    case VK_SPACE:
      return SDLK_SPACE;
    case VK_TAB:
      return SDLK_TAB;
    case VK_BACK:
      return SDLK_BACKSPACE;
    case VK_SHIFT:
      return SDLK_LSHIFT;
    case VK_CONTROL:
      return SDLK_LCTRL;
    case VK_MENU:
      return SDLK_LALT;
    default:
      return SDLK_UNKNOWN;
  }
}

TShiftState ShiftState(Uint16 mod) {
  TShiftState s = 0;
  if (mod & KMOD_SHIFT) s |= ssShift;
  if (mod & KMOD_ALT) s |= ssAlt;
  if (mod & KMOD_CTRL) s |= ssCtrl;
  return s;
}

Uint16 SdlMod(TShiftState s) {
  Uint16 mod = 0;
  if (s & ssShift) mod |= KMOD_LSHIFT;
  if (s & ssAlt) mod |= KMOD_LALT;
  if (s & ssCtrl) mod |= KMOD_LCTRL;
  return mod;
}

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
  if (!gGamepads || !gGamepads->DueRepeat(key)) return false;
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
      const WORD vk = VirtualKey(e.key.keysym.sym);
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
          NeedWholeClient(FindWindow(e.window.windowID));
          out.Kind = TEventKind::Expose;
          return true;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          // What the window showed may be gone: the next present sends all.
          NeedWholeClient(FindWindow(e.window.windowID));
          return false;
        default:
          return false;
      }
    default: {
      WORD key = 0;
      if (!gGamepads || !gGamepads->Translate(e, key)) return false;
      PadKeyDown(key, out);
      return true;
    }
  }
}

}  // namespace

struct TWindow {
  std::unique_ptr<SDL_Window, TWindowDeleter> Handle;
  // Only where the window has no surface of its own to draw into.
  std::unique_ptr<SDL_Renderer, TRendererDeleter> Renderer;
  std::unique_ptr<SDL_Texture, TTextureDeleter> Texture;
  std::int32_t TextureWidth = 0;
  std::int32_t TextureHeight = 0;
  // The surface last presented into; a new one holds nothing yet.
  SDL_Surface* Surface = nullptr;
  // The next present sends the whole client area.
  bool SendAll = true;
  TRect LastSent;
  // Looking for the window manager's frame until FrameWatchEnd.
  bool WatchFrame = false;
  Uint32 FrameWatchEnd = 0;
};

namespace {

// Every window made and not yet destroyed.
std::vector<TWindow*> gWindows;

Uint32 SdlWindowId(const TWindow* window) { return SDL_GetWindowID(window->Handle.get()); }

TWindow* FindWindow(Uint32 id) {
  for (TWindow* w : gWindows) {
    if (SdlWindowId(w) == id) return w;
  }
  return nullptr;
}

void NeedWholeClient(TWindow* window) {
  if (window) window->SendAll = true;
}

// A Frame event for the first window whose frame has turned up.
bool FrameReported(TEvent& out) {
  for (TWindow* w : gWindows) {
    if (!w->WatchFrame) continue;
    int top = 0, left = 0, bottom = 0, right = 0;
    const int rc = SDL_GetWindowBordersSize(w->Handle.get(), &top, &left, &bottom, &right);
    if (rc == 0 && (top || left || bottom || right)) {
      w->WatchFrame = false;
      out = TEvent{};
      out.Kind = TEventKind::Frame;
      out.WindowId = SdlWindowId(w);
      out.Frame = TBorders{left, top, right, bottom};
      return true;
    }
    if (rc != 0 || SDL_TICKS_PASSED(SDL_GetTicks(), w->FrameWatchEnd)) w->WatchFrame = false;
  }
  return false;
}

bool WatchingFrames() {
  return std::any_of(gWindows.begin(), gWindows.end(), [](TWindow* w) { return w->WatchFrame; });
}

// The next event to deliver, without waiting.
bool NextEvent(TEvent& event) {
  if (!gPending.empty()) {
    event = gPending.front();
    gPending.pop_front();
    return true;
  }
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (Translate(e, event)) return true;
  }
  return FrameReported(event) || DueRepeat(event);
}

// Whether an event is waiting to be delivered; it stays queued.
bool EventPending() {
  if (!gPending.empty()) return true;
  TEvent event;
  if (!NextEvent(event)) return false;
  gPending.push_front(event);
  return true;
}

// Sleeps until input may have come, ms milliseconds have passed (ms < 0:
// no limit) or a held controller button is due to repeat. An event SDL
// takes meanwhile is kept for NextEvent. False when waiting failed.
bool WaitForInput(int ms) {
  const int repeat = gGamepads ? gGamepads->MsToNextRepeat() : -1;
  if (repeat >= 0 && (ms < 0 || repeat < ms)) ms = repeat;
  // The window system's connection tells nothing of controllers: with one
  // open the wait ends now and then, and the caller's next poll reads them.
  if (gGamepads && gGamepads->OpenCount() > 0 && (ms < 0 || ms > kPadLookMs)) ms = kPadLookMs;
#ifdef __EMSCRIPTEN__
  if (gInPage && !gHeadless) {
    web::WaitForInput(ms);
    return true;
  }
#endif
  if (!gWindows.empty() && WaitForWindowSystem(gWindows.front()->Handle.get(), ms)) return true;
  // SDL learns of a frame while it pumps, with no event of its own: look
  // again shortly while one may still come.
  if (WatchingFrames()) ms = ms < 0 ? kFrameWatchStepMs : std::min(ms, kFrameWatchStepMs);
  SDL_Event e;
  TEvent event;
  if (SDL_WaitEventTimeout(&e, ms)) {
    if (Translate(e, event)) gPending.push_back(event);
    return true;
  }
  return ms >= 0;
}

int FrameRate() {
  if (gTestFrameRate > 0) return gTestFrameRate;
  if (gHeadless) return 0;
  SDL_DisplayMode mode;
  if (!gWindows.empty() && SDL_GetWindowDisplayMode(gWindows.front()->Handle.get(), &mode) == 0 &&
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

void PresentToSurface(TWindow* window, const TColor* pixels, std::int32_t width,
                      std::int32_t height, const TRect& changed) {
  SDL_Surface* surface = SDL_GetWindowSurface(window->Handle.get());
  if (!surface) throw Exception(SDL_GetError());
  if (surface != window->Surface) {
    window->Surface = surface;
    window->SendAll = true;
  }
  TRect r = window->SendAll ? Rect(0, 0, width, height) : changed;
  r.Left = std::max(r.Left, 0);
  r.Top = std::max(r.Top, 0);
  r.Right = std::min({r.Right, width, surface->w});
  r.Bottom = std::min({r.Bottom, height, surface->h});
  if (r.Left >= r.Right || r.Top >= r.Bottom) return;
#ifdef __EMSCRIPTEN__
  if (gInPage && !gHeadless) {
    web::PresentRect(pixels, width, height, r);
    window->SendAll = false;
    window->LastSent = r;
    ++gPresents;
    return;
  }
#endif
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) throw Exception(SDL_GetError());
  CopyToSurface(pixels, width, r, surface);
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  const SDL_Rect sent{r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top};
  if (SDL_UpdateWindowSurfaceRects(window->Handle.get(), &sent, 1) != 0) {
    throw Exception(SDL_GetError());
  }
  window->SendAll = false;
  window->LastSent = r;
  ++gPresents;
}

void PresentWithRenderer(TWindow* window, const TColor* pixels, std::int32_t width,
                         std::int32_t height, const TRect& changed) {
  if (!window->Texture || window->TextureWidth != width || window->TextureHeight != height) {
    window->Texture.reset();
    window->Texture.reset(SDL_CreateTexture(window->Renderer.get(), SDL_PIXELFORMAT_XBGR8888,
                                            SDL_TEXTUREACCESS_STREAMING, width, height));
    if (!window->Texture) throw Exception(SDL_GetError());
    ++gLiveObjects;
    window->TextureWidth = width;
    window->TextureHeight = height;
    window->SendAll = true;
  }
  TRect r = window->SendAll ? Rect(0, 0, width, height) : changed;
  r.Left = std::max(r.Left, 0);
  r.Top = std::max(r.Top, 0);
  r.Right = std::min(r.Right, width);
  r.Bottom = std::min(r.Bottom, height);
  if (r.Left >= r.Right || r.Top >= r.Bottom) return;
  const SDL_Rect sent{r.Left, r.Top, r.Right - r.Left, r.Bottom - r.Top};
  SDL_UpdateTexture(window->Texture.get(), &sent,
                    pixels + static_cast<std::size_t>(r.Top) * width + r.Left, width * 4);
  // The whole texture each time: what the renderer showed before is gone
  // once presented.
  SDL_RenderCopy(window->Renderer.get(), window->Texture.get(), nullptr, nullptr);
  SDL_RenderPresent(window->Renderer.get());
  SDL_RendererInfo info;
  gPresentWaited = SDL_GetRendererInfo(window->Renderer.get(), &info) == 0 &&
                   (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0 && !gHeadless;
  window->SendAll = false;
  window->LastSent = r;
  ++gPresents;
}

}  // namespace

void Start() {
  if (gStarted) return;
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
#if !defined(_WIN32)
  // For the renderer, where there is one, in this process only and before
  // any GL driver loads: a driver would otherwise keep a shader cache on
  // disk, and the program writes no files.
  setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
#endif
#ifdef __EMSCRIPTEN__
  gInPage = web::Start();
#endif
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) throw Exception(SDL_GetError());
  // With no display SDL falls back to drivers that show nothing; a window
  // nobody can see is only wanted when asked for by name (as tests do).
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  gHeadless = driver == "offscreen" || driver == "dummy";
  if (gHeadless && !SDL_getenv("SDL_VIDEODRIVER")) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw Exception("No available video device");
  }
  // A is the south face button on every pad, whatever its label says.
  SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
  // Controllers are optional: without them the keyboard still works.
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) gGamepads = std::make_unique<TGamepads>();
  gLastFrameTime = 0;
  gStarted = true;
}

void Stop() {
  // The reverse of Start; subsystems that others started keep running.
  if (!gStarted) return;
  gPending.clear();
  if (gGamepads) {
    gGamepads.reset();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  gStarted = false;
}

void ClampClientSize(std::int32_t& width, std::int32_t& height) {
  width = std::clamp(width, 1, kMaxClientSize);
  height = std::clamp(height, 1, kMaxClientSize);
}

// The largest client that Mesa's software rasterizer draws in the program's
// own thread: 640 x 480.
constexpr std::int64_t kOwnThreadRasterPixels = 640 * 480;

TWindow* CreateWindow(const std::string& caption, std::int32_t x, std::int32_t y,
                      std::int32_t clientWidth, std::int32_t clientHeight) {
  assert(gStarted && "windows are made once the backend has started");
  assert(clientWidth >= 1 && clientWidth <= kMaxClientSize && clientHeight >= 1 &&
         clientHeight <= kMaxClientSize && "client size not clamped");
#if !defined(_WIN32)
  // Mesa's software rasterizer starts a thread per core to draw one
  // texture a frame. For a small window its own thread alone costs half
  // as much; a large one needs the threads to keep up with the refresh.
  // Read once, when the GL driver loads (under Wayland with the first
  // window), and only where nobody chose otherwise.
  if (static_cast<std::int64_t>(clientWidth) * clientHeight <= kOwnThreadRasterPixels) {
    setenv("LP_NUM_THREADS", "0", 0);
  }
#endif
  auto window = std::make_unique<TWindow>();
  window->Handle.reset(
      SDL_CreateWindow(caption.c_str(), x, y, clientWidth, clientHeight, SDL_WINDOW_HIDDEN));
  if (!window->Handle) throw Exception(SDL_GetError());
  ++gLiveObjects;
  SetFixedFrameHints(window->Handle.get());
  // The window system's own framebuffer where it has one; SDL's renderer
  // (with the refresh wait) where it has none, as under Wayland.
  if (gTestRenderer || !SDL_GetWindowSurface(window->Handle.get())) {
    window->Renderer.reset(SDL_CreateRenderer(window->Handle.get(), -1, SDL_RENDERER_PRESENTVSYNC));
    if (!window->Renderer) window->Renderer.reset(SDL_CreateRenderer(window->Handle.get(), -1, 0));
    if (!window->Renderer) throw Exception(SDL_GetError());
    ++gLiveObjects;
  }
  gWindows.push_back(window.get());
  return window.release();
}

void DestroyWindow(TWindow* window) {
  assert(window);
  gWindows.erase(std::remove(gWindows.begin(), gWindows.end(), window), gWindows.end());
  // Texture, renderer, window: the reverse of their making.
  std::unique_ptr<TWindow> owned(window);
  owned->Texture.reset();
  owned->Renderer.reset();
  owned->Handle.reset();
}

std::uint32_t WindowId(const TWindow* window) {
  assert(window);
  return SdlWindowId(window);
}

void SetCaption(TWindow* window, const std::string& caption) {
  assert(window);
  SDL_SetWindowTitle(window->Handle.get(), caption.c_str());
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

bool FrameBeforeShowing(const TWindow* window, TBorders& borders) {
  borders = TBorders{};
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(window->Handle.get(), &top, &left, &bottom, &right) != 0)
    return false;
  if (!top && !left && !bottom && !right) return false;
  borders = TBorders{left, top, right, bottom};
  return true;
}

void ShowWindow(TWindow* window, TBorders& borders) {
  assert(window);
  borders = TBorders{};
  SDL_ShowWindow(window->Handle.get());
  window->SendAll = true;
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(window->Handle.get(), &top, &left, &bottom, &right) != 0) {
    return;  // this driver knows no frames
  }
  if (top || left || bottom || right) {
    borders = TBorders{left, top, right, bottom};
    return;
  }
  // A window manager sets the frame a little after mapping, if at all.
  window->WatchFrame = true;
  window->FrameWatchEnd = SDL_GetTicks() + kFrameWatchMs;
}

void HideWindow(TWindow* window) {
  assert(window);
  window->WatchFrame = false;
  SDL_HideWindow(window->Handle.get());
}

void SetClientSize(TWindow* window, std::int32_t width, std::int32_t height) {
  assert(window);
  assert(width >= 1 && width <= kMaxClientSize && height >= 1 && height <= kMaxClientSize &&
         "client size not clamped");
  SDL_SetWindowSize(window->Handle.get(), width, height);
  window->SendAll = true;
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

void Present(TWindow* window, const TColor* pixels, std::int32_t width, std::int32_t height,
             const TRect& changed) {
  assert(window);
  assert((pixels || width <= 0 || height <= 0) && "no pixels to present");
  if (width <= 0 || height <= 0) return;
  if (window->Renderer) {
    PresentWithRenderer(window, pixels, width, height, changed);
  } else {
    PresentToSurface(window, pixels, width, height, changed);
  }
}

bool WaitForFrameTime() {
  if (!gStarted) return true;
#ifdef __EMSCRIPTEN__
  // In a page, at the browser's animation frames.
  if (gInPage && !gHeadless && gTestFrameRate == 0) {
    for (;;) {
      if (EventPending()) return false;
      if (web::WaitForAnimationFrame()) return true;
    }
  }
#endif
  if (gPresentWaited) {
    gPresentWaited = false;
    gLastFrameTime = SDL_GetPerformanceCounter();
    return true;
  }
  const int rate = FrameRate();
  if (rate <= 0) return true;
  const Uint64 frequency = SDL_GetPerformanceFrequency();
  const Uint64 period = frequency / static_cast<Uint64>(rate);
  Uint64 now = SDL_GetPerformanceCounter();
  const Uint64 due = gLastFrameTime + period;
  if (gLastFrameTime == 0 || now >= due) {
    // Late: the frame runs now, on the same beat when it is only a little
    // late, else on a new one from now.
    gLastFrameTime = gLastFrameTime != 0 && now - due < period ? due : now;
    return true;
  }
  for (;;) {
    if (EventPending()) return false;
    now = SDL_GetPerformanceCounter();
    if (now >= due) break;
    const Uint64 ms = ((due - now) * 1000 + frequency - 1) / frequency;
    WaitForInput(static_cast<int>(std::min<Uint64>(ms, 1000)));
  }
  gLastFrameTime = due;
  return true;
}

bool PollEvent(TEvent& event) {
  if (!gStarted) return false;
  return NextEvent(event);
}

void WaitEvent(TEvent& event) {
  if (!gStarted) return;
  for (;;) {
    if (NextEvent(event)) return;
    if (!WaitForInput(-1)) break;
  }
  event = TEvent{};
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

void PostFrame(const TWindow* window, const TBorders& frame) {
  TEvent event;
  event.Kind = TEventKind::Frame;
  event.WindowId = window ? SdlWindowId(window) : 0;
  event.Frame = frame;
  gPending.push_back(event);
}

void SetFrameRateForTests(int framesPerSecond) {
  gTestFrameRate = framesPerSecond;
  gLastFrameTime = 0;
}

void UseRendererForTests(bool renderer) { gTestRenderer = renderer; }

TColor ShownPixel(const TWindow* window, std::int32_t x, std::int32_t y) {
  assert(window);
  int w = 0, h = 0;
  SDL_GetWindowSize(window->Handle.get(), &w, &h);
  if (x < 0 || y < 0 || x >= w || y >= h) return clInvalid;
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

long PresentCount() { return gPresents.load(); }

long LiveObjectCount() { return gLiveObjects.load(); }

}  // namespace backend
