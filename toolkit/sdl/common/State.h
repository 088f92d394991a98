// What the backend holds between Start and Stop: its windows, its events,
// its pacer and the platform that runs. Shared by SdlBackend.cpp, its
// WindowPresenter.cpp and the tests' hooks (../testing/); nothing else
// includes it.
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
  // The scale the window was last sized for, in 120ths.
  int Scale120 = 120;
  // On no output (every one unplugged or switched off), as last asked:
  // nothing is sent. Missed: a present was left out meanwhile, so the next
  // one sends the whole client.
  bool OnNoOutput = false;
  bool Missed = false;
  // Looking for the window manager's borders until BordersWatchEnd.
  bool WatchBorders = false;
  Uint32 BordersWatchEnd = 0;
};

std::uint64_t SystemClock();

// The presenter a window is given, for the one its platform made (null:
// none): that one (WindowPresenter.cpp). The tests' library defines it
// again, wrapping the platform's in one that watches it (../testing/).
std::unique_ptr<TPresenter> WindowPresenter(SDL_Window* window, std::unique_ptr<TPresenter> made);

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
  // A window was closed that SDL could not destroy (CloseWindow): its video
  // runs on to the end of the process.
  bool WindowsLeft = false;
};

extern std::unique_ptr<TState> gState;

}  // namespace backend
