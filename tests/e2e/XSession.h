// A virtual X server of its own (start-xvfb.sh) for one test, optionally
// with a window manager (openbox, or a desktop's: GNOME's mutter, KDE's
// KWin), and the X clients that look at it and type into it.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Pictures.h"
#include "Process.h"

namespace e2e {

constexpr int kScreenWidth = 1024;
constexpr int kScreenHeight = 768;

struct TWindowInfo {
  std::string Id;    // "0x200008"
  std::string Name;  // empty when the window has none
};

struct TGeometry {
  int Left = 0;  // absolute, on the screen
  int Top = 0;
  int Width = 0;
  int Height = 0;
  bool Viewable = false;
};

// Whether a file matches the pattern (a shell glob).
bool AnyFileMatches(const std::string& pattern);

enum class TWindowManager { None, Openbox, Mutter, KWin };

// The programs the tests drive, with the Debian package of each.
std::string MissingTools(bool withWindowManager);
// The same with this window manager and what it needs to run as on a
// desktop (a D-Bus session, its decoration).
std::string MissingTools(TWindowManager windowManager);
// What a server of several monitors needs beyond them (start-xorg-dummy.sh).
std::string MissingMonitorTools();

// One RandR output of a server of monitors (start-xorg-dummy.sh names
// them DUMMY0, DUMMY1 ... and their modes), where it lies on the screen.
struct TMonitor {
  std::string Output;  // "DUMMY1"
  std::string Mode;    // "1920x1080_60"
  int Left = 0;
  int Top = 0;
  bool Primary = false;
};

class TXSession {
 public:
  // Starts the server on a display number that it picks, in workDir, and
  // openbox on it when asked; throws when either does not come up. Each of
  // screens ("1024x768x30") is one X screen, numbered from 0; the tools
  // look at screen 0, which has the usual size unless a test says other.
  TXSession(const std::string& workDir, bool withWindowManager,
            const std::vector<std::string>& screens = {});
  TXSession(const std::string& workDir, TWindowManager windowManager,
            const std::vector<std::string>& screens = {});
  // A real X server of several monitors instead (Xorg on its dummy video
  // driver), laid out so before the window manager starts.
  TXSession(const std::string& workDir, bool withWindowManager,
            const std::vector<TMonitor>& monitors);
  ~TXSession();

  const std::string& Display() const { return Display_; }
  // The environment for a program on this display: SDL's video driver is
  // left to choose X11.
  std::vector<std::string> Environment() const;

  // Runs an X client here; throws unless it succeeds.
  std::string Client(const std::vector<std::string>& argv) const;

  TImage Screenshot() const;
  // What the window itself holds, as the server keeps it: under a
  // compositing manager the window's own off-screen copy, which the
  // manager's picture on the screen is drawn from; else the screen's pixels
  // where the window lies.
  TImage WindowImage(const std::string& id) const;
  // Every window of the tree, top-level ones and those inside frames;
  // nothing when the walk failed (a window went meanwhile): ask again.
  std::optional<std::vector<TWindowInfo>> Windows() const;
  // The windows of that exact name that are mapped and viewable, first
  // found first.
  std::vector<std::string> ViewableWindows(const std::string& name) const;
  // Nothing when the window has gone or the server did not answer.
  std::optional<TGeometry> Geometry(const std::string& id) const;
  // Left, right, top and bottom, once the window manager has set them.
  std::optional<std::array<int, 4>> FrameExtents(const std::string& id) const;

  // Gives the window the keyboard focus and types the key (an X keysym
  // name such as "Down", "Return", "KP_Enter").
  void Key(const std::string& id, const std::string& key) const;
  // The window manager's close request, as its close button sends it.
  void RequestClose(const std::string& title) const;
  // Moves the pointer there, lets the window under it see it come, and
  // clicks the first button (twice for a double click); then moves it into
  // the screen's bottom-right corner.
  void Click(int x, int y, int clicks = 1) const;
  // Lays the monitors out (xrandr); outputs not named keep what they had.
  void LayOut(const std::vector<TMonitor>& monitors) const;
  // Switches these outputs off, as `xrandr --output ... --off` does.
  void SwitchOff(const std::vector<TMonitor>& monitors) const;
  // Ends the window manager and the X server.
  void Stop();

 private:
  // Runs the server's script (argv: it, then the file for the number, then
  // its arguments).
  void StartServer(const std::vector<std::string>& argv);
  void StartWindowManager(TWindowManager windowManager);
  TRunResult Ask(const std::vector<std::string>& argv) const;

  std::string WorkDir_;
  std::string Display_;
  std::unique_ptr<TProcess> Server_;
  std::unique_ptr<TProcess> WindowManager_;
};

}  // namespace e2e
