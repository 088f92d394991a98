// A wait of our own on POSIX systems: poll() on the window system's
// connection (where the platform has one) and on a pipe that other threads'
// pushes write to. Used by the platforms whose SDL wait would not do (X11,
// whose wait sends the window wake-up events; the drivers that show
// nothing, which have no connection to wake for).
#pragma once

#include <SDL.h>

#include <deque>
#include <mutex>

#include "common/Platform.h"

namespace backend {

class TPollWait {
 public:
  // Takes the events that other threads push (SDL's event filter) from
  // now until destroyed.
  TPollWait();
  ~TPollWait();
  TPollWait(const TPollWait&) = delete;
  TPollWait& operator=(const TPollWait&) = delete;

  // Sleeps until connection (>= 0) or the pipe is readable, or ms
  // milliseconds have passed (ms < 0: no limit). With no connection and
  // borders watched, it looks again shortly.
  TWaitEnd Wait(int connection, bool watchingBorders, int ms);
  // An event another thread pushed, in the order pushed.
  bool TakeForeignEvent(SDL_Event& event);

 private:
  static int SDLCALL TakeForeign(void* self, SDL_Event* event);

  SDL_threadID MainThread_ = SDL_ThreadID();
  int Pipe_[2] = {-1, -1};
  // Events pushed by other threads, taken out of SDL's queue so that the
  // pipe is written only once they can be read.
  std::mutex InboxLock_;
  std::deque<SDL_Event> Inbox_;
};

}  // namespace backend
