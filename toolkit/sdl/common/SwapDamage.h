// What each of a surface's buffers lacks, for a window system that takes
// turns between buffers and may hold one while the program draws the next
// (Wayland's wl_shm). Every buffer is kept whole: before it is drawn into
// again it gets, from the buffer on the screen, the part that changed while
// it was away, and then the frame's own change from the program's pixels.
// Only what changed is then reported to the window system as damage.
// No window-system types: the rectangles alone, so that tests can check them.
#pragma once

#include <cstdint>
#include <vector>

#include "Types.h"

namespace backend {

class TSwapDamage {
 public:
  // What to do to buffer Buffer before it is committed: copy Copy from the
  // front buffer (the one last committed), write Write from the program's
  // pixels, then report Damage. Empty rectangles mean nothing to do.
  struct TPlan {
    TRect Copy;
    TRect Write;
    TRect Damage;
  };

  explicit TSwapDamage(int buffers);

  // New buffers of this size: each lacks everything, nothing is on the
  // screen yet and the next commit damages the whole buffer.
  void Reset(std::int32_t width, std::int32_t height);
  // The next commit damages the whole buffer (after a configure or an
  // expose); the buffers' contents are still good.
  void NeedWhole();
  // The program's frame changed here since the last call (clipped to the
  // buffers).
  void Changed(const TRect& changed);
  // Whether anything is to be sent: a change or whole damage is pending.
  bool Pending() const;

  // The work that makes buffer ready for the next commit.
  TPlan Plan(int buffer) const;
  // Buffer has been committed as planned: it is the front buffer, lacks
  // nothing, and every other buffer now also lacks what it brought.
  void Committed(int buffer);

  int Front() const { return Front_; }

 private:
  TRect Whole() const { return Rect(0, 0, Width_, Height_); }

  std::int32_t Width_ = 0;
  std::int32_t Height_ = 0;
  std::vector<TRect> Lacks_;
  TRect Pending_;  // changed since the last commit
  bool WholeDamage_ = true;
  int Front_ = -1;  // none committed yet
};

}  // namespace backend
