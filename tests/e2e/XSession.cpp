#include "XSession.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace e2e {

namespace {

constexpr milliseconds kClientTimeout{10000};
constexpr int kFirstDisplay = 90;
constexpr int kLastDisplay = 199;

bool Exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The pid that an X server wrote into its lock file, or -1.
long LockOwner(int display) {
  std::ifstream lock("/tmp/.X" + std::to_string(display) + "-lock");
  long pid = -1;
  if (!(lock >> pid)) return -1;
  return pid;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

}  // namespace

std::string MissingTools(bool withWindowManager) {
  struct TTool {
    const char* Program;
    const char* Package;
    bool WindowManagerOnly;
  };
  static const TTool kTools[] = {
      {"Xvfb", "xvfb", false},          {"xdotool", "xdotool", false},
      {"import", "imagemagick", false}, {"xwininfo", "x11-utils", false},
      {"xprop", "x11-utils", false},    {"openbox", "openbox", true},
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
  return missing;
}

// Held while a display number is chosen and its server comes up, so that
// tests running side by side do not race for the same number (the X
// server's own lock makes the loser wait seconds before it gives up).
class TDisplayChoiceLock {
 public:
  TDisplayChoiceLock()
      : Fd_(open("/tmp/titlescreen-e2e-display.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
    if (Fd_ >= 0) flock(Fd_, LOCK_EX);
  }
  ~TDisplayChoiceLock() {
    if (Fd_ >= 0) close(Fd_);
  }
  TDisplayChoiceLock(const TDisplayChoiceLock&) = delete;
  TDisplayChoiceLock& operator=(const TDisplayChoiceLock&) = delete;

 private:
  int Fd_;
};

TXSession::TXSession(const std::string& workDir, bool withWindowManager) : WorkDir_(workDir) {
  StartServer();
  if (withWindowManager) StartWindowManager();
}

void TXSession::StartServer() {
  const auto env = MakeEnvironment({}, {"DISPLAY"});
  TDisplayChoiceLock choosing;
  for (int n = kFirstDisplay; n <= kLastDisplay; ++n) {
    const std::string socket = "/tmp/.X11-unix/X" + std::to_string(n);
    const std::string lock = "/tmp/.X" + std::to_string(n) + "-lock";
    if (Exists(socket) || Exists(lock)) continue;
    const std::string display = ":" + std::to_string(n);
    // Without -noreset the server starts afresh whenever its last client
    // leaves (the error box's connection, a screenshot), and a client that
    // connects meanwhile fails.
    auto server = std::make_unique<TProcess>(
        std::vector<std::string>{
            "Xvfb", display, "-screen", "0",
            std::to_string(kScreenWidth) + "x" + std::to_string(kScreenHeight) + "x24", "-nolisten",
            "tcp", "-noreset"},
        env, WorkDir_, WorkDir_ + "/xvfb" + std::to_string(n) + ".log");
    // Ready once its lock names it (not another server that took the
    // number meanwhile) and it answers; ended when the number was taken.
    const auto probe = MakeEnvironment({"DISPLAY=" + display}, {});
    const bool up = WaitFor(kPatience, [&] {
      if (!server->Running()) return true;
      return LockOwner(n) == server->Pid() && Exists(socket) &&
             Run({"xwininfo", "-root"}, probe, kClientTimeout).Succeeded();
    });
    if (up && server->Running()) {
      Display_ = display;
      Server_ = std::move(server);
      return;
    }
  }
  throw std::runtime_error("no virtual X server came up on :90 to :199");
}

void TXSession::StartWindowManager() {
  // Its settings and logs stay in the work folder.
  const auto env = MakeEnvironment({"DISPLAY=" + Display_, "HOME=" + WorkDir_,
                                    "XDG_CONFIG_HOME=" + WorkDir_, "XDG_CACHE_HOME=" + WorkDir_},
                                   {});
  WindowManager_ = std::make_unique<TProcess>(std::vector<std::string>{"openbox", "--sm-disable"},
                                              env, WorkDir_, WorkDir_ + "/openbox.log");
  const bool up = WaitFor(kPatience, [&] {
    if (!WindowManager_->Running()) return true;
    const auto r =
        Run({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, Environment(), kClientTimeout);
    return r.Succeeded() && r.Out.find("window id #") != std::string::npos;
  });
  if (!up || !WindowManager_->Running()) {
    throw std::runtime_error("openbox did not come up: " + ReadFile(WorkDir_ + "/openbox.log"));
  }
}

TXSession::~TXSession() {
  if (WindowManager_) WindowManager_->Stop();
  if (Server_) Server_->Stop();
}

std::vector<std::string> TXSession::Environment() const {
  return MakeEnvironment({"DISPLAY=" + Display_}, {"SDL_VIDEODRIVER", "WAYLAND_DISPLAY"});
}

std::string TXSession::Client(const std::vector<std::string>& argv) const {
  const auto r = Run(argv, Environment(), kClientTimeout);
  if (!r.Succeeded()) {
    std::string command;
    for (const auto& a : argv) command += (command.empty() ? "" : " ") + a;
    throw std::runtime_error(command + ": " +
                             (r.Finished ? DescribeStatus(r.Status) : "timed out") + ": " + r.Err);
  }
  return r.Out;
}

TImage TXSession::Screenshot() const {
  return ParsePpm(Client({"import", "-window", "root", "-depth", "8", "ppm:-"}));
}

std::vector<TWindowInfo> TXSession::Windows() const {
  // Walking the tree fails when a window goes meanwhile (SDL makes and
  // drops a few while it starts); then the walk is made again.
  TRunResult tree;
  const bool walked = WaitFor(kPatience, [&] {
    tree = Run({"xwininfo", "-root", "-tree"}, Environment(), kClientTimeout);
    return tree.Succeeded();
  });
  if (!walked) throw std::runtime_error("xwininfo -root -tree keeps failing: " + tree.Err);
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

std::optional<std::string> TXSession::FindWindow(const std::string& name) const {
  for (const auto& w : Windows())
    if (w.Name == name) return w.Id;
  return std::nullopt;
}

std::optional<TGeometry> TXSession::Geometry(const std::string& id) const {
  // The window may go between listing and asking.
  const auto r = Run({"xwininfo", "-id", id}, Environment(), kClientTimeout);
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
  const auto r = Run({"xprop", "-id", id, "_NET_FRAME_EXTENTS"}, Environment(), kClientTimeout);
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

}  // namespace e2e
