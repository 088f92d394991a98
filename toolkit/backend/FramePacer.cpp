/*
 * Works out waits from one stored frame time, which asking leaves unchanged and running a frame
 * moves on.
 */
#include "FramePacer.h"

#include <cassert>

namespace backend {

std::uint64_t TFramePacer::Period(int framesPerSecond) {
  assert(framesPerSecond > 0);
  // Rounds down: 60 a second gives 16666666.
  return 1000000000ull / static_cast<std::uint64_t>(framesPerSecond);
}

std::uint64_t TFramePacer::NanosecondsToNextFrame(int framesPerSecond) const {
  if (Last_ == 0) return 0;
  const std::uint64_t due = Last_ + Period(framesPerSecond);
  const std::uint64_t now = Clock_();
  // Compared first because the unsigned difference would wrap for a late frame.
  return now >= due ? 0 : due - now;
}

void TFramePacer::FrameRuns(int framesPerSecond) {
  const std::uint64_t now = Clock_();
  const std::uint64_t period = Period(framesPerSecond);
  // With Last_ 100 and period 10, running at 119 stores 110; at 120 it stores 120.
  const std::uint64_t due = Last_ + period;
  // On the beat unless a whole period late (or the first frame).
  Last_ = Last_ != 0 && now < due + period ? due : now;
}

}  // namespace backend
