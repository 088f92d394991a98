// The backend built without Xlib, on a real X server with a window manager:
// there is no X11 platform then, and X11 runs on SDL's own wait, which wakes
// for X input. A key typed after the watch for the window manager's borders
// has ended still ends a wait for messages (a poll-wait on the X connection
// that has no connection to poll would sleep on until something else came).
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "BackendTesting.h"
#include "Process.h"
#include "ToolsTest.h"
#include "XSession.h"

namespace {

class X11WithoutXlib : public e2e::ToolsTest {
 protected:
  void SetUp() override {
    if (!Prepare(e2e::MissingTools(true), "E2E")) return;
    Session_ = std::make_unique<e2e::TXSession>(Dir_, true);
    setenv("DISPLAY", Session_->Display().c_str(), 1);
    unsetenv("SDL_VIDEODRIVER");
  }
  void TearDown() override {
    backend::Stop();
    Session_.reset();
    ToolsTest::TearDown();
  }

  std::unique_ptr<e2e::TXSession> Session_;
};

TEST_F(X11WithoutXlib, AKeyAfterTheBordersWatchEndsAWait) {
  backend::Start();
  backend::TWindowHandle window =
      backend::OpenWindow("noxlib", 100, 100, 64, 48, backend::TWindowStyle{});
  backend::TBorders borders;
  backend::MapWindow(window.get(), borders);

  // The one who ends a wait that nothing else ends: after the test's
  // patience, or never once the test is done.
  std::mutex lock;
  std::condition_variable done;
  bool finished = false;
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> held(lock);
    if (!done.wait_for(held, e2e::kPatience * 2, [&] { return finished; })) {
      backend::PostClose(window.get());
    }
  });
  const auto stopWatchdog = [&] {
    {
      std::lock_guard<std::mutex> held(lock);
      finished = true;
    }
    done.notify_all();
    watchdog.join();
  };

  // The borders end the watch for them, where they came after mapping
  // (SDL 2.26; 2.32 and SDL 3 wait for the window manager while mapping
  // and know them then).
  backend::TEvent event;
  while (!borders.Known()) {
    backend::WaitEvent(event);
    if (event.Kind == backend::TEventKind::Close) {
      stopWatchdog();
      FAIL() << "the window manager's borders never came";
    }
    if (event.Kind == backend::TEventKind::Borders) borders = event.Borders;
  }
  while (backend::PollEvent(event)) {
  }

  const auto ids = Session_->ViewableWindows("noxlib");
  if (ids.empty()) {
    stopWatchdog();
    FAIL() << "no window named noxlib";
  }
  // Typed while the wait below sleeps.
  std::thread typist([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Session_->Key(ids.front(), "Down");
  });
  do {
    backend::WaitEvent(event);
  } while (event.Kind != backend::TEventKind::KeyDown && event.Kind != backend::TEventKind::Close);
  typist.join();
  stopWatchdog();
  EXPECT_EQ(event.Kind, backend::TEventKind::KeyDown) << "the key did not end the wait";
  EXPECT_EQ(event.Key, VK_DOWN);
}

}  // namespace
