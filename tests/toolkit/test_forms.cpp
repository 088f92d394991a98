// The application object and its forms, headless: the message loop, the
// idle event, key delivery, closing, repaints, sizes and shutdown.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "BackendTesting.h"
#include "Errors.h"
#include "Forms.h"

namespace {

// The tests rely on these values: Caption shows up in the shutdown log, and 243 by 179 makes (242,
// 178) the last pixel inside the client area. clBtnFace is not compared directly with pixels; the
// tests pass it through ColorToRGB first.
TFormDescription ProbeDescription() {
  TFormDescription d;
  d.Caption = "Probe";
  d.BorderStyle = bsSingle;
  d.BorderIcons = biSystemMenu | biMinimize;
  d.Position = poScreenCenter;
  d.ClientWidth = 243;
  d.ClientHeight = 179;
  d.Color = clBtnFace;
  return d;
}

// A form class as the program defines one; each test says what its next
// create handler does, and the form reports when its destructor runs.
class TProbeForm : public TForm {
 public:
  // CreateForm builds the form itself and passes nothing but the owner, so a test hands over its
  // create handler through the static NextOnCreate. It must be set before CreateForm is called; a
  // later change does not reach a form that already exists.
  explicit TProbeForm(TApplication* owner) : TForm(owner, ProbeDescription()) {
    OnCreate = NextOnCreate;
  }
  ~TProbeForm() override {
    // The base part of the form is still alive here, so Caption() can be read. Log is null unless
    // a test sets it.
    if (Log) Log->push_back("freed " + Caption());
  }

  // Both statics outlive a single test, so SetUp clears them; otherwise a handler left over from
  // one test would run in the next one's forms, with captured references that no longer point at
  // anything.
  static TNotifyEvent NextOnCreate;
  static std::vector<std::string>* Log;
};

TNotifyEvent TProbeForm::NextOnCreate;
std::vector<std::string>* TProbeForm::Log = nullptr;

// CreateForm fills this in, and the create handler already sees it set. The application frees the
// form, so the pointer must not be used after App has been reset.
TProbeForm* gProbe = nullptr;

// The equality operator lets EXPECT_EQ compare whole vectors of key presses, so that order, count,
// code and shift state are checked together.
struct TKeySeen {
  WORD Key;
  TShiftState Shift;
  friend bool operator==(const TKeySeen& a, const TKeySeen& b) {
    return a.Key == b.Key && a.Shift == b.Shift;
  }
};

// Gives each test a fresh application whose errors, idle passes and main form's keys are recorded
// in the members below. The number of live backend objects is taken before the application exists
// and compared after it has gone, so a test that leaks a backend object fails in TearDown.
class ApplicationTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TProbeForm::NextOnCreate = nullptr;
    TProbeForm::Log = nullptr;
    gProbe = nullptr;
    LiveBefore = backend::LiveObjectCount();
    App = std::make_unique<TApplication>("/usr/bin/toolkit_tests");
    // Every error lands here, so that no error box ever opens.
    App->OnException = [this](TObject*, const std::exception& e) { Errors.push_back(e.what()); };
    // The counters change before IdleBody runs, so a pass whose body throws still counts and still
    // ends Drain. This handler leaves done as it came unless the body changes it.
    App->OnIdle = [this](TObject* sender, bool& done) {
      Idled = true;
      ++IdleCalls;
      if (IdleBody) IdleBody(sender, done);
    };
  }

  // The application goes first, because its forms may still write to Log and their windows count
  // as live objects. A test that points Log at a local vector must reset App itself before that
  // vector goes out of scope, as the shutdown test does.
  void TearDown() override {
    App.reset();
    gProbe = nullptr;
    TProbeForm::Log = nullptr;
    EXPECT_EQ(backend::LiveObjectCount(), LiveBefore);
  }

  // Creates the main form, shows it and handles what showing queued.
  TProbeForm* ShowMainForm() {
    App->CreateForm(gProbe);
    // Hooked up before Show, so no key can arrive unrecorded. Tests that need another reaction
    // replace this handler after ShowMainForm returns, and Keys then holds just what their own
    // handler puts there.
    gProbe->OnKeyDown = [this](TObject*, WORD& key, TShiftState shift) {
      Keys.push_back({key, shift});
    };
    gProbe->Show();
    Drain();
    return gProbe;
  }

  // Handles messages until the queue is empty, which an idle pass shows.
  void Drain() {
    // Cleared first, so that an earlier idle pass does not end the loop at once. Passing false
    // keeps HandleMessage from blocking on an empty queue. The limit of 1000 passes matters once
    // the application has stopped calling its idle handler: Idled then stays false and the count
    // ends the loop.
    Idled = false;
    for (int i = 0; i < 1000 && !Idled && !App->Terminated(); ++i) App->HandleMessage(false);
  }

  // Keeps Run from waiting, and ends it after a while if nothing else does.
  void NeverWait() {
    // Run would block on an empty queue if done stayed true, and a missing Terminate would then
    // hang the test instead of failing it. IdleCalls counts from SetUp on, so callers set it to 0
    // just before they call this.
    IdleBody = [this](TObject*, bool& done) {
      done = false;
      if (IdleCalls > 1000) {
        ADD_FAILURE() << "the loop did not end";
        App->Terminate();
      }
    };
  }

  long LiveBefore = 0;
  // Declared ahead of Errors, Keys and IdleBody, which would therefore be destroyed before it.
  // Destroying the application can still report an error into Errors, so TearDown resets it while
  // those members exist.
  std::unique_ptr<TApplication> App;
  std::vector<std::string> Errors;
  std::vector<TKeySeen> Keys;
  TIdleEvent IdleBody;
  bool Idled = false;
  int IdleCalls = 0;
};

}  // namespace

