// SDL's own behaviour: what a platform does where it does nothing else.
#include "Platform.h"

#include <SDL.h>

#include <algorithm>

#include "SdlFailure.h"
#include "SdlPresenters.h"

namespace backend {

namespace {
// How often a wait looks again while borders may come (BordersWatchWait).
constexpr int kBordersWatchStepMs = 10;
}  // namespace

int BordersWatchWait(bool watchingBorders, int ms) {
  if (!watchingBorders) return ms;
  return ms < 0 ? kBordersWatchStepMs : std::min(ms, kBordersWatchStepMs);
}

std::unique_ptr<TPresenter> TPlatform::MakePresenter(SDL_Window* window, bool renderer) {
  // The window system's own framebuffer where it has one; SDL's renderer
  // (with the refresh wait) where it has none. A framebuffer that memory
  // ran out for is that failure, never a reason for a renderer, which
  // needs more.
  if (!renderer) {
    SDL_ClearError();
    if (auto surface = MakeSurfacePresenter(window)) return surface;
    ThrowIfSdlOutOfMemory();
  }
  auto presenter = MakeRendererPresenter(window, !ShowsNothing());
  if (!presenter) ThrowSdlFailure(*this);
  return presenter;
}

bool SdlBorders(SDL_Window* window, TBorders& borders) {
  borders = TBorders{};
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) return false;
  borders = TBorders{left, top, right, bottom};
  return true;
}

bool TPlatform::BordersBeforeMapping(SDL_Window* window, TBorders& borders) {
  return SdlBorders(window, borders) && borders.Known();
}

void TPlatform::SetClientPosition(SDL_Window* window, int x, int y) {
  SDL_SetWindowPosition(window, x, y);
}

void TPlatform::SetClientSize(SDL_Window* window, int width, int height) {
  SDL_SetWindowSize(window, width, height);
}

void TPlatform::MapWindow(SDL_Window* window, const TPixelsView& /*first*/) {
  SDL_ShowWindow(window);
}

void TPlatform::KeepSize(SDL_Window* window, int width, int height) {
  SDL_SetWindowMinimumSize(window, width, height);
  SDL_SetWindowMaximumSize(window, width, height);
}

bool TPlatform::WindowOutput(SDL_Window* window, TOutput& output) {
  output = TOutput{};
  // SDL 2.26 crashes in its display queries while there is no display.
  if (!window || SDL_GetNumVideoDisplays() <= 0) return false;
  const int display = SDL_GetWindowDisplayIndex(window);
  if (display < 0) return false;
  SDL_DisplayMode mode;
  if (SDL_GetCurrentDisplayMode(display, &mode) == 0) output.Rate = mode.refresh_rate;
  return true;
}

TWaitEnd TPlatform::Wait(const TWaitContext& context, int ms) {
  // SDL's own wait wakes for its window system and for other threads'
  // pushes itself; the event stays in its queue.
  ms = BordersWatchWait(context.WatchingBorders, ms);
  if (SDL_WaitEventTimeout(nullptr, ms)) return TWaitEnd::MayHaveCome;
  return ms >= 0 ? TWaitEnd::MayHaveCome : TWaitEnd::Failed;
}

}  // namespace backend
