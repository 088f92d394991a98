// What a program's window shows as each drawing reaches it, read back from
// the X server: the server's damage reports (the DAMAGE extension) on every
// window the program owns (its _NET_WM_PID, or an ancestor's), each
// followed, with the server held, by the window's pixel at one point. The
// drawing that the report was for has reached the window by then, and
// nothing drawn after it yet while the server is held; a frame that the
// next one covers before the report is read may be missed, never one shown
// that was not. Built where Xlib and libXdamage are found.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace e2e {

class TFirstShown {
 public:
  // Watches the display for windows of any program made from now on;
  // throws where the display cannot be opened or has no DAMAGE.
  explicit TFirstShown(const std::string& display);
  ~TFirstShown();
  TFirstShown(const TFirstShown&) = delete;
  TFirstShown& operator=(const TFirstShown&) = delete;

  // Reads the damage reports on the windows of pid until one shows at
  // (x, y) of the window a colour that done accepts, or the time passes;
  // what each viewable window showed there after each report comes first
  // in Seen (red in the lowest byte, as Rgb makes it), the last one the accepted colour. False when
  // the time passed first.
  template <typename TDone>
  bool Watch(pid_t pid, int x, int y, std::chrono::milliseconds patience, TDone done) {
    const auto end = std::chrono::steady_clock::now() + patience;
    std::uint32_t colour = 0;
    while (Next(pid, x, y, end, colour)) {
      Seen.push_back(colour);
      if (done(colour)) return true;
    }
    return false;
  }
  std::vector<std::uint32_t> Seen;

  // Has the server clear the whole window, as it does where part of it is
  // uncovered (painting its background, where it has one), with the server
  // held, and tells whether what the window shows changed by it. Throws
  // where the window cannot be read.
  bool ClearingChanges(const std::string& windowId);

 private:
  bool Next(pid_t pid, int x, int y, std::chrono::steady_clock::time_point end,
            std::uint32_t& colour);
  struct TState;
  std::unique_ptr<TState> State_;
};

}  // namespace e2e