// The last byte decides, compared as an unsigned value with '.', which is 46. '/' is 47 and gets a
// full stop, '-' is 45 and does not, and the final byte 0xA9 of a two-byte character is 169 and
// does. An empty message stays empty.
TEST(ErrorBoxText, AppendsAFullStopAfterACharacterAboveIt) {
  struct TCase {
    std::string Message, Text;
  };
  const TCase cases[] = {
      {"", ""},
      {"abc", "abc."},
      {"Cannot open file bkg1.bmp", "Cannot open file bkg1.bmp."},
      {"abc.", "abc."},
      {"abc!", "abc!"},  // '!' is below '.'
      {"abc-", "abc-"},
      {"abc ", "abc "},
      {"abc?", "abc?."},
      {"abc/", "abc/."},  // '/' is the first code above '.'
      {"abc9", "abc9."},
      {"x\xC3\xA9", "x\xC3\xA9."},  // bytes from 128 up are above '.'
      {"\x80", "\x80."},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(TApplication::ErrorBoxText(c.Message), c.Text) << '"' << c.Message << '"';
  }
}

// The title starts after the last slash or backslash, whichever comes later, and ends before the
// first full stop. The first character keeps its case and the rest become lower case:
// "/opt/game.d/RUN" gives "Run", while "titlescreen" keeps its small t. A path that ends in a
// separator gives an empty title.
TEST(ApplicationTitle, IsTheFileNameUpToItsFirstFullStopInLowerCase) {
  struct TCase {
    std::string ExeName, Title;
  };
  const TCase cases[] = {
      {"titlescreen", "titlescreen"},
      {"/usr/bin/TitleScreen.exe", "Titlescreen"},
      {"A.B.C", "A"},
      {"./x/MyGame", "Mygame"},
      {"/opt/game.d/RUN", "Run"},
      {"x", "x"},
      {"Z:\\work\\build-win\\app\\titlescreen.exe", "titlescreen"},
      {"C:\\Games\\My.Game\\TITLE.EXE", "Title"},
      {"C:/Games\\mixed/Run.exe", "Run"},
      {"D:\\game.d\\", ""},
  };
  for (const TCase& c : cases) {
    EXPECT_EQ(TApplication::TitleFromExeName(c.ExeName), c.Title) << c.ExeName;
  }
}

