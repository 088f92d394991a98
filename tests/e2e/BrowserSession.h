// The web build in headless Chromium. Starting the program serves the
// test's folder (the built page, linked in, beside the test's pictures) and
// opens the page there; ../e2e-web/browser-driver.js does both and stands
// for the program: it ends with the status of the page's program, and the
// page's console lines are its output. The session speaks to it a line at a
// time through two FIFOs in the folder.
//
// The canvas is the main window and its client area: the page shows it 1:1
// at its top left, as large as the program makes it (the picture's size, or
// the design size when it has no picture), with no frame. It counts as
// mapped once the program has put its first frame into it; its title is the
// page's. The error box is the page's alert, which blocks the page until it
// is accepted. There is no close request: closing a tab takes the page and
// its program away at once, with nothing left that could end with a status.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "Json.h"
#include "Session.h"

namespace e2e {

// What the page shows besides the canvas, for the browser's own tests.
struct TPageState {
  std::string Title;
  std::string Ended;                 // the program's exit status once it has ended
  std::string Status;                // the page's line under the canvas
  std::string Focused;               // the id of the element with the keyboard focus
  std::vector<std::string> Dialogs;  // every alert so far
  long Presents = 0;
  long PixelsPut = 0;        // by all presents together
  double FirstFrameMs = -1;  // after the page's start; -1 before the first present
};

class TBrowserSession : public TSession {
 public:
  explicit TBrowserSession(const std::string& workDir);
  ~TBrowserSession() override;

  std::string Name() const override { return "Browser"; }
  // The page has no environment: extra is not the page's to see.
  void Start(const std::string& dir, const std::vector<std::string>& extra) override;
  std::optional<TWindow> MainWindow() override;
  std::optional<TWindow> ErrorBox() override;
  std::string DescribeWindows() override;
  // The canvas's pixels, read back from the page.
  std::optional<TImage> Screenshot(const TWindow& window) override;
  bool ClientIsPictureSized() const override { return true; }
  // The canvas is width x height, shown as large at the page's top left:
  // the outer frame and the client area are the same here.
  std::string CheckPlacement(const TWindow& window, int width, int height, TSizeOf) override;
  // The page's title is the caption.
  std::string CheckIdentity(const TWindow& window) override;
  // The alert says "titlescreen", an empty line and the message.
  std::string CheckErrorBoxText(const TWindow& box, const std::string& message) override;
  // Up, Down, Return, KP_Enter and Escape, as the browser's keys, to the
  // page (whichever of its elements has the focus).
  void Key(const TWindow& window, const std::string& key) override;
  void DismissErrorBox(const TWindow& box) override;
  bool CanRequestClose() const override { return false; }
  void RequestClose(const TWindow& window) override;

  // For what only the browser shows: the page's state (nothing once the
  // program has ended, unless StayAfterEnd), another tab in front of the
  // page's and the page's again.
  std::optional<TPageState> State();
  bool Hide();
  bool Show();
  // Keeps the page, and the session, after the program has ended: the
  // program then counts as running until the session ends.
  bool StayAfterEnd();
  // Why the last command failed.
  const std::string& Failure() const { return Failure_; }

 private:
  // Sends one command and returns the answer after "ok " (nothing on an
  // error, noted in Failure_).
  std::optional<std::string> Ask(const std::string& command, milliseconds patience);
  std::optional<std::string> Ask(const std::string& command) { return Ask(command, kToolTimeout); }
  std::optional<TJson> AskJson(const std::string& command);
  void CloseChannel();

  std::string WorkDir_;
  std::string Dir_;
  int To_ = -1;
  int From_ = -1;
  std::string Buffered_;
  std::string Failure_;
  int Shots_ = 0;
};

}  // namespace e2e
