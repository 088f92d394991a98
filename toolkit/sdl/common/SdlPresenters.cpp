/*
 * Puts the program's pixel frame into a window in one of two ways: copied into the window's
 * surface, or uploaded to a streaming texture that a renderer draws. Both presenters take the
 * changed rectangle, widen it to the whole frame when their target is new, clip it and return what
 * was sent, empty if nothing was. The two factories return null where SDL cannot provide the
 * surface or renderer.
 */
#include "SdlPresenters.h"

#include <SDL.h>

#include <algorithm>

#include "Errors.h"

namespace backend {

namespace {

// Our colours (red lowest) into a 32-bit surface: as they are, or with red
// and blue swapped; any other layout through SDL's conversion.
void CopyToSurface(const TColor* pixels, std::int32_t width, const TRect& r, SDL_Surface* surface) {
  const SDL_PixelFormat* f = surface->format;
  const std::size_t n = static_cast<std::size_t>(r.Right - r.Left);
  auto* base = static_cast<Uint8*>(surface->pixels);
  const bool four = f->BytesPerPixel == 4;
  // The masks describe the pixel as a 32-bit value, not as bytes in memory, so the test does not
  // depend on byte order.
  const bool same = four && f->Rmask == 0xFF && f->Gmask == 0xFF00 && f->Bmask == 0xFF0000;
  const bool swapped = four && f->Rmask == 0xFF0000 && f->Gmask == 0xFF00 && f->Bmask == 0xFF;
  if (!same && !swapped) {
    SDL_ConvertPixels(r.Right - r.Left, r.Bottom - r.Top, SDL_PIXELFORMAT_XBGR8888,
                      pixels + static_cast<std::size_t>(r.Top) * width + r.Left, width * 4,
                      f->format, base + r.Top * surface->pitch + r.Left * f->BytesPerPixel,
                      surface->pitch);
    return;
  }
  // Zero where the surface has no alpha channel, and then the OR below changes nothing; otherwise
  // it makes each pixel opaque.
  const Uint32 alpha = f->Amask;
  for (std::int32_t y = r.Top; y < r.Bottom; ++y) {
    const TColor* from = pixels + static_cast<std::size_t>(y) * width + r.Left;
    auto* to = reinterpret_cast<Uint32*>(base + y * surface->pitch) + r.Left;
    if (same) {
      for (std::size_t i = 0; i < n; ++i) to[i] = from[i] | alpha;
    } else {
      for (std::size_t i = 0; i < n; ++i) {
        const TColor c = from[i];
        // Red 0x11, green 0x22, blue 0x33 arrive as 0x332211 and leave as 0x112233, plus alpha.
        to[i] = ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF) | alpha;
      }
    }
  }
}

class TSurfacePresenter final : public TPresenter {
 public:
  explicit TSurfacePresenter(SDL_Window* window) : Window_(window) {}

  TRect Present(const TColor* pixels, std::int32_t width, std::int32_t height,
                const TRect& r) override {
    SDL_Surface* surface = SDL_GetWindowSurface(Window_);
    if (!surface) throw Exception(SDL_GetError());
    TRect send = r;
    // A new surface (after a size change) holds nothing yet.
    if (surface != Surface_) {
      Surface_ = surface;
      send = Rect(0, 0, width, height);
    }
    // The surface may lag the client's size for a moment after a change.
    const TRect sent = ClipRect(send, std::min(width, surface->w), std::min(height, surface->h));
    // Nothing is left to send, so return before locking or updating the surface.
    if (sent.Left >= sent.Right || sent.Top >= sent.Bottom) return TRect{};
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) throw Exception(SDL_GetError());
    CopyToSurface(pixels, width, sent, surface);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    const SDL_Rect rect{sent.Left, sent.Top, sent.Right - sent.Left, sent.Bottom - sent.Top};
    if (SDL_UpdateWindowSurfaceRects(Window_, &rect, 1) != 0) throw Exception(SDL_GetError());
    return sent;
  }

 private:
  SDL_Window* Window_;
  // Not owned: SDL frees it with the window. Kept only to compare with the next one.
  SDL_Surface* Surface_ = nullptr;  // the surface last presented into
};