TEST_F(ApplicationTest, TitleComesFromTheProgramFile) {
  EXPECT_EQ(App->Title(), "toolkit_tests");
  // The global Application points at the live object; the shutdown test checks that it is null
  // again afterwards.
  EXPECT_EQ(Application, App.get());
}

TEST_F(ApplicationTest, ReferenceIsSetBeforeTheCreateHandlerRuns) {
  TObject* sender = nullptr;
  TProbeForm* seen = nullptr;
  TProbeForm::NextOnCreate = [&](TObject* s) {
    sender = s;
    seen = gProbe;
  };
  App->CreateForm(gProbe);
  // Without this check two null pointers would compare equal below, and the test would pass though
  // the handler had seen no form.
  ASSERT_NE(gProbe, nullptr);
  EXPECT_EQ(seen, gProbe);
  EXPECT_EQ(sender, gProbe);
  EXPECT_EQ(App->MainForm(), gProbe);
  EXPECT_TRUE(Errors.empty());
}

// An exception from the create handler goes to OnException and does not undo the creation: the
// form is kept, becomes the main form and can be shown at its described size. The second form,
// created without trouble, does not take its place.
TEST_F(ApplicationTest, FailingCreateHandlerStillGivesTheMainForm) {
  TProbeForm::NextOnCreate = [](TObject*) { throw EFOpenError("bkg1.bmp"); };
  App->CreateForm(gProbe);
  TProbeForm* first = gProbe;
  EXPECT_EQ(App->MainForm(), first);
  EXPECT_EQ(Errors, (std::vector<std::string>{"Cannot open file bkg1.bmp"}));

  TProbeForm::NextOnCreate = nullptr;
  TProbeForm* second = nullptr;
  App->CreateForm(second);
  EXPECT_EQ(App->MainForm(), first);

  first->Show();
  EXPECT_TRUE(first->Visible());
  EXPECT_EQ(first->ClientWidth(), 243);
  EXPECT_EQ(first->ClientHeight(), 179);
}

TEST_F(ApplicationTest, IdleRunsWithDoneSetAndWaitsOnlyWhenItStaysSet) {
  ShowMainForm();
  struct TCase {
    bool Wait;
    bool LeaveDone;
    bool KeyInSameCall;
  };
  // Just the first case waits, since it needs both Wait and a done that stays true. The key queued
  // by the idle handler is then read within the same call; in the other three cases it stays in
  // the queue for Drain.
  const TCase cases[] = {
      {true, true, true},
      {true, false, false},
      {false, true, false},
      {false, false, false},
  };
  for (const TCase& c : cases) {
    // The idle handler queues a key: a loop that waits afterwards handles it
    // within the same call.
    bool doneOnEntry = false;
    IdleBody = [&](TObject*, bool& done) {
      doneOnEntry = done;
      if (!c.LeaveDone) done = false;
      // This also ends the wait in the first case, which would otherwise block with nothing in the
      // queue.
      backend::PostKeyDown(gProbe->WindowHandle(), 'K', 0, false);
    };
    Keys.clear();
    IdleCalls = 0;
    EXPECT_TRUE(App->HandleMessage(c.Wait));
    EXPECT_EQ(IdleCalls, 1);
    EXPECT_TRUE(doneOnEntry);
    EXPECT_EQ(Keys.size(), c.KeyInSameCall ? 1u : 0u) << c.Wait << c.LeaveDone;
    // The body would queue another key on each idle pass and holds references to this loop's
    // locals, so it is removed before Drain. In every case exactly one 'K' has then been handled.
    IdleBody = nullptr;
    Drain();
    EXPECT_EQ(Keys, (std::vector<TKeySeen>{{'K', 0}})) << c.Wait << c.LeaveDone;
  }
}

