// When the next frame runs: the backend's one pacer. It knows no window
// system; the backend gives it the rate and asks it how long to wait.
#pragma once

#include <cstdint>

namespace backend {

// Frames at a rate, on a beat: a frame that runs a little late keeps the
// beat, one that runs a whole period or more late starts a new beat from
// its own time, so a stopped and resumed program never runs a burst of
// catch-up frames.
class TFramePacer {
 public:
  using TClock = std::uint64_t (*)();  // nanoseconds; never goes back

  explicit TFramePacer(TClock clock) : Clock_(clock) {}

  // Nanoseconds until the next frame is due at framesPerSecond (> 0); 0
  // when it is due now, and before the first frame.
  std::uint64_t NanosecondsToNextFrame(int framesPerSecond) const;
  // The next frame runs now: its time goes on the beat, or starts a new one.
  void FrameRuns(int framesPerSecond);
  // A frame ran at the clock's time, paced by something else (a present
  // that waited for the refresh itself).
  void FrameRanNow() { Last_ = Clock_(); }
  // Forgets the beat: the next frame is due at once.
  void Reset() { Last_ = 0; }

 private:
  static std::uint64_t Period(int framesPerSecond);

  TClock Clock_;
  std::uint64_t Last_ = 0;  // the last frame's time; 0 before the first
};

}  // namespace backend
