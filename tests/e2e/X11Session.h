// The program on a virtual X server of its own, without a window manager,
// under openbox, or under a desktop's window manager (GNOME's mutter, KDE's
// KWin); the Wine session builds on it.
#pragma once

#include <memory>

#include "Session.h"
#include "XSession.h"

namespace e2e {

class TX11Session : public TSession {
 public:
  TX11Session(const std::string& workDir, bool withWindowManager);
  // On a server of these screens (TXSession), the program started through
  // launcher (a command that then runs the program, as prlimit does).
  TX11Session(const std::string& workDir, bool withWindowManager,
              const std::vector<std::string>& screens, std::vector<std::string> launcher);
  TX11Session(const std::string& workDir, TWindowManager windowManager);
  // On a real X server of these monitors (TXSession).
  TX11Session(const std::string& workDir, bool withWindowManager,
              const std::vector<TMonitor>& monitors);
  ~TX11Session() override;

  std::string Name() const override;
  void Start(const std::string& dir, const std::vector<std::string>& extra) override;
  std::optional<TWindow> MainWindow() override;
  std::optional<TWindow> ErrorBox() override;
  std::string DescribeWindows() override;
  std::optional<TImage> Screenshot(const TWindow& window) override;
  // Under a window manager the frame is taken out of the picture-sized
  // outer size, and the client shows the picture squeezed.
  bool ClientIsPictureSized() const override { return WindowManager_ == TWindowManager::None; }
  // Without a window manager the client area is the size asked for (at
  // most the widest window the server makes) and centred on the screen, its
  // left and top never off it. Under a window manager the same holds for
  // the outer frame, which openbox then keeps a tenth on the screen.
  std::string CheckPlacement(const TWindow& window, int width, int height, TSizeOf sizeOf) override;
  std::string CheckErrorBoxText(const TWindow& box, const std::string& message) override;
  // The title, and the window class the desktop matches to the desktop
  // entry: its ID, as name and class.
  std::string CheckIdentity(const TWindow& window) override;
  void Key(const TWindow& window, const std::string& key) override;
  // With no window manager the box has no focus until it is given it.
  void DismissErrorBox(const TWindow& box) override { Key(box, "Return"); }
  bool CanRequestClose() const override { return WindowManager_ != TWindowManager::None; }
  // Under mutter and KWin a click on the title bar's close button; under
  // openbox its close request.
  void RequestClose(const TWindow& window) override;
  // Under mutter and KWin: a double click on the title bar, and the
  // actions the window manager allows.
  bool CanTryMaximise() const override { return DesktopsManager(); }
  std::string TryMaximise(const TWindow& window) override;
  bool LoseDisplay() override {
    X_->Stop();
    return true;
  }

  TXSession& X() { return *X_; }

 protected:
  std::optional<TWindow> Viewable(const std::string& name);

 private:
  // The outer frame's top-left corner and the title bar's height.
  std::optional<std::array<int, 3>> TitleBar(const TWindow& window);
  // Whether the window manager is a desktop's own (mutter, KWin), not
  // openbox or none.
  bool DesktopsManager() const {
    return WindowManager_ == TWindowManager::Mutter || WindowManager_ == TWindowManager::KWin;
  }
  // The window that the window manager names the active one; 0 for none.
  unsigned long ActiveWindow() const;

  std::unique_ptr<TXSession> X_;
  TWindowManager WindowManager_;
  std::vector<std::string> Launcher_;
};

}  // namespace e2e
