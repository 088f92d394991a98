// The tests' hooks into the backend (BackendTesting.h): built into the
// tests' library only; what reached the screen is in WatchedPresenter.cpp.
#include "BackendTesting.h"

#include <SDL.h>

#include <cassert>

#include "State.h"
#include "TestKeys.h"

namespace backend {

namespace {

Uint32 SdlWindowId(const TWindow* window) {
  return window ? SDL_GetWindowID(window->Handle.get()) : 0;
}

void PostWindowEvent(const TWindow* window, Uint8 kind) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = SdlWindowId(window);
  e.window.event = kind;
  SDL_PushEvent(&e);
}

}  // namespace

void PostKeyDown(const TWindow* window, WORD key, TShiftState shift, bool repeat) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.windowID = SdlWindowId(window);
  e.key.state = SDL_PRESSED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.sym = SdlKeyFor(key);
  e.key.keysym.scancode = SDL_GetScancodeFromKey(e.key.keysym.sym);
  e.key.keysym.mod = SdlModFor(shift);
  if (NumLockKey(key)) e.key.keysym.mod |= KMOD_NUM;
  SDL_PushEvent(&e);
}

void PostClose(const TWindow* window) { PostWindowEvent(window, SDL_WINDOWEVENT_CLOSE); }

void PostExpose(const TWindow* window) { PostWindowEvent(window, SDL_WINDOWEVENT_EXPOSED); }

void PostInvalidated(const TWindow* window) {
  PostWindowEvent(window, SDL_WINDOWEVENT_SIZE_CHANGED);
}

// As a window manager's report arrives: among the backend's own events.
void PostBorders(const TWindow* window, const TBorders& borders) {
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

void SetScaleForTests(int scale120) {
  assert(gState);
  gState->TestScale120 = scale120;
}

void SetFrameRateForTests(int framesPerSecond) {
  assert(gState);
  gState->Options.FrameRate = framesPerSecond;
  gState->Pacer.Reset();
}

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
  return TShownStyle{(flags & SDL_WINDOW_RESIZABLE) != 0, (flags & SDL_WINDOW_BORDERLESS) == 0,
                     minW == width && maxW == width && minH == height && maxH == height};
}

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

long LiveObjectCount() { return gState ? static_cast<long>(gState->Windows.size()) : 0; }

}  // namespace backend
