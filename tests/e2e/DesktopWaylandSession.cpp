// The program under a desktop's Wayland compositor nested in a virtual X
// server of its own: GNOME's mutter (`mutter --nested`), whose windows have
// no frame of its own, so SDL draws a title bar through libdecor's plugin
// as on a GNOME desktop; and KDE's KWin (`kwin_wayland --x11-display`),
// which frames the window itself with Breeze. The compositor's screen is an
// X window filling the X server's screen: screenshots are the X server's,
// keys and clicks reach the compositor through xdotool, and it passes them
// on to the window that has its focus. Neither compositor tells a client
// where its windows are, so the program's window is found on the screen by
// the coded background it shows 1:1, and its title in what the program
// itself asked for (its Wayland log).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "Session.h"
#include "XSession.h"

namespace e2e {

namespace {

constexpr const char* kSocket = "titlescreen-desktop";

bool IsMutter(TSessionKind kind) { return kind == TSessionKind::GnomeWayland; }

// The client area that shows the coded picture k 1:1: every coded pixel
// tells which of the picture's pixels it is, and so where the picture's
// top-left corner lies on the screen; the corner most pixels agree on, if
// they are most of what they span (the menu box covers the rest).
std::optional<TRect> LocateCodedPicture(const TImage& screen, int k) {
  auto pictureX = [](std::uint32_t c) { return int(RedOf(c)) + 256 * int((BlueOf(c) % 16) / 4); };
  auto pictureY = [](std::uint32_t c) { return int(GreenOf(c)) + 256 * int(BlueOf(c) % 4); };
  auto ofPicture = [k](std::uint32_t c) { return int(BlueOf(c) / 16) == k; };
  // A corner lies within 1024 pixels of the screen's left and top edges
  // (a coded picture is at most 1024 pixels wide and high).
  constexpr int kSpan = 4096, kOffset = 2048;
  auto key = [](int x, int y) { return (x + kOffset) * kSpan + (y + kOffset); };
  std::unordered_map<int, int> votes;
  for (int y = 0; y < screen.Height; ++y)
    for (int x = 0; x < screen.Width; ++x)
      if (const std::uint32_t c = screen.At(x, y); ofPicture(c))
        ++votes[key(x - pictureX(c), y - pictureY(c))];
  int best = 0, most = 0;
  for (const auto& [corner, n] : votes)
    if (n > most) std::tie(best, most) = std::pair<int, int>(corner, n);
  if (most < 1000) return std::nullopt;
  const int left = best / kSpan - kOffset, top = best % kSpan - kOffset;
  int right = left, bottom = top;
  for (int y = std::max(top, 0); y < screen.Height; ++y)
    for (int x = std::max(left, 0); x < screen.Width; ++x)
      if (const std::uint32_t c = screen.At(x, y);
          ofPicture(c) && x - pictureX(c) == left && y - pictureY(c) == top) {
        right = std::max(right, x + 1);
        bottom = std::max(bottom, y + 1);
      }
  const TRect found{left, top, right - left, bottom - top};
  if (2 * most < found.Width * found.Height) return std::nullopt;
  return found;
}

// What the program last asked of its toplevel, from its Wayland log:
// request "set_title" in "xdg_toplevel@12.set_title("Form1")" ('#' from
// libwayland 1.23 on).
std::string AskedOfToplevel(const std::string& log, const std::string& request) {
  const std::string call = "." + request + "(\"";
  const auto at = log.rfind(call);
  if (at == std::string::npos) return "";
  const auto from = at + call.size();
  return log.substr(from, log.find("\")", from) - from);
}

// Whether the compositor's last word on the program's keyboard, in its
// Wayland log, was that one of its surfaces has the keyboard's focus
// ("wl_keyboard@28.enter(...)"; the client's own requests carry "->").
bool KeyboardFocused(const std::string& log) {
  bool focused = false;
  std::size_t from = 0;
  while (from < log.size()) {
    std::size_t end = log.find('\n', from);
    if (end == std::string::npos) end = log.size();
    const std::string_view line(log.data() + from, end - from);
    if (line.find("wl_keyboard") != std::string_view::npos &&
        line.find(" -> ") == std::string_view::npos) {
      if (line.find(".enter(") != std::string_view::npos) focused = true;
      if (line.find(".leave(") != std::string_view::npos) focused = false;
    }
    from = end + 1;
  }
  return focused;
}

class TDesktopWaylandSession : public TSession {
 public:
  TDesktopWaylandSession(const std::string& workDir, TSessionKind kind)
      : Kind_(kind), WorkDir_(workDir), X_(workDir, TWindowManager::None) {
    Runtime_ = workDir + "/wayland-runtime";
    if (mkdir(Runtime_.c_str(), 0700) != 0) throw std::runtime_error("cannot make " + Runtime_);
    StartCompositor();
  }
  ~TDesktopWaylandSession() override {
    // The program, then the compositor, then the X server under it.
    StopProgram();
    Compositor_.reset();
  }

