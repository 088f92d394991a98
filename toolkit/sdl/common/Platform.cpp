// SDL's own behaviour: what a platform does where it does nothing else.
#include "Platform.h"

#include <SDL.h>

#include <algorithm>

#include "SdlFailure.h"
#include "SdlPresenters.h"

namespace backend {

namespace {
// Frames a second where the display does not say.
constexpr int kDefaultFrameRate = 60;
// How often a wait looks again while borders may come, where the window
// system's connection (whose traffic their arrival is) cannot be waited on:
// SDL learns of them while it pumps, with no event of its own.
constexpr int kBordersWatchStepMs = 10;
}  // namespace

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

bool TPlatform::BordersBeforeMapping(SDL_Window* window, TBorders& borders) {
  borders = TBorders{};
  int top = 0, left = 0, bottom = 0, right = 0;
  if (SDL_GetWindowBordersSize(window, &top, &left, &bottom, &right) != 0) return false;
  borders = TBorders{left, top, right, bottom};
  return borders.Known();
}

void TPlatform::PlaceWindow(SDL_Window* window, int x, int y) {
  SDL_SetWindowPosition(window, x, y);
}

void TPlatform::KeepSize(SDL_Window* window, int width, int height) {
  SDL_SetWindowMinimumSize(window, width, height);
  SDL_SetWindowMaximumSize(window, width, height);
}

int TPlatform::FrameRate(SDL_Window* window) {
  SDL_DisplayMode mode;
  if (window && SDL_GetWindowDisplayMode(window, &mode) == 0 && mode.refresh_rate > 0) {
    return mode.refresh_rate;
  }
  return kDefaultFrameRate;
}

TWaitEnd TPlatform::Wait(const TWaitContext& context, int ms) {
  // SDL's own wait wakes for its window system and for other threads'
  // pushes itself; the event stays in its queue.
  if (context.WatchingBorders) {
    ms = ms < 0 ? kBordersWatchStepMs : std::min(ms, kBordersWatchStepMs);
  }
  if (SDL_WaitEventTimeout(nullptr, ms)) return TWaitEnd::MayHaveCome;
  return ms >= 0 ? TWaitEnd::MayHaveCome : TWaitEnd::Failed;
}

}  // namespace backend
