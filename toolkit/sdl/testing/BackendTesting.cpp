// The tests' hooks into the backend (BackendTesting.h): built into the
// tests' library only; what reached the screen is in WatchedPresenter.cpp.
#include "BackendTesting.h"

#include <SDL.h>

#include <cassert>

#include "State.h"
#include "TestKeys.h"

namespace backend {

namespace {

// A null window gives id 0, which SDL gives to no window, so a test can post an event that belongs
// to none.
Uint32 SdlWindowId(const TWindow* window) {
  return window ? SDL_GetWindowID(window->Handle.get()) : 0;
}

// The rest of the event stays zero, so kinds that carry data report 0 for it. SDL_PushEvent runs
// SDL's event filter first, so a push from another thread takes the platform's path for foreign
// events where it has set one.
void PostWindowEvent(const TWindow* window, Uint8 kind) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = SdlWindowId(window);
  e.window.event = kind;
  SDL_PushEvent(&e);
}

}  // namespace

// Builds the key-down that the backend would translate back into key. A key without an SDL
// counterpart is still posted, as SDLK_UNKNOWN.
void PostKeyDown(const TWindow* window, WORD key, TShiftState shift, bool repeat) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.windowID = SdlWindowId(window);
  e.key.state = SDL_PRESSED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.sym = SdlKeyFor(key);
  e.key.keysym.scancode = SDL_GetScancodeFromKey(e.key.keysym.sym);
  e.key.keysym.mod = SdlModFor(shift);
  // SdlKeyFor looked up these keys with NumLock on. The event must carry the same modifier, or the
  // keypad key would translate to something other than key.
  if (NumLockKey(key)) e.key.keysym.mod |= KMOD_NUM;
  SDL_PushEvent(&e);
}

void PostClose(const TWindow* window) { PostWindowEvent(window, SDL_WINDOWEVENT_CLOSE); }

void PostExpose(const TWindow* window) { PostWindowEvent(window, SDL_WINDOWEVENT_EXPOSED); }

// Only the event is made: the window keeps its size, and the event's own width and height are 0.
void PostInvalidated(const TWindow* window) {
  PostWindowEvent(window, SDL_WINDOWEVENT_SIZE_CHANGED);
}

// As a window manager's report arrives: among the backend's own events.
void PostBorders(const TWindow* window, const TBorders& borders) {
  // Goes straight into the backend's list, past SDL's queue and filter, so it needs a started
  // backend and wakes no wait.
  assert(gState);
  TEvent event;
  event.Kind = TEventKind::Borders;
  event.WindowId = SdlWindowId(window);
  event.Borders = borders;
  gState->Pending.push_back(event);
}

void PostOutputChanged(const TWindow* window) {
  PostWindowEvent(window, SDL_WINDOWEVENT_DISPLAY_CHANGED);
}

namespace {

// The running platform, but every output at the tests' scale: what the
// platform does otherwise, it does as it did.
class TScaledPlatform final : public TPlatform {
 public:
  explicit TScaledPlatform(std::unique_ptr<TPlatform> inner) : Inner_(std::move(inner)) {}
  int Scale120 = 0;  // 0: as the platform tells

