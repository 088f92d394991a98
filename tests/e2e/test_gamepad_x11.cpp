// The backend's waits on a real X server (Xvfb), which SDL's dummy driver
// cannot show: a program that waits for messages wakes for a press on a
// virtual pad and for an event another thread pushes, although nothing
// arrives on its X connection.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "BackendTesting.h"
#include "ToolsTest.h"
#include "VirtualPad.h"
#include "XSession.h"

namespace {

class GamepadUnderX11 : public e2e::ToolsTest {
 protected:
  void SetUp() override {
    if (!Prepare(e2e::MissingTools(false), "E2E")) return;
    Session_ = std::make_unique<e2e::TXSession>(Dir_, false);
    setenv("DISPLAY", Session_->Display().c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
  }
  void TearDown() override {
    Session_.reset();
    ToolsTest::TearDown();
  }

  std::unique_ptr<e2e::TXSession> Session_;
};

TEST_F(GamepadUnderX11, AWaitWithNoFramesWakesForAPadPress) {
  TVirtualPad pad;
  backend::Start();
  backend::TWindowHandle window = backend::OpenWindow("pad", 0, 0, 64, 48, backend::TWindowStyle{});
  backend::TBorders borders;
  backend::MapWindow(window.get(), borders);
  // What showing the window brought (focus, exposure) first. With a pad
  // open the wait looks at the pads every few milliseconds whatever else it
  // waits for, so it need not wait for the watch for the window manager's
  // borders (a minute) to end.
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

  window.reset();
  backend::Stop();
}

TEST_F(GamepadUnderX11, AnEventPushedFromAnotherThreadEndsEitherWait) {
  using Clock = std::chrono::steady_clock;
  backend::Start();
  backend::TWindowHandle window =
      backend::OpenWindow("wait", 0, 0, 64, 48, backend::TWindowStyle{});
  backend::TBorders borders;
  backend::MapWindow(window.get(), borders);
  backend::TEvent event;
  while (backend::PollEvent(event)) {
  }

  // From another thread, after a while; should the wait not wake for it, a
  // typed key on the X connection ends it (and the test fails).
  std::atomic<bool> woke{false};
  const auto pushLater = [&] {
    return std::thread([&woke, w = window.get(), this] {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      backend::PostKeyDown(w, VK_UP, 0, false);
      for (int i = 0; i < 300 && !woke; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (!woke) Session_->Client({"xdotool", "key", "a"});
    });
  };
  const auto keyDown = [&](backend::TEvent& e) {
    while (backend::PollEvent(e)) {
      if (e.Kind == backend::TEventKind::KeyDown) return true;
    }
    return false;
  };

  // The wait for the next frame, at one frame a second.
  backend::SetFrameRateForTests(1);
  ASSERT_TRUE(backend::WaitForFrameTime()) << "the first frame is due at once";
  std::thread sender = pushLater();
  const auto before = Clock::now();
  const bool frameTime = backend::WaitForFrameTime();
  const auto waited = Clock::now() - before;
  woke = true;
  sender.join();
  EXPECT_FALSE(frameTime) << "the frame's time came first";
  EXPECT_LT(waited, std::chrono::milliseconds(700));
  ASSERT_TRUE(keyDown(event));
  EXPECT_EQ(event.Key, VK_UP);

  // The wait for messages.
  woke = false;
  sender = pushLater();
  do {
    backend::WaitEvent(event);
  } while (event.Kind != backend::TEventKind::KeyDown && event.Kind != backend::TEventKind::Quit);
  woke = true;
  sender.join();
  EXPECT_EQ(event.Kind, backend::TEventKind::KeyDown);
  EXPECT_EQ(event.Key, VK_UP) << "the wait did not wake for the pushed event";

  window.reset();
  backend::Stop();
}

}  // namespace
