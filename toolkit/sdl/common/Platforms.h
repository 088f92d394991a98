// The selection point: which platforms this build has (a table keyed by
// SDL's video driver, in Platforms.cpp) and which one runs.
#pragma once

#include <memory>

#include "Backend.h"
#include "Platform.h"

namespace backend {

// Before any SDL subsystem runs: what each platform of the build sets for
// SDL (hints and the environment) and checks (a screen nobody can draw on
// here throws Exception with the reason).
void PrepareVideo(const TStartOptions& options);
// Once SDL's video has started, or failed to: what a platform set for that
// start alone is taken back.
void VideoStarted();
// The platform of the video driver SDL runs (SDL_GetCurrentVideoDriver);
// SDL's own behaviour for a driver no platform here is for.
std::unique_ptr<TPlatform> MakePlatform(const char* driver);
// Whether the process may open too few more files for a connection to the
// window system and what SDL opens beside it (../posix; never on Windows,
// whose handles have no such small limit: ../windows).
bool ProcessOutOfFiles();
// The system's colour for a system colour index, where the system has one
// (Windows); also before Start.
bool SystemColorOf(int index, TColor& color);
// The running platform's wait (TPlatform::Wait). Where the wait suspends
// the whole program (a page's, through Asyncify, which follows no call made
// through a pointer), a direct call to it.
TWaitEnd PlatformWait(TPlatform& platform, const TWaitContext& context, int ms);

}  // namespace backend
