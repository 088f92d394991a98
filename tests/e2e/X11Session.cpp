#include "X11Session.h"

#include <algorithm>
#include <cstdlib>
#include <stdexcept>
#include <utility>

namespace e2e {

namespace {

// The widest and tallest window the X server makes.
constexpr int kLargestWindow = 16384;

// Centred, each edge at 0 where it would be off the top or the left.
int Centred(int screen, int size) { return std::max((screen - size) / 2, 0); }

// Openbox keeps a tenth of every normal window on the screen: a frame whose
// tenth is longer than the screen is moved back by the difference, whatever
// the program asks for.
int AsOpenboxPlaces(int at, int outer, int screen) {
  // A frame 16384 wide, centred at 0 on a screen of 1024, has a tenth of 1638, so it lands at 1024
  // - 1638 = -614.
  return at + outer / 10 >= screen - 1 ? screen - outer / 10 : at;
}

}  // namespace

std::string MissingForX11(bool withWindowManager) { return MissingTools(withWindowManager); }

std::unique_ptr<TSession> MakeX11Session(const std::string& workDir, bool withWindowManager) {
  return std::make_unique<TX11Session>(workDir, withWindowManager);
}

namespace {

TWindowManager DesktopWindowManager(TSessionKind kind) {
  return kind == TSessionKind::GnomeX11 ? TWindowManager::Mutter : TWindowManager::KWin;
}

}  // namespace

std::string MissingForDesktopX11(TSessionKind kind) {
  return MissingTools(DesktopWindowManager(kind));
}

std::unique_ptr<TSession> MakeDesktopX11Session(const std::string& workDir, TSessionKind kind) {
  return std::make_unique<TX11Session>(workDir, DesktopWindowManager(kind));
}

TX11Session::TX11Session(const std::string& workDir, bool withWindowManager)
    : TX11Session(workDir, withWindowManager ? TWindowManager::Openbox : TWindowManager::None) {}

TX11Session::TX11Session(const std::string& workDir, TWindowManager windowManager)
    : X_(std::make_unique<TXSession>(workDir, windowManager)), WindowManager_(windowManager) {}

TX11Session::TX11Session(const std::string& workDir, bool withWindowManager,
                         const std::vector<std::string>& screens, std::vector<std::string> launcher)
    : X_(std::make_unique<TXSession>(workDir, withWindowManager, screens)),
      WindowManager_(withWindowManager ? TWindowManager::Openbox : TWindowManager::None),
      Launcher_(std::move(launcher)) {}

TX11Session::TX11Session(const std::string& workDir, bool withWindowManager,
                         const std::vector<TMonitor>& monitors)
    : X_(std::make_unique<TXSession>(workDir, withWindowManager, monitors)),
      WindowManager_(withWindowManager ? TWindowManager::Openbox : TWindowManager::None) {}

std::string TX11Session::Name() const {
  switch (WindowManager_) {
    case TWindowManager::None:
      return "X11";
    case TWindowManager::Openbox:
      return "Openbox";
    case TWindowManager::Mutter:
      return "GnomeX11";
    case TWindowManager::KWin:
      return "KdeX11";
  }
  return "?";
}

// X_ is destroyed as soon as this body ends, before the base class, so the program has to be
// stopped here while its display still exists.
TX11Session::~TX11Session() {
  // The program first, then its window manager and server.
  StopProgram();
}

void TX11Session::Start(const std::string& dir, const std::vector<std::string>& extra) {
  // A copy, so that a second Start does not add the program twice; with no launcher the program
  // itself is the command.
  std::vector<std::string> argv = Launcher_;
  argv.push_back(TITLESCREEN_EXE);
  Launch(argv, WithSanitizerOptions(Overlay(X_->Environment(), extra), true), dir);
}

std::optional<TWindow> TX11Session::Viewable(const std::string& name) {
  const auto ids = X_->ViewableWindows(name);
  if (ids.empty()) return std::nullopt;
  // The window can go between the listing and this query, which then counts as no window.
  const auto g = X_->Geometry(ids.front());
  if (!g) return std::nullopt;
  return TWindow{ids.front(), name, TRect{g->Left, g->Top, g->Width, g->Height}};
}

std::optional<TWindow> TX11Session::MainWindow() { return Viewable("Form1"); }

std::string TX11Session::CheckIdentity(const TWindow& window) {
  if (std::string title = TSession::CheckIdentity(window); !title.empty()) return title;
  const std::string expected = std::string("WM_CLASS(STRING) = \"") + TITLESCREEN_APP_ID +
                               "\", \"" + TITLESCREEN_APP_ID + "\"";
  const std::string seen = X_->Client({"xprop", "-id", window.Id, "WM_CLASS"});
  if (seen.find(expected) == std::string::npos) return "the window's class is " + seen;
  if (DesktopsManager()) {
    // The screenshots read the window itself (Screenshot): the compositor
    // shows it as it is only if it is opaque, of the screen's depth with no
    // alpha channel.
    const std::string info = X_->Client({"xwininfo", "-id", window.Id});
    const auto at = info.find("Depth: ");
    const std::string depth =
        at == std::string::npos ? "?" : info.substr(at + 7, info.find('\n', at) - at - 7);
    if (depth != "24") return "the window is " + depth + " bits deep, not 24";
  }
  return "";
}

std::optional<TWindow> TX11Session::ErrorBox() { return Viewable("titlescreen"); }

std::string TX11Session::DescribeWindows() {
  const auto all = X_->Windows();
  if (!all) return "(the window tree could not be read)";
  std::string names;
  for (const auto& w : *all)
    if (!w.Name.empty()) names += " \"" + w.Name + "\"";
  return names;
}

std::optional<TImage> TX11Session::Screenshot(const TWindow& w) {
  const TRect& r = w.Shown;
  if (DesktopsManager()) {
    // The desktops' window managers composite: the screen is their picture
    // of the windows, redrawn where the server reports that a window
    // changed. Under load mutter 43 now and then leaves a patch of an older
    // frame there for seconds (a line of a box long gone), while the window
    // holds the frame the program sent; so what the program shows is read
    // from the window itself.
    if (!OnScreen(r, kScreenWidth, kScreenHeight)) return std::nullopt;
    return X_->WindowImage(w.Id);
  }
  const TImage screen = X_->Screenshot();
  if (!OnScreen(r, screen.Width, screen.Height)) return std::nullopt;
  return screen.Crop(r.Left, r.Top, r.Width, r.Height);
}

std::string TX11Session::CheckPlacement(const TWindow& window, int width, int height,
                                        TSizeOf sizeOf) {
  const auto g = X_->Geometry(window.Id);
  if (!g) return "the window has gone";
  std::array<int, 4> e{0, 0, 0, 0};
  const bool managed = WindowManager_ != TWindowManager::None;
  if (managed) {
    const auto extents = X_->FrameExtents(window.Id);
    if (!extents) return "the window manager has not set the frame yet";
    e = *extents;
  }
  const auto [l, r, t, b] = e;
  if (managed && !(l || r || t || b)) return "the window manager set an empty frame";
  const int outerWidth = g->Width + l + r, outerHeight = g->Height + t + b;
  const int wantWidth = std::min(width, kLargestWindow),
            wantHeight = std::min(height, kLargestWindow);
  const int sizedWidth = sizeOf == TSizeOf::Outer ? outerWidth : g->Width;
  const int sizedHeight = sizeOf == TSizeOf::Outer ? outerHeight : g->Height;
  int left = Centred(kScreenWidth, outerWidth), top = Centred(kScreenHeight, outerHeight);
  if (WindowManager_ == TWindowManager::Openbox) {
    left = AsOpenboxPlaces(left, outerWidth, kScreenWidth);
    top = AsOpenboxPlaces(top, outerHeight, kScreenHeight);
  }
  if (sizedWidth == wantWidth && sizedHeight == wantHeight && g->Left - l == left &&
      g->Top - t == top) {
    return "";
  }
  return "client " + Describe(TRect{g->Left, g->Top, g->Width, g->Height}) + ", frame " +
         std::to_string(l) + ", " + std::to_string(r) + ", " + std::to_string(t) + ", " +
         std::to_string(b) + "; expected the " +
         (sizeOf == TSizeOf::Outer ? "outer frame " : "client ") + std::to_string(wantWidth) +
         " x " + std::to_string(wantHeight) + " with the outer frame at (" + std::to_string(left) +
         ", " + std::to_string(top) + ")";
}

std::string TX11Session::CheckErrorBoxText(const TWindow&, const std::string&) {
  // SDL draws the box's text itself: nothing to read it by but the pixels.
  return "";
}

void TX11Session::Key(const TWindow& window, const std::string& key) {
  // mutter and KWin give a window they map the keyboard's focus
  // themselves, which may come after its first frames show: a focus set
  // before that is then taken back, with the key typed meanwhile on its
  // way elsewhere. Once the window manager names the window the active one
  // (the focus asked again meanwhile), it keeps the focus.
  if (DesktopsManager()) {
    const unsigned long id = std::stoul(window.Id, nullptr, 16);
    const bool active = WaitFor(kPatience, [&] {
      if (ActiveWindow() == id) return true;
      X_->Client({"xdotool", "windowfocus", window.Id});
      return false;
    });
    if (!active) throw std::runtime_error("the window manager never made the window active");
  }
  X_->Key(window.Id, key);
}

unsigned long TX11Session::ActiveWindow() const {
  // "_NET_ACTIVE_WINDOW(WINDOW): window id # 0x1200003"; "# 0x0" or no such
  // property while no window is active.
  const std::string out = X_->Client({"xprop", "-root", "_NET_ACTIVE_WINDOW"});
  const auto at = out.find("# ");
  if (at == std::string::npos) return 0;
  return std::strtoul(out.c_str() + at + 2, nullptr, 16);
}

std::optional<std::array<int, 3>> TX11Session::TitleBar(const TWindow& window) {
  const auto g = X_->Geometry(window.Id);
  const auto extents = X_->FrameExtents(window.Id);
  if (!g || !extents) return std::nullopt;
  const auto [l, r, t, b] = *extents;
  (void)r;
  (void)b;
  return std::array<int, 3>{g->Left - l, g->Top - t, t};
}

void TX11Session::RequestClose(const TWindow& window) {
  if (WindowManager_ == TWindowManager::Openbox) {
    X_->RequestClose(window.Title);
    return;
  }
  // mutter's and Breeze's close button is a square as high as the title
  // bar at its right end (measured: its middle t / 2 from the frame's right
  // and top edges, t = 37 under mutter, 41 under KWin).
  const auto bar = TitleBar(window);
  if (!bar) throw std::runtime_error("the window has no frame to close it by");
  const auto [left, top, height] = *bar;
  const auto g = X_->Geometry(window.Id);
  if (!g) throw std::runtime_error("the window has gone");
  X_->Click(left + g->Width - height / 2, top + height / 2);
}

std::string TX11Session::TryMaximise(const TWindow& window) {
  // SDL asks for a window of fixed size (the same minimum and maximum), so
  // the window manager draws no maximise button and offers no maximising.
  const std::string allowed = X_->Client({"xprop", "-id", window.Id, "_NET_WM_ALLOWED_ACTIONS"});
  for (const char* action : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT",
                             "_NET_WM_ACTION_FULLSCREEN", "_NET_WM_ACTION_RESIZE"}) {
    if (allowed.find(action) != std::string::npos) return "the window manager allows " + allowed;
  }
  // What is left to a player: a double click on the title bar, which
  // maximises where it may.
  const auto bar = TitleBar(window);
  if (!bar) return "the window has no title bar";
  const auto [left, top, height] = *bar;
  X_->Click(left + window.Shown.Width / 2, top + height / 2, 2);
  return "";
}

}  // namespace e2e
