// When the next frame runs: the backend's one pacer. It knows no window
// system; the backend gives it the rate, how the window system paces the
// window and what it said, and asks it how long to wait.
#pragma once

#include <cstdint>

namespace backend {

// How the window system paces the frames of the window that paces the
// program's.
enum class TPacing {
  // It says nothing: frames at the display's rate, on the pacer's beat.
  Beat,
  // Presenting waited for the display's refresh itself: the next frame is
  // due once it says so, and on the beat where it did not.
  Refresh,
  // It says when it wants the next frame (a compositor's frame callback)
  // and stops saying so while nothing of the window is seen: the beat
  // stands in then.
  Callbacks,
  // It runs the frames (a browser's animation frames), and none while it
  // runs none (a hidden tab).
  Animation,
};

// What the window system said since the pacer last asked.
struct TFrameNews {
  bool Came = false;     // the time for the next frame has come
  bool Awaited = false;  // a frame sent waits for its word
};

// Frames at a rate, on a beat: a frame that runs a little late keeps the
// beat, one that runs a whole period or more late starts a new beat from
// its own time, so a stopped and resumed program never runs a burst of
// catch-up frames.
class TFramePacer {
 public:
  using TClock = std::uint64_t (*)();  // nanoseconds; never goes back
  // A wait that only input or the window system's word ends.
  static constexpr std::uint64_t kNoLimit = ~std::uint64_t{0};

  explicit TFramePacer(TClock clock) : Clock_(clock) {}

  // The one decision: 0 when the next frame runs now (its time is taken);
  // otherwise the nanoseconds to wait for input, or for the window
  // system's word, before asking again. framesPerSecond <= 0: nothing is
  // shown, and every frame runs at once.
  //   Callbacks: a frame awaited whose word has not come within half a
  //   period after the beat runs on the beat; from then on the beat alone
  //   runs them, with no grace to wait out, until a word comes again (one
  //   wake-up a frame while the window is unseen rather than two).
  std::uint64_t Next(int framesPerSecond, TPacing pacing, const TFrameNews& news);
  // Whether the window system has stopped saying when it wants frames:
  // the window is hidden or covered.
  bool Unseen() const { return Unseen_; }

  // Nanoseconds until the next frame is due at framesPerSecond (> 0); 0
  // when it is due now, and before the first frame.
  std::uint64_t NanosecondsToNextFrame(int framesPerSecond) const;
  // The next frame runs now: its time goes on the beat, or starts a new one.
  void FrameRuns(int framesPerSecond);
  // A frame ran at the clock's time, paced by something else.
  void FrameRanNow() { Last_ = Clock_(); }
  // Forgets the beat: the next frame is due at once.
  void Reset() {
    Last_ = 0;
    GraceEnd_ = 0;
  }

 private:
  static std::uint64_t Period(int framesPerSecond);

  TClock Clock_;
  std::uint64_t Last_ = 0;      // the last frame's time; 0 before the first
  std::uint64_t GraceEnd_ = 0;  // while a late word is waited for
  bool Unseen_ = false;
};

}  // namespace backend
