#include "XSession.h"

#include <glob.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace e2e {

namespace {

// KWin draws its frames with Breeze, its default; without the plugin it
// falls back to a plainer one that no KDE player sees.
bool HasBreeze() {
  return AnyFileMatches("/usr/lib/*/qt5/plugins/org.kde.kdecoration2/breezedecoration.so");
}

// A window that shows that the window manager manages new windows, and how
// long it may take to be managed before it is made again.
constexpr const char* kProbeName = "titlescreen-wm-probe";
constexpr milliseconds kProbePatience{1500};

}  // namespace

bool AnyFileMatches(const std::string& pattern) {
  glob_t found{};
  const bool any = glob(pattern.c_str(), 0, nullptr, &found) == 0 && found.gl_pathc > 0;
  globfree(&found);
  return any;
}

std::string MissingTools(bool withWindowManager) {
  return MissingTools(withWindowManager ? TWindowManager::Openbox : TWindowManager::None);
}

std::string MissingTools(TWindowManager windowManager) {
  const bool withWindowManager = windowManager != TWindowManager::None;
  struct TTool {
    const char* Program;
    const char* Package;
    bool WindowManagerOnly;
  };
  static const TTool kTools[] = {
      {"Xvfb", "xvfb", false},          {"xdotool", "xdotool", false},
      {"import", "imagemagick", false}, {"xwininfo", "x11-utils", false},
      {"xprop", "x11-utils", false},    {"xev", "x11-utils", true},
      {"wmctrl", "wmctrl", true},
  };
  std::string missing;
  for (const auto& tool : kTools) {
    if (tool.WindowManagerOnly && !withWindowManager) continue;
    if (!OnPath(tool.Program)) {
      missing += std::string(missing.empty() ? "" : ", ") + tool.Program + " (Debian package " +
                 tool.Package + ")";
    }
  }
  auto add = [&](const std::string& what) { missing += (missing.empty() ? "" : ", ") + what; };
  switch (windowManager) {
    case TWindowManager::None:
      break;
    case TWindowManager::Openbox:
      if (!OnPath("openbox")) add("openbox (Debian package openbox)");
      break;
    case TWindowManager::Mutter:
      if (!OnPath("mutter")) add("mutter (Debian package mutter)");
      if (!OnPath("dbus-run-session")) add("dbus-run-session (Debian package dbus-daemon)");
      break;
    case TWindowManager::KWin:
      if (!OnPath("kwin_x11")) add("kwin_x11 (Debian package kwin-x11)");
      if (!OnPath("dbus-run-session") || !OnPath("dbus-update-activation-environment"))
        add("dbus-run-session, dbus-update-activation-environment (Debian package dbus-daemon)");
      if (!HasBreeze()) add("Breeze's window decoration (Debian package kwin-style-breeze)");
      break;
  }
  return missing;
}

std::string MissingMonitorTools() {
  std::string missing;
  const auto need = [&](bool there, const char* what) {
    if (!there) missing += std::string(missing.empty() ? "" : ", ") + what;
  };
  need(OnPath("Xorg"), "Xorg (Debian package xserver-xorg-core)");
  need(std::filesystem::exists("/usr/lib/xorg/modules/drivers/dummy_drv.so"),
       "Xorg's dummy video driver (Debian package xserver-xorg-video-dummy)");
  need(OnPath("xrandr"), "xrandr (Debian package x11-xserver-utils)");
  return missing;
}

TXSession::TXSession(const std::string& workDir, bool withWindowManager,
                     const std::vector<std::string>& screens)
    : TXSession(workDir, withWindowManager ? TWindowManager::Openbox : TWindowManager::None,
                screens) {}

TXSession::TXSession(const std::string& workDir, TWindowManager windowManager,
                     const std::vector<std::string>& screens)
    : WorkDir_(workDir) {
  std::vector<std::string> argv{TITLESCREEN_START_XVFB, WorkDir_ + "/display"};
  if (screens.empty()) {
    argv.push_back(std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight));
  }
  argv.insert(argv.end(), screens.begin(), screens.end());
  StartServer(argv);
  if (windowManager != TWindowManager::None) StartWindowManager(windowManager);
}

TXSession::TXSession(const std::string& workDir, bool withWindowManager,
                     const std::vector<TMonitor>& monitors)
    : WorkDir_(workDir) {
  StartServer({TITLESCREEN_START_XORG_DUMMY, WorkDir_ + "/display"});
  LayOut(monitors);
  if (withWindowManager) StartWindowManager(TWindowManager::Openbox);
}

