// bare_presenter WIDTH HEIGHT
//
// The least an SDL program does to show a changing picture with a renderer:
// one window of WIDTH x HEIGHT client pixels, a renderer with vsync, and one
// streaming texture of the window's size that is filled and presented whole on
// every frame. A 101 x 61 box drifts over a fixed background, as the title
// screen's menu does, so that every frame differs from the one before.
// run_program_bench.sh measures it beside the title screen as the anchor.
// It runs until the window is closed or the process is told to terminate.
#include <SDL.h>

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: bare_presenter WIDTH HEIGHT\n");
    return 2;
  }
  const int width = std::atoi(argv[1]);
  const int height = std::atoi(argv[2]);
  if (width < kBoxWidth || height < kBoxHeight) {
    std::fprintf(stderr, "bare_presenter: the window must hold a %d x %d box\n", kBoxWidth,
                 kBoxHeight);
    return 2;
  }
  TSdl sdl;
  if (!sdl.Ok) {
    std::fprintf(stderr, "bare_presenter: %s\n", SDL_GetError());
    return 1;
  }
  TWindowPtr window(SDL_CreateWindow("bare presenter", SDL_WINDOWPOS_CENTERED,
                                     SDL_WINDOWPOS_CENTERED, width, height, 0));
  TRendererPtr renderer(window ? SDL_CreateRenderer(window.get(), -1, SDL_RENDERER_PRESENTVSYNC)
                               : nullptr);
  TTexturePtr texture(renderer ? SDL_CreateTexture(renderer.get(), SDL_PIXELFORMAT_XBGR8888,
                                                   SDL_TEXTUREACCESS_STREAMING, width, height)
                               : nullptr);
  if (!texture) {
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
