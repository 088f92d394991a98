// The one file that talks to SDL: windows, events, presenting and the
// message box. Game controllers are SdlGamepads.cpp's, behind this file.
#include <SDL.h>

#include <atomic>
#include <memory>
#include <string>

#include "Backend.h"
#include "Errors.h"
#include "SdlGamepads.h"

namespace backend {

namespace {

std::atomic<long> gLiveObjects{0};
bool gStarted = false;
std::unique_ptr<TGamepads> gGamepads;  // while the controller subsystem runs

// How long a newly shown window waits for the window manager's frame.
constexpr Uint32 kFrameWaitMs = 250;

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
          out.Kind = TEventKind::Expose;
          return true;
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
  std::unique_ptr<SDL_Window, TWindowDeleter> Window;
  std::unique_ptr<SDL_Renderer, TRendererDeleter> Renderer;
  std::unique_ptr<SDL_Texture, TTextureDeleter> Texture;
  std::int32_t TextureWidth = 0;
  std::int32_t TextureHeight = 0;
};

namespace {
Uint32 SdlWindowId(const TWindow* window) { return SDL_GetWindowID(window->Window.get()); }
}  // namespace

void Start() {
  if (gStarted) return;
  // Our own nearest-neighbour stretch decides every pixel; SDL copies 1:1.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  SDL_SetHint(SDL_HINT_RENDER_VSYNC, "1");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) throw Exception(SDL_GetError());
  // With no display SDL falls back to drivers that show nothing; a window
  // nobody can see is only wanted when asked for by name (as tests do).
  const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
  if ((driver == "offscreen" || driver == "dummy") && !SDL_getenv("SDL_VIDEODRIVER")) {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    throw Exception("No available video device");
  }
  // A is the south face button on every pad, whatever its label says.
  SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
  // Controllers are optional: without them the keyboard still works.
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0) gGamepads = std::make_unique<TGamepads>();
  gStarted = true;
}

void Stop() {
  // The reverse of Start; subsystems that others started keep running.
  if (!gStarted) return;
  if (gGamepads) {
    gGamepads.reset();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  gStarted = false;
}

TWindow* CreateWindow(const std::string& caption, std::int32_t clientWidth,
                      std::int32_t clientHeight) {
  auto window = std::make_unique<TWindow>();
  window->Window.reset(SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_CENTERED,
                                        SDL_WINDOWPOS_CENTERED, clientWidth, clientHeight,
                                        SDL_WINDOW_HIDDEN));
  if (!window->Window) throw Exception(SDL_GetError());
  ++gLiveObjects;
  window->Renderer.reset(SDL_CreateRenderer(window->Window.get(), -1, SDL_RENDERER_PRESENTVSYNC));
  if (!window->Renderer) {
    window->Renderer.reset(SDL_CreateRenderer(window->Window.get(), -1, 0));
  }
  if (!window->Renderer) throw Exception(SDL_GetError());
  ++gLiveObjects;
  return window.release();
}

void DestroyWindow(TWindow* window) {
  // Texture, renderer, window: the reverse of their making.
  std::unique_ptr<TWindow> owned(window);
  owned->Texture.reset();
  owned->Renderer.reset();
  owned->Window.reset();
}

std::uint32_t WindowId(const TWindow* window) { return SdlWindowId(window); }

void SetCaption(TWindow* window, const std::string& caption) {
  SDL_SetWindowTitle(window->Window.get(), caption.c_str());
}

void SetIcon(TWindow* window, const TColor* pixels, std::int32_t width, std::int32_t height) {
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
  SDL_SetWindowIcon(window->Window.get(), icon);
  SDL_FreeSurface(icon);
}

bool ShowWindow(TWindow* window, TBorders& borders) {
  borders = TBorders{};
  SDL_ShowWindow(window->Window.get());
  const Uint32 start = SDL_GetTicks();
  for (;;) {
    SDL_PumpEvents();
    int top = 0, left = 0, bottom = 0, right = 0;
    const int rc = SDL_GetWindowBordersSize(window->Window.get(), &top, &left, &bottom, &right);
    if (rc != 0) return false;  // this driver knows no frames
    if (top || left || bottom || right) {
      borders = TBorders{left, top, right, bottom};
      return true;
    }
    if (SDL_GetTicks() - start >= kFrameWaitMs) return false;
    SDL_Delay(2);
  }
}

void HideWindow(TWindow* window) { SDL_HideWindow(window->Window.get()); }

void SetClientSize(TWindow* window, std::int32_t width, std::int32_t height) {
  SDL_SetWindowSize(window->Window.get(), width, height);
}

void SetClientPosition(TWindow* window, std::int32_t x, std::int32_t y) {
  SDL_SetWindowPosition(window->Window.get(), x, y);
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

void Present(TWindow* window, const TColor* pixels, std::int32_t width, std::int32_t height) {
  if (width <= 0 || height <= 0) return;
  if (!window->Texture || window->TextureWidth != width || window->TextureHeight != height) {
    if (window->Texture) window->Texture.reset();
    window->Texture.reset(SDL_CreateTexture(window->Renderer.get(), SDL_PIXELFORMAT_XBGR8888,
                                            SDL_TEXTUREACCESS_STREAMING, width, height));
    if (!window->Texture) throw Exception(SDL_GetError());
    ++gLiveObjects;
    window->TextureWidth = width;
    window->TextureHeight = height;
  }
  SDL_UpdateTexture(window->Texture.get(), nullptr, pixels, width * 4);
  SDL_RenderCopy(window->Renderer.get(), window->Texture.get(), nullptr, nullptr);
  SDL_RenderPresent(window->Renderer.get());
}

bool PollEvent(TEvent& event) {
  if (!gStarted) return false;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    if (Translate(e, event)) return true;
  }
  return DueRepeat(event);
}

void WaitEvent(TEvent& event) {
  if (!gStarted) return;
  SDL_Event e;
  for (;;) {
    if (DueRepeat(event)) return;
    // Only a held controller button bounds the wait: at its next repeat.
    const int timeout = gGamepads ? gGamepads->MsToNextRepeat() : -1;
    if (SDL_WaitEventTimeout(&e, timeout)) {
      if (Translate(e, event)) return;
    } else if (timeout < 0) {
      break;
    }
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

long LiveObjectCount() { return gLiveObjects.load(); }

}  // namespace backend
