// Forms (top-level windows) and the application object with its message
// loop and idle event.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Graphics.h"
#include "Types.h"
#include "WindowHandle.h"

namespace backend {
struct TEvent;
struct TBorders;
}  // namespace backend

class TObject {
 public:
  virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;
using TKeyEvent = std::function<void(TObject* Sender, WORD& Key, TShiftState Shift)>;
using TIdleEvent = std::function<void(TObject* Sender, bool& Done)>;
using TExceptionEvent = std::function<void(TObject* Sender, const std::exception& E)>;

// bsNone: no border and no title bar; bsSingle: a fixed border, not
// resizable; bsSizeable: a border the user resizes by.
enum TFormBorderStyle { bsNone, bsSingle, bsSizeable };
// What the title bar offers: the window menu with Close, and the minimise
// and maximise buttons (both only with the window menu; maximise only on a
// sizeable border).
using TBorderIcons = std::uint8_t;
constexpr TBorderIcons biSystemMenu = 1;
constexpr TBorderIcons biMinimize = 2;
constexpr TBorderIcons biMaximize = 4;
enum TPosition { poDesigned, poScreenCenter };

// The fixed settings of a form class, applied when a form is constructed.
// The defaults are those of a new form of the classic toolkit: sizeable,
// with every border icon, placed where designed.
struct TFormDescription {
  std::string Caption;
  TFormBorderStyle BorderStyle = bsSizeable;
  TBorderIcons BorderIcons = biSystemMenu | biMinimize | biMaximize;
  TPosition Position = poDesigned;
  std::int32_t ClientWidth = 0;
  std::int32_t ClientHeight = 0;
  TColor Color = clBtnFace;
  // False: the create handler runs after the whole construction chain and
  // the destroy handler at the start of destruction, the only order this
  // toolkit has.
  bool OldCreateOrder = false;
};

class TApplication;

class TForm : public TObject {
 public:
  // Owner destroys the form; for every form here it is the application.
  TForm(TApplication* Owner, const TFormDescription& description);
  ~TForm() override;
  TForm(const TForm&) = delete;
  TForm& operator=(const TForm&) = delete;

  const std::string& Caption() const { return Caption_; }
  void SetCaption(const std::string& caption);
  // Read when the window is made, on the first Show.
  TFormBorderStyle BorderStyle = bsSizeable;
  TBorderIcons BorderIcons = biSystemMenu | biMinimize | biMaximize;
  TPosition Position = poDesigned;
  TColor Color = clBtnFace;
  // Repaints compose off-screen and reach the window in one transfer, with
  // no separate erase.
  bool DoubleBuffered = false;

  TNotifyEvent OnCreate;
  TNotifyEvent OnDestroy;
  TKeyEvent OnKeyDown;

  // Outer size: client area plus the borders the window manager draws, in
  // the logical pixels the system measures windows in (at 200 % a 320-pixel
  // window covers 640 of the screen's). The client area is no larger than
  // the window system makes one.
  std::int32_t Width() const;
  std::int32_t Height() const;
  void SetWidth(std::int32_t width);
  void SetHeight(std::int32_t height);
  // The client area in the device pixels it is drawn in: the canvas's size.
  std::int32_t ClientWidth() const { return Client_.Width(); }
  std::int32_t ClientHeight() const { return Client_.Height(); }
  // Device pixels per logical pixel of the output the window is on, in
  // 120ths (120: 100 %); 120 until the window is made.
  int Scale120() const { return Scale120_; }
  // Screen position of the outer edge, in logical pixels.
  std::int32_t Left() const { return Left_; }
  std::int32_t Top() const { return Top_; }

  // Draws on the client area; what is drawn reaches the screen once the
  // handler that drew it returns (while frames run, with the next frame).
  TCanvas* Canvas() { return &Canvas_; }
  bool Visible() const { return Visible_; }
  // Makes the window on the first call; it is mapped with the first present
  // that follows, so that it is first seen with what was drawn on it then.
  void Show();
  // Closing the main form terminates the application.
  void Close();

  // Calls made by the application object.
  void DoCreate();
  void DoDestroy();
  void Dispatch(const backend::TEvent& event);
  // Sends what was drawn on the client area since the last present.
  void PresentIfDrawn();
  // The window's own repaint: the client area filled with Color, sent with
  // the next present.
  void Repaint();
  backend::TWindow* WindowHandle() const { return Window_.get(); }
  std::uint32_t WindowId() const;

