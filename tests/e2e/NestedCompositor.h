// A desktop's Wayland compositor nested in a virtual X server of its own,
// its screen an X window there at the scale asked for: GNOME's mutter
// (MUTTER_DEBUG_DUMMY_MONITOR_SCALES) or KDE's KWin (--scale). What its
// players see is the X server's screenshot, in the compositor's device
// pixels.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "Process.h"
#include "XSession.h"

namespace e2e {

class TNestedCompositor {
 public:
  // What this compositor ("kwin" or "mutter") needs that is missing, with
  // the Debian packages; empty when all is there.
  static std::string Missing(const std::string& compositor);

  // Starts it in dir (which takes its logs and runtime folder). Skip()
  // says why it cannot run here, or did not come up; empty when it did.
  TNestedCompositor(const std::string& dir, const std::string& compositor,
                    const std::string& scale);
  ~TNestedCompositor();
  TNestedCompositor(const TNestedCompositor&) = delete;
  TNestedCompositor& operator=(const TNestedCompositor&) = delete;

  const std::string& Skip() const { return Skip_; }
  // WAYLAND_DISPLAY and XDG_RUNTIME_DIR for its clients.
  std::vector<std::string> ClientEnvironment() const;
  TImage Screenshot() const { return X_->Screenshot(); }

 private:
  std::string Runtime_;
  std::string Skip_;
  std::unique_ptr<TXSession> X_;
  std::unique_ptr<TProcess> Compositor_;
};

}  // namespace e2e
