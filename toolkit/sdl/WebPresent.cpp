// Presenting into the page's canvas. SDL's Emscripten window surface puts
// the whole frame into the canvas each time, whatever rectangles it is
// given; this puts only the rectangle that changed. The page's copy of the
// frame (an ImageData as large as the canvas) is kept between presents, so
// that only the changed rows are copied out of the program's memory.
#include <emscripten.h>

#include "Web.h"

namespace {

// Module.titlescreenPresent also counts the presents and the pixels they
// put, and keeps the time of the first one (milliseconds since the page's
// start), for tests and benchmarks.
// clang-format off
EM_JS(void, ts_web_present, (const void* pixels, int width, int height, int left, int top,
                             int right, int bottom), {
  const canvas = Module['canvas'];
  let s = Module.titlescreenPresent;
  if (!s || s.canvas !== canvas || s.width !== width || s.height !== height) {
    s = {
      canvas: canvas,
      context: canvas.getContext('2d', {alpha: false}),
      width: width,
      height: height,
      image: new ImageData(width, height),
      count: s ? s.count : 0,
      pixels: s ? s.pixels : 0,
      firstTime: s ? s.firstTime : performance.now()
    };
    Module.titlescreenPresent = s;
  }
  const data = s.image.data;
  const rowBytes = (right - left) * 4;
  for (let y = top; y < bottom; ++y) {
    const at = (y * width + left) * 4;
    data.set(HEAPU8.subarray(pixels + at, pixels + at + rowBytes), at);
    // The program's pixels leave the top byte 0: opaque on the page.
    for (let i = at + 3, end = at + rowBytes; i < end; i += 4) data[i] = 255;
  }
  s.context.putImageData(s.image, 0, 0, left, top, right - left, bottom - top);
  ++s.count;
  s.pixels += (right - left) * (bottom - top);
});
// clang-format on

}  // namespace

namespace backend::web {

void PresentRect(const TColor* pixels, std::int32_t width, std::int32_t height, const TRect& r) {
  ts_web_present(pixels, width, height, r.Left, r.Top, r.Right, r.Bottom);
}

}  // namespace backend::web
