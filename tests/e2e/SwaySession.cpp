#include "SwaySession.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "Json.h"

namespace e2e {

namespace {

int IntOf(const TJson* rect, const char* name) {
  const TJson* v = rect ? rect->Find(name) : nullptr;
  if (!v || v->Kind != TJson::TKind::Number) throw std::runtime_error("sway's tree lacks a rect");
  return static_cast<int>(v->Number);
}

std::string StringOf(const TJson& node, const char* name) {
  const TJson* v = node.Find(name);
  return v && v->Kind == TJson::TKind::String ? v->String : "";
}

// Windows are the nodes with a pid; the rest are outputs, workspaces and
// containers. Floating windows hang under floating_nodes.
void CollectWindows(const TJson& node, std::vector<TSwayWindow>& out) {
  const TJson* pid = node.Find("pid");
  if (pid && pid->Kind == TJson::TKind::Number) {
    const TJson* rect = node.Find("rect");
    const TJson* inner = node.Find("window_rect");
    const TJson* visible = node.Find("visible");
    TSwayWindow w;
    w.Pid = static_cast<long>(pid->Number);
    w.AppId = StringOf(node, "app_id");
    w.Title = StringOf(node, "name");
    // window_rect is the client area inside rect, whose top is below the
    // title bar.
    w.Left = IntOf(rect, "x") + IntOf(inner, "x");
    w.Top = IntOf(rect, "y") + IntOf(inner, "y");
    w.Width = IntOf(inner, "width");
    w.Height = IntOf(inner, "height");
    w.Visible = visible && visible->Kind == TJson::TKind::Bool && visible->Bool;
    out.push_back(w);
  }
  for (const char* children : {"nodes", "floating_nodes"}) {
    if (const TJson* list = node.Find(children))
      for (const auto& child : list->Items) CollectWindows(child, out);
  }
}

}  // namespace

std::string MissingWaylandTools() {
  struct TTool {
    const char* Program;
    const char* Package;
  };
  static const TTool kTools[] = {{"sway", "sway"},
                                 {"swaymsg", "sway"},
                                 {"grim", "grim"},
                                 {"wtype", "wtype"},
                                 // SDL's error box under Wayland.
                                 {"zenity", "zenity"}};
  std::string missing;
  for (const auto& tool : kTools) {
    if (!OnPath(tool.Program)) {
      missing += std::string(missing.empty() ? "" : ", ") + tool.Program + " (Debian package " +
                 tool.Package + ")";
    }
  }
  // start-sway.sh needs it to run sway as another user.
  if (geteuid() == 0 && !OnPath("setpriv")) {
    missing += std::string(missing.empty() ? "" : ", ") + "setpriv (Debian package util-linux)";
  }
  return missing;
}

TSwaySession::TSwaySession(const std::string& workDir, bool tiling)
    : TSwaySession(workDir, tiling, false) {}

TSwaySession::TSwaySession(const std::string& workDir, bool tiling, bool nested) {
  // The outer one's log beside this one's, in a folder of its own.
  if (nested) {
    const std::string outerDir = workDir + "/outer";
    std::filesystem::create_directory(outerDir);
    Outer_ = std::make_unique<TSwaySession>(outerDir, false);
  }
  // Not inside the work folder: sway may run as another user, who must be
  // able to reach its runtime folder, so TMPDIR only when anyone may pass.
  const char* tmp = std::getenv("TMPDIR");
  struct stat st;
  const bool reachable = tmp && *tmp && stat(tmp, &st) == 0 && (st.st_mode & S_IXOTH);
  std::string pattern = std::string(reachable ? tmp : "/tmp") + "/titlescreen-sway-XXXXXX";
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a folder in " + pattern);
  Runtime_ = pattern;
  const std::string log = workDir + "/sway.log";
  try {
    std::vector<std::string> argv{TITLESCREEN_START_SWAY};
    if (tiling) argv.push_back("--tiling");
    if (Outer_) argv.insert(argv.end(), {"--nested", Outer_->Runtime_ + "/" + Outer_->Display_});
    argv.push_back(Runtime_);
    Sway_ = std::make_unique<TProcess>(argv, MakeEnvironment({}, {}), workDir, log);
    // Up once both sockets are there and sway answers on its own.
    const bool up = WaitFor(kPatience, [&] {
      if (!Sway_->Running()) return true;
      Display_.clear();
      IpcSocket_.clear();
      for (const auto& entry : std::filesystem::directory_iterator(Runtime_)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_socket()) continue;
        if (name.rfind("wayland-", 0) == 0) Display_ = name;
        if (name.rfind("sway-ipc.", 0) == 0) IpcSocket_ = entry.path().string();
      }
      return !Display_.empty() && !IpcSocket_.empty() &&
             Run({"swaymsg", "-t", "get_version"}, ToolEnvironment(), kToolTimeout).Succeeded();
    });
    if (!up || !Sway_->Running())
      throw std::runtime_error("sway did not come up: " + ReadWholeFile(log));
    HoldKeyboard(workDir);
  } catch (...) {
    Keyboard_.reset();
    Sway_.reset();
    std::filesystem::remove_all(Runtime_);
    throw;
  }
}

