// The program under a headless sway (SwaySession.h), which it sees as its
// only display, so that SDL picks its Wayland driver. Every window floats
// (start-sway.sh); SDL has no error box of its own under Wayland and runs
// zenity for it.
#include <algorithm>
#include <fstream>
#include <iterator>

#include "Session.h"
#include "SwaySession.h"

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

class TWaylandSession : public TSession {
 public:
  explicit TWaylandSession(const std::string& workDir) : Sway_(workDir) {}
  ~TWaylandSession() override { StopProgram(); }

  std::string Name() const override { return "Sway"; }

  void Start(const std::string& dir, const std::vector<std::string>& extra) override {
    // The address and undefined-behaviour checks stay, the leak check at
    // exit does not: SDL 2.26's Wayland driver does not free the keyboard
    // state (xkbcommon keymaps, states and compose tables) it makes for
    // each keymap the compositor sends, and the GL driver it loads leaves
    // blocks of its own. The X11 sessions check our objects for leaks.
    Launch({TITLESCREEN_EXE}, WithSanitizerOptions(Sway_.ProgramEnvironment(extra), false), dir);
  }

  std::optional<TWindow> MainWindow() override {
    const auto w = Sway_.FindWindow("titlescreen", Program().Pid());
    if (!Mapped(w)) return std::nullopt;
    return AsWindow(*w);
  }

  std::optional<TWindow> ErrorBox() override {
    const auto w = Sway_.FindWindow("zenity");
    if (!Mapped(w)) return std::nullopt;
    return AsWindow(*w);
  }

  std::string DescribeWindows() override {
    std::string seen;
    for (const auto& w : Sway_.Windows()) seen += " " + w.AppId + " \"" + w.Title + "\"";
    return seen;
  }

  std::optional<TImage> Screenshot(const TWindow& w) override {
    const TRect& r = w.Shown;
    if (r.Left < 0 || r.Top < 0 || r.Left + r.Width > kOutputWidth ||
        r.Top + r.Height > kOutputHeight) {
      return std::nullopt;
    }
    TSwayWindow at;
    at.Left = r.Left;
    at.Top = r.Top;
    at.Width = r.Width;
    at.Height = r.Height;
    return Sway_.Screenshot(at);
  }

  // The program knows no frame here: the client area is the size asked
  // for, and sway draws its frame outside. Where a floating window goes is
  // sway's choice.
  bool ClientIsPictureSized() const override { return true; }
  std::string CheckPlacement(const TWindow& window, int width, int height, TSizeOf) override {
    if (window.Shown.Width == width && window.Shown.Height == height) return "";
    return "client " + Describe(window.Shown) + ", expected " + std::to_string(width) + " x " +
           std::to_string(height);
  }

  std::string CheckErrorBoxText(const TWindow& box, const std::string& message) override {
    if (box.Title != "titlescreen") return "the box's title is \"" + box.Title + "\"";
    const auto args = CommandLine(std::stol(box.Id));
    if (std::find(args.begin(), args.end(), message) == args.end())
      return "the box does not show \"" + message + "\"";
    return "";
  }

  // Into the window that has the keyboard focus: the program's, once its
  // box has gone.
  void Key(const TWindow&, const std::string& key) override { Sway_.Key(key); }
  // Keys typed into zenity's box do not reach its button here; the
  // compositor's close request dismisses it as the user's OK would.
  void DismissErrorBox(const TWindow& box) override { Sway_.RequestClose("[pid=" + box.Id + "]"); }
  void RequestClose(const TWindow& window) override {
    Sway_.RequestClose("[pid=" + window.Id + "]");
  }

 private:
  TSwaySession Sway_;
};

}  // namespace

std::string MissingForSway() { return MissingWaylandTools(); }

std::unique_ptr<TSession> MakeSwaySession(const std::string& workDir) {
  return std::make_unique<TWaylandSession>(workDir);
}

}  // namespace e2e
