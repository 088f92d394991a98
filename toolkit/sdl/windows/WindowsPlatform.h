// Windows: the window's style bits beyond SDL's resizable flag, its size
// by the DPI of the monitor it is on, the system's colours, and SDL's
// failure texts without the unrelated system error SDL appends. Built for
// Windows only.
#pragma once

#include <memory>

#include "common/Platform.h"

namespace backend {

// Before SDL's video starts: SDL scales nothing by the DPI.
void PrepareWindowsVideo(const TStartOptions& options);
std::unique_ptr<TPlatform> MakeWindowsPlatform();
// The system's colour for a system colour index; also before video starts.
bool WindowsSystemColor(int index, TColor& color);

}  // namespace backend