void TXSession::StartServer(const std::vector<std::string>& argv) {
  const std::string numberFile = WorkDir_ + "/display";
  Server_ = std::make_unique<TProcess>(argv, MakeEnvironment({}, {"DISPLAY"}), WorkDir_,
                                       WorkDir_ + "/xvfb.log");
  // The number, ended by a newline, once the server takes clients.
  std::string number;
  const bool up = WaitFor(kPatience, [&] {
    if (!Server_->Running()) return true;
    number = ReadWholeFile(numberFile);
    return !number.empty() && number.back() == '\n';
  });
  if (!up || !Server_->Running() || number.size() < 2) {
    throw std::runtime_error("the X server did not come up: " +
                             ReadWholeFile(WorkDir_ + "/xvfb.log"));
  }
  number.pop_back();
  Display_ = ":" + number;
}

void TXSession::StartWindowManager(TWindowManager windowManager) {
  // Its settings, runtime files and logs stay in the work folder. mutter
  // and KWin run in a D-Bus session of their own, as on a desktop; KWin's
  // shortcut service, which that session starts, aborts unless the session
  // knows the display.
  const std::string runtime = WorkDir_ + "/wm-runtime";
  mkdir(runtime.c_str(), 0700);
  const auto env = MakeEnvironment(
      {"DISPLAY=" + Display_, "HOME=" + WorkDir_, "XDG_CONFIG_HOME=" + WorkDir_,
       "XDG_CACHE_HOME=" + WorkDir_, "XDG_DATA_HOME=" + WorkDir_, "XDG_RUNTIME_DIR=" + runtime},
      {"WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS"});
  std::vector<std::string> argv;
  switch (windowManager) {
    case TWindowManager::Openbox:
    case TWindowManager::None:
      argv = {"openbox", "--sm-disable"};
      break;
    case TWindowManager::Mutter:
      argv = {"dbus-run-session", "--", "mutter", "--x11", "--replace", "--sm-disable"};
      break;
    case TWindowManager::KWin:
      argv = {"dbus-run-session", "--", "sh", "-c",
              "dbus-update-activation-environment DISPLAY && exec kwin_x11 --replace"};
      break;
  }
  WindowManager_ = std::make_unique<TProcess>(argv, env, WorkDir_, WorkDir_ + "/wm.log");
  const bool up = WaitFor(kPatience, [&] {
    if (!WindowManager_->Running()) return true;
    const auto r = Ask({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"});
    return r.Succeeded() && r.Out.find("window id #") != std::string::npos;
  });
  // A window manager names itself on the root window before it handles
  // requests (openbox): a window mapped in between is never managed and
  // stays unmapped (a box or a main window that never shows). It is ready
  // once a window mapped after it has been managed; a probe window that was
  // lost so is made again.
  bool managed = false;
  WaitFor(kPatience, [&] {
    if (!up || !WindowManager_->Running()) return true;
    TProcess probe({"xev", "-name", kProbeName}, Environment(), WorkDir_, WorkDir_ + "/probe.log");
    managed = WaitFor(kProbePatience, [&] {
      for (const std::string& id : ViewableWindows(kProbeName)) {
        const auto r = Ask({"xprop", "-id", id, "WM_STATE"});
        if (r.Succeeded() && r.Out.find("Normal") != std::string::npos) return true;
      }
      return false;
    });
    return managed;
  });
  if (!up || !managed || !WindowManager_->Running()) {
    throw std::runtime_error("the window manager did not come up: " +
                             ReadWholeFile(WorkDir_ + "/wm.log"));
  }
}

TXSession::~TXSession() {
  if (WindowManager_) WindowManager_->Stop();
  if (Server_) Server_->Stop();
}

std::vector<std::string> TXSession::Environment() const {
  // The desktop's scale is what a test sets.
  return MakeEnvironment({"DISPLAY=" + Display_},
                         {"SDL_VIDEODRIVER", "WAYLAND_DISPLAY", "GDK_SCALE"});
}

TRunResult TXSession::Ask(const std::vector<std::string>& argv) const {
  return Run(argv, Environment(), kToolTimeout);
}

std::string TXSession::Client(const std::vector<std::string>& argv) const {
  return RunTool(argv, Environment());
}

TImage TXSession::Screenshot() const {
  return ParsePpm(Client({"import", "-window", "root", "-depth", "8", "ppm:-"}));
}

TImage TXSession::WindowImage(const std::string& id) const {
  return ParsePpm(Client({"import", "-window", id, "-depth", "8", "ppm:-"}));
}

std::optional<std::vector<TWindowInfo>> TXSession::Windows() const {
  // The walk fails when a window goes meanwhile (SDL makes and drops a few
  // while it starts).
  const TRunResult tree = Ask({"xwininfo", "-root", "-tree"});
  if (!tree.Succeeded()) return std::nullopt;
  std::vector<TWindowInfo> out;
  std::istringstream lines(tree.Out);
  std::string line;
  // Lines such as:   0x200008 "Form1": ("titlescreen" "titlescreen")  320x200+352+284  +352+284
  // or:              0x400001 (has no name): ()  1x1+0+0  +0+0
  while (std::getline(lines, line)) {
    std::istringstream fields(line);
    std::string id;
    if (!(fields >> id) || id.rfind("0x", 0) != 0) continue;
    fields >> std::ws;
    std::string name;
    if (fields.peek() == '"') {
      fields.get();
      std::getline(fields, name, '"');
    }
    out.push_back({id, name});
  }
  return out;
}

std::vector<std::string> TXSession::ViewableWindows(const std::string& name) const {
  std::vector<std::string> out;
  if (const auto all = Windows()) {
    for (const auto& w : *all) {
      if (w.Name != name) continue;
      if (const auto g = Geometry(w.Id); g && g->Viewable) out.push_back(w.Id);
    }
  }
  return out;
}

std::optional<TGeometry> TXSession::Geometry(const std::string& id) const {
  const auto r = Ask({"xwininfo", "-id", id});
  if (!r.Succeeded()) return std::nullopt;
  auto field = [&](const std::string& label) {
    const auto at = r.Out.find(label);
    if (at == std::string::npos) throw std::runtime_error("xwininfo gave no " + label);
    return std::stoi(r.Out.substr(at + label.size()));
  };
  TGeometry g;
  g.Left = field("Absolute upper-left X:");
  g.Top = field("Absolute upper-left Y:");
  g.Width = field("Width:");
  g.Height = field("Height:");
  g.Viewable = r.Out.find("Map State: IsViewable") != std::string::npos;
  return g;
}

std::optional<std::array<int, 4>> TXSession::FrameExtents(const std::string& id) const {
  // "_NET_FRAME_EXTENTS(CARDINAL) = 1, 1, 20, 1" once set; "not found" before.
  const auto r = Ask({"xprop", "-id", id, "_NET_FRAME_EXTENTS"});
  const auto at = r.Out.find("= ");
  std::array<int, 4> e{};
  if (!r.Succeeded() || at == std::string::npos ||
      std::sscanf(r.Out.c_str() + at, "= %d, %d, %d, %d", &e[0], &e[1], &e[2], &e[3]) != 4) {
    return std::nullopt;
  }
  return e;
}

void TXSession::Key(const std::string& id, const std::string& key) const {
  Client({"xdotool", "windowfocus", id});
  Client({"xdotool", "key", key});
}

void TXSession::RequestClose(const std::string& title) const { Client({"wmctrl", "-c", title}); }

void TXSession::Click(int x, int y, int clicks) const {
  // mutter takes a click on a frame's button only once the pointer has
  // entered it (the button lights up): a move and a click at once are lost.
  Client({"xdotool", "mousemove", std::to_string(x), std::to_string(y)});
  std::this_thread::sleep_for(milliseconds(300));
  Client({"xdotool", "click", "--repeat", std::to_string(clicks), "--delay", "80", "1"});
  // A nested compositor draws the pointer into its screen, over what the
  // screenshots look at: out of the way, into the corner.
  Client({"xdotool", "mousemove", std::to_string(kScreenWidth - 1),
          std::to_string(kScreenHeight - 1)});
}

void TXSession::LayOut(const std::vector<TMonitor>& monitors) const {
  // An output offers a mode of the server's once it is added to it; adding
  // one that it has already fails, harmlessly.
  std::vector<std::string> argv{"xrandr"};
  for (const TMonitor& m : monitors) {
    Ask({"xrandr", "--addmode", m.Output, m.Mode});
    argv.insert(argv.end(), {"--output", m.Output, "--mode", m.Mode, "--pos",
                             std::to_string(m.Left) + "x" + std::to_string(m.Top)});
    if (m.Primary) argv.push_back("--primary");
  }
  Client(argv);
  // The dummy driver tells clients that read the server's outputs as they
  // stand (SDL does) of a newly added one only after a client has asked the
  // server to look at its outputs afresh, as a query does.
  Client({"xrandr", "--query"});
}

void TXSession::SwitchOff(const std::vector<TMonitor>& monitors) const {
  std::vector<std::string> argv{"xrandr"};
  for (const TMonitor& m : monitors) argv.insert(argv.end(), {"--output", m.Output, "--off"});
  Client(argv);
}

void TXSession::Stop() {
  WindowManager_.reset();
  Server_.reset();
}

}  // namespace e2e
