// The selection point: the one place that knows which window systems this
// build has. Each platform's folder (../x11, ../wayland, ../windows, ../web,
// ../headless) is compiled in where its libraries are found and defines
// TITLESCREEN_PLATFORM_<NAME> for this file (its CMakeLists.txt); the #ifs
// on those names are here and nowhere else (a platform's own files need
// none: each is built only for its system). A new platform is one more line
// in the table and one more folder.
#include "Platforms.h"

#include <SDL.h>

#include <cstring>

#include "headless/HeadlessPlatform.h"
#if defined(TITLESCREEN_PLATFORM_X11)
#include "x11/X11Platform.h"
#endif
#if defined(TITLESCREEN_PLATFORM_WAYLAND)
#include "wayland/WaylandPlatform.h"
#endif
#if defined(TITLESCREEN_PLATFORM_WINDOWS)
#include "windows/WindowsPlatform.h"
#endif
#if defined(TITLESCREEN_PLATFORM_WEB)
#include "web/WebPlatform.h"
#endif
namespace backend {

namespace {

// SDL's own behaviour, for a video driver that no platform here is for.
class TSdlPlatform final : public TPlatform {};

struct TEntry {
  const char* Driver;  // SDL's name for its video driver
  // Before video starts (may be null): hints, the environment, checks.
  void (*Prepare)(const TStartOptions& options);
  // Once video has started, on whichever driver (may be null): what
  // Prepare set for that start alone is taken back.
  void (*Started)();
  std::unique_ptr<TPlatform> (*Make)();
};

const TEntry kPlatforms[] = {
#if defined(TITLESCREEN_PLATFORM_X11)
    {"x11", PrepareX11Video, X11VideoStarted, MakeX11Platform},
#endif
#if defined(TITLESCREEN_PLATFORM_WAYLAND)
    {"wayland", PrepareWaylandVideo, nullptr, MakeWaylandPlatform},
#endif
#if defined(TITLESCREEN_PLATFORM_WINDOWS)
    {"windows", PrepareWindowsVideo, nullptr, MakeWindowsPlatform},
#endif
#if defined(TITLESCREEN_PLATFORM_WEB)
    {"emscripten", PrepareWebVideo, nullptr, MakeWebPlatform},
#endif
    {"dummy", nullptr, nullptr, MakeHeadlessPlatform},
    {"offscreen", nullptr, nullptr, MakeHeadlessPlatform},
};

}  // namespace

void PrepareVideo(const TStartOptions& options) {
  for (const TEntry& entry : kPlatforms) {
    if (entry.Prepare) entry.Prepare(options);
  }
}

void VideoStarted() {
  for (const TEntry& entry : kPlatforms) {
    if (entry.Started) entry.Started();
  }
}

std::unique_ptr<TPlatform> MakePlatform(const char* driver) {
  for (const TEntry& entry : kPlatforms) {
    if (driver && std::strcmp(driver, entry.Driver) == 0) return entry.Make();
  }
  return std::make_unique<TSdlPlatform>();
}

#if defined(TITLESCREEN_PLATFORM_WEB)
TWaitEnd PlatformWait(TPlatform& platform, const TWaitContext& context, int ms) {
  if (PageWaits()) return WaitInPage(ms);
  return platform.Wait(context, ms);
}
#else
TWaitEnd PlatformWait(TPlatform& platform, const TWaitContext& context, int ms) {
  return platform.Wait(context, ms);
}
#endif

#if defined(TITLESCREEN_PLATFORM_WINDOWS)
bool SystemColorOf(int index, TColor& color) { return WindowsSystemColor(index, color); }
#else
bool SystemColorOf(int /*index*/, TColor& /*color*/) { return false; }
#endif

}  // namespace backend
