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

HWND WindowOf(SDL_Window* window) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_WINDOWS) {
    return nullptr;
  }
  return info.info.win.window;
}

// The per-monitor DPI calls of Windows 10 (1607 and later), where the
// system has them; before that one DPI holds for the whole desktop.
struct TDpiCalls {
  using TForWindow = UINT(WINAPI*)(HWND);
  using TForSystem = UINT(WINAPI*)();
  using TAdjust = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  TForWindow ForWindow = nullptr;
  TForSystem ForSystem = nullptr;
  TAdjust Adjust = nullptr;
  TDpiCalls() {
    if (HMODULE user32 = GetModuleHandleW(L"user32.dll")) {
      ForWindow = reinterpret_cast<TForWindow>(
          reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForWindow")));
      ForSystem = reinterpret_cast<TForSystem>(
          reinterpret_cast<void*>(GetProcAddress(user32, "GetDpiForSystem")));
      Adjust = reinterpret_cast<TAdjust>(
          reinterpret_cast<void*>(GetProcAddress(user32, "AdjustWindowRectExForDpi")));
    }
  }
};

const TDpiCalls& DpiCalls() {
  static const TDpiCalls calls;
  return calls;
}

// The DPI the window is drawn at (null: the system's, where new windows
// open); 96 is 100 %.
UINT DpiOf(HWND hwnd) {
  const TDpiCalls& calls = DpiCalls();
  if (hwnd && calls.ForWindow) {
    if (const UINT dpi = calls.ForWindow(hwnd)) return dpi;
  }
  if (calls.ForSystem) {
    if (const UINT dpi = calls.ForSystem()) return dpi;
  }
  UINT dpi = 96;
  if (HDC screen = GetDC(nullptr)) {
    dpi = static_cast<UINT>(GetDeviceCaps(screen, LOGPIXELSX));
    ReleaseDC(nullptr, screen);
  }
  return dpi > 0 ? dpi : 96;
}

class TWindowsPlatform final : public TPlatform {
 public:
  // The program is aware of each monitor's DPI (its manifest says so), and
  // SDL scales nothing: its sizes are the screen's pixels.
  bool SizesInDevicePixels() const override { return true; }

  // The monitor's rate as SDL tells it; the scale is the DPI the window is
  // drawn at over 96.
  bool WindowOutput(SDL_Window* window, TOutput& output) override {
    const bool on = window && TPlatform::WindowOutput(window, output);
    if (!window) output = TOutput{};
    output.Scale120 = static_cast<int>(MulDiv(static_cast<int>(DpiOf(WindowOf(window))), 120, 96));
    return on || !window;
  }

  // The frame Windows draws around the client at the window's own DPI:
  // known before the window is shown, and again after it moves to a
  // monitor of another DPI.
  bool BordersBeforeMapping(SDL_Window* window, TBorders& borders) override {
    HWND hwnd = WindowOf(window);
    const TDpiCalls& calls = DpiCalls();
    if (!hwnd || !calls.Adjust) return TPlatform::BordersBeforeMapping(window, borders);
    RECT r{0, 0, 0, 0};
    const DWORD style = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_STYLE));
    const DWORD exStyle = static_cast<DWORD>(GetWindowLongPtrW(hwnd, GWL_EXSTYLE));
    if (!calls.Adjust(&r, style, FALSE, exStyle, DpiOf(hwnd))) {
      return TPlatform::BordersBeforeMapping(window, borders);
    }
    borders = TBorders{-r.left, -r.top, r.right, r.bottom};
    return borders.Known();
  }

  // The minimise and maximise boxes and the window menu, as the style asks.
  void WindowMade(SDL_Window* window, const std::string& /*caption*/,
                  const TWindowStyle& style) override {
    HWND hwnd = style.Border ? WindowOf(window) : nullptr;
    if (!hwnd) return;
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

void PrepareWindowsVideo(const TStartOptions& /*options*/) {
  // SDL measures in the screen's pixels and leaves the process's DPI
  // awareness to the manifest (per monitor, version 2): the toolkit itself
  // sizes windows by each monitor's DPI.
  SDL_SetHint(SDL_HINT_WINDOWS_DPI_SCALING, "0");
}

std::unique_ptr<TPlatform> MakeWindowsPlatform() { return std::make_unique<TWindowsPlatform>(); }

bool WindowsSystemColor(int index, TColor& color) {
  // COLORREF keeps red in its lowest byte, as TColor does.
  color = static_cast<TColor>(GetSysColor(index)) & 0xFFFFFF;
  return true;
}

// Windows counts no open files per process that a window could run out of.
bool ProcessOutOfFiles() { return false; }

}  // namespace backend
