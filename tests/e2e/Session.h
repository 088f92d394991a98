// One session the end-to-end tests run the program in: a window system (or
// an emulator on one) of the test's own, the program started in a folder,
// and the tools that find its windows, look at them and type into them.
// The scenarios (SessionFixture.h) are written once against this interface;
// each session says how it does each step and what its place and size rule
// is. What only one session can check stays in that session's own tests.
#pragma once

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Pictures.h"
#include "Process.h"
#include "ScreenCheck.h"

namespace e2e {

struct TRect {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
};
std::string Describe(const TRect& r);  // "320 x 200 at (352, 284)"
// Whether r lies wholly on a screen of width x height at (0, 0).
inline bool OnScreen(const TRect& r, int width, int height) {
  return r.Left >= 0 && r.Top >= 0 && r.Left + r.Width <= width && r.Top + r.Height <= height;
}

// A window as a session sees it: the session's own handle (an X window id,
// a pid under sway), its title, and what a screenshot of it covers, on the
// screen.
struct TWindow {
  std::string Id;
  std::string Title;
  TRect Shown;
};

// Which size the program gave its window: the outer frame's (a picture's
// size: the frame is taken out of the client area) or the client area's
// (the empty window's design-time size).
enum class TSizeOf { Outer, Client };

class TSession {
 public:
  virtual ~TSession() = default;

  // "X11", "Openbox", ...: the last part of each scenario's name.
  virtual std::string Name() const = 0;

  // Starts the program in dir with these variables (NAME=value) on top of
  // the session's; its standard output and error go to dir/titlescreen.log.
  virtual void Start(const std::string& dir, const std::vector<std::string>& extra) = 0;
  TProcess& Program() { return *Program_; }
  bool Started() const { return Program_ != nullptr; }
  // Ends the program, if it still runs, before the session goes.
  void StopProgram() { Program_.reset(); }

  // The program's main window once it is mapped, or nothing yet.
  virtual std::optional<TWindow> MainWindow() = 0;
  // The error box of a failed start-up once it is mapped, or nothing.
  virtual std::optional<TWindow> ErrorBox() = 0;
  // The windows there are, for a failure's message.
  virtual std::string DescribeWindows() = 0;

  // What the screen shows of the window now; nothing while it is not
  // wholly on the screen.
  virtual std::optional<TImage> Screenshot(const TWindow& window) = 0;
  // Where the client area lies in that screenshot: all of it, unless the
  // session draws the frame inside the window (Wine). The client's size,
  // when the test knows it, helps find it there.
  virtual std::optional<TRect> LocateClient(const TImage& shot,
                                            const std::optional<TRect>& knownSize) {
    (void)knownSize;
    return TRect{0, 0, shot.Width, shot.Height};
  }
  // True when the client area shows the picture 1:1: no frame is taken
  // out of it.
  virtual bool ClientIsPictureSized() const = 0;

  // The button face colour that the empty window shows: the stand-in
  // desktop's grey, or where the program takes the system's colours
  // (Windows), the system's.
  virtual std::uint32_t ButtonFace() const;

  // The place and size rule of this session, checked once: an empty string
  // when the window is where and as large as this session puts a window
  // given width x height (of the outer frame or of the client area), else
  // what differs. Frames may come late: the caller asks again until it holds.
  virtual std::string CheckPlacement(const TWindow& window, int width, int height,
                                     TSizeOf sizeOf) = 0;
  // What else the session knows of the window's identity (its title, and
  // where the session has them, its class or app id).
  virtual std::string CheckIdentity(const TWindow& window);
  // What the session can read of the error box's text; an empty string
  // when it shows the message (or the session cannot read it: the
  // standard error is checked everywhere).
  virtual std::string CheckErrorBoxText(const TWindow& box, const std::string& message) = 0;

  // Types the key (an X keysym name such as "Down", "Return", "KP_Enter")
  // into the window. The keys of one session arrive in the order typed.
  virtual void Key(const TWindow& window, const std::string& key) = 0;
  // Dismisses the error box as the user's OK does.
  virtual void DismissErrorBox(const TWindow& box) = 0;
  // The window system's close request, as the window's close button sends
  // it; false where nothing sends one (no window manager).
  virtual bool CanRequestClose() const { return true; }
  virtual void RequestClose(const TWindow& window) = 0;
  // Tries to maximise the window as a player would: its title bar's
  // maximise button where one is drawn, else a double click on the title
  // bar. An empty string, or what the window system offers to maximise it
  // by. False where the session has no title bar of a desktop's to try.
  virtual bool CanTryMaximise() const { return false; }
  virtual std::string TryMaximise(const TWindow& window) {
    (void)window;
    return "no title bar to maximise by";
  }
  // Ends the window system under the program, as a crash of the server or
  // the compositor would: the program's connection to its display breaks.
  // False where the session cannot.
  virtual bool LoseDisplay() { return false; }

 protected:
  // Starts the program (argv) in dir.
  void Launch(const std::vector<std::string>& argv, const std::vector<std::string>& env,
              const std::string& dir);

 private:
  std::unique_ptr<TProcess> Program_;
};

// The sessions there are; every scenario runs in each.
// The desktops' sessions: GNOME's mutter and KDE's KWin as X11 window
// managers, and as Wayland compositors nested in a virtual X server.
enum class TSessionKind {
  X11,
  Openbox,
  Sway,
  SwayTiling,
  Wine,
  Browser,
  GnomeX11,
  GnomeWayland,
  KdeX11,
  KdeWayland
};
const char* NameOf(TSessionKind kind);
inline void PrintTo(TSessionKind kind, std::ostream* os) { *os << NameOf(kind); }
// The TITLESCREEN_REQUIRE_ name that makes a missing tool of the session
// a failure: E2E, WAYLAND, WINDOWS, WEB or DESKTOPS.
const char* RequirementOf(TSessionKind kind);
// What the session lacks (tools with their Debian packages, variables that
// the Windows step sets); empty when it can run.
std::string MissingFor(TSessionKind kind);
// The session of that kind, its logs in workDir; throws when it cannot
// start.
std::unique_ptr<TSession> MakeSession(TSessionKind kind, const std::string& workDir);

// The program's environment for the sanitizer build: the leak check reports
// our leaks only (tests/lsan.supp suppresses what system libraries keep);
// without it where a session's libraries keep blocks of their own.
std::vector<std::string> WithSanitizerOptions(std::vector<std::string> env, bool leakCheck);
// The variables of extra (NAME=value) replace or join those of env.
std::vector<std::string> Overlay(std::vector<std::string> env,
                                 const std::vector<std::string>& extra);

}  // namespace e2e
