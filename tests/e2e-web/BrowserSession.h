// The web build played in headless Chromium: one test's page, served from a
// folder of its own by browser-driver.js, which this talks to a line at a
// time. Shaped like the desktop sessions (keys in, client area out), so that
// scenarios written for those can drive the browser too.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "Pictures.h"

namespace e2e {

// What the page shows besides the canvas.
struct TPageState {
  std::string Title;
  bool Ended = false;                // the program has ended and the page says so
  std::string Status;                // the page's own line under the canvas
  std::string Focused;               // the id of the element with the keyboard focus
  std::vector<std::string> Dialogs;  // alerts so far, each dismissed at once
  std::vector<std::string> Console;  // console lines so far
  long Presents = 0;
  long PixelsPut = 0;        // by all presents together
  double FirstFrameMs = -1;  // after the page's start; -1 before the first present
};

class TBrowserSession {
 public:
  // Serves folder (which holds the page, its .js and .wasm and whatever
  // pictures the test gives it); the driver's own messages go to logPath.
  TBrowserSession(const std::string& folder, const std::string& logPath);
  ~TBrowserSession();
  TBrowserSession(const TBrowserSession&) = delete;
  TBrowserSession& operator=(const TBrowserSession&) = delete;

  // Empty when the browser is up, else why not.
  const std::string& Failure() const { return Failure_; }

  bool Open();
  // ArrowUp, ArrowDown, Enter, NumpadEnter, Escape.
  bool Key(const std::string& name);
  // The canvas, which is the form's client area (empty when it has none).
  std::optional<TImage> Client();
  std::optional<TPageState> State();
  // Another tab in front of the page's (which is hidden then), or the
  // page's own again.
  bool Hide();
  bool Show();

 private:
  // Sends one command and returns the answer after "ok " (nullopt on error,
  // noted in Failure_).
  std::optional<std::string> Ask(const std::string& command);

  std::string Folder_;
  std::string Failure_;
  pid_t Pid_ = -1;
  int To_ = -1;
  int From_ = -1;
  std::string Buffered_;
  int Shots_ = 0;
};

// Why the browser tests cannot run here (empty when they can): node,
// Chromium or the web build missing.
std::string MissingForBrowser();
// The folder of the web build's page (TITLESCREEN_WEB_PAGE).
std::string WebPageFolder();

}  // namespace e2e
