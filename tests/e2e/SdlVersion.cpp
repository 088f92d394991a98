/*
 * Loads the SDL library by name at run time, reads its version and turns that into a reason to
 * skip a test, or an empty string to go on.
 */
#include "SdlVersion.h"

#include <dlfcn.h>

namespace e2e {

namespace {

// SDL_version's layout: three bytes.
struct TSdlVersionBytes {
  unsigned char Major, Minor, Patch;
};

}  // namespace

std::string TSdlVersion::Text() const {
  return std::to_string(Major) + "." + std::to_string(Minor) + "." + std::to_string(Patch);
}

std::optional<TSdlVersion> RunningSdl() {
  void* library = dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_LOCAL);
  if (!library) return std::nullopt;
  using TGetVersion = void (*)(TSdlVersionBytes*);
  const auto get = reinterpret_cast<TGetVersion>(dlsym(library, "SDL_GetVersion"));
  std::optional<TSdlVersion> version;
  if (get) {
    TSdlVersionBytes v{};
    get(&v);
    version = TSdlVersion{v.Major, v.Minor, v.Patch};
  }
  // The version was copied out above, so nothing refers to the library once it is released.
  dlclose(library);
  return version;
}

std::string SkipUnlessSdlLoadsEglForEveryWaylandWindow() {
  const auto sdl = RunningSdl();
  // An SDL that is not found gives no reason to skip. 2.31 goes on as well, while 2.32 and 3.0
  // reach the message.
  if (!sdl || !sdl->AtLeast(2, 32)) return "";
  return "SDL " + sdl->Text() +
         " loads no EGL library for a window without OpenGL (2.26.5 loads one for every "
         "window): this test is about the SDLs that do";
}

}  // namespace e2e
