// The program under a headless sway (SwaySession.h), which it sees as its
// only display, so that SDL picks its Wayland driver: every window floating,
// or under sway's default tiling, where only a window that floats by itself
// (a fixed size, a dialog) keeps its size. SDL has no error box of its own
// under Wayland and runs zenity for it.
#pragma once

#include "Session.h"
#include "SwaySession.h"

namespace e2e {

// Buffers attached to a surface in the program's Wayland log (WAYLAND_DEBUG)
// after the first from bytes on: each is a frame sent. libwayland writes an
// object as wl_buffer@12 up to 1.22 and as wl_buffer#12 from 1.23 on.
int FramesSentAfter(const std::string& log, std::size_t from);

class TWaylandSession : public TSession {
 public:
  TWaylandSession(const std::string& workDir, bool tiling);
  // Under a sway nested in another (TSwaySession), whose output can be
  // unplugged.
  TWaylandSession(const std::string& workDir, bool tiling, bool nested);
  ~TWaylandSession() override;

  std::string Name() const override {
    return Nested_ ? "SwayNested" : Tiling_ ? "SwayTiling" : "Sway";
  }
  void Start(const std::string& dir, const std::vector<std::string>& extra) override;
  std::optional<TWindow> MainWindow() override;
  std::optional<TWindow> ErrorBox() override;
  std::string DescribeWindows() override;
  std::optional<TImage> Screenshot(const TWindow& window) override;
  // The program knows no frame here: the client area is the size asked
  // for, and sway draws its frame outside. Where the window goes is sway's
  // choice.
  bool ClientIsPictureSized() const override { return true; }
  std::string CheckPlacement(const TWindow& window, int width, int height, TSizeOf) override;
  // zenity's box, titled "titlescreen", with the message among its arguments.
  std::string CheckErrorBoxText(const TWindow& box, const std::string& message) override;
  // Into the window that has the keyboard focus: the program's, once its
  // box has gone.
  void Key(const TWindow& window, const std::string& key) override;
  // Keys typed into zenity's box do not reach its button here; the
  // compositor's close request dismisses it as the user's OK would.
  void DismissErrorBox(const TWindow& box) override;
  void RequestClose(const TWindow& window) override;
  bool LoseDisplay() override {
    Sway_.Stop();
    return true;
  }

  // For what only sway can do (swaymsg 'workspace 2').
  const TSwaySession& Sway() const { return Sway_; }
  TSwaySession& Sway() { return Sway_; }
  // The program that Start runs: the one built, unless a test put a copy
  // of it elsewhere.
  void SetProgram(const std::string& path) { Program_ = path; }

 private:
  TSwaySession Sway_;
  bool Tiling_;
  bool Nested_ = false;
  std::string Program_ = TITLESCREEN_EXE;
};

}  // namespace e2e
