// The backend on a real X server (Xvfb) with a virtual pad plugged in: a
// program that waits for messages with no frames to run wakes for a press
// on the pad, although nothing arrives on its X connection.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "Backend.h"
#include "Required.h"
#include "VirtualPad.h"
#include "XSession.h"

namespace {

class GamepadUnderX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string missing = e2e::MissingTools(false); !missing.empty()) {
      if (Required("E2E")) FAIL() << "this test needs " << missing << "; ./test.sh installs them";
      GTEST_SKIP() << "this test needs " << missing
                   << " (TITLESCREEN_REQUIRE_E2E=1 makes this a failure)";
    }
    std::string pattern = "/tmp/titlescreen-padx-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    Dir_ = pattern;
    Session_ = std::make_unique<e2e::TXSession>(Dir_, false);
    setenv("DISPLAY", Session_->Display().c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
  }
  void TearDown() override {
    Session_.reset();
    if (!Dir_.empty()) std::filesystem::remove_all(Dir_);
  }

  std::string Dir_;
  std::unique_ptr<e2e::TXSession> Session_;
};

TEST_F(GamepadUnderX11, AWaitWithNoFramesWakesForAPadPress) {
  TVirtualPad pad;
  backend::Start();
  backend::TWindow* window = backend::CreateWindow("pad", 0, 0, 64, 48);
  backend::TBorders frame;
  backend::ShowWindow(window, frame);
  // What showing the window brought (focus, exposure) first.
  backend::TEvent event;
  while (backend::PollEvent(event)) {
  }

  std::atomic<bool> woke{false};
  std::thread presser([&pad, &woke, this] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    pad.Button(SDL_CONTROLLER_BUTTON_BACK, true);
    // Should the wait not wake, a typed key on the X connection ends it.
    for (int i = 0; i < 300 && !woke; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!woke) Session_->Client({"xdotool", "key", "a"});
  });
  do {
    backend::WaitEvent(event);
  } while (event.Kind != backend::TEventKind::KeyDown && event.Kind != backend::TEventKind::Quit);
  woke = true;
  presser.join();
  EXPECT_EQ(event.Kind, backend::TEventKind::KeyDown);
  EXPECT_EQ(event.Key, VK_ESCAPE) << "the wait did not wake for the pad";

  backend::DestroyWindow(window);
  backend::Stop();
}

}  // namespace
