#include "WaylandPlatform.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <sys/stat.h>
#include <unistd.h>
#include <wayland-client.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "WaylandPresenter.h"
#include "common/SdlFailure.h"
#include "common/SdlPresenters.h"
#include "common/SdlVersion.h"
#include "mesa/MesaSettings.h"

namespace backend {

namespace {

// SDL 2.26 makes an EGL surface for every Wayland window, loading an EGL
// library for it (SDL_VIDEO_EGL_DRIVER says which, else the system's, which
// brings Mesa and its LLVM), and our presenter never draws with it: it is
// given our stand-in instead (EglStandIn.c). 2.32 and SDL 3 (sdl2-compat
// 2.32.54 over 3.2.10) load none for a window without OpenGL.
// (Measured on those three; the releases between 2.26 and 2.32 are taken
// for 2.26's.)
bool SdlLoadsEglForEveryWindow() { return !SdlAtLeast(2, 32, 0); }

// The stand-in for EGL (EglStandIn.c): beside the program (the build tree)
// or in the install's private folder, found from the program's own folder;
// empty when it is in neither.
std::string EglStandInPath() {
  char exe[PATH_MAX];
  const ssize_t length = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof exe - 1) return "";
  std::string folder(exe, static_cast<std::size_t>(length));
  folder.resize(folder.rfind('/') + 1);
  for (const std::string& path :
       {folder + TITLESCREEN_EGL_STANDIN,
        folder + TITLESCREEN_EGL_STANDIN_FROM_BINDIR "/" TITLESCREEN_EGL_STANDIN}) {
    char resolved[PATH_MAX];
    struct stat file;
    if (realpath(path.c_str(), resolved) && stat(resolved, &file) == 0 && S_ISREG(file.st_mode)) {
      return resolved;
    }
  }
  return "";
}

// The stand-in is named to SDL by loading it as its GL library before a
// window is made, which SDL's own load for the window then shares, and
// unloaded again once the window is made: nothing goes into the
// environment, and nothing started later meets it.
class TWaylandPlatform final : public TPlatform {
 public:
  TWaylandPlatform() {
    // Unless somebody chose an EGL library already: that choice stands, as
    // it does for every SDL program.
    if (SdlLoadsEglForEveryWindow() && !SDL_getenv("SDL_VIDEO_EGL_DRIVER")) {
      StandIn_ = EglStandInPath();
    }
  }
  ~TWaylandPlatform() override { Release(); }

  void BeforeWindowMade(bool sdlsOwn) override {
    if (sdlsOwn) {
      Release();
    } else if (!StandIn_.empty() && !Held_) {
      Held_ = SDL_GL_LoadLibrary(StandIn_.c_str()) == 0;
    }
  }

  void WindowMade(SDL_Window* window, const std::string& /*caption*/,
                  const TWindowStyle& /*style*/) override {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!Display_ && SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_WAYLAND) {
      Display_ = info.info.wl.display;
    }
  }

  // Text input off where the compositor hears it. SDL 2 turns text input
  // on when its video starts, before any window, and the compositor then
  // activates the input method for the window that gets the focus (which
  // takes every key from then on: fcitx5 grabs the keyboard); sway hears a
  // text input's disable only while its window has the focus, so the one
  // when the window was made went unheard. On again and off once focused,
  // the input method is told to let go.
  void FocusGained(SDL_Window* /*window*/) override {
    SDL_StartTextInput();
    SDL_StopTextInput();
  }

  // Our own shared memory where the compositor offers it in a pixel order
  // we write; SDL's ways otherwise. Where SDL loaded EGL for the window
  // (2.26), the loads go with our presenter, which needs none: SDL counts
  // them, this drops the window's and ours, and with the last the library
  // goes; destroying the window later finds the count at 0 and does no
  // more. A window made on the stand-in that our presenter cannot take is
  // made again without it, for SDL's renderer and the real EGL.
  std::unique_ptr<TPresenter> MakePresenter(SDL_Window* window, bool renderer) override {
    if (!renderer) {
      if (auto presenter = TWaylandPresenter::Create(window, Display_)) {
        if (SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) SDL_GL_UnloadLibrary();
        Release();
        return presenter;
      }
      if (Held_) return nullptr;
    }
    return TPlatform::MakePresenter(window, renderer);
  }

  // The size limits reach the compositor only once the window is shown (it
  // has no toplevel before), and before its first buffer.
  bool SizeLimitsOnceMapped() const override { return true; }

  // What our presenter hears of the outputs; SDL's displays where SDL
  // presents (its surface then tells SDL itself).
  bool WindowOutput(SDL_Window* window, TOutput& output) override {
    if (const TWaylandPresenter* presenter = TWaylandPresenter::Of(window)) {
      return presenter->Output(output);
    }
    return TPlatform::WindowOutput(window, output);
  }

  // Our presenter's events (frame callbacks) come on the same connection as
  // SDL's but wake none of SDL's waits: with a limit (the frame loop's) the
  // presenter waits on the connection; an event that another thread pushes
  // is then seen when the limit is up. While the compositor shows nothing
  // of the window (no frame callbacks, so no keyboard either, and no key
  // repeat for SDL to make), a wait that read nothing leaves SDL nothing to
  // read.
  TWaitEnd Wait(const TWaitContext& context, int ms) override {
    TWaylandPresenter* presenter = TWaylandPresenter::Of(context.Window);
    if (presenter && ms >= 0) {
      const bool read = presenter->Wait(ms);
      return !read && context.Unseen ? TWaitEnd::NothingCame : TWaitEnd::MayHaveCome;
    }
    return TPlatform::Wait(context, ms);
  }

  // SDL says it quits when the compositor's connection breaks (the
  // compositor went away), as it does for a quit asked for.
  std::string DisplayLost() const override {
    if (!Display_ || wl_display_get_error(Display_) == 0) return "";
    return "The Wayland display went away";
  }

 private:
  void Release() {
    if (Held_) SDL_GL_UnloadLibrary();
    Held_ = false;
  }

  std::string StandIn_;  // where SDL is given the stand-in
  bool Held_ = false;    // our load of it
  // SDL's connection to the compositor, once it has made a window; our
  // presenters are given it.
  wl_display* Display_ = nullptr;
};

}  // namespace

void PrepareWaylandVideo(const TStartOptions& options) {
  // The desktop matches windows to the program's desktop entry by their app
  // id; a name somebody chose is left alone.
  setenv("SDL_VIDEO_WAYLAND_WMCLASS", TITLESCREEN_APP_ID, 0);
  TuneMesa(options);
}

std::unique_ptr<TPlatform> MakeWaylandPlatform() { return std::make_unique<TWaylandPlatform>(); }

}  // namespace backend
