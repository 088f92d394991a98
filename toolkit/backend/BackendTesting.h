// What the tests drive the backend by: events as the window system would
// deliver them, a rate and a clock of their own for the pacer, and what
// reached the screen. Only tests include this header; its hooks are built
// into the tests' library alone (sdl/testing/), never into the program.
#pragma once

#include <cstdint>

#include "Backend.h"
#include "FramePacer.h"

namespace backend {

// Events as the window system delivers them; safe from any thread.
void PostKeyDown(const TWindow* window, WORD key, TShiftState shift, bool repeat);
void PostClose(const TWindow* window);
void PostExpose(const TWindow* window);
void PostInvalidated(const TWindow* window);
void PostBorders(const TWindow* window, const TBorders& borders);
// The window has come onto another output (as when moved to another
// monitor): its scale is looked at again.
void PostOutputChanged(const TWindow* window);
// Set between Start and Stop, which forgets it: every output's scale in
// 120ths (0: as the platform tells). The headless driver then measures as
// X11 and Windows do, in device pixels.
void SetScaleForTests(int scale120);

// Set between Start and Stop, which forgets them: paces frames at this
// rate even where nothing is shown (0: as the driver decides; as
// TStartOptions::FrameRate), by this clock (nullptr: the system's).
void SetFrameRateForTests(int framesPerSecond);
void SetClockForTests(TFramePacer::TClock clock);

// The pixel the window shows at (x, y) of its client area (clInvalid outside
// it), read back from SDL's window surface or renderer, where SDL's own
// presenters put it; the part of the client that the last present sent,
// and how many presents reached the window system. Noted by the presenter
// the tests' library wraps around each window's (WatchedPresenter.cpp).
TColor ShownPixel(const TWindow* window, std::int32_t x, std::int32_t y);
TRect LastSent(const TWindow* window);
// What the window system was told of the window: whether it is resizable,
// has a border, and has its client size as its least and largest size.
struct TShownStyle {
  bool Resizable, Border, FixedSize;
};
TShownStyle ShownStyle(const TWindow* window);
// The client's place and size as the window system has them, in the
// units SDL measures this window system in (headless: device pixels).
TRect ShownClient(const TWindow* window);
// Whether the window is mapped.
bool Mapped(const TWindow* window);
// Presents that reached the window system, of the windows open now.
long PresentCount();

// Windows the backend holds now; 0 once it has stopped.
long LiveObjectCount();

}  // namespace backend
