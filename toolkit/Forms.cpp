#include "Forms.h"

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <new>

#include "Backend.h"
#include "BulkMemory.h"
#include "Errors.h"

TApplication* Application = nullptr;

TForm::TForm(TApplication* Owner, const TFormDescription& description)
    : BorderStyle(description.BorderStyle),
      BorderIcons(description.BorderIcons),
      Position(description.Position),
      Color(description.Color),
      Owner_(Owner),
      Caption_(description.Caption) {
  assert(!description.OldCreateOrder && "only the create order after construction exists");
  std::int32_t w = description.ClientWidth, h = description.ClientHeight;
  backend::ClampClientSize(w, h);
  ClientLogicalWidth_ = w;
  ClientLogicalHeight_ = h;
  // Until the window is made the scale is 1 and the canvas has the
  // client's logical size.
  Client_.Resize(w, h);
  Client_.RecordDamageInto(&Damage_);
  Canvas_.Brush.Color = Color;
  Canvas_.FillRect(Canvas_.ClipRect());
  Canvas_.Brush.Color = clWhite;
}

TForm::~TForm() = default;

void TForm::SetCaption(const std::string& caption) {
  Caption_ = caption;
  if (Window_) backend::SetCaption(Window_.get(), caption);
}

namespace {

// Device pixels to logical ones, to the nearest (halves up), as the
// backend measures them.
std::int32_t Logical(std::int64_t device, int scale120) {
  const std::int64_t n = device * 120 + scale120 / 2;
  const std::int64_t q = n / scale120;
  return static_cast<std::int32_t>(n % scale120 != 0 && n < 0 ? q - 1 : q);
}

}  // namespace

std::int32_t TForm::Width() const {
  return Logical(std::int64_t{Client_.Width()} + BorderLeft_ + BorderRight_, Scale120_);
}

std::int32_t TForm::Height() const {
  return Logical(std::int64_t{Client_.Height()} + BorderTop_ + BorderBottom_, Scale120_);
}

backend::TBorders TForm::Borders() const {
  return backend::TBorders{BorderLeft_, BorderTop_, BorderRight_, BorderBottom_};
}

void TForm::SetWidth(std::int32_t width) {
  const std::int32_t height = OuterSizeSet_ ? OuterHeight_ : Height();
  OuterSizeSet_ = true;
  OuterWidth_ = width;
  OuterHeight_ = height;
  ApplyOuterSize();
}

void TForm::SetHeight(std::int32_t height) {
  const std::int32_t width = OuterSizeSet_ ? OuterWidth_ : Width();
  OuterSizeSet_ = true;
  OuterWidth_ = width;
  OuterHeight_ = height;
  ApplyOuterSize();
}

void TForm::ApplyOuterSize() {
  // The client area keeps at least one pixel each way, and is no larger
  // than the window system makes one; the outer size then differs from the
  // one asked for. Once the window is made the backend takes the borders
  // (device pixels) from the outer size at the window's scale: the outer
  // size is then exact at every scale.
  if (Window_) {
    backend::SetClientSize(Window_.get(), OuterWidth_, OuterHeight_, Borders());
    TakeClientPixels();
    return;
  }
  std::int64_t w = std::int64_t{OuterWidth_} - BorderLeft_ - BorderRight_;
  std::int64_t h = std::int64_t{OuterHeight_} - BorderTop_ - BorderBottom_;
  std::int32_t cw = static_cast<std::int32_t>(std::clamp<std::int64_t>(w, 1, INT32_MAX));
  std::int32_t ch = static_cast<std::int32_t>(std::clamp<std::int64_t>(h, 1, INT32_MAX));
  backend::ClampClientSize(cw, ch);
  if (cw == Client_.Width() && ch == Client_.Height()) return;
  Client_.Resize(cw, ch);
}

void TForm::TakeClientPixels() {
  std::int32_t w = 0, h = 0;
  backend::ClientPixels(Window_.get(), w, h);
  backend::ClampClientSize(w, h);
  if (w == Client_.Width() && h == Client_.Height()) return;
  Client_.Resize(w, h);
  SendWhole_ = true;
}

