// What puts a window's pixels on the screen: one kind per way a window
// system takes them (the window's surface, SDL's renderer, a compositor's
// shared memory, a page's canvas). Made by the window's platform; owned by
// the window.
#pragma once

#include <cstdint>

#include "FramePacer.h"
#include "Types.h"

namespace backend {

class TPresenter {
 public:
  virtual ~TPresenter() = default;
  TPresenter(const TPresenter&) = delete;
  TPresenter& operator=(const TPresenter&) = delete;

  // Sends the part r of the client area (pixels: width x height, top row
  // first; r inside it). What the window shows that is new and holds
  // nothing yet gets all of it. Returns what reached the window system: r,
  // all of it, or nothing (empty) where the window system takes no frame
  // now (the change is then kept for the next). Throws Exception when the
  // window system refuses it.
  virtual TRect Present(const TColor* pixels, std::int32_t width, std::int32_t height,
                        const TRect& r) = 0;
  // The window was unmapped: what it showed is gone.
  virtual void Hidden() {}
  // The window is about to go: what the presenter holds on it goes first.
  virtual void WindowClosing() {}

  // How the window system paces this window's frames, and what it said
  // since the last call (a frame callback came; a frame sent awaits one).
  virtual TPacing Pacing() const { return TPacing::Beat; }
  virtual TFrameNews TakeNews() { return TFrameNews{}; }
  // Whether it keeps a change that the window system took no frame of
  // yet: the next Present sends it, with or without anything new.
  virtual bool HoldsFrame() const { return false; }

 protected:
  TPresenter() = default;
};

}  // namespace backend
