#include "PollWait.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace backend {

TPollWait::TPollWait() {
  if (pipe(Pipe_) != 0) {
    Pipe_[0] = Pipe_[1] = -1;
  } else {
    for (int fd : Pipe_) {
      fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
      fcntl(fd, F_SETFD, FD_CLOEXEC);
    }
  }
  SDL_SetEventFilter(TakeForeign, this);
}

TPollWait::~TPollWait() {
  SDL_SetEventFilter(nullptr, nullptr);
  for (int fd : Pipe_) {
    if (fd >= 0) close(fd);
  }
}

// SDL's event filter: events pushed by other threads go to the inbox, and
// the pipe tells a waiting main thread. Those of the main thread (all of
// SDL's own, made while it pumps) stay in SDL's queue.
int SDLCALL TPollWait::TakeForeign(void* self, SDL_Event* event) {
  auto* wait = static_cast<TPollWait*>(self);
  if (SDL_ThreadID() == wait->MainThread_) return 1;
  {
    std::lock_guard<std::mutex> lock(wait->InboxLock_);
    wait->Inbox_.push_back(*event);
  }
  const char byte = 1;
  if (wait->Pipe_[1] >= 0) (void)!write(wait->Pipe_[1], &byte, 1);
  return 0;
}

bool TPollWait::TakeForeignEvent(SDL_Event& event) {
  std::lock_guard<std::mutex> lock(InboxLock_);
  if (Inbox_.empty()) return false;
  event = Inbox_.front();
  Inbox_.pop_front();
  return true;
}

TWaitEnd TPollWait::Wait(int connection, bool watchingBorders, int ms) {
  if (connection < 0) ms = BordersWatchWait(watchingBorders, ms);
  pollfd fds[2] = {{Pipe_[0], POLLIN, 0}, {connection, POLLIN, 0}};
  const int rc = poll(fds, connection < 0 ? 1 : 2, ms);
  if (rc > 0 && (fds[0].revents & POLLIN)) {
    char bytes[64];
    while (read(Pipe_[0], bytes, sizeof bytes) > 0) {
    }
  }
  if (rc == 0) return TWaitEnd::NothingCame;
  if (rc > 0 || errno == EINTR || ms >= 0) return TWaitEnd::MayHaveCome;
  return TWaitEnd::Failed;
}

}  // namespace backend
