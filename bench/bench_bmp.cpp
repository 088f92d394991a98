// Bitmap decoding time for a 24-bit file and an RLE8 file of 2048 x 1536
// (3.1 megapixels), both built here. The counter time_per_MP is the decoding
// time per megapixel of picture.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "BmpCodec.h"
#include "BmpWriter.h"

namespace {

constexpr std::int32_t kWidth = 2048;
constexpr std::int32_t kHeight = 1536;

// File and info headers for a bitmap whose pixels follow a colour table of
// tableEntries entries (each a grey).
std::vector<std::uint8_t> Headers(std::uint16_t bitCount, std::uint32_t compression,
                                  std::uint32_t tableEntries, std::uint32_t pixelBytes) {
  std::vector<std::uint8_t> out = bmpwriter::Headers(kWidth, kHeight, bitCount, compression,
                                                     4 * tableEntries, tableEntries, pixelBytes);
  for (std::uint32_t i = 0; i < tableEntries; ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    out.insert(out.end(), {v, v, v, 0});
  }
  return out;
}

// Pseudo-random colours, so that nothing about the data is cheaper than a
// photograph.
std::vector<std::uint8_t> File24() {
  const std::uint32_t stride = (kWidth * 3 + 3) & ~3u;
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(stride) * kHeight);
  std::uint32_t state = 0x9E3779B9u;
  for (std::uint8_t& b : pixels) {
    state = state * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(state >> 24);
  }
  std::vector<std::uint8_t> out = Headers(24, 0, 0, static_cast<std::uint32_t>(pixels.size()));
  out.insert(out.end(), pixels.begin(), pixels.end());
  return out;
}

// Each row: encoded runs of 1 to 64 pixels alternating with absolute runs of
// 3 to 18 pixels, the mix a drawing with flat areas and edges compresses to.
std::vector<std::uint8_t> FileRle8() {
  std::vector<std::uint8_t> data;
  std::uint32_t state = 12345;
  auto next = [&state]() {
    state = state * 1664525u + 1013904223u;
    return state >> 16;
  };
  for (std::int32_t y = 0; y < kHeight; ++y) {
    std::int32_t x = 0;
    while (x < kWidth) {
      const std::int32_t run = std::min<std::int32_t>(1 + next() % 64, kWidth - x);
      data.push_back(static_cast<std::uint8_t>(run));
      data.push_back(static_cast<std::uint8_t>(next()));
      x += run;
      const std::int32_t literal = std::min<std::int32_t>(3 + next() % 16, kWidth - x);
      if (literal < 3) continue;
      data.push_back(0);
      data.push_back(static_cast<std::uint8_t>(literal));
      for (std::int32_t i = 0; i < literal; ++i) data.push_back(static_cast<std::uint8_t>(next()));
      if (literal % 2 != 0) data.push_back(0);
      x += literal;
    }
    data.push_back(0);
    data.push_back(0);  // end of line
  }
  data.push_back(0);
  data.push_back(1);  // end of bitmap
  std::vector<std::uint8_t> out = Headers(8, 1, 256, static_cast<std::uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

void Decode(benchmark::State& state, const std::vector<std::uint8_t>& file) {
  for (auto _ : state) {
    TDecodedImage image = DecodeBmpFile(file.data(), file.size());
    benchmark::DoNotOptimize(image.Pixels.data());
  }
  const double megapixels = static_cast<double>(kWidth) * kHeight / 1e6;
  // The inverted rate of megapixels: seconds per megapixel, printed with its
  // prefix ("time_per_MP=1.2ms").
  state.counters["time_per_MP"] = benchmark::Counter(
      megapixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.size()));
}

void BM_DecodeBmp24(benchmark::State& state) {
  static const std::vector<std::uint8_t> file = File24();
  Decode(state, file);
}

void BM_DecodeBmpRle8(benchmark::State& state) {
  static const std::vector<std::uint8_t> file = FileRle8();
  Decode(state, file);
}

BENCHMARK(BM_DecodeBmp24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeBmpRle8)->Unit(benchmark::kMillisecond);

}  // namespace