TEST_F(ApplicationTest, IdleHandlerThatClosesTheMainFormDoesNotWait) {
  TProbeForm* form = ShowMainForm();
  IdleBody = [form](TObject*, bool&) {
    form->Close();
    // Had the call gone on to wait, it would have read this key and recorded it, so an empty Keys
    // shows that it returned right after the idle handler.
    backend::PostKeyDown(form->WindowHandle(), 'K', 0, false);
  };
  EXPECT_FALSE(App->HandleMessage(true));
  EXPECT_TRUE(App->Terminated());
  EXPECT_TRUE(Keys.empty());
}

TEST_F(ApplicationTest, PendingMessagesComeBeforeTheIdleEvent) {
  ShowMainForm();
  backend::PostKeyDown(gProbe->WindowHandle(), VK_UP, 0, false);
  backend::PostKeyDown(gProbe->WindowHandle(), VK_DOWN, 0, false);
  // ShowMainForm has already gone through idle passes, so the count starts afresh. Each of the
  // next two calls handles one key, and the third finds the queue empty and runs the idle event.
  IdleCalls = 0;
  App->HandleMessage(false);
  App->HandleMessage(false);
  EXPECT_EQ(IdleCalls, 0);
  EXPECT_EQ(Keys.size(), 2u);
  App->HandleMessage(false);
  EXPECT_EQ(IdleCalls, 1);
}

TEST_F(ApplicationTest, KeysReachOnKeyDownWithCodeAndShiftState) {
  TProbeForm* form = ShowMainForm();
  struct TCase {
    WORD Key;
    TShiftState Shift;
    bool Repeat;
  };
  const TCase cases[] = {
      {VK_RETURN, 0, false},   {VK_ESCAPE, 0, false},
      {VK_UP, ssShift, false}, {VK_DOWN, ssCtrl | ssAlt, false},
      {VK_DOWN, 0, true},  // an auto-repeat is one more key-down
      {VK_DOWN, 0, true},      {VK_LEFT, ssShift | ssCtrl | ssAlt, false},
      {VK_RIGHT, 0, false},    {VK_SPACE, 0, false},
      {VK_TAB, 0, false},      {VK_BACK, 0, false},
      {'A', ssShift, false},   {'Z', 0, true},
      {'0', 0, false},         {'9', ssAlt, false},
      {112, 0, false},       // F1
      {123, ssCtrl, false},  // F12
  };
  std::vector<TKeySeen> expected;
  for (const TCase& c : cases) {
    backend::PostKeyDown(form->WindowHandle(), c.Key, c.Shift, c.Repeat);
    expected.push_back({c.Key, c.Shift});
  }
  Drain();
  // The sizes must agree before the loop indexes both vectors. Repeat is not part of what the
  // handler receives, so a repeated key is expected just like a first press.
  ASSERT_EQ(Keys.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(Keys[i].Key, expected[i].Key) << i;
    EXPECT_EQ(Keys[i].Shift, expected[i].Shift) << i;
  }
}

TEST_F(ApplicationTest, KeysGoToTheirOwnWindowAndWindowlessOnesToTheMainForm) {
  TProbeForm* main = ShowMainForm();
  TProbeForm* other = nullptr;
  App->CreateForm(other);
  std::vector<WORD> otherKeys;
  other->OnKeyDown = [&](TObject*, WORD& key, TShiftState) { otherKeys.push_back(key); };
  other->Show();
  Drain();
  backend::PostKeyDown(other->WindowHandle(), 'O', 0, false);
  backend::PostKeyDown(main->WindowHandle(), 'M', 0, false);
  // A key without a window goes to the main form, even though the other form was shown last. It
  // ends up in Keys behind 'M', in the order the keys were posted.
  backend::PostKeyDown(nullptr, 'N', 0, false);
  Drain();
  EXPECT_EQ(otherKeys, (std::vector<WORD>{'O'}));
  EXPECT_EQ(Keys, (std::vector<TKeySeen>{{'M', 0}, {'N', 0}}));
}