 private:
  void ApplyOuterSize();
  // The window's client as the window system has it now: the canvas takes
  // its device size, and a new size is sent whole.
  void TakeClientPixels();
  // The window may be on an output of another scale than it was sized for:
  // sized again for the one it is on.
  void Rescale();
  backend::TBorders Borders() const;
  // The window manager's borders have become known (before showing, on
  // showing or later): the outer size set and the first centring follow.
  void ApplyBorders(const backend::TBorders& borders);
  // Maps the window, which the first present does.
  void Map();
  // Left and top of the outer edge centred on the primary monitor, never
  // off its left or top.
  void CentredPosition();
  // Moves the window there.
  void Centre();
  // Sends the damage to the screen, or the whole client area where the
  // window lost what it showed: the one place that decides what is sent.
  void PresentClient();

  TApplication* Owner_;
  std::string Caption_;
  TSurface Client_;
  TCanvas Canvas_{Client_};
  // What changed on the client area since the last present.
  TRect Damage_;
  // The window lost what it showed (new, exposed, restored, resized): the
  // next present sends the whole client area.
  bool SendWhole_ = true;
  backend::TWindowHandle Window_;
  bool Visible_ = false;
  bool Mapped_ = false;
  // Centred by its outer edge on the first show, once the borders are
  // known; until then by its client area.
  bool CentredByBorders_ = false;
  // The outer size once it has been set; until then the form keeps its
  // client size and the outer size follows from the borders.
  bool OuterSizeSet_ = false;
  std::int32_t OuterWidth_ = 0;
  std::int32_t OuterHeight_ = 0;
  std::int32_t Left_ = 0;
  std::int32_t Top_ = 0;
  // The client's logical size while no outer size is set (the designed one).
  std::int32_t ClientLogicalWidth_ = 0;
  std::int32_t ClientLogicalHeight_ = 0;
  // As the window system reports them: device pixels.
  std::int32_t BorderLeft_ = 0, BorderTop_ = 0, BorderRight_ = 0, BorderBottom_ = 0;
  int Scale120_ = 120;
};

class TApplication : public TObject {
 public:
  // exeName: the program file's path, from which the title is taken.
  explicit TApplication(const std::string& exeName);
  ~TApplication() override;
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  // Readies the process for whole pictures (KeepBulkMemoryApart).
  void Initialize();
  // Starts the window system, once, before the first window is made; the
  // destructor stops it after the last form is gone.
  void StartWindowSystem();

  // Makes a form of class T owned by this application. reference is set
  // once the form object exists and before its create handler runs. The
  // first form made becomes the main form, even when its create handler
  // failed.
  template <class T>
  void CreateForm(T*& reference) {
    auto form = std::make_unique<T>(this);
    reference = form.get();
    TForm* added = AddForm(std::move(form));
    added->DoCreate();
  }

  // Shows the main form and handles messages until the application
  // terminates.
  void Run();
  // One pass of the loop: the next pending message, or when none is
  // pending one idle event. Waits for a message only when wait is set and
  // the idle handler left Done true. Returns false once terminated.
  bool HandleMessage(bool wait = false);
  // Handles every pending message, and no idle event.
  void ProcessMessages();
  void Terminate();
  bool Terminated() const { return Terminated_; }

  TForm* MainForm() const { return MainForm_; }
  // The program file's name up to its first full stop, every character
  // after the first in lower case.
  const std::string& Title() const { return Title_; }

  TIdleEvent OnIdle;
  // Replaces the error box, for instance to record errors in tests.
  TExceptionEvent OnException;
  void ShowException(const std::exception& e);

  // The error box's text: the message, with a full stop appended when it is
  // not empty and its last character has a higher code than ".".
  static std::string ErrorBoxText(const std::string& message);
  static std::string TitleFromExeName(const std::string& exeName);

  // Whether frames were stopped because the idle handler failed twice in a
  // row with the same error.
  bool IdleStopped() const { return IdleStopped_; }

 private:
  TForm* AddForm(std::unique_ptr<TForm> form);
  void DispatchEvent(const backend::TEvent& event);
  void Idle(bool& done);
  void PresentForms();
  // Whether a shown form keeps a frame that its window system took none of
  // yet.
  bool FormsHoldFrames() const;

  std::string Title_;
  std::vector<std::unique_ptr<TForm>> Forms_;
  TForm* MainForm_ = nullptr;
  bool WindowSystemStarted_ = false;
  bool Terminated_ = false;
  bool IdleStopped_ = false;
  // The last idle pass asked for another at once.
  bool FramesRunning_ = false;
  bool LastIdleFailed_ = false;
  std::string LastIdleError_;
};

// The one application object; set by its constructor.
extern TApplication* Application;
