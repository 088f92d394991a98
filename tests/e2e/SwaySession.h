// A headless sway of its own for one test (started by start-sway.sh), and
// the Wayland clients that look at it and type into it: swaymsg, grim and
// wtype.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Pictures.h"
#include "Process.h"

namespace e2e {

constexpr int kOutputWidth = 1024;
constexpr int kOutputHeight = 768;

// A window as sway's tree shows it.
struct TSwayWindow {
  long Pid = 0;
  std::string AppId;
  std::string Title;
  int Left = 0;  // the client area, on the output; sway's frame is outside it
  int Top = 0;
  int Width = 0;
  int Height = 0;
  bool Visible = false;
};

// The programs the tests drive, with the Debian package of each; empty
// when all are there.
std::string MissingWaylandTools();

class TSwaySession {
 public:
  // Starts sway in a runtime folder of its own, every window floating or
  // with sway's default tiling; throws when it does not come up. The work
  // folder takes its log.
  TSwaySession(const std::string& workDir, bool tiling);
  // Nested: inside a headless sway of its own (start-sway.sh --nested),
  // whose window is its one output.
  TSwaySession(const std::string& workDir, bool tiling, bool nested);
  ~TSwaySession();
  TSwaySession(const TSwaySession&) = delete;
  TSwaySession& operator=(const TSwaySession&) = delete;

  // For the program: its Wayland socket and runtime folder, with no X
  // display, no sway socket and no video driver chosen for SDL; extra
  // NAME=value entries on top.
  std::vector<std::string> ProgramEnvironment(const std::vector<std::string>& extra = {}) const;
  // The same for the test's own process, whose backend then opens its
  // windows in this session: the socket and runtime folder set, no X
  // display, no video driver and no EGL driver chosen.
  void ShowThisProcess() const;

  std::vector<TSwayWindow> Windows() const;
  // The first window with this app id (and this pid, when not 0).
  std::optional<TSwayWindow> FindWindow(const std::string& appId, long pid = 0) const;
  // The output's pixels inside the window's client area.
  TImage Screenshot(const TSwayWindow& window) const;
  // The same in the output's device pixels: the client area's size times
  // the output's scale.
  TImage DeviceScreenshot(const TSwayWindow& window) const;

  // Types the key (an XKB keysym name such as "Down", "Return", "KP_Enter")
  // into the window that has the keyboard focus. The keys of one session
  // arrive in the order they were typed.
  void Key(const std::string& key) const;
  // The compositor's close request to the windows that match the criteria,
  // as in swaymsg '[pid=N] kill'.
  void RequestClose(const std::string& criteria) const;
  // Any other sway command, as in swaymsg 'workspace 2'.
  void Command(const std::string& command) const;
  // Nested: the output goes, as when the outer compositor closes the
  // window that is the output (a monitor unplugged), and another comes.
  void UnplugOutput() const;
  void PlugOutput() const;
  // Ends the compositor (and the keyboard held in it).
  void Stop();

 private:
  void HoldKeyboard(const std::string& workDir);
  std::vector<std::string> ToolEnvironment() const;
  std::string Tool(const std::vector<std::string>& argv) const;

  std::string Runtime_;
  std::string Display_;  // "wayland-1"
  std::string IpcSocket_;
  std::unique_ptr<TProcess> Sway_;
  std::unique_ptr<TProcess> Keyboard_;   // held for the session's whole life
  std::unique_ptr<TSwaySession> Outer_;  // where a nested one runs
};

}  // namespace e2e
