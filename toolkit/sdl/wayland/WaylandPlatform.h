// Wayland: our own shared-memory presenter beside SDL's window, its wait on
// the compositor's connection, the stand-in for EGL where SDL loads EGL for
// every window, and a lost display told as the failure it is. Built where
// the Wayland client library is found.
#pragma once

#include <memory>

#include "common/Platform.h"

namespace backend {

// Before SDL's video starts: the app id SDL gives its windows, and Mesa's
// settings for where it loads after all.
void PrepareWaylandVideo(const TStartOptions& options);
std::unique_ptr<TPlatform> MakeWaylandPlatform();

}  // namespace backend
