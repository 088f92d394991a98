// What one window system does beyond SDL's own behaviour. One class per
// window system (x11/, wayland/, windows/, web/, headless/), each made by
// the selection point (Platforms.cpp) for the video driver that SDL runs;
// what a platform leaves alone is SDL's default, here.
#pragma once

#include <memory>
#include <string>

#include "Backend.h"
#include "Presenter.h"

struct SDL_Window;
union SDL_Event;

namespace backend {

// What a wait knows of the program's state.
struct TWaitContext {
  SDL_Window* Window = nullptr;  // the window that paces frames; null before one is made
  bool WatchingBorders = false;  // a window manager's borders may come in
  bool Unseen = false;           // the window system has stopped asking for frames
};

// The output (monitor) a window is on, as far as its window system tells.
// Frames are paced by its rate, and the window's pixels are counted at its
// scale: what the window system measures windows in (logical pixels) times
// Scale120 / 120 is what the window's client is drawn in (device pixels).
struct TOutput {
  int Rate = 0;        // refreshes a second; 0 where the output does not say
  int Scale120 = 120;  // 120: 100 %; 180: 150 %; 240: 200 %
};

// The window's borders as SDL knows them now (all 0 where it does not yet).
// False where its driver knows no borders at all.
bool SdlBorders(SDL_Window* window, TBorders& borders);

// How long a wait sleeps at most, given ms (ms < 0: no limit), where it
// cannot wait on the window system's connection, whose traffic the arrival
// of a window manager's borders is: while they may come, it looks again
// shortly, for SDL learns of them while it pumps, with no event of its own.
int BordersWatchWait(bool watchingBorders, int ms);

// How a wait ended.
enum class TWaitEnd {
  Failed,
  // Input may have come: SDL reads its sources on its next pump.
  MayHaveCome,
  // The time passed and the wait read the window system's connection
  // itself, finding nothing: SDL has nothing new to read either.
  NothingCame,
};

class TPlatform {
 public:
  virtual ~TPlatform() = default;
  TPlatform(const TPlatform&) = delete;
  TPlatform& operator=(const TPlatform&) = delete;

  // A driver that shows nothing (SDL's dummy and offscreen): frames are not
  // paced, and nobody sees a window.
  virtual bool ShowsNothing() const { return false; }

  // Before SDL makes a window; sdlsOwn: the window is to be made as SDL
  // makes it, for its renderer.
  virtual void BeforeWindowMade(bool /*sdlsOwn*/) {}
  // A window SDL has just made, hidden: what the window manager is told
  // beyond what SDL tells it (its functions, decorations, names).
  virtual void WindowMade(SDL_Window* /*window*/, const std::string& /*caption*/,
                          const TWindowStyle& /*style*/) {}
  virtual void CaptionChanged(SDL_Window* /*window*/, const std::string& /*caption*/) {}
  // The window has just been given the keyboard focus.
  virtual void FocusGained(SDL_Window* /*window*/) {}
  // The window system says part of the window is to be drawn again.
  virtual void Exposed(SDL_Window* /*window*/) {}
  // The presenter of a new window: the window's own surface, or SDL's
  // renderer where it has none or renderer is set. Throws Exception where
  // neither can be had; null where the window, as the platform had SDL make
  // it, cannot present: it is then made again as SDL makes it.
  virtual std::unique_ptr<TPresenter> MakePresenter(SDL_Window* window, bool renderer);
  // Whether a window's least and largest size reach the window system only
  // once it is mapped, and are to be given again then.
  virtual bool SizeLimitsOnceMapped() const { return false; }
  // The window's borders before the window is mapped, where the window
  // system knows them then (Windows) or a window manager tells them when
  // asked (X11). False where they come only once the window is mapped, or
  // never.
  virtual bool BordersBeforeMapping(SDL_Window* window, TBorders& borders);
  // Places the client area's top-left corner at (x, y) on the screen.
  virtual void SetClientPosition(SDL_Window* window, int x, int y);
  // Gives the client area that size.
  virtual void SetClientSize(SDL_Window* window, int width, int height);
  // Maps the window; first (possibly empty) is what its client is to show
  // until its first present reaches it.
  virtual void MapWindow(SDL_Window* window, const TPixelsView& first);
  // A non-resizable window's least and largest client size.
  virtual void KeepSize(SDL_Window* window, int width, int height);

  // The output the window is on: the one place that tells its rate and
  // scale; with no window (null), the output new windows open on. False
  // where the window is on none (every output unplugged or switched off):
  // nobody sees it then.
  virtual bool WindowOutput(SDL_Window* window, TOutput& output);
  // Whether SDL measures this window system's windows (sizes, positions,
  // borders) in device pixels (X11, Windows) rather than logical ones
  // (Wayland): the backend then multiplies logical sizes by the scale.
  virtual bool SizesInDevicePixels() const { return false; }

  // The one wait: sleeps until input may have come (from the window
  // system, from another thread's push), ms milliseconds have passed
  // (ms < 0: no limit) or the presenter's window system has said something.
  virtual TWaitEnd Wait(const TWaitContext& context, int ms);
  // An event another thread pushed that the platform's wait took out of
  // SDL's queue to wake for it; false when none is waiting.
  virtual bool TakeForeignEvent(SDL_Event& /*event*/) { return false; }

  // SDL's reason for the last failure, in the words a user reads.
  virtual std::string FailureText(const std::string& sdlText) const { return sdlText; }
  // Why the connection to the display has gone, once SDL has said it quits;
  // empty while it stands (or where the window system cannot tell).
  virtual std::string DisplayLost() const { return ""; }

 protected:
  TPlatform() = default;
};

}  // namespace backend
