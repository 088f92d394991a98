// The web build in headless Chromium. Starting the program serves the
// test's folder (the built page, linked in, beside the test's pictures) and
// opens the page there; ../e2e-web/browser-driver.js does both and stands
// for the program: it ends with the status of the page's program, and the
// page's console lines are its output. The session speaks to it a line at a
// time through two FIFOs in the folder.
//
// The canvas is the main window and its client area: as large as the
// program makes it (the picture's size, or the design size when it has no
// picture), with no frame, and shown by the page at the largest whole
// number of device pixels per pixel that fits the viewport, centred on
// whole device pixels (from the top left when not even 1 fits). It counts as
// mapped once the program has put its first frame into it; its title is the
// page's. The error box is the page's alert, which blocks the page until it
// is accepted. Every file is served under a web host's strict
// Content-Security-Policy (kHostPolicy). There is no close request: closing a
// tab takes the page and its program away at once, with nothing left that
// could end with a status.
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
  std::string Ended;                    // the program's exit status once it has ended
  std::string Status;                   // the page's line under the canvas
  std::string Focused;                  // the id of the element with the keyboard focus
  std::vector<std::string> Dialogs;     // every alert so far
  std::vector<std::string> Missing;     // the files the page asked for and did not get
  std::vector<std::string> Violations;  // what the page's Content-Security-Policy refused
  long Presents = 0;
  long PixelsPut = 0;        // by all presents together
  double FirstFrameMs = -1;  // after the page's start; -1 before the first present
};

// A button of the page, found by its accessible name (aria-label).
struct TPageButton {
  std::string Label;
  bool Shown = false;
  bool Disabled = false;
  TRect Place;  // CSS pixels in the viewport
};

// How the page lays out its game area, in CSS pixels.
struct TPageLayout {
  int ViewportWidth = 0;
  int ViewportHeight = 0;
  double Ratio = 1;  // device pixels to the CSS pixel
  int Scale = 0;     // device pixels per picture pixel
  std::string Keys;  // where the keys for touch are: "none", "beside" or "below"
  bool Fullscreen = false;
  bool Current = false;  // laid out for the present size of the game area
  int PictureWidth = 0;  // the canvas's own size
  int PictureHeight = 0;
  TRect Canvas;  // where and how large it is shown
  std::vector<TPageButton> Buttons;

  const TPageButton* Button(const std::string& label) const;
};

// The Content-Security-Policy that every page of the session is served
// with: what a careful web host sends, no inline script or style at all
// (the zip's README, doc/web-host.md, names it).
inline constexpr const char* kHostPolicy =
    "default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self'; "
    "img-src 'self' data:";

// Where the page shows a canvas of width x height in a viewport of
// viewportWidth x viewportHeight (CSS pixels, ratio device pixels to one).
TRect ExpectedCanvas(int width, int height, int viewportWidth, int viewportHeight, double ratio);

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
  // The page's viewport (CSS pixels, ratio device pixels to one), as a
  // resized browser window or a turned phone makes it.
  bool Viewport(int width, int height, double ratio = 1);
  // A touch screen in place of the mouse, or the mouse again.
  bool Touchscreen(bool on);
  // A finger's tap on the page's button of that accessible name; held
  // down, and lifted again; the mouse's click on it.
  bool Tap(const std::string& label);
  bool Hold(const std::string& label);
  bool Lift();
  bool Click(const std::string& label);
  // The page's layout once it is laid out for the present size.
  std::optional<TPageLayout> Layout();
  // What the page shows, in device pixels, as the screen would.
  std::optional<TImage> Screen();
  // The value of an expression in the page.
  std::optional<TJson> Evaluate(const std::string& expression);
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