  std::string Name() const override { return NameOf(Kind_); }

  void Start(const std::string& dir, const std::vector<std::string>& extra) override {
    Dir_ = dir;
    Last_.reset();
    // Only the program's side of the protocol, for its title. No leak
    // check at exit, as under sway: SDL's Wayland driver keeps its
    // keyboard state to the end.
    const auto env = MakeEnvironment(
        {"WAYLAND_DISPLAY=" + std::string(kSocket), "XDG_RUNTIME_DIR=" + Runtime_,
         "WAYLAND_DEBUG=client"},
        {"DISPLAY", "WAYLAND_SOCKET", "SDL_VIDEODRIVER", "DBUS_SESSION_BUS_ADDRESS"});
    Launch({TITLESCREEN_EXE}, WithSanitizerOptions(Overlay(env, extra), false), dir);
  }

  // Found afresh on each screenshot that shows the title's background; the
  // playing picture, stretched, shows no place of its own, and the window
  // is then where it was last found.
  std::optional<TWindow> MainWindow() override {
    if (!Started() || !Program().Running()) return std::nullopt;
    if (const auto found = LocateCodedPicture(X_.Screenshot(), 1)) Last_ = *found;
    if (!Last_) return std::nullopt;
    return TWindow{"", AskedOfToplevel(ProgramLog(), "set_title"), *Last_};
  }
  // The title, and the app id, which the desktop matches to the desktop
  // entry.
  std::string CheckIdentity(const TWindow& window) override {
    if (std::string title = TSession::CheckIdentity(window); !title.empty()) return title;
    const std::string appId = AskedOfToplevel(ProgramLog(), "set_app_id");
    return appId == TITLESCREEN_APP_ID ? "" : "the window's app id is \"" + appId + "\"";
  }
  // The scenarios of failed start-ups do not run here: SDL shows its error
  // box through zenity, which neither compositor lets a test find.
  std::optional<TWindow> ErrorBox() override { return std::nullopt; }
  std::string DescribeWindows() override {
    return Last_ ? " the program's, last seen at " + Describe(*Last_)
                 : " none of the program's on the compositor's screen";
  }

  std::optional<TImage> Screenshot(const TWindow& window) override {
    const TRect& r = window.Shown;
    if (r.Left < 0 || r.Top < 0 || r.Left + r.Width > kScreenWidth ||
        r.Top + r.Height > kScreenHeight) {
      return std::nullopt;
    }
    return X_.Screenshot().Crop(r.Left, r.Top, r.Width, r.Height);
  }
  // Both compositors frame the window outside the client area (mutter
  // through the title bar that SDL draws with libdecor): the client is the
  // size asked for, shown 1:1, where the compositor puts it.
  bool ClientIsPictureSized() const override { return true; }
  std::string CheckPlacement(const TWindow& window, int width, int height, TSizeOf) override {
    if (window.Shown.Width == width && window.Shown.Height == height) return "";
    return "client " + Describe(window.Shown) + ", expected " + std::to_string(width) + " x " +
           std::to_string(height);
  }
  std::string CheckErrorBoxText(const TWindow&, const std::string&) override { return ""; }

  // The compositor passes a key on to the surface that has its keyboard's
  // focus, which it may give the window after showing its first frames:
  // until the program has the focus a key would reach nobody.
  void Key(const TWindow&, const std::string& key) override {
    if (!WaitFor(kPatience, [&] { return KeyboardFocused(ProgramLog()); }))
      throw std::runtime_error("the program's window never had the keyboard's focus for " + key);
    X_.Key(CompositorWindow_, key);
  }
  void DismissErrorBox(const TWindow&) override {
    throw std::logic_error("no error box is found in the " + Name() + " session");
  }
  // A click on the title bar's close button, right of the title:
  // libdecor's buttons (0.1's cairo plugin) are 32 pixels wide in a bar 24
  // high over the client; Breeze's close button is centred 18 pixels from
  // the right edge in a bar 37 high (measured on screenshots).
  void RequestClose(const TWindow& window) override {
    const TRect& r = window.Shown;
    if (IsMutter(Kind_)) {
      X_.Click(r.Left + r.Width - 16, r.Top - 12);
    } else {
      X_.Click(r.Left + r.Width - 18, r.Top - 19);
    }
  }
  // Under mutter libdecor draws a maximise button, dimmed, left of the
  // close button: click it. Breeze draws none. Then, on both, a double
  // click on the title bar.
  bool CanTryMaximise() const override { return true; }
  std::string TryMaximise(const TWindow& window) override {
    const TRect& r = window.Shown;
    if (IsMutter(Kind_)) X_.Click(r.Left + r.Width - 48, r.Top - 12);
    X_.Click(r.Left + r.Width / 2, r.Top - (IsMutter(Kind_) ? 12 : 19), 2);
    return "";
  }