void TForm::Rescale() {
  Scale120_ = backend::Scale120(Window_.get());
  if (OuterSizeSet_) {
    backend::SetClientSize(Window_.get(), OuterWidth_, OuterHeight_, Borders());
  } else {
    backend::SetClientSize(Window_.get(), ClientLogicalWidth_, ClientLogicalHeight_);
  }
  TakeClientPixels();
}

void TForm::ApplyBorders(const backend::TBorders& borders) {
  BorderLeft_ = borders.Left;
  BorderTop_ = borders.Top;
  BorderRight_ = borders.Right;
  BorderBottom_ = borders.Bottom;
  if (OuterSizeSet_) ApplyOuterSize();
  if (Position == poScreenCenter && !CentredByBorders_) Centre();
  CentredByBorders_ = true;
}

void TForm::CentredPosition() {
  // By the outer edge, on the primary monitor; an edge that would be off
  // its left or top is moved to it.
  const TRect screen = backend::ScreenBounds();
  Left_ = screen.Left + std::max((screen.Width() - Width()) / 2, 0);
  Top_ = screen.Top + std::max((screen.Height() - Height()) / 2, 0);
}

void TForm::Centre() {
  CentredPosition();
  backend::SetClientPosition(Window_.get(), Left_, Top_, Borders());
}

std::uint32_t TForm::WindowId() const { return Window_ ? backend::WindowId(Window_.get()) : 0; }

namespace {

backend::TWindowStyle StyleOf(TFormBorderStyle border, TBorderIcons icons) {
  backend::TWindowStyle style;
  style.Border = border != bsNone;
  style.Resizable = border == bsSizeable;
  style.SystemMenu = style.Border && (icons & biSystemMenu) != 0;
  style.Minimize = style.SystemMenu && (icons & biMinimize) != 0;
  style.Maximize = style.SystemMenu && style.Resizable && (icons & biMaximize) != 0;
  return style;
}

}  // namespace

void TForm::Show() {
  if (Window_) {
    if (!Visible_) {
      // Shown again after it was closed: mapped again and repainted.
      Visible_ = true;
      Map();
      Repaint();
    }
    return;
  }
  if (Owner_) Owner_->StartWindowSystem();
  // Made where it is to be shown: moving a window that a window manager
  // has mapped makes SDL wait to see the move happen.
  if (Position == poScreenCenter) CentredPosition();
  // No borders are known yet, and the canvas has the client's logical size.
  Window_ = backend::OpenWindow(Caption_, Left_, Top_, Client_.Width(), Client_.Height(),
                                StyleOf(BorderStyle, BorderIcons));
  SendWhole_ = true;
  // The canvas in device pixels, at the scale of the output it is on.
  Rescale();
  try {
    TBitmap icon;
    icon.LoadFromResourceName("MAINICON");
    backend::SetIcon(Window_.get(), icon.ScanLine(0), icon.Width(), icon.Height());
  } catch (const Exception&) {
    // A program without an icon shows the window system's default one.
  }
  // Where the borders are known before the window is seen (Windows), the
  // window is first seen at its outer size and centred by it.
  if (backend::TBorders known; backend::BordersBeforeMapping(Window_.get(), known)) {
    ApplyBorders(known);
  }
  // The client area holds the form's colour until something is drawn on
  // it; the window is mapped with its first present (Map), so that it is
  // first seen with what was drawn by then: the first frame, where frames
  // run, and never an empty window before it.
  Visible_ = true;
  TCanvas paint(Client_);
  paint.Brush.Color = Color;
  paint.FillRect(paint.ClipRect());
}

void TForm::Map() {
  // Borders that the window manager reports later come as an event, and
  // the outer size and the centring follow them then.
  backend::TBorders borders;
  backend::MapWindow(
      Window_.get(), borders,
      backend::TPixelsView{Client_.Pixels().data(), Client_.Width(), Client_.Height()});
  Mapped_ = true;
  SendWhole_ = true;
  if (borders.Known()) ApplyBorders(borders);
}

void TForm::Close() {
  if (Owner_ && Owner_->MainForm() == this) {
    Owner_->Terminate();
  } else if (Window_) {
    backend::UnmapWindow(Window_.get());
    Visible_ = false;
  }
}

