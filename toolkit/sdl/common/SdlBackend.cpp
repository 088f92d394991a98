// The backend on SDL: windows, events, presenting, the waits and the
// message box, the same on every window system; what differs is the
// running platform's (Platform.h, chosen in Platforms.cpp) and its
// windows' presenters' (Presenter.h). Its private helpers: SdlKeys.cpp
// (keys both ways) and SdlGamepads.cpp (game controllers as keys).
#include <SDL.h>

#include <algorithm>
#include <cassert>
#include <memory>
#include <string>

#include "Backend.h"
#include "Errors.h"
#include "Platforms.h"
#include "SdlFailure.h"
#include "SdlKeys.h"
#include "SdlVersion.h"
#include "State.h"

namespace backend {

std::unique_ptr<TState> gState;

std::uint64_t SystemClock() {
  static const Uint64 frequency = SDL_GetPerformanceFrequency();
  const Uint64 ticks = SDL_GetPerformanceCounter();
  return static_cast<std::uint64_t>(ticks / frequency * 1000000000ull +
                                    ticks % frequency * 1000000000ull / frequency);
}

void ThrowIfSdlOutOfMemory() {
  if (std::string(SDL_GetError()).find("Out of memory") != std::string::npos) throw EOutOfMemory();
}

void ThrowSdlFailure(const TPlatform& platform) {
  ThrowIfSdlOutOfMemory();
  throw Exception(platform.FailureText(SDL_GetError()));
}

namespace {

// How long after mapping a window the backend looks for the borders that a
// window manager reports (a busy one may take seconds); without a window
// manager none ever come.
constexpr Uint32 kBordersWatchMs = 60000;
// How often a wait looks at the controllers while one is open: the window
// system's connection tells nothing of them.
constexpr int kPadLookMs = 8;
// How often SDL reads its sources at least, even when every wait timed out
// with nothing to read: plugged-in controllers are found by looking.
constexpr Uint64 kLookAnywayMs = 100;

TWindow* PacingWindow() { return gState->Windows.empty() ? nullptr : gState->Windows.front(); }

bool PadsOpen() { return gState->Gamepads && gState->Gamepads->OpenCount() > 0; }

// The scale of the output the window is on (null: where new windows open),
// in 120ths.
int ScaleOf(SDL_Window* window) {
  // A window on no output keeps the scale the window system has for it.
  TOutput output;
  gState->Platform->WindowOutput(window, output);
  return output.Scale120 > 0 ? output.Scale120 : 120;
}

std::int64_t FloorDiv(std::int64_t n, std::int64_t d) {
  const std::int64_t q = n / d;
  return n % d != 0 && n < 0 ? q - 1 : q;
}

// Logical pixels to device pixels and back, to the nearest (halves up): at
// a scale of at least 100 % a length survives the way there and back.
std::int64_t ToDevice(std::int64_t logical, int scale120) {
  return FloorDiv(logical * scale120 + 60, 120);
}
std::int64_t ToLogical(std::int64_t device, int scale120) {
  return FloorDiv(device * 120 + scale120 / 2, scale120);
}

// What SDL is given for a length in device pixels: the same where it
// measures in device pixels, else the logical length.
int SdlLength(std::int64_t device, int scale120) {
  const std::int64_t v =
      gState->Platform->SizesInDevicePixels() ? device : ToLogical(device, scale120);
  return static_cast<int>(std::clamp<std::int64_t>(v, INT32_MIN / 2, INT32_MAX / 2));
}

// A client's device length: logical less the borders' device pixels,
// within what the window system makes.
int ClientDeviceLength(std::int64_t logical, int less, int scale120) {
  return static_cast<int>(
      std::clamp<std::int64_t>(ToDevice(logical, scale120) - less, 1, kMaxClientSize));
}

// Whether the window has come onto an output of another scale than it was
// sized for (moved to another monitor, or the system's scale changed).
bool ScaleChanged(TWindow* w) {
  const int scale = ScaleOf(w->Handle.get());
  if (scale == w->Scale120) return false;
  w->Scale120 = scale;
  return true;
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
  if (!gState->Gamepads || !gState->Gamepads->DueRepeat(key)) return false;
  PadKeyDown(key, out);
  return true;
}

// Whether the window is mapped. What a window not yet mapped is told of its
// size and exposure (the window system's answers to its own placing before
// it is shown) asks for no repaint: its first present, which maps it, sends
// all of it. Presenting for them would map it with the form's colour before
// the first frame.
bool ShownWindow(Uint32 id) {
  SDL_Window* window = SDL_GetWindowFromID(id);
  return window && (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) != 0;
}

// Turns an SDL event into a toolkit event; false for events the toolkit
// does not deliver. A quit that is the display's loss is that failure.
bool Translate(const SDL_Event& e, TEvent& out) {
  switch (e.type) {
    case SDL_QUIT:
      if (const std::string lost = gState->Platform->DisplayLost(); !lost.empty()) {
        throw Exception(lost);
      }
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
          if (SDL_Window* window = SDL_GetWindowFromID(e.window.windowID)) {
            gState->Platform->Exposed(window);
          }
          out.Kind = TEventKind::Expose;
          return ShownWindow(e.window.windowID);
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          gState->Platform->FocusGained(SDL_GetWindowFromID(e.window.windowID));
          return false;
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          out.Kind = TEventKind::Invalidated;
          return ShownWindow(e.window.windowID);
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
    TBorders borders;
    const bool told = SdlBorders(w->Handle.get(), borders);
    if (told && borders.Known()) {
      w->WatchBorders = false;
      out = TEvent{};
      out.Kind = TEventKind::Borders;
      out.WindowId = SDL_GetWindowID(w->Handle.get());
      out.Borders = borders;
      return true;
    }
    if (!told || SDL_TICKS_PASSED(SDL_GetTicks(), w->BordersWatchEnd)) w->WatchBorders = false;
  }
  return false;
}

// An Invalidated event for the first window whose output's scale has
// changed since it was last sized or looked at: its client's device size
// has. Asked of the platform whenever events are looked for, the one way
// for every window system: SDL hears of no scale under Wayland (our
// presenter learns the outputs there), and elsewhere its move and display
// events wake the wait that leads here.
bool ScaleReported(TEvent& out) {
  for (TWindow* w : gState->Windows) {
    if (!ScaleChanged(w)) continue;
    out = TEvent{};
    out.Kind = TEventKind::Invalidated;
    out.WindowId = SDL_GetWindowID(w->Handle.get());
    return true;
  }
  return false;
}

bool WatchingBorders() {
  return std::any_of(gState->Windows.begin(), gState->Windows.end(),
                     [](TWindow* w) { return w->WatchBorders; });
}

// Lets SDL read what the window system and the controllers have for it,
// unless the last wait read the window system's connection itself and
// found nothing, with no controller open: then there is nothing, and the
// reads would only fail. Now and then it reads anyway: plugged-in
// controllers are found so.
void PumpIfNeeded() {
  TState& s = *gState;
  const Uint64 now = SDL_GetTicks64();
  if (!s.Quiet || now - s.LastPump >= kLookAnywayMs) {
    SDL_PumpEvents();
    s.LastPump = now;
  }
}

// The next event to deliver, without waiting.
bool NextEvent(TEvent& event) {
  TState& s = *gState;
  if (!s.Pending.empty()) {
    event = s.Pending.front();
    s.Pending.pop_front();
    return true;
  }
  SDL_Event e;
  while (s.Platform->TakeForeignEvent(e)) {
    if (Translate(e, event)) return true;
  }
  PumpIfNeeded();
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    if (Translate(e, event)) return true;
  }
  return BordersReported(event) || ScaleReported(event) || DueRepeat(event);
}

// Whether an event is waiting to be delivered; it stays queued.
bool EventPending() {
  if (!gState->Pending.empty()) return true;
  TEvent event;
  if (!NextEvent(event)) return false;
  gState->Pending.push_front(event);
  return true;
}

// The one wait: sleeps until input may have come, ms milliseconds have
// passed (ms < 0: no limit) or a held controller button is due to repeat.
// False when waiting failed.
bool WaitForInput(int ms) {
  TState& s = *gState;
  const int repeat = s.Gamepads ? s.Gamepads->MsToNextRepeat() : -1;
  if (repeat >= 0 && (ms < 0 || repeat < ms)) ms = repeat;
  if (PadsOpen() && (ms < 0 || ms > kPadLookMs)) ms = kPadLookMs;
  TWaitContext context;
  if (TWindow* w = PacingWindow()) context.Window = w->Handle.get();
  context.WatchingBorders = WatchingBorders();
  context.Unseen = s.Pacer.Unseen();
  const TWaitEnd end = PlatformWait(*s.Platform, context, ms);
  // Controllers are read only by pumping.
  s.Quiet = end == TWaitEnd::NothingCame && !PadsOpen();
  return end != TWaitEnd::Failed;
}

// Frames a second where the output does not say, or the window is on none.
constexpr int kDefaultFrameRate = 60;

// Frames a second: the rate of the output that the pacing window is on;
// 0 where nothing is shown. Notes whether the window is on an output.
int FrameRate() {
  TState& s = *gState;
  if (s.Options.FrameRate > 0) return s.Options.FrameRate;
  if (s.Platform->ShowsNothing()) return 0;
  TWindow* w = PacingWindow();
  if (!w) return kDefaultFrameRate;
  TOutput output;
  w->OnNoOutput = !s.Platform->WindowOutput(w->Handle.get(), output);
  return output.Rate > 0 ? output.Rate : kDefaultFrameRate;
}

void KeepSize(TWindow* window, std::int32_t width, std::int32_t height) {
  if (!window->Resizable) gState->Platform->KeepSize(window->Handle.get(), width, height);
}

// SDL 2 (2.26.5 and 2.32.4; not SDL 3 beneath sdl2-compat) crashes hiding
// a shown window while it has no display (every output unplugged), and
// destroying one hides it first.
bool HidingCrashes(SDL_Window* window) {
  return !SdlIsCompat() && SDL_GetNumVideoDisplays() <= 0 &&
         (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN);
}

void CloseWindow(TWindow* window) {
  assert(gState);
  auto& windows = gState->Windows;
  windows.erase(std::remove(windows.begin(), windows.end(), window), windows.end());
  std::unique_ptr<TWindow> owned(window);
  if (owned->Presenter) owned->Presenter->WindowClosing();
  if (owned->Handle && HidingCrashes(owned->Handle.get())) {
    // Left to the end of the process, which takes it off the window
    // system; SDL's video is not stopped then (that destroys it).
    static_cast<void>(owned->Handle.release());
    gState->WindowsLeft = true;
  }
  owned->Handle.reset();
  owned->Presenter.reset();
}

}  // namespace

