#include "SwapDamage.h"

#include <algorithm>
#include <cassert>

namespace backend {

TSwapDamage::TSwapDamage(int buffers) : Lacks_(static_cast<std::size_t>(buffers)) {
  assert(buffers >= 1);
}

void TSwapDamage::Reset(std::int32_t width, std::int32_t height) {
  Width_ = width;
  Height_ = height;
  std::fill(Lacks_.begin(), Lacks_.end(), Whole());
  Pending_ = Whole();
  WholeDamage_ = true;
  Front_ = -1;
}

void TSwapDamage::NeedWhole() { WholeDamage_ = true; }

void TSwapDamage::Changed(const TRect& changed) {
  Pending_ = UnionRect(Pending_, ClipRect(changed, Width_, Height_));
}

bool TSwapDamage::Pending() const { return !IsEmpty(Pending_) || WholeDamage_; }

TSwapDamage::TPlan TSwapDamage::Plan(int buffer) const {
  assert(buffer >= 0 && buffer < static_cast<int>(Lacks_.size()));
  const TRect lacks = Lacks_[static_cast<std::size_t>(buffer)];
  TPlan plan;
  plan.Write = Pending_;
  if (Front_ < 0 || Front_ == buffer) {
    // Nothing on the screen to copy from (or the buffer is the screen's
    // and lacks only the new change): what it lacks comes from the
    // program's pixels, which hold the whole new frame.
    plan.Write = UnionRect(plan.Write, lacks);
  } else if (!IsEmpty(lacks) && !Contains(plan.Write, lacks)) {
    plan.Copy = lacks;
  }
  plan.Damage = WholeDamage_ ? Whole() : Pending_;
  return plan;
}

void TSwapDamage::Committed(int buffer) {
  assert(buffer >= 0 && buffer < static_cast<int>(Lacks_.size()));
  for (std::size_t i = 0; i < Lacks_.size(); ++i) {
    Lacks_[i] = static_cast<int>(i) == buffer ? TRect{} : UnionRect(Lacks_[i], Pending_);
  }
  Pending_ = TRect{};
  WholeDamage_ = false;
  Front_ = buffer;
}

}  // namespace backend