  // Each virtual of TPlatform needs its forward here: one left out would answer with TPlatform's
  // own version instead of the running platform's.
  bool ShowsNothing() const override { return Inner_->ShowsNothing(); }
  void BeforeWindowMade(bool sdlsOwn) override { Inner_->BeforeWindowMade(sdlsOwn); }
  void WindowMade(SDL_Window* window, const std::string& caption,
                  const TWindowStyle& style) override {
    Inner_->WindowMade(window, caption, style);
  }
  void CaptionChanged(SDL_Window* window, const std::string& caption) override {
    Inner_->CaptionChanged(window, caption);
  }
  void FocusGained(SDL_Window* window) override { Inner_->FocusGained(window); }
  std::unique_ptr<TPresenter> MakePresenter(SDL_Window* window, bool renderer) override {
    return Inner_->MakePresenter(window, renderer);
  }
  bool SizeLimitsOnceMapped() const override { return Inner_->SizeLimitsOnceMapped(); }
  bool BordersBeforeMapping(SDL_Window* window, TBorders& borders) override {
    return Inner_->BordersBeforeMapping(window, borders);
  }
  void SetClientPosition(SDL_Window* window, int x, int y) override {
    Inner_->SetClientPosition(window, x, y);
  }
  void SetClientSize(SDL_Window* window, int width, int height) override {
    Inner_->SetClientSize(window, width, height);
  }
  void MapWindow(SDL_Window* window, const TPixelsView& first) override {
    Inner_->MapWindow(window, first);
  }
  void Exposed(SDL_Window* window) override { Inner_->Exposed(window); }
  void KeepSize(SDL_Window* window, int width, int height) override {
    Inner_->KeepSize(window, width, height);
  }
  // The inner platform fills the output first, so only the scale is replaced and the result stays
  // its own. With Scale120 at 180, each output reports 180.
  bool WindowOutput(SDL_Window* window, TOutput& output) override {
    const bool on = Inner_->WindowOutput(window, output);
    if (Scale120 > 0) output.Scale120 = Scale120;
    return on;
  }
  bool SizesInDevicePixels() const override { return Inner_->SizesInDevicePixels(); }
  TWaitEnd Wait(const TWaitContext& context, int ms) override { return Inner_->Wait(context, ms); }
  // Without this forward, events that the inner platform's filter took out of SDL's queue would
  // stay in its inbox.
  bool TakeForeignEvent(SDL_Event& event) override { return Inner_->TakeForeignEvent(event); }
  std::string FailureText(const std::string& sdlText) const override {
    return Inner_->FailureText(sdlText);
  }
  std::string DisplayLost() const override { return Inner_->DisplayLost(); }

 private:
  std::unique_ptr<TPlatform> Inner_;
};

}  // namespace

// The first call wraps the running platform, which lives on inside with its state; later calls
// find that wrapper and only change its number, so wrappers never nest. A scale of 0 gives the
// platform's answer back. No event is posted: the scale shows when the output is next asked for.
void SetScaleForTests(int scale120) {
  assert(gState);
  auto* scaled = dynamic_cast<TScaledPlatform*>(gState->Platform.get());
  if (!scaled) {
    auto wrapper = std::make_unique<TScaledPlatform>(std::move(gState->Platform));
    scaled = wrapper.get();
    gState->Platform = std::move(wrapper);
  }
  scaled->Scale120 = scale120;
}

void SetFrameRateForTests(int framesPerSecond) {
  assert(gState);
  gState->Options.FrameRate = framesPerSecond;
  gState->Pacer.Reset();
}

// Replaces the whole pacer, so what the old one had noted goes too. An empty clock brings back
// SystemClock.
void SetClockForTests(TFramePacer::TClock clock) {
  assert(gState);
  gState->Pacer = TFramePacer(clock ? clock : SystemClock);
}

TShownStyle ShownStyle(const TWindow* window) {
  assert(window);
  SDL_Window* w = window->Handle.get();
  const Uint32 flags = SDL_GetWindowFlags(w);
  int width = 0, height = 0, minW = 0, minH = 0, maxW = 0, maxH = 0;
  SDL_GetWindowSize(w, &width, &height);
  SDL_GetWindowMinimumSize(w, &minW, &minH);
  SDL_GetWindowMaximumSize(w, &maxW, &maxH);
  // The last value, fixed size, needs both limits equal to the current size on both axes: 640 x
  // 480 with minimum and maximum 640 x 480 is fixed, while limits left unset read as 0 and are
  // not.
  return TShownStyle{(flags & SDL_WINDOW_RESIZABLE) != 0, (flags & SDL_WINDOW_BORDERLESS) == 0,
                     minW == width && maxW == width && minH == height && maxH == height};
}

// Right and bottom are exclusive: a client of 640 x 480 at (100, 50) gives (100, 50, 740, 530).
TRect ShownClient(const TWindow* window) {
  assert(window);
  int x = 0, y = 0, w = 0, h = 0;
  SDL_GetWindowPosition(window->Handle.get(), &x, &y);
  SDL_GetWindowSize(window->Handle.get(), &w, &h);
  return Rect(x, y, x + w, y + h);
}

bool Mapped(const TWindow* window) {
  assert(window);
  return (SDL_GetWindowFlags(window->Handle.get()) & SDL_WINDOW_SHOWN) != 0;
}

// Counts the backend's windows, and is 0 while no backend state exists; pictures are counted
// apart, by LiveBitmaps.
long LiveObjectCount() { return gState ? static_cast<long>(gState->Windows.size()) : 0; }

}  // namespace backend
