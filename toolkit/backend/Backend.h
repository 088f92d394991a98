// The calls the portable toolkit (Forms.cpp) makes of the window system.
// toolkit/sdl/ implements them on SDL; no SDL or window-system type crosses
// this header. Only the toolkit and its tests can include it.
#pragma once

#include <cstdint>
#include <string>

#include "Types.h"
#include "WindowHandle.h"

namespace backend {

// The window manager's borders around a window's client area.
struct TBorders {
  std::int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool Known() const { return Left || Top || Right || Bottom; }
};

enum class TEventKind {
  KeyDown,
  Close,  // the window's close button or its window menu's Close
  // The window system asks for a repaint: what the window showed is gone.
  Expose,
  // What the window shows may be gone without a repaint being asked for
  // (a restore, a size change, a new scale): the next present sends the
  // whole client, whose size in device pixels (ClientPixels) may be new.
  Invalidated,
  Quit,
  // The window manager has reported the window's borders (in Borders), some
  // time after the window was shown.
  Borders,
};

// A window-system event, already translated into the toolkit's terms.
struct TEvent {
  TEventKind Kind = TEventKind::Quit;
  std::uint32_t WindowId = 0;
  WORD Key = 0;  // virtual-key code of a key-down
  TShiftState Shift = 0;
  TBorders Borders;  // of a Borders event
};

// What the window manager offers on a window and draws around it.
struct TWindowStyle {
  bool Resizable = true;
  bool SystemMenu = true;  // a title bar with the window menu and Close
  bool Minimize = true;
  bool Maximize = true;  // only where resizable
  bool Border = true;    // false: no title bar and no border at all
};

// What the one starting the backend chooses; the program takes the defaults.
struct TStartOptions {
  // Windows present through SDL's renderer even where the window system
  // has a framebuffer or a presenter of the backend's own.
  bool Renderer = false;
  // Frames a second, also where nothing is shown; 0: as the display says.
  int FrameRate = 0;
  // The first window's client size, where it is known before the window
  // is made: what a GL driver is tuned for.
  std::int32_t ClientWidth = 0;
  std::int32_t ClientHeight = 0;
};

// Starts the video subsystem, and the game controllers where there are any;
// throws Exception with the system's reason when there is no display to
// open windows on. Stop undoes it, freeing all that Start made. A second
// Start before Stop does nothing.
void Start(const TStartOptions& options = TStartOptions{});
void Stop();

// The largest client area the window system makes, each way.
constexpr std::int32_t kMaxClientSize = 16384;
// Limits a client size to 1 .. kMaxClientSize each way.
void ClampClientSize(std::int32_t& width, std::int32_t& height);

// Sizes and places are in the logical pixels the window system measures
// windows in, the same on every output; a window's client is drawn in the
// device pixels of the output it is on: its logical size times the
// output's scale (ClientPixels). Where the window system measures windows
// in device pixels itself (X11, Windows), the backend multiplies; borders
// are as the window system reports them, in device pixels.

// A hidden window whose client area's top-left corner is at (x, y) on the
// screen, its client width x height logical pixels. The client size must
// be clamped already. A window that is not resizable keeps its client size
// as its least and largest too, so that a tiling window manager leaves it
// at its size.
TWindowHandle OpenWindow(const std::string& caption, std::int32_t x, std::int32_t y,
                         std::int32_t clientWidth, std::int32_t clientHeight,
                         const TWindowStyle& style);
std::uint32_t WindowId(const TWindow* window);
void SetCaption(TWindow* window, const std::string& caption);
// pixels: width * height colours, top row first; pure black keyed out.
void SetIcon(TWindow* window, const TColor* pixels, std::int32_t width, std::int32_t height);

// The borders of a window not yet mapped, where the window system draws them
// itself and knows them then (Windows) or its window manager tells them when
// asked (X11). False where they come only once the window is mapped, or
// never.
bool BordersBeforeMapping(const TWindow* window, TBorders& borders);
// A picture in memory: Width x Height colours, top row first.
struct TPixelsView {
  const TColor* Pixels = nullptr;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
};

// Maps the window at once and gives its borders as far as the window system
// knows them now (all 0 when it does not yet, or never will). Borders that a
// window manager reports later arrive as a Borders event. first, where
// given, is what the client is to show as it appears, before its first
// present reaches it: where the window system can take it ahead (X11), the
// window is never seen with anything else first.
void MapWindow(TWindow* window, TBorders& borders, const TPixelsView& first = TPixelsView{});
void UnmapWindow(TWindow* window);
// Sizes the client to width x height logical pixels less the borders
// given (device pixels): the window's outer size is then width x height,
// exactly where the borders are the window's. The client's device size
// is limited to 1 .. kMaxClientSize each way.
void SetClientSize(TWindow* window, std::int32_t width, std::int32_t height,
                   const TBorders& less = TBorders{});
// Places the client area's top-left corner at (x, y) logical pixels plus
// the borders' left and top (device pixels): the outer edge at (x, y).
void SetClientPosition(TWindow* window, std::int32_t x, std::int32_t y,
                       const TBorders& outside = TBorders{});
// The window's client size in device pixels: what its canvas is and what
// Present takes. It changes with the window's scale (an Invalidated event
// tells).
void ClientPixels(const TWindow* window, std::int32_t& width, std::int32_t& height);
// The scale of the output the window is on, in 120ths (120: 100 %, 240:
// 200 %); with no window, of the output new windows open on. 120 where
// the window system tells none.
int Scale120(const TWindow* window);
// The primary monitor's bounds on the screen in logical pixels, its origin
// included (on X11 it may lie anywhere; on Windows it is at (0, 0)): where
// windows are centred. Empty where there is no monitor.
TRect ScreenBounds();

// Sends the part r of the client area to the screen: pixels holds all of
// it (width x height, top row first); r lies inside it. Where what the
// window shows is new and holds nothing yet (a new surface after a size
// change), all of it goes. Nothing goes while the window is on no output
// (every one unplugged or switched off); all of it once it is on one again.
void Present(TWindow* window, const TColor* pixels, std::int32_t width, std::int32_t height,
             const TRect& r);
// Whether the window keeps a change that its window system took no frame
// of yet (it asks for one frame at a time): the next Present sends it,
// even with r empty.
bool HoldsFrame(const TWindow* window);

// Waits for the time of the next frame: the display's next refresh after
// the last frame's (60 a second when the display does not say). Returns
// false as soon as a message is pending, sooner than that; the frame's
// time is then still to come. Returns true at once where nothing is shown
// (SDL's dummy and offscreen drivers) and where presenting itself waited
// for the refresh.
bool WaitForFrameTime();

// Both throw Exception when the connection to the display is lost.
bool PollEvent(TEvent& event);
// Sleeps until an event comes: from the window system, from a controller,
// or pushed into the queue by another thread. A Quit event when waiting
// fails.
void WaitEvent(TEvent& event);

// The colour the system has for a system colour index (15: the button face)
// now: on Windows the system's own; elsewhere, where no system colour
// exists, the stand-in desktop's fixed one (black for an index it lacks).
TColor SystemColor(int index);

// A modal error box with one OK button. Returns false when none could be
// shown (no display).
bool ShowErrorBox(const std::string& caption, const std::string& text);

}  // namespace backend
