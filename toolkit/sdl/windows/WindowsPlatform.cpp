// Our headers come first: the macros of <windows.h> (RGB, CreateWindow and
// the like) would otherwise reach the toolkit's own names.
#include "WindowsPlatform.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <windows.h>

#include <string>

#include "common/Platforms.h"

namespace backend {

namespace {

class TWindowsPlatform final : public TPlatform {
 public:
  // The minimise and maximise boxes and the window menu, as the style asks.
  void WindowMade(SDL_Window* window, const std::string& /*caption*/,
                  const TWindowStyle& style) override {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!style.Border || !SDL_GetWindowWMInfo(window, &info) ||
        info.subsystem != SDL_SYSWM_WINDOWS) {
      return;
    }
    HWND hwnd = info.info.win.window;
    LONG_PTR bits = GetWindowLongPtrW(hwnd, GWL_STYLE);
    const LONG_PTR boxes = WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    bits &= ~boxes;
    if (style.SystemMenu) {
      bits |= WS_SYSMENU;
      if (style.Minimize) bits |= WS_MINIMIZEBOX;
      if (style.Maximize && style.Resizable) bits |= WS_MAXIMIZEBOX;
    }
    SetWindowLongPtrW(hwnd, GWL_STYLE, bits);
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  }

  // SDL appends the system's text for the last system error, which need not
  // have anything to do with the failure: it is left out.
  std::string FailureText(const std::string& sdlText) const override {
    const std::size_t colon = sdlText.find(": ");
    return colon == std::string::npos ? sdlText : sdlText.substr(0, colon);
  }
};

}  // namespace

std::unique_ptr<TPlatform> MakeWindowsPlatform() { return std::make_unique<TWindowsPlatform>(); }

bool WindowsSystemColor(int index, TColor& color) {
  // COLORREF keeps red in its lowest byte, as TColor does.
  color = static_cast<TColor>(GetSysColor(index)) & 0xFFFFFF;
  return true;
}

// Windows counts no open files per process that a window could run out of.
bool ProcessOutOfFiles() { return false; }

}  // namespace backend
