// The title screen played with a game controller: SDL's virtual pad,
// plugged in before or after the start, drives the menu through the same
// key handler as the keyboard.
#include <gtest/gtest.h>

#include <memory>

#include "AppFixture.h"
#include "BackendTesting.h"
#include "EmbeddedResources.h"
#include "Unit1.h"
#include "VirtualPad.h"

namespace {

// Plays the menu through a virtual pad and checks that its presses select items, bring up the
// playing picture and end the program. Pad events reach the form when ProcessMessages runs, so
// PlugIn and Tap call it themselves, and a test that moves the stick must see to it before looking
// at Menu->Current. Pad_ is empty until a test makes the pad, before Start or through PlugIn, and
// Tap needs it.
constexpr std::uint8_t kPlayBlue = 100;

class TitleScreenGamepad : public AppFixture {
 protected:
  TitleScreenGamepad() : AppFixture("/tmp/titlescreen-pad-XXXXXX") {}

  void SetUp() override {
    AppFixture::SetUp();
    if (HasFatalFailure()) return;
    LiveObjects_ = backend::LiveObjectCount();
  }

  void TearDown() override {
    AppFixture::TearDown();
    // The pad outlives the application, and the objects are counted once both are gone.
    Pad_.reset();
    EXPECT_EQ(backend::LiveObjectCount(), LiveObjects_) << "window-system objects left alive";
  }

  void Start() {
    WriteCodedPicture("bkg1.bmp", 320, 200, 200);
    WriteCodedPicture("op00.bmp", 320, 200, kPlayBlue);
    StartApp(EmbeddedResources());
    ASSERT_TRUE(Errors_.empty());
    ASSERT_TRUE(Form1->Menu);
  }
  void PlugIn() {
    Pad_ = std::make_unique<TVirtualPad>();
    Application->ProcessMessages();
  }
  // A press and its release, each handled as the message loop would.
  void Tap(int button) {
    Pad_->Button(button, true);
    Application->ProcessMessages();
    Pad_->Button(button, false);
    Application->ProcessMessages();
  }
  void Frame() {
    Application->ProcessMessages();
    ASSERT_TRUE(Application->HandleMessage(false));
  }

  std::unique_ptr<TVirtualPad> Pad_;

 private:
  long LiveObjects_ = 0;
};

TEST_F(TitleScreenGamepad, APadPluggedInBeforeTheStartSelectsExitGameAndEndsTheProgram) {
  Pad_ = std::make_unique<TVirtualPad>();
  Start();
  Frame();
  Tap(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  EXPECT_EQ(Form1->Menu->Current, 1);
  Frame();
  Tap(SDL_CONTROLLER_BUTTON_DPAD_DOWN);
  EXPECT_EQ(Form1->Menu->Current, 2);
  EXPECT_FALSE(Application->Terminated());
  Tap(SDL_CONTROLLER_BUTTON_A);
  EXPECT_TRUE(Application->Terminated());
}

TEST_F(TitleScreenGamepad, AOnBeginGameShowsThePlayingPictureAndBackEndsTheProgram) {
  Start();
  Frame();
  PlugIn();
  // Round the menu and back with the stick: Up wraps to "exit game".
  Pad_->Axis(SDL_CONTROLLER_AXIS_LEFTY, -1);
  Application->ProcessMessages();
  EXPECT_EQ(Form1->Menu->Current, 2);
  // From full up straight to full down, with no centre between: this still counts as one Down,
  // from item 2 to 0.
  Pad_->Axis(SDL_CONTROLLER_AXIS_LEFTY, 1);
  Application->ProcessMessages();
  EXPECT_EQ(Form1->Menu->Current, 0);
  // Centring is no press: had it moved the selection off "begin game", A would not bring State to
  // 1.
  Pad_->Axis(SDL_CONTROLLER_AXIS_LEFTY, 0);
  Tap(SDL_CONTROLLER_BUTTON_A);
  EXPECT_EQ(Form1->State, 1);
  Frame();
  // A sample of 29 rows by 64 columns, spread over the whole window by the steps of 7 and 5.
  for (int y = 0; y < 200; y += 7)
    for (int x = 0; x < 320; x += 5)
      ASSERT_EQ(Form1->Canvas()->Pixel(x, y), RGB(x & 0xFF, y, kPlayBlue));
  Tap(SDL_CONTROLLER_BUTTON_START);
  EXPECT_FALSE(Application->Terminated());
  Tap(SDL_CONTROLLER_BUTTON_BACK);
  EXPECT_TRUE(Application->Terminated());
}

TEST_F(TitleScreenGamepad, BackOnTheTitleMenuEndsTheProgram) {
  Start();
  PlugIn();
  Tap(SDL_CONTROLLER_BUTTON_B);
  EXPECT_FALSE(Application->Terminated());
  Tap(SDL_CONTROLLER_BUTTON_BACK);
  EXPECT_TRUE(Application->Terminated());
}

}  // namespace