 private:
  void StartCompositor() {
    std::vector<std::string> argv{"dbus-run-session", "--"};
    std::vector<std::string> set{"DISPLAY=" + X_.Display(),     "HOME=" + WorkDir_,
                                 "XDG_CONFIG_HOME=" + WorkDir_, "XDG_CACHE_HOME=" + WorkDir_,
                                 "XDG_DATA_HOME=" + WorkDir_,   "XDG_RUNTIME_DIR=" + Runtime_};
    std::string windowName;
    if (IsMutter(Kind_)) {
      // Its window, and so its one monitor, the X screen's size.
      set.push_back("MUTTER_DEBUG_DUMMY_MODE_SPECS=" + std::to_string(kScreenWidth) + "x" +
                    std::to_string(kScreenHeight));
      argv.insert(argv.end(), {"mutter", "--nested", "--wayland", "--no-x11",
                               std::string("--wayland-display=") + kSocket});
      windowName = "mutter";
    } else {
      // The installed program carries a file capability (to raise its
      // limits) that cannot be taken here: a plain copy runs.
      const std::string copy = WorkDir_ + "/kwin_wayland";
      std::filesystem::copy_file("/usr/bin/kwin_wayland", copy);
      argv.insert(argv.end(),
                  {copy, "--x11-display", X_.Display(), "--width", std::to_string(kScreenWidth),
                   "--height", std::to_string(kScreenHeight), "--socket", kSocket});
      windowName = "KDE Wayland Compositor";
    }
    const std::string log = WorkDir_ + "/compositor.log";
    Compositor_ = std::make_unique<TProcess>(
        argv, MakeEnvironment(set, {"WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"}), WorkDir_, log);
    // Up once its socket is there and its screen is on the X server's.
    const std::string socket = Runtime_ + "/" + kSocket;
    const bool up = WaitFor(kPatience, [&] {
      if (!Compositor_->Running()) return true;
      if (!std::filesystem::exists(socket)) return false;
      const auto all = X_.Windows();
      if (!all) return false;
      for (const auto& w : *all) {
        if (w.Name.rfind(windowName, 0) != 0) continue;
        if (const auto g = X_.Geometry(w.Id); g && g->Viewable) {
          CompositorWindow_ = w.Id;
          return true;
        }
      }
      return false;
    });
    if (!up || !Compositor_->Running())
      throw std::runtime_error(Name() + "'s compositor did not come up: " + ReadWholeFile(log));
  }

  std::string ProgramLog() const { return ReadWholeFile(Dir_ + "/titlescreen.log"); }

  TSessionKind Kind_;
  std::string WorkDir_;
  std::string Runtime_;
  std::string Dir_;
  TXSession X_;
  std::unique_ptr<TProcess> Compositor_;
  std::string CompositorWindow_;
  std::optional<TRect> Last_;
};

}  // namespace

std::string MissingForDesktopWayland(TSessionKind kind) {
  std::string missing = MissingTools(false);
  auto add = [&](const std::string& what) { missing += (missing.empty() ? "" : ", ") + what; };
  if (!OnPath("dbus-run-session")) add("dbus-run-session (Debian package dbus-daemon)");
  if (IsMutter(kind)) {
    if (!OnPath("mutter")) add("mutter (Debian package mutter)");
    // A GNOME player has it: apt installs it with SDL's libdecor-0-0.
    if (!AnyFileMatches("/usr/lib/*/libdecor/plugins-1/libdecor-cairo.so"))
      add("libdecor's title bar (Debian package libdecor-0-plugin-1-cairo)");
  } else {
    if (access("/usr/bin/kwin_wayland", R_OK) != 0)
      add("/usr/bin/kwin_wayland (Debian package kwin-wayland)");
    if (!AnyFileMatches("/usr/lib/*/qt5/plugins/org.kde.kdecoration2/breezedecoration.so"))
      add("Breeze's window decoration (Debian package kwin-style-breeze)");
  }
  return missing;
}

std::unique_ptr<TSession> MakeDesktopWaylandSession(const std::string& workDir, TSessionKind kind) {
  return std::make_unique<TDesktopWaylandSession>(workDir, kind);
}

}  // namespace e2e
