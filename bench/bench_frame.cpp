// The cost of one frame and of its parts, at three frame sizes. The client
// area is the frame less what a window's border and caption take (6 columns,
// 27 rows), so every present shrinks the frame a little, as the title screen
// does. Copying the frame with memcpy is the floor the others are read
// against (run_bench.sh prints the ratios); SDL_SoftStretch is the peer.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "EmbeddedResources.h"
#include "Graphics.h"
#include "Resources.h"
#include "StringList.h"
#include "U_base.h"

namespace {

constexpr std::int32_t kBorderColumns = 6;
constexpr std::int32_t kBorderRows = 27;

// A picture of pseudo-random opaque colours, none of them black, so that no
// run of equal pixels makes any copy cheaper than a real picture would.
void FillPicture(TBitmap& picture, std::int32_t w, std::int32_t h) {
  picture.SetSize(w, h);
  std::uint32_t state = 0x9E3779B9u;
  for (std::int32_t y = 0; y < h; ++y) {
    TColor* row = picture.WritableScanLine(y);
    for (std::int32_t x = 0; x < w; ++x) {
      state = state * 1664525u + 1013904223u;
      row[x] = (state >> 8 & 0x00FFFFFF) | 0x000101;
    }
  }
}

void SetSizeCounters(benchmark::State& state, std::int64_t bytesPerIteration) {
  state.SetBytesProcessed(state.iterations() * bytesPerIteration);
}

void BM_Memcpy(benchmark::State& state) {
  const auto w = static_cast<std::int32_t>(state.range(0));
  const auto h = static_cast<std::int32_t>(state.range(1));
  const std::size_t bytes = static_cast<std::size_t>(w) * h * sizeof(TColor);
  std::vector<TColor> from(static_cast<std::size_t>(w) * h, 0x123456), to(from.size());
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  SetSizeCounters(state, static_cast<std::int64_t>(bytes));
}

// What the stage's present does: the frame stretched over a client-size
// canvas.
void BM_StretchDraw(benchmark::State& state) {
  const auto w = static_cast<std::int32_t>(state.range(0));
  const auto h = static_cast<std::int32_t>(state.range(1));
  TBitmap frame, client;
  FillPicture(frame, w, h);
  client.SetSize(w - kBorderColumns, h - kBorderRows);
  for (auto _ : state) {
    // A pixel drawn on the client since makes the stretch draw all of it,
    // as after an expose.
    client.Canvas()->SetPixel(0, 0, clBlack);
    client.Canvas()->StretchDraw(client.Canvas()->ClipRect(), &frame);
    benchmark::DoNotOptimize(client.ScanLine(0));
    benchmark::ClobberMemory();
  }
  SetSizeCounters(state, std::int64_t{w} * h * 4);
}

struct TSurfaceDeleter {
  void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using TSdlSurface = std::unique_ptr<SDL_Surface, TSurfaceDeleter>;

void BM_SdlSoftStretch(benchmark::State& state) {
  const auto w = static_cast<int>(state.range(0));
  const auto h = static_cast<int>(state.range(1));
  TSdlSurface from(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_XBGR8888));
  TSdlSurface to(SDL_CreateRGBSurfaceWithFormat(0, w - kBorderColumns, h - kBorderRows, 32,
                                                SDL_PIXELFORMAT_XBGR8888));
  if (!from || !to) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  TBitmap picture;
  FillPicture(picture, w, h);
  for (int y = 0; y < h; ++y) {
    std::memcpy(
        static_cast<std::uint8_t*>(from->pixels) + static_cast<std::ptrdiff_t>(y) * from->pitch,
        picture.ScanLine(y), static_cast<std::size_t>(w) * 4);
  }
  for (auto _ : state) {
    if (SDL_SoftStretch(from.get(), nullptr, to.get(), nullptr) != 0) {
      state.SkipWithError(SDL_GetError());
      break;
    }
    benchmark::DoNotOptimize(to->pixels);
    benchmark::ClobberMemory();
  }
  SetSizeCounters(state, std::int64_t{w} * h * 4);
}

// The title screen's stage and menu box, laid out as the main window lays
// them out.
struct TTitleScene {
  TTitleScene(std::int32_t w, std::int32_t h) {
    SetResourceTable(EmbeddedResources());
    TBitmap picture;
    FillPicture(picture, w, h);
    Platform = std::make_unique<TRK_platform>(w, h);
    Platform->SetBackground(&picture);
    TStringList items;
    items.Add("begin game");
    items.Add("set game");
    items.Add("exit game");
    Menu = std::make_unique<TRK_menu>(Platform.get(), true, &items, 8, (w - 100) / 2, (h - 60) / 2,
                                      100, 60);
    Menu->SetVelocity(1, 1);
    Menu->BorderColor = clGreen;
    Menu->Render(0);
  }
  std::unique_ptr<TRK_platform> Platform;
  std::unique_ptr<TRK_menu> Menu;
};

// One frame of the title state: the menu box rendered onto the working
// frame, then the frame presented on a client-size canvas and reset. The
// client keeps the last frame, as a window's does, so that only what the
// box changed is drawn again (reading it back does not count as a change).
void BM_TitleFrame(benchmark::State& state) {
  const auto w = static_cast<std::int32_t>(state.range(0));
  const auto h = static_cast<std::int32_t>(state.range(1));
  TTitleScene scene(w, h);
  TBitmap client;
  client.SetSize(w - kBorderColumns, h - kBorderRows);
  const TBitmap& shown = client;
  for (auto _ : state) {
    scene.Menu->Render(scene.Menu->Current);
    scene.Platform->Present(client.Canvas(), 0, 0, true);
    benchmark::DoNotOptimize(shown.ScanLine(0));
    benchmark::ClobberMemory();
  }
  SetSizeCounters(state, std::int64_t{w} * h * 4);
}

// The tint of the selected line's band, as Render applies it.
void BM_TintRect(benchmark::State& state) {
  TTitleScene scene(320, 200);
  TRect band = scene.Menu->ItemRects[0];
  band.Right = band.Left + band.Right;
  for (auto _ : state) {
    scene.Menu->TintRect(band, 0.6);
    benchmark::DoNotOptimize(scene.Menu->Face->ScanLine(0));
    benchmark::ClobberMemory();
  }
}

// One frame of the playing state: a 320 x 200 picture enlarged over a
// 634 x 453 client area. Its arguments are the client's size, which is what
// the frame writes.
void BM_PlayingFrame(benchmark::State& state) {
  const auto cw = static_cast<std::int32_t>(state.range(0));
  const auto ch = static_cast<std::int32_t>(state.range(1));
  TBitmap picture, client;
  FillPicture(picture, 320, 200);
  TRK_platform platform(320, 200);
  platform.SetBackground(&picture);
  client.SetSize(cw, ch);
  for (auto _ : state) {
    // Drawn on in between, as the playing picture's first frame after an
    // expose is: the whole client is drawn each time.
    client.Canvas()->SetPixel(0, 0, clBlack);
    platform.Present(client.Canvas(), 0, 0, true);
    benchmark::DoNotOptimize(client.ScanLine(0));
    benchmark::ClobberMemory();
  }
  SetSizeCounters(state, std::int64_t{cw} * ch * 4);
}

// A segment of 4 * 10^8 pixels crossing an 8 x 8 picture: what is outside
// costs nothing.
void BM_PolylineLongSegment(benchmark::State& state) {
  TBitmap picture;
  picture.SetSize(8, 8);
  for (auto _ : state) {
    picture.Canvas()->Polyline({Point(-200000000, -200000000), Point(200000000, 200000000)});
    benchmark::DoNotOptimize(picture.ScanLine(0));
    benchmark::ClobberMemory();
  }
}

void FrameSizes(benchmark::internal::Benchmark* b) {
  b->Args({320, 200})->Args({640, 480})->Args({1920, 1080});
}

BENCHMARK(BM_Memcpy)->Apply(FrameSizes)->Args({634, 453});
BENCHMARK(BM_StretchDraw)->Apply(FrameSizes);
BENCHMARK(BM_SdlSoftStretch)->Apply(FrameSizes);
BENCHMARK(BM_TitleFrame)->Apply(FrameSizes);
BENCHMARK(BM_TintRect);
BENCHMARK(BM_PlayingFrame)->Args({634, 453});
BENCHMARK(BM_PolylineLongSegment);

}  // namespace

BENCHMARK_MAIN();