// The exception ends the handling of that one key. It is reported through OnException, and 'Y',
// already queued behind it, is still delivered by the same loop.
TEST_F(ApplicationTest, ErrorInAKeyHandlerIsReportedAndTheLoopGoesOn) {
  TProbeForm* form = ShowMainForm();
  form->OnKeyDown = [this](TObject*, WORD& key, TShiftState shift) {
    if (key == 'X') throw EResNotFound("FONT");
    Keys.push_back({key, shift});
  };
  backend::PostKeyDown(form->WindowHandle(), 'X', 0, false);
  backend::PostKeyDown(form->WindowHandle(), 'Y', 0, false);
  Drain();
  EXPECT_EQ(Errors, (std::vector<std::string>{"Resource FONT not found"}));
  EXPECT_EQ(Keys, (std::vector<TKeySeen>{{'Y', 0}}));
  EXPECT_TRUE(Idled);
  EXPECT_FALSE(App->Terminated());
}

struct TIdleCase {
  const char* Name;
  std::vector<std::string> Failures;  // "" for a pass that succeeds
  int Calls;                          // runs of the handler in Failures.size() + 2 passes
  bool Stopped;
};

// Makes gtest print the case's name instead of its raw bytes when a test fails.
void PrintTo(const TIdleCase& c, std::ostream* os) { *os << c.Name; }

class IdleFailures : public ApplicationTest, public ::testing::WithParamInterface<TIdleCase> {};

// Frames stop when two passes in a row fail with the same message. A different message or a
// successful pass in between starts the comparison anew.
TEST_P(IdleFailures, AreReportedAndStopFramesOnlyWhenRepeated) {
  const TIdleCase& c = GetParam();
  ShowMainForm();
  std::size_t pass = 0;
  int calls = 0;
  IdleBody = [&](TObject*, bool& done) {
    ++calls;
    done = false;
    // Passes beyond the end of the list succeed. The two extra ones show whether the handler is
    // still called after the last failure.
    const std::string failure = pass < c.Failures.size() ? c.Failures[pass] : "";
    ++pass;
    if (!failure.empty()) throw Exception(failure);
  };
  for (std::size_t i = 0; i < c.Failures.size() + 2; ++i) EXPECT_TRUE(App->HandleMessage(false));
  EXPECT_EQ(calls, c.Calls);
  EXPECT_EQ(App->IdleStopped(), c.Stopped);
  ASSERT_FALSE(Errors.empty());
  EXPECT_EQ(Errors.front(), c.Failures.front());
  // When frames have stopped, just the first report is compared. Otherwise the reports must match
  // the failures one for one, with the successful passes left out.
  if (!c.Stopped) {
    std::vector<std::string> reported;
    for (const std::string& f : c.Failures) {
      if (!f.empty()) reported.push_back(f);
    }
    EXPECT_EQ(Errors, reported);
  }
  // Keys are still handled once frames have stopped.
  backend::PostKeyDown(gProbe->WindowHandle(), VK_ESCAPE, 0, false);
  Drain();
  EXPECT_EQ(Keys, (std::vector<TKeySeen>{{VK_ESCAPE, 0}}));
}

