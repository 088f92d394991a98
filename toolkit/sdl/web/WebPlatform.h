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
// Whether the platform that runs is the page's (made by MakeWebPlatform in
// a page, and not yet gone); its wait, which suspends the program until
// input comes, the animation frame asked for comes or ms milliseconds have
// passed (ms < 0: no limit), is then WaitInPage, called directly.
bool PageWaits();
TWaitEnd WaitInPage(int ms);

}  // namespace backend