void TForm::DoCreate() {
  if (!OnCreate) return;
  try {
    OnCreate(this);
  } catch (const std::exception& e) {
    Owner_->ShowException(e);
  }
}

void TForm::DoDestroy() {
  if (Window_) backend::UnmapWindow(Window_.get());
  Visible_ = false;
  if (!OnDestroy) return;
  try {
    OnDestroy(this);
  } catch (const std::exception& e) {
    Owner_->ShowException(e);
  }
}

void TForm::Dispatch(const backend::TEvent& event) {
  switch (event.Kind) {
    case backend::TEventKind::KeyDown:
      if (OnKeyDown) {
        WORD key = event.Key;
        OnKeyDown(this, key, event.Shift);
      }
      break;
    case backend::TEventKind::Close:
      Close();
      break;
    case backend::TEventKind::Expose:
      SendWhole_ = true;
      Repaint();
      break;
    case backend::TEventKind::Invalidated:
      SendWhole_ = true;
      if (!Window_) break;
      if (backend::Scale120(Window_.get()) != Scale120_) {
        // A new scale: where the window system draws the borders itself
        // (Windows) they have its size too; the outer size is kept in
        // logical pixels.
        if (backend::TBorders known; backend::BordersBeforeMapping(Window_.get(), known)) {
          BorderLeft_ = known.Left;
          BorderTop_ = known.Top;
          BorderRight_ = known.Right;
          BorderBottom_ = known.Bottom;
        }
        Rescale();
      } else {
        TakeClientPixels();
      }
      break;
    case backend::TEventKind::Borders:
      ApplyBorders(event.Borders);
      break;
    case backend::TEventKind::Quit:
      break;
  }
}

void TForm::Repaint() {
  if (!Window_ || !Visible_) return;
  TCanvas paint(Client_);
  paint.Brush.Color = Color;
  if (!DoubleBuffered) {
    // Without double buffering the erase reaches the screen on its own
    // before the painting.
    paint.FillRect(paint.ClipRect());
    PresentClient();
  }
  // The painting is sent as anything drawn is: after the handler, or with
  // the next frame.
  paint.FillRect(paint.ClipRect());
  SendWhole_ = true;
}

void TForm::PresentIfDrawn() {
  if (!Window_ || !Visible_) return;
  // What the window system took no frame of yet goes with the next frame,
  // though nothing new was drawn.
  if (!SendWhole_ && (Damage_.Left >= Damage_.Right || Damage_.Top >= Damage_.Bottom) &&
      !backend::HoldsFrame(Window_.get())) {
    return;
  }
  PresentClient();
}

void TForm::PresentClient() {
  if (!Mapped_) Map();
  const TRect whole = Rect(0, 0, Client_.Width(), Client_.Height());
  const TRect r = SendWhole_ ? whole : Damage_;
  backend::Present(Window_.get(), Client_.Pixels().data(), Client_.Width(), Client_.Height(), r);
  SendWhole_ = false;
  Damage_ = TRect{};
}

TApplication::TApplication(const std::string& exeName) : Title_(TitleFromExeName(exeName)) {
  Application = this;
}

TApplication::~TApplication() {
  // The forms go in reverse order of making, each told first.
  for (auto it = Forms_.rbegin(); it != Forms_.rend(); ++it) (*it)->DoDestroy();
  while (!Forms_.empty()) Forms_.pop_back();
  MainForm_ = nullptr;
  if (WindowSystemStarted_) backend::Stop();
  if (Application == this) Application = nullptr;
}

void TApplication::Initialize() { KeepBulkMemoryApart(); }

void TApplication::StartWindowSystem() {
  if (WindowSystemStarted_) return;
  // A GL driver, where one loads, is tuned for the main form's size.
  backend::TStartOptions options;
  if (MainForm_) {
    options.ClientWidth = MainForm_->ClientWidth();
    options.ClientHeight = MainForm_->ClientHeight();
  }
  backend::Start(options);
  WindowSystemStarted_ = true;
}

TForm* TApplication::AddForm(std::unique_ptr<TForm> form) {
  Forms_.push_back(std::move(form));
  if (!MainForm_) MainForm_ = Forms_.back().get();
  return Forms_.back().get();
}

