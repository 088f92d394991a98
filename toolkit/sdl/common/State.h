// What the backend holds between Start and Stop: its windows, its events,
// its pacer and the platform that runs. Shared by SdlBackend.cpp and the
// tests' hooks (../testing/); nothing else includes it.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "Backend.h"
#include "FramePacer.h"
#include "Platform.h"
#include "Presenter.h"
#include "SdlGamepads.h"

namespace backend {

struct TSdlWindowDeleter {
  void operator()(SDL_Window* w) const { SDL_DestroyWindow(w); }
};

struct TWindow {
  std::unique_ptr<SDL_Window, TSdlWindowDeleter> Handle;
  // Freed after the window (a compositor's presenter holds SDL's surface on
  // a queue of its own until SDL has destroyed it); what it holds on the
  // window goes before (TPresenter::WindowClosing).
  std::unique_ptr<TPresenter> Presenter;
  bool Resizable = true;
  // What the last present sent, and how many presents reached the window
  // system.
  TRect LastSent;
  long Presents = 0;
  // The scale of the output it was last seen on (TOutput::Scale120).
  int Scale120 = 120;
  // Looking for the window manager's borders until BordersWatchEnd.
  bool WatchBorders = false;
  Uint32 BordersWatchEnd = 0;
};

std::uint64_t SystemClock();

// Made by Start and freed by Stop, in the reverse order.
struct TState {
  explicit TState(const TStartOptions& options) : Options(options) {}

  TStartOptions Options;
  std::unique_ptr<TPlatform> Platform;
  std::unique_ptr<TGamepads> Gamepads;  // while the controller subsystem runs
  // Every window made and not yet closed; the first paces the frames.
  std::vector<TWindow*> Windows;
  // Toolkit events made by the backend itself, delivered before SDL's.
  std::deque<TEvent> Pending;
  TFramePacer Pacer{SystemClock};
  // The last wait ended by its time with nothing to read and no controller
  // open: SDL has nothing new to read.
  bool Quiet = false;
  Uint64 LastPump = 0;  // SDL_GetTicks64 of the last pump
};

extern std::unique_ptr<TState> gState;

}  // namespace backend
