// The headless platform where the system has poll(): waits on the pipe that
// other threads' pushes write to.
#include "HeadlessPlatform.h"
#include "posix/PollWait.h"

namespace backend {

namespace {

class THeadlessPollPlatform final : public THeadlessPlatform {
 public:
  TWaitEnd Wait(const TWaitContext& context, int ms) override {
    return Wait_.Wait(-1, context.WatchingBorders, ms);
  }
  bool TakeForeignEvent(SDL_Event& event) override { return Wait_.TakeForeignEvent(event); }

 private:
  TPollWait Wait_;
};

}  // namespace

std::unique_ptr<TPlatform> MakeHeadlessPlatform() {
  return std::make_unique<THeadlessPollPlatform>();
}

}  // namespace backend