void TApplication::Run() {
  StartWindowSystem();
  if (MainForm_) MainForm_->Show();
  while (!Terminated_) HandleMessage(true);
  // Messages queued before the close are still handled; no idle pass runs.
  backend::TEvent event;
  while (backend::PollEvent(event)) DispatchEvent(event);
}

bool TApplication::HandleMessage(bool wait) {
  if (Terminated_) return false;
  backend::TEvent event;
  if (backend::PollEvent(event)) {
    DispatchEvent(event);
    // While frames run the next one comes within a refresh and sends all
    // that was drawn meanwhile: a repaint the system asked for between
    // frames is then never seen on its own.
    if (!FramesRunning_) PresentForms();
    return !Terminated_;
  }
  // Frames that follow one another come at the display's rate; a message
  // that arrives meanwhile is handled first.
  if (FramesRunning_ && !backend::WaitForFrameTime()) return !Terminated_;
  bool done = true;
  Idle(done);
  PresentForms();
  // A frame that a window system took none of yet needs one more frame.
  FramesRunning_ = !done || FormsHoldFrames();
  if (FramesRunning_) done = false;
  if (done && wait && !Terminated_) {
    backend::WaitEvent(event);
    DispatchEvent(event);
    PresentForms();
  }
  return !Terminated_;
}

void TApplication::ProcessMessages() {
  backend::TEvent event;
  while (!Terminated_ && backend::PollEvent(event)) {
    DispatchEvent(event);
    PresentForms();
  }
}

void TApplication::Terminate() { Terminated_ = true; }

void TApplication::Idle(bool& done) {
  if (IdleStopped_ || !OnIdle) return;
  try {
    OnIdle(this, done);
    LastIdleFailed_ = false;
  } catch (const std::exception& e) {
    // A frame that fails the same way twice in a row would fail for ever:
    // frames stop instead of bringing the error box back after each
    // dismissal.
    if (LastIdleFailed_ && LastIdleError_ == e.what()) {
      IdleStopped_ = true;
      done = true;
      return;
    }
    LastIdleFailed_ = true;
    LastIdleError_ = e.what();
    ShowException(e);
  }
}

void TApplication::DispatchEvent(const backend::TEvent& event) {
  if (event.Kind == backend::TEventKind::Quit) {
    Terminate();
    return;
  }
  TForm* target = nullptr;
  for (const auto& form : Forms_) {
    if (form->WindowHandle() && form->WindowId() == event.WindowId) target = form.get();
  }
  // Synthetic keys may arrive without a window; they go to the main form.
  if (!target && event.WindowId == 0) target = MainForm_;
  if (!target) return;
  try {
    target->Dispatch(event);
  } catch (const std::exception& e) {
    ShowException(e);
  }
}

void TApplication::PresentForms() {
  for (const auto& form : Forms_) form->PresentIfDrawn();
}

bool TApplication::FormsHoldFrames() const {
  return std::any_of(Forms_.begin(), Forms_.end(), [](const auto& form) {
    return form->Visible() && backend::HoldsFrame(form->WindowHandle());
  });
}

void TApplication::ShowException(const std::exception& e) {
  // A failed allocation anywhere is told in the toolkit's words, not the
  // library's.
  if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) {
    ShowException(EOutOfMemory());
    return;
  }
  if (OnException) {
    OnException(this, e);
    return;
  }
  // Also on the standard error: a box that the system claims to have shown
  // may never have reached a screen.
  const std::string text = ErrorBoxText(e.what());
  std::fprintf(stderr, "%s: %s\n", Title_.c_str(), text.c_str());
  std::fflush(stderr);
  backend::ShowErrorBox(Title_, text);
}

std::string TApplication::ErrorBoxText(const std::string& message) {
  if (!message.empty() && static_cast<unsigned char>(message.back()) > '.') return message + ".";
  return message;
}

std::string TApplication::TitleFromExeName(const std::string& exeName) {
  // Windows paths use either separator.
  const std::size_t slash = exeName.find_last_of("/\\");
  std::string name = slash == std::string::npos ? exeName : exeName.substr(slash + 1);
  name = name.substr(0, name.find('.'));
  for (std::size_t i = 1; i < name.size(); ++i) {
    name[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(name[i])));
  }
  return name;
}
