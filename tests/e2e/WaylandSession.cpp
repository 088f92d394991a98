#include "WaylandSession.h"

#include <algorithm>
#include <fstream>
#include <iterator>

namespace e2e {

namespace {

// The arguments a process was started with.
std::vector<std::string> CommandLine(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  for (std::size_t start = 0; start < all.size();) {
    const std::size_t end = all.find('\0', start);
    args.push_back(all.substr(start, end - start));
    start = end == std::string::npos ? all.size() : end + 1;
  }
  return args;
}

TWindow AsWindow(const TSwayWindow& w) {
  return TWindow{std::to_string(w.Pid), w.Title, TRect{w.Left, w.Top, w.Width, w.Height}};
}

bool Mapped(const std::optional<TSwayWindow>& w) {
  return w && w->Visible && w->Width > 0 && w->Height > 0;
}

}  // namespace

int FramesSentAfter(const std::string& log, std::size_t from) {
  const std::string attach = ".attach(wl_buffer";
  int frames = 0;
  for (std::size_t at = log.find(attach, from); at != std::string::npos;
       at = log.find(attach, at + 1)) {
    const std::size_t mark = at + attach.size();
    if (mark < log.size() && (log[mark] == '@' || log[mark] == '#')) ++frames;
  }
  return frames;
}

std::string MissingForSway() { return MissingWaylandTools(); }

std::unique_ptr<TSession> MakeSwaySession(const std::string& workDir, bool tiling) {
  return std::make_unique<TWaylandSession>(workDir, tiling);
}

TWaylandSession::TWaylandSession(const std::string& workDir, bool tiling)
    : Sway_(workDir, tiling), Tiling_(tiling) {}

TWaylandSession::TWaylandSession(const std::string& workDir, bool tiling, bool nested)
    : Sway_(workDir, tiling, nested), Tiling_(tiling), Nested_(nested) {}

TWaylandSession::~TWaylandSession() { StopProgram(); }

void TWaylandSession::Start(const std::string& dir, const std::vector<std::string>& extra) {
  // The address and undefined-behaviour checks stay, the leak check at exit
  // does not: SDL 2.26's Wayland driver does not free the keyboard state
  // (xkbcommon keymaps, states and compose tables) it makes for each keymap
  // the compositor sends, and the GL driver it loads leaves blocks of its
  // own. The X11 sessions check our objects for leaks.
  Launch({Program_}, WithSanitizerOptions(Sway_.ProgramEnvironment(extra), false), dir);
}

// Found by its app id, the desktop entry's ID, which the desktop matches the
// window to its entry by: a window of another id is no main window.
std::optional<TWindow> TWaylandSession::MainWindow() {
  const auto w = Sway_.FindWindow(TITLESCREEN_APP_ID, Program().Pid());
  if (!Mapped(w)) return std::nullopt;
  return AsWindow(*w);
}

std::optional<TWindow> TWaylandSession::ErrorBox() {
  const auto w = Sway_.FindWindow("zenity");
  if (!Mapped(w)) return std::nullopt;
  return AsWindow(*w);
}

std::string TWaylandSession::DescribeWindows() {
  std::string seen;
  for (const auto& w : Sway_.Windows()) seen += " " + w.AppId + " \"" + w.Title + "\"";
  return seen;
}

std::optional<TImage> TWaylandSession::Screenshot(const TWindow& w) {
  const TRect& r = w.Shown;
  if (!OnScreen(r, kOutputWidth, kOutputHeight)) return std::nullopt;
  TSwayWindow at;
  at.Left = r.Left;
  at.Top = r.Top;
  at.Width = r.Width;
  at.Height = r.Height;
  return Sway_.Screenshot(at);
}

std::string TWaylandSession::CheckPlacement(const TWindow& window, int width, int height, TSizeOf) {
  if (window.Shown.Width == width && window.Shown.Height == height) return "";
  return "client " + Describe(window.Shown) + ", expected " + std::to_string(width) + " x " +
         std::to_string(height);
}

std::string TWaylandSession::CheckErrorBoxText(const TWindow& box, const std::string& message) {
  if (box.Title != "titlescreen") return "the box's title is \"" + box.Title + "\"";
  const auto args = CommandLine(std::stol(box.Id));
  if (std::find(args.begin(), args.end(), message) == args.end())
    return "the box does not show \"" + message + "\"";
  return "";
}

void TWaylandSession::Key(const TWindow&, const std::string& key) { Sway_.Key(key); }

void TWaylandSession::DismissErrorBox(const TWindow& box) {
  Sway_.RequestClose("[pid=" + box.Id + "]");
}

void TWaylandSession::RequestClose(const TWindow& window) {
  Sway_.RequestClose("[pid=" + window.Id + "]");
}

}  // namespace e2e