struct TRendererDeleter {
  void operator()(SDL_Renderer* r) const { SDL_DestroyRenderer(r); }
};
struct TTextureDeleter {
  void operator()(SDL_Texture* t) const { SDL_DestroyTexture(t); }
};

class TRendererPresenter final : public TPresenter {
 public:
  // Takes ownership of the renderer.
  TRendererPresenter(SDL_Renderer* renderer, bool refreshPaced)
      : Renderer_(renderer), RefreshPaced_(refreshPaced) {}

  TRect Present(const TColor* pixels, std::int32_t width, std::int32_t height,
                const TRect& r) override {
    TRect send = r;
    if (!Texture_ || TextureWidth_ != width || TextureHeight_ != height) {
      // Frees the old texture before making its successor; if that fails, the member stays null
      // and the next present tries again.
      Texture_.reset();
      Texture_.reset(SDL_CreateTexture(Renderer_.get(), SDL_PIXELFORMAT_XBGR8888,
                                       SDL_TEXTUREACCESS_STREAMING, width, height));
      if (!Texture_) throw Exception(SDL_GetError());
      TextureWidth_ = width;
      TextureHeight_ = height;
      send = Rect(0, 0, width, height);  // a new texture holds nothing yet
    }
    const TRect sent = ClipRect(send, width, height);
    if (sent.Left >= sent.Right || sent.Top >= sent.Bottom) return TRect{};
    const SDL_Rect rect{sent.Left, sent.Top, sent.Right - sent.Left, sent.Bottom - sent.Top};
    // The pitch is a whole frame row, 4 bytes a pixel, even when the rectangle is narrower.
    SDL_UpdateTexture(Texture_.get(), &rect,
                      pixels + static_cast<std::size_t>(sent.Top) * width + sent.Left, width * 4);
    // The whole texture each time: what the renderer showed before is gone
    // once presented.
    SDL_RenderCopy(Renderer_.get(), Texture_.get(), nullptr, nullptr);
    SDL_RenderPresent(Renderer_.get());
    SDL_RendererInfo info;
    // The renderer is asked for its flags because it may be the fallback made without the refresh
    // wait.
    Waited_ = RefreshPaced_ && SDL_GetRendererInfo(Renderer_.get(), &info) == 0 &&
              (info.flags & SDL_RENDERER_PRESENTVSYNC) != 0;
    return sent;
  }

  void WindowClosing() override {
    // Texture, renderer: the reverse of their making, before the window.
    Texture_.reset();
    Renderer_.reset();
  }

  TPacing Pacing() const override { return TPacing::Refresh; }
  // Reports a waited present once: reading clears the flag, so a second call without a present
  // between them brings no news.
  TFrameNews TakeNews() override {
    TFrameNews news;
    news.Came = Waited_;
    Waited_ = false;
    return news;
  }

 private:
  // Declared before the texture so that, without WindowClosing, the texture is still destroyed
  // first.
  std::unique_ptr<SDL_Renderer, TRendererDeleter> Renderer_;
  std::unique_ptr<SDL_Texture, TTextureDeleter> Texture_;
  std::int32_t TextureWidth_ = 0;
  std::int32_t TextureHeight_ = 0;
  const bool RefreshPaced_;
  bool Waited_ = false;  // the last present waited for the display's refresh
};

}  // namespace

std::unique_ptr<TPresenter> MakeSurfacePresenter(SDL_Window* window) {
  // Asked for here only to learn whether there is one; each present fetches it again, since a size
  // change replaces it.
  if (!SDL_GetWindowSurface(window)) return nullptr;
  return std::make_unique<TSurfacePresenter>(window);
}

std::unique_ptr<TPresenter> MakeRendererPresenter(SDL_Window* window, bool refreshPaced) {
  // With -1 SDL picks the first driver that supports the flags asked for.
  SDL_Renderer* renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_PRESENTVSYNC);
  if (!renderer) renderer = SDL_CreateRenderer(window, -1, 0);
  if (!renderer) return nullptr;
  return std::make_unique<TRendererPresenter>(renderer, refreshPaced);
}

}  // namespace backend