void TSwaySession::HoldKeyboard(const std::string& workDir) {
  // sway starts with no keyboard, and every wtype call brings its own and
  // removes it when done, so the seat would gain and lose its keyboard with
  // every key. A client must then ask for its keyboard anew before a key
  // can reach it: a client busy for a moment loses the key, and SDL 2.26
  // can crash when a keyboard enters with a key held before its keymap has
  // arrived. One virtual keyboard that stays from before the program starts
  // keeps the seat's keyboard, and with it SDL's, for the whole session;
  // the typing calls then only switch the keymap, in order with their keys.
  Keyboard_ = std::make_unique<TProcess>(std::vector<std::string>{"wtype", "-s", "86400000"},
                                         ToolEnvironment(), workDir, workDir + "/wtype.log");
  const bool held = WaitFor(kPatience, [&] {
    if (!Keyboard_->Running()) return true;
    const TJson inputs = ParseJson(Tool({"swaymsg", "-r", "-t", "get_inputs"}));
    for (const auto& device : inputs.Items)
      if (const TJson* type = device.Find("type"); type && type->String == "keyboard") return true;
    return false;
  });
  if (!held || !Keyboard_->Running()) {
    throw std::runtime_error("the held keyboard did not come: " +
                             ReadWholeFile(workDir + "/wtype.log"));
  }
}

TSwaySession::~TSwaySession() {
  // The held keyboard, sway by its pid, then the folder that held its
  // sockets.
  Keyboard_.reset();
  Sway_.reset();
  std::error_code ignored;
  std::filesystem::remove_all(Runtime_, ignored);
}

std::vector<std::string> TSwaySession::ProgramEnvironment(
    const std::vector<std::string>& extra) const {
  std::vector<std::string> set{"WAYLAND_DISPLAY=" + Display_, "XDG_RUNTIME_DIR=" + Runtime_};
  set.insert(set.end(), extra.begin(), extra.end());
  return MakeEnvironment(set,
                         {"DISPLAY", "WAYLAND_SOCKET", "SDL_VIDEODRIVER", "SWAYSOCK", "I3SOCK"});
}

void TSwaySession::ShowThisProcess() const {
  for (const char* name : {"DISPLAY", "SDL_VIDEODRIVER", "SDL_VIDEO_EGL_DRIVER"}) unsetenv(name);
  setenv("WAYLAND_DISPLAY", Display_.c_str(), 1);
  setenv("XDG_RUNTIME_DIR", Runtime_.c_str(), 1);
}

std::vector<std::string> TSwaySession::ToolEnvironment() const {
  return MakeEnvironment(
      {"WAYLAND_DISPLAY=" + Display_, "XDG_RUNTIME_DIR=" + Runtime_, "SWAYSOCK=" + IpcSocket_},
      {"DISPLAY", "WAYLAND_SOCKET", "I3SOCK"});
}

std::string TSwaySession::Tool(const std::vector<std::string>& argv) const {
  return RunTool(argv, ToolEnvironment());
}

std::vector<TSwayWindow> TSwaySession::Windows() const {
  std::vector<TSwayWindow> out;
  CollectWindows(ParseJson(Tool({"swaymsg", "-r", "-t", "get_tree"})), out);
  return out;
}

std::optional<TSwayWindow> TSwaySession::FindWindow(const std::string& appId, long pid) const {
  for (const auto& w : Windows())
    if (w.AppId == appId && (pid == 0 || w.Pid == pid)) return w;
  return std::nullopt;
}

TImage TSwaySession::DeviceScreenshot(const TSwayWindow& w) const {
  const std::string geometry = std::to_string(w.Left) + "," + std::to_string(w.Top) + " " +
                               std::to_string(w.Width) + "x" + std::to_string(w.Height);
  return ParsePpm(Tool({"grim", "-t", "ppm", "-g", geometry, "-"}));
}

TImage TSwaySession::Screenshot(const TSwayWindow& w) const {
  const std::string geometry = std::to_string(w.Left) + "," + std::to_string(w.Top) + " " +
                               std::to_string(w.Width) + "x" + std::to_string(w.Height);
  const TImage shot = DeviceScreenshot(w);
  if (shot.Width != w.Width || shot.Height != w.Height) {
    throw std::runtime_error("grim gave " + std::to_string(shot.Width) + " x " +
                             std::to_string(shot.Height) + " for " + geometry);
  }
  return shot;
}

void TSwaySession::Key(const std::string& key) const {
  // With the held keyboard in place (see HoldKeyboard) the key would reach
  // the program at once; the 50 ms pause before it lets sway switch to this
  // call's keyboard and send its keymap first all the same.
  Tool({"wtype", "-s", "50", "-k", key});
}

void TSwaySession::RequestClose(const std::string& criteria) const {
  Tool({"swaymsg", criteria + " kill"});
}

void TSwaySession::Command(const std::string& command) const { Tool({"swaymsg", command}); }

void TSwaySession::UnplugOutput() const {
  // The outer compositor's close request to the window that is the output;
  // wlroots titles it "wlroots - WL-N".
  Outer_->Tool({"swaymsg", "[app_id=wlroots] kill"});
}

void TSwaySession::PlugOutput() const { Tool({"swaymsg", "create_output"}); }

void TSwaySession::Stop() {
  Keyboard_.reset();
  Sway_.reset();
  Outer_.reset();
}

}  // namespace e2e