// SameTwice stops at its second "frame", so 2 of its 5 passes reach the handler. SameAfterAnother
// stops at the second "b", after 3 calls. Alternating has 4 failures and no equal neighbours, so
// all 4 + 2 = 6 passes run; SuccessBetween likewise runs 5 + 2 = 7.
INSTANTIATE_TEST_SUITE_P(
    Sequences, IdleFailures,
    ::testing::Values(TIdleCase{"SameTwice", {"frame", "frame", "frame"}, 2, true},
                      TIdleCase{"Alternating", {"a", "b", "a", "b"}, 6, false},
                      TIdleCase{"SuccessBetween", {"a", "", "a", "", "a"}, 7, false},
                      TIdleCase{"SameAfterAnother", {"a", "b", "b"}, 3, true}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST_F(ApplicationTest, ClosingTheMainFormTerminates) {
  TProbeForm* form = ShowMainForm();
  backend::PostClose(form->WindowHandle());
  // The call that handles the close already returns false. Later calls return false as well and no
  // longer run the idle event.
  EXPECT_FALSE(App->HandleMessage(false));
  EXPECT_TRUE(App->Terminated());
  IdleCalls = 0;
  EXPECT_FALSE(App->HandleMessage(false));
  EXPECT_EQ(IdleCalls, 0);
}

// The close sits between two keys, and both must arrive: Run finishes what is already in the queue
// before it returns, but does not go on to an idle pass.
TEST_F(ApplicationTest, RunEndsOnCloseAfterHandlingWhatWasQueued) {
  TProbeForm* form = ShowMainForm();
  backend::PostKeyDown(form->WindowHandle(), VK_UP, 0, false);
  backend::PostClose(form->WindowHandle());
  backend::PostKeyDown(form->WindowHandle(), VK_DOWN, 0, false);
  IdleCalls = 0;
  NeverWait();
  App->Run();
  EXPECT_TRUE(App->Terminated());
  EXPECT_EQ(Keys, (std::vector<TKeySeen>{{VK_UP, 0}, {VK_DOWN, 0}}));
  EXPECT_EQ(IdleCalls, 0);
}

TEST_F(ApplicationTest, EscapeHandlerThatClosesEndsRun) {
  TProbeForm* form = ShowMainForm();
  form->OnKeyDown = [](TObject* sender, WORD& key, TShiftState) {
    if (key == VK_ESCAPE) static_cast<TForm*>(sender)->Close();
  };
  backend::PostKeyDown(form->WindowHandle(), VK_ESCAPE, 0, false);
  IdleCalls = 0;
  NeverWait();
  App->Run();
  EXPECT_EQ(IdleCalls, 0);
  EXPECT_TRUE(App->Terminated());
}

TEST_F(ApplicationTest, ClosingAnotherFormHidesItOnly) {
  ShowMainForm();
  TProbeForm* other = nullptr;
  App->CreateForm(other);
  other->Show();
  Drain();
  backend::PostClose(other->WindowHandle());
  Drain();
  EXPECT_FALSE(App->Terminated());
  EXPECT_FALSE(other->Visible());
  EXPECT_TRUE(gProbe->Visible());
}

TEST_F(ApplicationTest, FormShownAgainAfterClosingIsRepainted) {
  ShowMainForm();
  TProbeForm* other = nullptr;
  App->CreateForm(other);
  other->Show();
  backend::PostClose(other->WindowHandle());
  Drain();
  ASSERT_FALSE(other->Visible());
  // Painting the hidden form's canvas red makes the check below mean something: the form colour
  // can be back at both corners only if Show led to a repaint.
  other->Canvas()->Brush.Color = clRed;
  other->Canvas()->FillRect(other->Canvas()->ClipRect());
  other->Show();
  Drain();
  EXPECT_TRUE(other->Visible());
  EXPECT_EQ(other->Canvas()->Pixel(0, 0), ColorToRGB(clBtnFace));
  EXPECT_EQ(other->Canvas()->Pixel(242, 178), ColorToRGB(clBtnFace));
}

class FormRepaint : public ApplicationTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FormRepaint, FillsTheClientAreaWithTheFormColour) {
  TProbeForm* form = ShowMainForm();
  form->DoubleBuffered = GetParam();
  EXPECT_EQ(form->ClientWidth(), 243);
  EXPECT_EQ(form->ClientHeight(), 179);
  // No frame under the dummy driver: the outer size is the client size.
  EXPECT_EQ(form->Width(), 243);
  EXPECT_EQ(form->Height(), 179);
  TCanvas* canvas = form->Canvas();
  // The pixel loops below run over exactly this rectangle, so a wrong size ends the test here
  // instead of giving thousands of failures.
  ASSERT_EQ(canvas->ClipRect(), Rect(0, 0, 243, 179));
  for (std::int32_t y = 0; y < 179; ++y) {
    for (std::int32_t x = 0; x < 243; ++x)
      ASSERT_EQ(canvas->Pixel(x, y), ColorToRGB(clBtnFace)) << x << "," << y;
  }

  // Drawing outside a repaint stays until the next repaint covers it.
  canvas->Brush.Color = clRed;
  canvas->FillRect(canvas->ClipRect());
  canvas->SetPixel(242, 178, clGreen);
  Drain();
  EXPECT_EQ(canvas->Pixel(0, 0), clRed);
  EXPECT_EQ(canvas->Pixel(242, 178), clGreen);

  // The repaint reaches the window in one transfer when double-buffered;
  // without, the erase goes first in a transfer of its own.
  constexpr TColor kColour = 0x00204060;
  form->Color = kColour;
  const long presents = backend::PresentCount();
  backend::PostExpose(form->WindowHandle());
  Drain();
  // Drain handles the exposure, so the difference counts the transfers of that one repaint.
  EXPECT_EQ(backend::PresentCount() - presents, GetParam() ? 1 : 2);
  for (std::int32_t y = 0; y < 179; ++y) {
    for (std::int32_t x = 0; x < 243; ++x) {
      ASSERT_EQ(canvas->Pixel(x, y), kColour) << x << "," << y;
      // Canvas pixels show what was drawn, ShownPixel what reached the window. Checking both
      // catches a repaint that was drawn but not transferred.
      ASSERT_EQ(backend::ShownPixel(form->WindowHandle(), x, y), kColour) << x << "," << y;
    }
  }
  EXPECT_EQ(canvas->Pixel(243, 0), clInvalid);
  EXPECT_EQ(canvas->Pixel(0, 179), clInvalid);
}

INSTANTIATE_TEST_SUITE_P(Buffering, FormRepaint, ::testing::Bool(), [](const auto& info) {
  return std::string(info.param ? "DoubleBuffered" : "Direct");
});

TEST_F(ApplicationTest, OuterSizeWithoutAFrameIsTheClientSize) {
  App->CreateForm(gProbe);
  TForm* form = gProbe;
  EXPECT_EQ(form->Width(), 243);
  EXPECT_EQ(form->Height(), 179);
  // Before the window exists, and again once it is shown.
  form->SetWidth(320);
  form->SetHeight(200);
  EXPECT_EQ(form->Width(), 320);
  EXPECT_EQ(form->Height(), 200);
  EXPECT_EQ(form->ClientWidth(), 320);
  EXPECT_EQ(form->ClientHeight(), 200);
  form->Show();
  Drain();
  EXPECT_EQ(form->Width(), 320);
  EXPECT_EQ(form->ClientHeight(), 200);
  EXPECT_EQ(form->Canvas()->ClipRect(), Rect(0, 0, 320, 200));
  form->SetHeight(90);
  form->SetWidth(41);
  EXPECT_EQ(form->Width(), 41);
  EXPECT_EQ(form->Height(), 90);
  EXPECT_EQ(form->Canvas()->ClipRect(), Rect(0, 0, 41, 90));
  backend::PostExpose(form->WindowHandle());
  Drain();
  EXPECT_EQ(form->Canvas()->Pixel(40, 89), ColorToRGB(clBtnFace));
}

TEST_F(ApplicationTest, ShutdownRunsEachDestroyHandlerOnceBeforeItsFormGoes) {
  std::vector<std::string> log;
  TProbeForm::Log = &log;
  ShowMainForm();
  TProbeForm* second = nullptr;
  App->CreateForm(second);
  second->SetCaption("Second");
  second->Show();
  TProbeForm* hidden = nullptr;
  App->CreateForm(hidden);
  hidden->SetCaption("Hidden");
  // The handlers need a plain copy of the pointer, since App.reset() empties the unique_ptr before
  // it destroys the object, and App.get() would return null inside them.
  const TApplication* app = App.get();
  for (TProbeForm* f : {gProbe, second, hidden}) {
    f->OnDestroy = [&log, app](TObject* sender) {
      // Destroy handlers unhook themselves from the application.
      EXPECT_EQ(Application, app);
      log.push_back("destroy " + static_cast<TForm*>(sender)->Caption());
    };
  }
  // The windows are the backend's objects until the application goes.
  gProbe->Canvas()->SetPixel(0, 0, clRed);
  Drain();
  EXPECT_GT(backend::LiveObjectCount(), LiveBefore);

  App.reset();
  EXPECT_EQ(Application, nullptr);
  EXPECT_EQ(backend::LiveObjectCount(), LiveBefore);
  for (const std::string name : {"Probe", "Second", "Hidden"}) {
    const auto destroyed = std::count(log.begin(), log.end(), "destroy " + name);
    EXPECT_EQ(destroyed, 1) << name;
    const auto d = std::find(log.begin(), log.end(), "destroy " + name);
    const auto f = std::find(log.begin(), log.end(), "freed " + name);
    ASSERT_NE(f, log.end()) << name;
    EXPECT_LT(d, f) << name;
  }
  // Three forms with one "destroy" and one "freed" entry each make six. The form that was never
  // shown counts like the others.
  EXPECT_EQ(log.size(), 6u);
}

TEST_F(ApplicationTest, ErrorInADestroyHandlerIsReported) {
  ShowMainForm();
  gProbe->OnDestroy = [](TObject*) { throw Exception("cannot free"); };
  App.reset();
  EXPECT_EQ(Errors, (std::vector<std::string>{"cannot free"}));
}

// What the form's border style and icons make of its window: the toolkit's
// defaults are a sizeable window; a single border keeps its size, after a
// size change too.
struct TStyleCase {
  const char* Name;
  TFormBorderStyle Style;
  TBorderIcons Icons;
  bool Resizable, Border, FixedSize;
};

void PrintTo(const TStyleCase& c, std::ostream* os) { *os << c.Name; }

class FormStyle : public ApplicationTest, public ::testing::WithParamInterface<TStyleCase> {};

TEST_P(FormStyle, ReachesTheWindow) {
  const TStyleCase& c = GetParam();
  App->CreateForm(gProbe);
  gProbe->BorderStyle = c.Style;
  gProbe->BorderIcons = c.Icons;
  gProbe->Show();
  Drain();
  backend::TShownStyle shown = backend::ShownStyle(gProbe->WindowHandle());
  EXPECT_EQ(shown.Resizable, c.Resizable);
  EXPECT_EQ(shown.Border, c.Border);
  EXPECT_EQ(shown.FixedSize, c.FixedSize);
  gProbe->SetWidth(200);
  gProbe->SetHeight(150);
  Drain();
  shown = backend::ShownStyle(gProbe->WindowHandle());
  // The style is read again because shown is a copy taken before the size changed.
  EXPECT_EQ(shown.FixedSize, c.FixedSize) << "after a size change";
  EXPECT_EQ(gProbe->ClientWidth(), 200);
}

// The first case takes its style and icons from a default TFormDescription, so it follows the
// toolkit's defaults. A maximise icon does not make a bsSingle window resizable, and a window
// without a border keeps its size too.
INSTANTIATE_TEST_SUITE_P(
    Styles, FormStyle,
    ::testing::Values(TStyleCase{"ToolkitDefault", TFormDescription{}.BorderStyle,
                                 TFormDescription{}.BorderIcons, true, true, false},
                      TStyleCase{"SingleWithMinimise", bsSingle, biSystemMenu | biMinimize, false,
                                 true, true},
                      TStyleCase{"SingleWithAllIcons", bsSingle,
                                 biSystemMenu | biMinimize | biMaximize, false, true, true},
                      TStyleCase{"NoBorder", bsNone, 0, false, false, true}),
    [](const auto& info) { return std::string(info.param.Name); });
