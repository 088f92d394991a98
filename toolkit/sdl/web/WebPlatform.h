// The browser: the page's canvas as the presenter, its animation frames as
// the pace, and its events ending our one wait. Built with Emscripten only.
#pragma once

#include <memory>

#include "common/Platform.h"

namespace backend {

// Before SDL's video starts: SDL's own waits must not suspend the program,
// and the page's input is watched to end ours.
void PrepareWebVideo(const TStartOptions& options);
std::unique_ptr<TPlatform> MakeWebPlatform();

}  // namespace backend