void TWindowCloser::operator()(TWindow* window) const {
  if (window) CloseWindow(window);
}

void Start(const TStartOptions& options) {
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
  // A is the south face button on every pad, whatever its label says.
  SDL_SetHint(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0");
  PrepareVideo(options);
  const int started = SDL_InitSubSystem(SDL_INIT_VIDEO);
  VideoStarted();
  if (started != 0) {
    // SDL says "no video device" where it could not open one for want of
    // file descriptors: the real reason then.
    if (ProcessOutOfFiles()) throw Exception("Too many open files");
    throw Exception(SDL_GetError());
  }
  auto state = std::make_unique<TState>(options);
  state->Platform = MakePlatform(SDL_GetCurrentVideoDriver());
  // With no display SDL falls back to drivers that show nothing; a window
  // nobody can see is only wanted when asked for by name (as tests do).
  if (state->Platform->ShowsNothing() && !SDL_getenv("SDL_VIDEODRIVER")) {
    state.reset();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    if (ProcessOutOfFiles()) throw Exception("Too many open files");
    throw Exception("No available video device");
  }
  gState = std::move(state);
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
  const bool windowsLeft = gState->WindowsLeft;
  gState.reset();
  if (!windowsLeft) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

void ClampClientSize(std::int32_t& width, std::int32_t& height) {
  width = std::clamp(width, 1, kMaxClientSize);
  height = std::clamp(height, 1, kMaxClientSize);
}

TWindowHandle OpenWindow(const std::string& caption, std::int32_t x, std::int32_t y,
                         std::int32_t clientWidth, std::int32_t clientHeight,
                         const TWindowStyle& style) {
  assert(gState && "windows are made once the backend has started");
  assert(clientWidth >= 1 && clientWidth <= kMaxClientSize && clientHeight >= 1 &&
         clientHeight <= kMaxClientSize && "client size not clamped");
  TPlatform& platform = *gState->Platform;
  Uint32 flags = SDL_WINDOW_HIDDEN;
  if (style.Resizable) flags |= SDL_WINDOW_RESIZABLE;
  if (!style.Border) flags |= SDL_WINDOW_BORDERLESS;
  auto window = std::make_unique<TWindow>();
  window->Resizable = style.Resizable;
  // At the scale of the output where new windows open; the form sizes the
  // window again where it turns out to be on another.
  const int scale = ScaleOf(nullptr);
  window->Scale120 = scale;
  const int sdlX = SdlLength(ToDevice(x, scale), scale),
            sdlY = SdlLength(ToDevice(y, scale), scale);
  const int sdlW = SdlLength(ClientDeviceLength(clientWidth, 0, scale), scale);
  const int sdlH = SdlLength(ClientDeviceLength(clientHeight, 0, scale), scale);
  const auto make = [&](bool sdlsOwn) {
    window->Handle.reset();
    platform.BeforeWindowMade(sdlsOwn);
    window->Handle.reset(SDL_CreateWindow(caption.c_str(), sdlX, sdlY, sdlW, sdlH, flags));
    if (!window->Handle) ThrowSdlFailure(platform);
    platform.WindowMade(window->Handle.get(), caption, style);
    // The program reads keys, never text: with text input on (SDL 2's
    // default) every key goes through the player's input method first,
    // which keeps the one after a dead key, Compose or a CJK engine's letter.
    SDL_StopTextInput();
    KeepSize(window.get(), sdlW, sdlH);
    window->Presenter = WindowPresenter(window->Handle.get(),
                                        platform.MakePresenter(window->Handle.get(), sdlsOwn));
  };
  make(gState->Options.Renderer);
  if (!window->Presenter) make(true);
  if (!window->Presenter) ThrowSdlFailure(platform);
  gState->Windows.push_back(window.get());
  return TWindowHandle(window.release());
}

std::uint32_t WindowId(const TWindow* window) {
  assert(window);
  return SDL_GetWindowID(window->Handle.get());
}

void SetCaption(TWindow* window, const std::string& caption) {
  assert(window);
  SDL_SetWindowTitle(window->Handle.get(), caption.c_str());
  gState->Platform->CaptionChanged(window->Handle.get(), caption);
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

bool BordersBeforeMapping(const TWindow* window, TBorders& borders) {
  assert(window);
  return gState->Platform->BordersBeforeMapping(window->Handle.get(), borders);
}

void MapWindow(TWindow* window, TBorders& borders, const TPixelsView& first) {
  assert(window);
  borders = TBorders{};
  TPlatform& platform = *gState->Platform;
  platform.MapWindow(window->Handle.get(), first);
  if (platform.SizeLimitsOnceMapped()) {
    int width = 0, height = 0;
    SDL_GetWindowSize(window->Handle.get(), &width, &height);
    KeepSize(window, width, height);
  }
  if (!SdlBorders(window->Handle.get(), borders)) return;  // this driver knows no borders
  if (borders.Known()) return;
  // A window manager sets the borders a little after mapping, if at all.
  window->WatchBorders = true;
  window->BordersWatchEnd = SDL_GetTicks() + kBordersWatchMs;
}

void UnmapWindow(TWindow* window) {
  assert(window);
  window->WatchBorders = false;
  // Nobody sees a window on no display anyway.
  if (!HidingCrashes(window->Handle.get())) SDL_HideWindow(window->Handle.get());
  window->Presenter->Hidden();
}

void SetClientSize(TWindow* window, std::int32_t width, std::int32_t height, const TBorders& less) {
  assert(window);
  SDL_Window* handle = window->Handle.get();
  const int scale = ScaleOf(handle);
  window->Scale120 = scale;
  const int w = SdlLength(ClientDeviceLength(width, less.Left + less.Right, scale), scale);
  const int h = SdlLength(ClientDeviceLength(height, less.Top + less.Bottom, scale), scale);
  int now = 0, nowH = 0;
  SDL_GetWindowSize(handle, &now, &nowH);
  if (now == w && nowH == h) return;
  // The limits first: a window never sized outside them.
  if (!window->Resizable) {
    SDL_SetWindowMaximumSize(handle, kMaxClientSize, kMaxClientSize);
    SDL_SetWindowMinimumSize(handle, 1, 1);
  }
  gState->Platform->SetClientSize(handle, w, h);
  KeepSize(window, w, h);
}

void SetClientPosition(TWindow* window, std::int32_t x, std::int32_t y, const TBorders& outside) {
  assert(window);
  SDL_Window* handle = window->Handle.get();
  const int scale = ScaleOf(handle);
  gState->Platform->SetClientPosition(handle, SdlLength(ToDevice(x, scale) + outside.Left, scale),
                                      SdlLength(ToDevice(y, scale) + outside.Top, scale));
}

void ClientPixels(const TWindow* window, std::int32_t& width, std::int32_t& height) {
  assert(window);
  SDL_Window* handle = window->Handle.get();
  int w = 0, h = 0;
  SDL_GetWindowSize(handle, &w, &h);
  if (gState->Platform->SizesInDevicePixels()) {
    width = w;
    height = h;
    return;
  }
  const int scale = ScaleOf(handle);
  width =
      static_cast<std::int32_t>(std::clamp<std::int64_t>(ToDevice(w, scale), 1, kMaxClientSize));
  height =
      static_cast<std::int32_t>(std::clamp<std::int64_t>(ToDevice(h, scale), 1, kMaxClientSize));
}

int Scale120(const TWindow* window) {
  if (!gState) return 120;
  return ScaleOf(window ? window->Handle.get() : nullptr);
}

TRect ScreenBounds() {
  // SDL lists the primary monitor first (X11's RandR primary output,
  // Windows' primary display). SDL 2.26 crashes in its display queries
  // while there is no display.
  SDL_Rect r;
  if (SDL_GetNumVideoDisplays() <= 0 || SDL_GetDisplayBounds(0, &r) != 0) return TRect{};
  // Where SDL measures the screen in device pixels: in logical ones, at
  // the scale of the output new windows open on.
  if (gState && gState->Platform->SizesInDevicePixels()) {
    const int scale = ScaleOf(nullptr);
    const auto left = static_cast<std::int32_t>(ToLogical(r.x, scale));
    const auto top = static_cast<std::int32_t>(ToLogical(r.y, scale));
    return TRect{left, top, left + static_cast<std::int32_t>(ToLogical(r.w, scale)),
                 top + static_cast<std::int32_t>(ToLogical(r.h, scale))};
  }
  return TRect{r.x, r.y, r.x + r.w, r.y + r.h};
}

void Present(TWindow* window, const TColor* pixels, std::int32_t width, std::int32_t height,
             const TRect& r) {
  assert(window);
  assert((pixels || width <= 0 || height <= 0) && "no pixels to present");
  assert(r.Left >= 0 && r.Top >= 0 && r.Right <= width && r.Bottom <= height &&
         "the rectangle to send lies outside the client");
  if (width <= 0 || height <= 0) return;
  // Nobody sees a window on no output: the title goes on unseen, and what
  // it shows is sent whole once an output is back.
  if (window->OnNoOutput) {
    window->Missed = true;
    return;
  }
  const TRect whole{0, 0, width, height};
  window->Presenter->Present(pixels, width, height, window->Missed ? whole : r);
  window->Missed = false;
}

bool HoldsFrame(const TWindow* window) {
  return window && window->Presenter && window->Presenter->HoldsFrame();
}

bool WaitForFrameTime() {
  if (!gState) return true;
  TState& s = *gState;
  const int rate = FrameRate();
  for (;;) {
    TWindow* paced = PacingWindow();
    // A rate chosen at start paces by the beat alone.
    const TPacing pacing =
        !paced || s.Options.FrameRate > 0 ? TPacing::Beat : paced->Presenter->Pacing();
    const TFrameNews news = paced ? paced->Presenter->TakeNews() : TFrameNews{};
    if (news.Came) s.Quiet = false;
    const std::uint64_t ns = s.Pacer.Next(rate, pacing, news);
    if (ns == 0) return true;
    if (EventPending()) return false;
    // At most a second at a time: the rate may change meanwhile.
    const int ms = ns == TFramePacer::kNoLimit
                       ? -1
                       : static_cast<int>(std::min<std::uint64_t>((ns + 999999) / 1000000, 1000));
    WaitForInput(ms);
  }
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

}  // namespace backend
