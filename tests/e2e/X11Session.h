// The program on a virtual X server of its own, without a window manager
// or under openbox; the Wine session builds on it.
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
  // On a real X server of these monitors (TXSession).
  TX11Session(const std::string& workDir, bool withWindowManager,
              const std::vector<TMonitor>& monitors);
  ~TX11Session() override;

  std::string Name() const override { return WindowManager_ ? "Openbox" : "X11"; }
  void Start(const std::string& dir, const std::vector<std::string>& extra) override;
  std::optional<TWindow> MainWindow() override;
  std::optional<TWindow> ErrorBox() override;
  std::string DescribeWindows() override;
  std::optional<TImage> Screenshot(const TWindow& window) override;
  // Under a window manager the frame is taken out of the picture-sized
  // outer size, and the client shows the picture squeezed.
  bool ClientIsPictureSized() const override { return !WindowManager_; }
  // Without a window manager the client area is the size asked for (at
  // most the widest window the server makes) and centred on the screen, its
  // left and top never off it. Under openbox the same holds for the outer
  // frame, which openbox then keeps a tenth on the screen.
  std::string CheckPlacement(const TWindow& window, int width, int height, TSizeOf sizeOf) override;
  std::string CheckErrorBoxText(const TWindow& box, const std::string& message) override;
  // The title, and the window class the desktop matches to the desktop
  // entry: its ID, as name and class.
  std::string CheckIdentity(const TWindow& window) override;
  void Key(const TWindow& window, const std::string& key) override;
  // With no window manager the box has no focus until it is given it.
  void DismissErrorBox(const TWindow& box) override { Key(box, "Return"); }
  bool CanRequestClose() const override { return WindowManager_; }
  void RequestClose(const TWindow& window) override;
  bool LoseDisplay() override {
    X_->Stop();
    return true;
  }

  TXSession& X() { return *X_; }

 protected:
  std::optional<TWindow> Viewable(const std::string& name);

 private:
  std::unique_ptr<TXSession> X_;
  bool WindowManager_;
  std::vector<std::string> Launcher_;
};

}  // namespace e2e
