// The Windows program (titlescreen.exe, cross-built) under Wine, on a
// virtual X server with openbox. Wine draws the Windows frame itself
// (Decorated=N in the prefix), so the X window is the whole outer frame and
// the client area lies inside it.
//
// Set up by scripts/test-windows.sh: TITLESCREEN_WINDOWS_EXE is the
// program, TITLESCREEN_WINE_PREFIX a booted Wine prefix, which each session
// copies and runs with a wineserver of its own (scripts/wine.sh).
#pragma once

#include "X11Session.h"

namespace e2e {

class TWineSession : public TX11Session {
 public:
  // A Windows program has no X window class of its own (Wine names it
  // after the program file): the title alone.
  std::string CheckIdentity(const TWindow& window) override {
    return TSession::CheckIdentity(window);
  }
  explicit TWineSession(const std::string& workDir);
  ~TWineSession() override;

  std::string Name() const override { return "Wine"; }
  void Start(const std::string& dir, const std::vector<std::string>& extra) override;
  // The client area: by its size when known, else by the coded picture it
  // shows, else where it was found last (a picture that is not coded).
  std::optional<TRect> LocateClient(const TImage& shot,
                                    const std::optional<TRect>& knownSize) override;
  bool ClientIsPictureSized() const override { return false; }
  // The outer frame is the size asked for and centred on the screen; asked
  // for a client size, Wine's frame surrounds it.
  std::string CheckPlacement(const TWindow& window, int width, int height, TSizeOf sizeOf) override;
  // The system's colour, which Windows programs paint with: the prefix's.
  std::uint32_t ButtonFace() const override;
  // Wine's window trace names the box's controls with their texts and
  // styles; the icon is the red error one.
  std::string CheckErrorBoxText(const TWindow& box, const std::string& message) override;

  // The same environment, with the prefix, for a Wine tool.
  std::vector<std::string> WineCommand(const std::vector<std::string>& command) const;

 private:
  void CopyPrefix(const std::string& from);

  std::string Dir_;  // the program's folder
  std::string Exe_;
  std::string Prefix_;
  // Wine's frame around the client: left (= right = bottom) and top.
  std::optional<std::pair<int, int>> Insets_;
};

}  // namespace e2e
