// The headless platform where the system has no poll() (Windows): SDL's own
// wait, which wakes for other threads' pushes itself.
#include "HeadlessPlatform.h"

namespace backend {

std::unique_ptr<TPlatform> MakeHeadlessPlatform() { return std::make_unique<THeadlessPlatform>(); }

}  // namespace backend
