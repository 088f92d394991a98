// What the backend does itself in a web browser, where SDL's Emscripten
// driver would block the page or send more than it needs to. Only built
// with Emscripten.
#pragma once

#include <cstdint>

#include "Types.h"

namespace backend::web {

// Whether the program runs in a page (false under node, as the unit suites
// do). Before SDL starts: SDL's own waits must not suspend the program
// (only ours do), and the page's input is watched to end our waits.
bool Start();

// True once after the browser's animation frame has come; otherwise asks
// for the next one, if not asked already (none come while the tab is
// hidden).
bool TakeAnimationFrame();
// Lets the page run until input comes, the animation frame asked for comes,
// or ms milliseconds have passed (ms < 0: no limit).
void WaitForInput(int ms);

// Puts the rectangle r of pixels (width x height, top row first, red
// lowest) into the page's canvas; the rest of the canvas stays as it was.
void PresentRect(const TColor* pixels, std::int32_t width, std::int32_t height, const TRect& r);

}  // namespace backend::web
