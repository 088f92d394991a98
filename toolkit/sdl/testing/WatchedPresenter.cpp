// Every window's presenter as the test programs have it: the platform's
// own, wrapped in one that notes what reached the window system and reads
// back what the window shows (the backend's WindowPresenter, defined again
// here for the tests; common/WindowPresenter.cpp is the program's).
#include <SDL.h>

#include <cassert>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>

#include "BackendTesting.h"
#include "State.h"

namespace backend {

namespace {

// Every call of the presenter's interface goes through to the watched one:
// a call left out here would be the interface's default in every test.
class TWatchedPresenter final : public TPresenter {
 public:
  TWatchedPresenter(SDL_Window* window, std::unique_ptr<TPresenter> watched)
      : Window_(window), Watched_(std::move(watched)) {}

  TRect Present(const TColor* pixels, std::int32_t width, std::int32_t height,
                const TRect& r) override {
    const TRect sent = Watched_->Present(pixels, width, height, r);
    if (sent.Left < sent.Right && sent.Top < sent.Bottom) {
      LastSent_ = sent;
      ++Presents_;
    }
    return sent;
  }
  void Hidden() override { Watched_->Hidden(); }
  void WindowClosing() override { Watched_->WindowClosing(); }
  TPacing Pacing() const override { return Watched_->Pacing(); }
  TFrameNews TakeNews() override { return Watched_->TakeNews(); }
  bool HoldsFrame() const override { return Watched_->HoldsFrame(); }

  TRect LastSent() const { return LastSent_; }
  long Presents() const { return Presents_; }

  // Read back from where SDL's own presenters put the pixels: the window's
  // renderer, or else its surface (a compositor's buffers and a page's
  // canvas are read by their own tests, from the screen).
  TColor Shown(std::int32_t x, std::int32_t y) const {
    if (SDL_Renderer* renderer = SDL_GetRenderer(Window_)) {
      Uint32 pixel = 0;
      const SDL_Rect at{x, y, 1, 1};
      if (SDL_RenderReadPixels(renderer, &at, SDL_PIXELFORMAT_XBGR8888, &pixel, 4) != 0) {
        return clInvalid;
      }
      return pixel & 0xFFFFFF;
    }
    SDL_Surface* surface = SDL_GetWindowSurface(Window_);
    if (!surface || x < 0 || y < 0 || x >= surface->w || y >= surface->h) return clInvalid;
    const auto* row = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch;
    Uint32 pixel = 0;
    std::memcpy(&pixel, row + x * surface->format->BytesPerPixel, surface->format->BytesPerPixel);
    Uint8 r = 0, g = 0, b = 0;
    SDL_GetRGB(pixel, surface->format, &r, &g, &b);
    return RGB(r, g, b);
  }

 private:
  SDL_Window* const Window_;
  const std::unique_ptr<TPresenter> Watched_;
  TRect LastSent_;
  long Presents_ = 0;
};

// Every window's presenter is one of ours in the test programs; where one
// is not, the toolkit's WindowPresenter was linked instead of ours.
const TWatchedPresenter& Watched(const TWindow* window) {
  assert(window && window->Presenter);
  const auto* watched = dynamic_cast<const TWatchedPresenter*>(window->Presenter.get());
  if (!watched) {
    std::fputs(
        "a window's presenter is not watched: the tests' library was linked after the "
        "toolkit's\n",
        stderr);
    std::abort();
  }
  return *watched;
}

}  // namespace

std::unique_ptr<TPresenter> WindowPresenter(SDL_Window* window, std::unique_ptr<TPresenter> made) {
  if (!made) return made;
  return std::make_unique<TWatchedPresenter>(window, std::move(made));
}

TColor ShownPixel(const TWindow* window, std::int32_t x, std::int32_t y) {
  int w = 0, h = 0;
  SDL_GetWindowSize(window->Handle.get(), &w, &h);
  if (x < 0 || y < 0 || x >= w || y >= h) return clInvalid;
  return Watched(window).Shown(x, y);
}

TRect LastSent(const TWindow* window) { return Watched(window).LastSent(); }

long PresentCount() {
  if (!gState) return 0;
  return std::accumulate(gState->Windows.begin(), gState->Windows.end(), 0L,
                         [](long sum, const TWindow* w) { return sum + Watched(w).Presents(); });
}

}  // namespace backend
