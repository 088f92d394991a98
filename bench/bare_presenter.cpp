// bare_presenter [--surface] WIDTH HEIGHT
//
// The least an SDL program does to show a changing picture: one window of
// WIDTH x HEIGHT client pixels where a 101 x 61 box drifts over a fixed
// background, as the title screen's menu does, so that every frame differs
// from the one before. Two ways:
//   (default)  a renderer with vsync and one streaming texture of the
//              window's size, filled and presented whole on every frame;
//   --surface  the cheapest correct way: the window's own framebuffer, only
//              the box's old and new place drawn and sent
//              (SDL_UpdateWindowSurfaceRects), paced by sleeping to the next
//              1/60 s tick.
// run_program_bench.sh measures both beside the title screen; the surface
// presenter is the ratio's anchor. It runs until the window is closed or the
// process is told to terminate.
#include <SDL.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr int kBoxWidth = 101;
constexpr int kBoxHeight = 61;

template <typename T, void (*Destroy)(T*)>
struct TDeleter {
  void operator()(T* p) const { Destroy(p); }
};
using TWindowPtr = std::unique_ptr<SDL_Window, TDeleter<SDL_Window, SDL_DestroyWindow>>;
using TRendererPtr = std::unique_ptr<SDL_Renderer, TDeleter<SDL_Renderer, SDL_DestroyRenderer>>;
using TTexturePtr = std::unique_ptr<SDL_Texture, TDeleter<SDL_Texture, SDL_DestroyTexture>>;

struct TSdl {
  bool Ok = SDL_Init(SDL_INIT_VIDEO) == 0;
  ~TSdl() { SDL_Quit(); }
};

// Moves one step a frame and bounces off the edges, like the menu box.
struct TBox {
  int X = 0, Y = 0, Dx = 1, Dy = 1;

  void Step(int width, int height) {
    if (X + Dx < 0 || X + Dx + kBoxWidth > width) Dx = -Dx;
    if (Y + Dy < 0 || Y + Dy + kBoxHeight > height) Dy = -Dy;
    X += Dx;
    Y += Dy;
  }
};

void Fill(std::vector<std::uint32_t>& frame, const std::vector<std::uint32_t>& background,
          int width, int height, const TBox& box) {
  std::memcpy(frame.data(), background.data(), frame.size() * sizeof frame[0]);
  for (int y = box.Y; y < box.Y + kBoxHeight && y < height; ++y) {
    for (int x = box.X; x < box.X + kBoxWidth && x < width; ++x) {
      frame[static_cast<std::size_t>(y) * width + x] = 0x00FF2020u;
    }
  }
}

// The box's old and new place, drawn into the window's framebuffer and sent.
int RunOnSurface(SDL_Window* window, const std::vector<std::uint32_t>& background, int width,
                 int height) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (!surface || surface->format->BytesPerPixel != 4) {
    std::fprintf(stderr, "bare_presenter: %s\n", surface ? "not 32 bits a pixel" : SDL_GetError());
    return 1;
  }
  const SDL_PixelFormat* f = surface->format;
  const auto pixel = [f](std::uint32_t c) {
    return SDL_MapRGB(f, c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  };
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) +
                                                 y * surface->pitch);
    for (int x = 0; x < width; ++x)
      row[x] = pixel(background[static_cast<std::size_t>(y) * width + x]);
  }
  SDL_UpdateWindowSurface(window);
  const std::uint32_t red = pixel(0x00FF2020u);
  const Uint64 frequency = SDL_GetPerformanceFrequency();
  const Uint64 period = frequency / 60;
  Uint64 next = SDL_GetPerformanceCounter() + period;
  TBox box;
  for (;;) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (event.type == SDL_QUIT) return 0;
    }
    const TBox old = box;
    box.Step(width, height);
    for (int y = old.Y; y < old.Y + kBoxHeight; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) +
                                                   y * surface->pitch);
      for (int x = old.X; x < old.X + kBoxWidth; ++x) {
        row[x] = pixel(background[static_cast<std::size_t>(y) * width + x]);
      }
    }
    for (int y = box.Y; y < box.Y + kBoxHeight; ++y) {
      auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(surface->pixels) +
                                                   y * surface->pitch);
      for (int x = box.X; x < box.X + kBoxWidth; ++x) row[x] = red;
    }
    const int x0 = std::min(old.X, box.X), y0 = std::min(old.Y, box.Y);
    const SDL_Rect changed{x0, y0, std::max(old.X, box.X) + kBoxWidth - x0,
                           std::max(old.Y, box.Y) + kBoxHeight - y0};
    SDL_UpdateWindowSurfaceRects(window, &changed, 1);
    const Uint64 now = SDL_GetPerformanceCounter();
    if (now < next) SDL_Delay(static_cast<Uint32>((next - now) * 1000 / frequency));
    next = std::max(next + period, SDL_GetPerformanceCounter());
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool onSurface = argc == 4 && std::strcmp(argv[1], "--surface") == 0;
  if (argc != 3 && !onSurface) {
    std::fprintf(stderr, "usage: bare_presenter [--surface] WIDTH HEIGHT\n");
    return 2;
  }
  const int width = std::atoi(argv[argc - 2]);
  const int height = std::atoi(argv[argc - 1]);
  if (width < kBoxWidth || height < kBoxHeight) {
    std::fprintf(stderr, "bare_presenter: the window must hold a %d x %d box\n", kBoxWidth,
                 kBoxHeight);
    return 2;
  }
  // The window system's own framebuffer, not a renderer SDL would put
  // behind the window surface.
  if (onSurface) SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  TSdl sdl;
  if (!sdl.Ok) {
    std::fprintf(stderr, "bare_presenter: %s\n", SDL_GetError());
    return 1;
  }
  TWindowPtr window(SDL_CreateWindow("bare presenter", SDL_WINDOWPOS_CENTERED,
                                     SDL_WINDOWPOS_CENTERED, width, height, 0));
  if (!window) {
    std::fprintf(stderr, "bare_presenter: %s\n", SDL_GetError());
    return 1;
  }
  std::vector<std::uint32_t> background(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      background[static_cast<std::size_t>(y) * width + x] =
          static_cast<std::uint32_t>((x * 255 / width) | (y * 255 / height) << 8 | 0x40 << 16);
    }
  }
  if (onSurface) return RunOnSurface(window.get(), background, width, height);

  TRendererPtr renderer(window ? SDL_CreateRenderer(window.get(), -1, SDL_RENDERER_PRESENTVSYNC)
                               : nullptr);
  TTexturePtr texture(renderer ? SDL_CreateTexture(renderer.get(), SDL_PIXELFORMAT_XBGR8888,
                                                   SDL_TEXTUREACCESS_STREAMING, width, height)
                               : nullptr);
  if (!texture) {
    std::fprintf(stderr, "bare_presenter: %s\n", SDL_GetError());
    return 1;
  }

  std::vector<std::uint32_t> frame(background.size());
  TBox box;
  for (;;) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
      if (event.type == SDL_QUIT) return 0;
    }
    Fill(frame, background, width, height, box);
    box.Step(width, height);
    SDL_UpdateTexture(texture.get(), nullptr, frame.data(), width * 4);
    SDL_RenderCopy(renderer.get(), texture.get(), nullptr, nullptr);
    SDL_RenderPresent(renderer.get());
  }
}
