// How many files the process may still open, where the system counts them
// per process with POSIX's descriptors.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "common/Platforms.h"

namespace backend {

bool ProcessOutOfFiles() {
  // Four: a connection to the window system and what SDL opens beside it.
  int fds[4];
  int opened = 0;
  bool out = false;
  for (; opened < 4; ++opened) {
    fds[opened] = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (fds[opened] < 0) {
      out = errno == EMFILE || errno == ENFILE;
      break;
    }
  }
  for (int i = 0; i < opened; ++i) close(fds[i]);
  return out;
}

}  // namespace backend
