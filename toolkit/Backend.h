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

enum class TEventKind { KeyDown, Close, Expose, Quit };

// A window-system event, already translated into the toolkit's terms.
struct TEvent {
  TEventKind Kind = TEventKind::Quit;
  std::uint32_t WindowId = 0;
  WORD Key = 0;  // virtual-key code of a key-down
  TShiftState Shift = 0;
};

// Starts the video subsystem; throws Exception with the system's reason
// when there is no display to open windows on.
void Start();
void Stop();

TWindow* CreateWindow(const std::string& caption, std::int32_t clientWidth,
                      std::int32_t clientHeight);
void DestroyWindow(TWindow* window);
std::uint32_t WindowId(const TWindow* window);
void SetCaption(TWindow* window, const std::string& caption);
// pixels: width * height colours, top row first; pure black keyed out.
void SetIcon(TWindow* window, const TColor* pixels, std::int32_t width, std::int32_t height);

// Maps the window and waits briefly for the window manager to report its
// frame. Returns false (borders all 0) when no frame is reported.
bool ShowWindow(TWindow* window, TBorders& borders);
void HideWindow(TWindow* window);
void SetClientSize(TWindow* window, std::int32_t width, std::int32_t height);
// Places the client area's top-left corner at (x, y) on the screen.
void SetClientPosition(TWindow* window, std::int32_t x, std::int32_t y);
void ScreenSize(std::int32_t& width, std::int32_t& height);

// Shows width x height pixels (the client area) and returns once they are
// on their way to the screen; waits for the display's refresh where the
// driver offers that.
void Present(TWindow* window, const TColor* pixels, std::int32_t width, std::int32_t height);

bool PollEvent(TEvent& event);
void WaitEvent(TEvent& event);

// A modal error box with one OK button. Returns false when none could be
// shown (no display).
bool ShowErrorBox(const std::string& caption, const std::string& text);

// For tests: events as the window system would deliver them.
void PostKeyDown(const TWindow* window, WORD key, TShiftState shift, bool repeat);
void PostClose(const TWindow* window);
void PostExpose(const TWindow* window);

// Window-system objects the backend holds now (windows, renderers, textures).
long LiveObjectCount();

}  // namespace backend
