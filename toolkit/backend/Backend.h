// The toolkit's boundary to the window system. Only SdlBackend.cpp, which
// implements it, includes SDL; no SDL type crosses this header.
#pragma once

#include <cstdint>
#include <string>

#include "Types.h"

namespace backend {

struct TWindow;  // one top-level window with what presents into it

struct TBorders {
  std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
};

// Frame: the window manager has reported the window's frame (in Frame),
// some time after the window was shown.
enum class TEventKind { KeyDown, Close, Expose, Quit, Frame };

// A window-system event, already translated into the toolkit's terms.
struct TEvent {
  TEventKind Kind = TEventKind::Quit;
  std::uint32_t WindowId = 0;
  WORD Key = 0;  // virtual-key code of a key-down
  TShiftState Shift = 0;
  TBorders Frame;  // of a Frame event
};

// Starts the video subsystem; throws Exception with the system's reason
// when there is no display to open windows on.
void Start();
void Stop();

// The largest client area the window system makes, each way.
constexpr std::int32_t kMaxClientSize = 16384;
// Limits a client size to 1 .. kMaxClientSize each way.
void ClampClientSize(std::int32_t& width, std::int32_t& height);

// A hidden window whose client area's top-left corner is at (x, y) on the
// screen. The client size must be clamped already.
TWindow* CreateWindow(const std::string& caption, std::int32_t x, std::int32_t y,
                      std::int32_t clientWidth, std::int32_t clientHeight);
void DestroyWindow(TWindow* window);
std::uint32_t WindowId(const TWindow* window);
void SetCaption(TWindow* window, const std::string& caption);
// pixels: width * height colours, top row first; pure black keyed out.
void SetIcon(TWindow* window, const TColor* pixels, std::int32_t width, std::int32_t height);

// The frame of a window not yet shown, where the window system draws it
// itself and knows it then (Windows). False where the frame comes only once
// the window is mapped (a window manager's, on X11), or never.
bool FrameBeforeShowing(const TWindow* window, TBorders& borders);
// Maps the window at once and gives its frame as far as the window system
// knows it now (all 0 when it does not yet, or never will). A frame that a
// window manager reports later arrives as a Frame event.
void ShowWindow(TWindow* window, TBorders& borders);
void HideWindow(TWindow* window);
// The size must be clamped already.
void SetClientSize(TWindow* window, std::int32_t width, std::int32_t height);
// Places the client area's top-left corner at (x, y) on the screen.
void SetClientPosition(TWindow* window, std::int32_t x, std::int32_t y);
void ScreenSize(std::int32_t& width, std::int32_t& height);

// Shows the client area: pixels holds all of it (width x height, top row
// first), changed the part that changed since the last present. Only that
// part is sent to the screen, unless the window needs all of it again
// (after an expose, a restore, a size change or a new surface).
void Present(TWindow* window, const TColor* pixels, std::int32_t width, std::int32_t height,
             const TRect& changed);

// Waits for the time of the next frame: the display's next refresh after
// the last frame's (60 a second when the display does not say). Returns
// false as soon as a message is pending, sooner than that; the frame's
// time is then still to come. Returns true at once where nothing is shown
// (SDL's dummy and offscreen drivers) and where presenting itself waited
// for the refresh.
bool WaitForFrameTime();

bool PollEvent(TEvent& event);
void WaitEvent(TEvent& event);

// A modal error box with one OK button. Returns false when none could be
// shown (no display).
bool ShowErrorBox(const std::string& caption, const std::string& text);

// For tests: events as the window system would deliver them.
void PostKeyDown(const TWindow* window, WORD key, TShiftState shift, bool repeat);
void PostClose(const TWindow* window);
void PostExpose(const TWindow* window);
void PostFrame(const TWindow* window, const TBorders& frame);
// For tests: paces frames at this rate even where nothing is shown (0: as
// the driver decides), and presents through a renderer instead of the
// window's surface in windows made from now on.
void SetFrameRateForTests(int framesPerSecond);
void UseRendererForTests(bool renderer);
// For tests: the pixel the window shows at (x, y) of its client area
// (clInvalid outside it), the part of the client that the last present
// sent, and how many presents reached the window system.
TColor ShownPixel(const TWindow* window, std::int32_t x, std::int32_t y);
TRect LastSent(const TWindow* window);
long PresentCount();

// Window-system objects the backend holds now (windows, renderers, textures).
long LiveObjectCount();

}  // namespace backend
