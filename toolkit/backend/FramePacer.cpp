/*
 * Next works out a wait from the last frame's time and, once that wait is over, books the new
 * frame itself, so a caller that gets 0 must run the frame.
 */
#include "FramePacer.h"

#include <cassert>

namespace backend {

std::uint64_t TFramePacer::Period(int framesPerSecond) {
  assert(framesPerSecond > 0);
  return 1000000000ull / static_cast<std::uint64_t>(framesPerSecond);
}

std::uint64_t TFramePacer::NanosecondsToNextFrame(int framesPerSecond) const {
  if (Last_ == 0) return 0;
  const std::uint64_t due = Last_ + Period(framesPerSecond);
  const std::uint64_t now = Clock_();
  return now >= due ? 0 : due - now;
}

void TFramePacer::FrameRuns(int framesPerSecond) {
  const std::uint64_t now = Clock_();
  const std::uint64_t period = Period(framesPerSecond);
  // At 50 frames a second after a frame at 100 ms, one run at 139 ms is booked at 120, one at 140
  // ms at 140.
  const std::uint64_t due = Last_ + period;
  // On the beat unless a whole period late (or the first frame).
  Last_ = Last_ != 0 && now < due + period ? due : now;
}

std::uint64_t TFramePacer::Next(int framesPerSecond, TPacing pacing, const TFrameNews& news) {
  if (news.Came && pacing != TPacing::Beat) {
    Unseen_ = false;
    GraceEnd_ = 0;
    FrameRanNow();
    return 0;
  }
  if (pacing == TPacing::Animation) return kNoLimit;
  // Must come before Period, which divides by the rate.
  if (framesPerSecond <= 0) return 0;
  std::uint64_t ns = NanosecondsToNextFrame(framesPerSecond);
  if (ns == 0 && pacing == TPacing::Callbacks && news.Awaited && !Unseen_) {
    const std::uint64_t now = Clock_();
    // Set once, so that asking again after input does not prolong the grace.
    if (GraceEnd_ == 0) GraceEnd_ = now + Period(framesPerSecond) / 2;
    ns = GraceEnd_ > now ? GraceEnd_ - now : 0;
  }
  if (ns != 0) return ns;
  // Still set here, the grace ended without a word; later calls then skip it.
  if (GraceEnd_ != 0) Unseen_ = true;
  GraceEnd_ = 0;
  FrameRuns(framesPerSecond);
  return 0;
}

}  // namespace backend
