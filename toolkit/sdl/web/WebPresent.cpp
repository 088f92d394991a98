// Presenting into the page's canvas. SDL's Emscripten window surface puts
// the whole frame into the canvas each time, whatever rectangles it is
// given; this puts only the rectangle that changed. The page's copy of the
// frame lives in the program's memory: the changed rows are copied into it
// here, made opaque on the way, and the page's ImageData is a view of it,
// made once, so that a present allocates nothing and copies nothing in
// JavaScript before the canvas takes the rectangle.
#include <emscripten.h>

#include <vector>

#include "Web.h"

namespace {

// The view is made again when the frame moves or the program's memory
// grows (which replaces its buffer).
// clang-format off
EM_JS(void, ts_web_present, (const void* frame, int width, int height, int left, int top,
                             int right, int bottom), {
  const canvas = Module['canvas'];
  let s = Module.titlescreenPresent;
  if (!s || s.canvas !== canvas || s.width !== width || s.height !== height) {
    s = {
      canvas: canvas,
      context: canvas.getContext('2d', {alpha: false}),
      width: width,
      height: height,
      image: null,
      frame: 0
    };
    Module.titlescreenPresent = s;
  }
  if (!s.image || s.frame !== frame || s.image.data.buffer !== HEAPU8.buffer) {
    s.image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, frame, width * height * 4), width,
                            height);
    s.frame = frame;
  }
  s.context.putImageData(s.image, 0, 0, left, top, right - left, bottom - top);
});
// clang-format on

// The page's copy of the frame, as the canvas takes it.
std::vector<TColor>& PageFrame() {
  static std::vector<TColor> frame;
  return frame;
}

}  // namespace

namespace backend::web {

void PresentRect(const TColor* pixels, std::int32_t width, std::int32_t height, const TRect& r) {
  std::vector<TColor>& frame = PageFrame();
  const std::size_t size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
  if (frame.size() != size) frame.assign(size, 0);
  // The program's pixels leave the top byte 0: opaque on the page.
  for (std::int32_t y = r.Top; y < r.Bottom; ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
    for (std::int32_t x = r.Left; x < r.Right; ++x) frame[row + x] = pixels[row + x] | 0xFF000000u;
  }
  ts_web_present(frame.data(), width, height, r.Left, r.Top, r.Right, r.Bottom);
}

}  // namespace backend::web
