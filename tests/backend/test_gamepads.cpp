// Game controllers through the backend, played on SDL's virtual pads: which
// button or stick position gives which key, the stick's hysteresis, held
// buttons' repeats on a clock the test moves, hot-plug, waits that wake for
// a repeat, and the controller subsystem's start and stop.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#include "BackendTesting.h"
#include "SdlGamepads.h"
#include "VirtualPad.h"

namespace {

using backend::TGamepads;

// SDL's vertical axis grows downwards, so -1 is fully up and 1 fully down.
constexpr int kLeftY = SDL_CONTROLLER_AXIS_LEFTY;

// Every key-down the backend has for the program now.
std::vector<WORD> PolledKeys() {
  // Empties the queue and drops every other kind of event, so a call also serves to let the
  // backend take in a pad's arrival or removal. A test that needs another kind must read it before
  // calling this.
  std::vector<WORD> keys;
  backend::TEvent event;
  while (backend::PollEvent(event)) {
    if (event.Kind == backend::TEventKind::KeyDown) {
      EXPECT_EQ(event.WindowId, 0u) << "no window has the focus";
      keys.push_back(event.Key);
    }
  }
  return keys;
}

// Lets a table write 0 for "no key" and still compare with the list that PolledKeys or Pump
// returns.
std::vector<WORD> KeyOrNone(WORD key) { return key ? std::vector<WORD>{key} : std::vector<WORD>{}; }

struct TPadInput {
  const char* name;
  bool axis;  // else a button
  int which;
  double value;  // an axis's position; a button is pressed
  WORD key;      // 0: none
  friend void PrintTo(const TPadInput& c, std::ostream* os) { *os << c.name; }
};

// The backend started with no window, so that every controller key-down is
// for the main form; a pad is plugged in after the start.
class GamepadBackend : public ::testing::Test {
 protected:
  // The pad comes after Start, so its arrival reaches the backend as an event. The drain makes the
  // backend read it before a test presses anything, and shows that plugging in gives no key.
  void SetUp() override {
    backend::Start();
    Pad_ = std::make_unique<TVirtualPad>();
    EXPECT_TRUE(PolledKeys().empty());
  }
  // The backend stops while the pad is still plugged in, so it has to let go of an open controller
  // by itself.
  void TearDown() override {
    backend::Stop();
    Pad_.reset();
  }
  // Off means released for a button and back at the centre for an axis.
  void Set(const TPadInput& c, bool on) {
    if (c.axis) {
      Pad_->Axis(c.which, on ? c.value : 0);
    } else {
      Pad_->Button(c.which, on);
    }
  }
  std::unique_ptr<TVirtualPad> Pad_;
};

class GamepadKeys : public GamepadBackend, public ::testing::WithParamInterface<TPadInput> {};

// The middle step expects nothing, since letting go gives no key-down. The last one shows that the
// release was noticed: without it the input would still count as held and the second press would
// give no key.
TEST_P(GamepadKeys, GiveTheirKeyOnceAndAgainAfterLettingGo) {
  const TPadInput& c = GetParam();
  Set(c, true);
  EXPECT_EQ(PolledKeys(), KeyOrNone(c.key));
  Set(c, false);
  EXPECT_TRUE(PolledKeys().empty());
  Set(c, true);
  EXPECT_EQ(PolledKeys(), KeyOrNone(c.key));
}

// The rows with key 0 matter as much as the others: they pin down that no other button, trigger or
// stick direction reaches the program. The stick rows bracket the press threshold, with 0.4 giving
// nothing and 0.55 giving a key.
INSTANTIATE_TEST_SUITE_P(
    Inputs, GamepadKeys,
    ::testing::Values(TPadInput{"A", false, SDL_CONTROLLER_BUTTON_A, 0, VK_RETURN},
                      TPadInput{"B", false, SDL_CONTROLLER_BUTTON_B, 0, 0},
                      TPadInput{"X", false, SDL_CONTROLLER_BUTTON_X, 0, 0},
                      TPadInput{"Y", false, SDL_CONTROLLER_BUTTON_Y, 0, 0},
                      TPadInput{"Back", false, SDL_CONTROLLER_BUTTON_BACK, 0, VK_ESCAPE},
                      TPadInput{"Guide", false, SDL_CONTROLLER_BUTTON_GUIDE, 0, 0},
                      TPadInput{"Start", false, SDL_CONTROLLER_BUTTON_START, 0, VK_RETURN},
                      TPadInput{"LeftStickClick", false, SDL_CONTROLLER_BUTTON_LEFTSTICK, 0, 0},
                      TPadInput{"RightStickClick", false, SDL_CONTROLLER_BUTTON_RIGHTSTICK, 0, 0},
                      TPadInput{"LeftShoulder", false, SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 0, 0},
                      TPadInput{"RightShoulder", false, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 0, 0},
                      TPadInput{"DpadUp", false, SDL_CONTROLLER_BUTTON_DPAD_UP, 0, VK_UP},
                      TPadInput{"DpadDown", false, SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0, VK_DOWN},
                      TPadInput{"DpadLeft", false, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0, 0},
                      TPadInput{"DpadRight", false, SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 0, 0},
                      TPadInput{"Misc", false, SDL_CONTROLLER_BUTTON_MISC1, 0, 0},
                      TPadInput{"Paddle", false, SDL_CONTROLLER_BUTTON_PADDLE1, 0, 0},
                      TPadInput{"LeftStickUpFull", true, kLeftY, -1.0, VK_UP},
                      TPadInput{"LeftStickUpPastHalf", true, kLeftY, -0.55, VK_UP},
                      TPadInput{"LeftStickDownFull", true, kLeftY, 1.0, VK_DOWN},
                      TPadInput{"LeftStickDownPastHalf", true, kLeftY, 0.55, VK_DOWN},
                      TPadInput{"LeftStickUpRestingAt40", true, kLeftY, -0.4, 0},
                      TPadInput{"LeftStickDownRestingAt40", true, kLeftY, 0.4, 0},
                      TPadInput{"LeftStickLeft", true, SDL_CONTROLLER_AXIS_LEFTX, -1.0, 0},
                      TPadInput{"LeftStickRight", true, SDL_CONTROLLER_AXIS_LEFTX, 1.0, 0},
                      TPadInput{"RightStickUp", true, SDL_CONTROLLER_AXIS_RIGHTY, -1.0, 0},
                      TPadInput{"RightStickDown", true, SDL_CONTROLLER_AXIS_RIGHTY, 1.0, 0},
                      TPadInput{"RightStickSideways", true, SDL_CONTROLLER_AXIS_RIGHTX, 1.0, 0},
                      TPadInput{"LeftTrigger", true, SDL_CONTROLLER_AXIS_TRIGGERLEFT, 1.0, 0},
                      TPadInput{"RightTrigger", true, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 1.0, 0}),
    [](const ::testing::TestParamInfo<TPadInput>& info) { return info.param.name; });

TEST_F(GamepadBackend, TheStickPressesAgainOnlyAfterComingBackNearTheCentre) {
  // Pressing and letting go have different thresholds. After 0.6 the stick stays pressed at 0.4
  // and 0.3, so the second 0.6 gives nothing; 0.2 lets go and 0.55 presses again. Further on,
  // -0.27 still holds and 0.1 lets go, while 0.45 is too little for a new press. With a single
  // threshold, a stick trembling around it would give a stream of keys.
  const struct {
    double y;
    WORD key;
  } moves[] = {
      {0.6, VK_DOWN},  {0.4, 0},      {0.3, 0}, {0.6, 0},  // it never came near the centre
      {0.2, 0},                                            // let go
      {0.55, VK_DOWN}, {-0.6, VK_UP},                      // across the centre in one move
      {-0.27, 0},      {-0.9, 0},     {0.0, 0}, {-0.51, VK_UP}, {0.1, 0}, {0.45, 0}, {-0.45, 0},
  };
  for (const auto& m : moves) {
    Pad_->Axis(kLeftY, m.y);
    EXPECT_EQ(PolledKeys(), KeyOrNone(m.key)) << "stick at " << m.y;
  }
}

TEST_F(GamepadBackend, EveryPadPluggedInWorksAndAnUnpluggedOneIsForgotten) {
  TVirtualPad second;
  EXPECT_TRUE(PolledKeys().empty());
  Pad_->Button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
  EXPECT_EQ(PolledKeys(), std::vector<WORD>{VK_DOWN});
  second.Button(SDL_CONTROLLER_BUTTON_BACK, true);
  EXPECT_EQ(PolledKeys(), std::vector<WORD>{VK_ESCAPE});
  // Unplugged with its down button still held. The other pad must go on working, and the lost one
  // must add no key.
  Pad_->Detach();
  EXPECT_TRUE(PolledKeys().empty());
  second.Button(SDL_CONTROLLER_BUTTON_BACK, false);
  second.Axis(kLeftY, -1);
  EXPECT_EQ(PolledKeys(), std::vector<WORD>{VK_UP});
}

// Pushes a quit into the queue unless cancelled first: a wait that would
// otherwise never end ends with it.
class TWatchdog {
 public:
  // The predicate is checked under the lock before and after waiting, so a cancel that comes
  // before the thread starts to wait is not missed. The quit is pushed only when the time runs out
  // with Done_ still false; SDL allows pushing from another thread.
  explicit TWatchdog(int ms)
      : Thread_([this, ms] {
          std::unique_lock<std::mutex> lock(Mutex_);
          if (Cancel_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return Done_; }))
            return;
          SDL_Event quit{};
          quit.type = SDL_QUIT;
          SDL_PushEvent(&quit);
        }) {}
  // Done_ is set under the lock and the thread is joined, so after the destructor no quit can be
  // pushed any more. One pushed earlier stays in the queue for the next read.
  ~TWatchdog() {
    {
      std::lock_guard<std::mutex> lock(Mutex_);
      Done_ = true;
    }
    Cancel_.notify_one();
    Thread_.join();
  }

 private:
  std::mutex Mutex_;
  std::condition_variable Cancel_;
  bool Done_ = false;
  // Declared last: members are initialised in this order, and the thread uses the other three as
  // soon as it starts.
  std::thread Thread_;
};

TEST_F(GamepadBackend, AWaitWakesForTheRepeatOfAHeldButtonAndNotAfterItsRelease) {
  // Taken before the press, so the time measured below cannot come out shorter than the real
  // delay.
  const Uint64 pressed = SDL_GetTicks64();
  Pad_->Button(SDL_CONTROLLER_BUTTON_A, true);
  backend::TEvent event;
  backend::WaitEvent(event);
  EXPECT_EQ(event.Kind, backend::TEventKind::KeyDown);
  EXPECT_EQ(event.Key, VK_RETURN);
  {
    // Much longer than the 500 ms delay, so the quit comes only if the wait sleeps through the
    // repeat. The Kind check then fails instead of the test hanging.
    TWatchdog watchdog(3000);
    backend::WaitEvent(event);
  }
  EXPECT_EQ(event.Kind, backend::TEventKind::KeyDown) << "the wait did not wake for the repeat";
  EXPECT_EQ(event.Key, VK_RETURN);
  // Only a lower bound, since a busy machine may wake the wait late.
  EXPECT_GE(SDL_GetTicks64() - pressed, TGamepads::kRepeatDelayMs);

  // The release read first: a slow test may have let another repeat fall due.
  Pad_->Button(SDL_CONTROLLER_BUTTON_A, false);
  PolledKeys();
  {
    // Here the quit is the expected end. 800 ms is longer than the delay of 500, so a repeat still
    // pending would arrive before it.
    TWatchdog watchdog(800);
    backend::WaitEvent(event);
  }
  EXPECT_EQ(event.Kind, backend::TEventKind::Quit) << "a released button went on repeating";
}

TEST(GamepadSubsystem, StartsWithVideoAndStopsWithItLeavingOthersRunning) {
  // SDL counts the users of a subsystem. The test holds the timer and the pad holds the joysticks,
  // so Stop must give back only what Start took: shutting down all of SDL would end these two as
  // well.
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_TIMER), 0);
  {
    TVirtualPad pad;  // plugged in before the start; holds the joystick subsystem
    backend::Start();
    EXPECT_TRUE(SDL_WasInit(SDL_INIT_VIDEO));
    EXPECT_TRUE(SDL_WasInit(SDL_INIT_GAMECONTROLLER));
    pad.Button(SDL_CONTROLLER_BUTTON_START, true);
    EXPECT_EQ(PolledKeys(), std::vector<WORD>{VK_RETURN});
    backend::Stop();
    EXPECT_FALSE(SDL_WasInit(SDL_INIT_GAMECONTROLLER));
    EXPECT_FALSE(SDL_WasInit(SDL_INIT_VIDEO));
    EXPECT_TRUE(SDL_WasInit(SDL_INIT_JOYSTICK));
    EXPECT_TRUE(SDL_WasInit(SDL_INIT_TIMER));
    // Started again, the pad still counts.
    backend::Start();
    // The button held across the restart is let go first. Neither it nor its release gives a key,
    // so only Back is expected.
    pad.Button(SDL_CONTROLLER_BUTTON_START, false);
    pad.Button(SDL_CONTROLLER_BUTTON_BACK, true);
    EXPECT_EQ(PolledKeys(), std::vector<WORD>{VK_ESCAPE});
    backend::Stop();
  }
  SDL_QuitSubSystem(SDL_INIT_TIMER);
  // The pad's scope has ended and the timer is given back, so a remaining bit would be a start
  // without its matching stop.
  EXPECT_EQ(SDL_WasInit(SDL_INIT_EVERYTHING), 0u);
}

// The repeat logic on its own, on a clock the test moves.
Uint64 gNow = 0;
// Milliseconds, moved only by the tests, so repeat times can be compared exactly.
Uint64 TestClock() { return gNow; }

class GamepadRepeat : public ::testing::Test {
 protected:
  // Uses TGamepads directly, without the backend. The clock is set before the object that reads it
  // is made, and the pad is there first, so it is found at construction. Pump then reads the
  // arrival event still waiting in the queue.
  void SetUp() override {
    gNow = 10000;
    Pad_ = std::make_unique<TVirtualPad>();
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER), 0) << SDL_GetError();
    Pads_ = std::make_unique<TGamepads>(TestClock);
    EXPECT_TRUE(Pump().empty());
    ASSERT_EQ(Pads_->OpenCount(), 1u);
  }
  // Pads_ goes first, because its controllers must be closed while SDL's controller subsystem is
  // still running.
  void TearDown() override {
    Pads_.reset();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
    Pad_.reset();
  }

  // The key-downs that SDL's pending events give.
  std::vector<WORD> Pump() {
    std::vector<WORD> keys;
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
      WORD key = 0;
      // Translate returns true only when the event is a new press with a key; releases, small
      // stick moves and plugging give false.
      if (Pads_->Translate(e, key)) keys.push_back(key);
    }
    return keys;
  }

  // Moves the clock to `until` a millisecond at a time, asking for repeats
  // at each; returns when they came, counted from `from`.
  std::vector<Uint64> RepeatTimes(Uint64 from, Uint64 until, WORD key) {
    // Both ends are included, and the clock is left at until, not one past it, so a following call
    // carries on from there. The inner loop would record a time twice if two repeats came in the
    // same millisecond. Callers that expect none pass key 0.
    std::vector<Uint64> times;
    for (; gNow <= until; ++gNow) {
      WORD k = 0;
      while (Pads_->DueRepeat(k)) {
        EXPECT_EQ(k, key);
        times.push_back(gNow - from);
      }
    }
    gNow = until;
    return times;
  }

  std::unique_ptr<TVirtualPad> Pad_;
  std::unique_ptr<TGamepads> Pads_;
};

TEST_F(GamepadRepeat, AButtonHeldForASecondRepeatsSixteenTimesAtTheKeyboardsDelayAndRate) {
  EXPECT_EQ(Pads_->MsToNextRepeat(), -1);
  Pad_->Button(SDL_CONTROLLER_BUTTON_A, true);
  EXPECT_EQ(Pump(), std::vector<WORD>{VK_RETURN});
  EXPECT_EQ(Pads_->MsToNextRepeat(), 500);
  const Uint64 pressed = gNow;
  // Repeat n is due at 500 + n * 1000 / 30, cut to whole milliseconds: 500, 533, 566, 600.
  // Counting from the press keeps the rate exact, where adding 33 each time would give 599 for the
  // fourth. n = 15 falls on 1000, so 16 come.
  EXPECT_EQ(RepeatTimes(pressed, pressed + 1000, VK_RETURN),
            (std::vector<Uint64>{500, 533, 566, 600, 633, 666, 700, 733, 766, 800, 833, 866, 900,
                                 933, 966, 1000}));
  EXPECT_EQ(Pads_->MsToNextRepeat(), 33);

  Pad_->Button(SDL_CONTROLLER_BUTTON_A, false);
  EXPECT_TRUE(Pump().empty());
  EXPECT_EQ(Pads_->MsToNextRepeat(), -1);
  EXPECT_TRUE(RepeatTimes(gNow, gNow + 2000, 0).empty());
}

TEST_F(GamepadRepeat, AStickHeldPastHalfWayRepeatsAndOneRestingAt40PercentNever) {
  Pad_->Axis(kLeftY, 0.4);
  EXPECT_TRUE(Pump().empty());
  EXPECT_TRUE(RepeatTimes(gNow, gNow + 2000, 0).empty());
  Pad_->Axis(kLeftY, -0.8);
  EXPECT_EQ(Pump(), std::vector<WORD>{VK_UP});
  EXPECT_EQ(RepeatTimes(gNow, gNow + 600, VK_UP), (std::vector<Uint64>{500, 533, 566, 600}));
  Pad_->Axis(kLeftY, -0.3);  // not yet near the centre: still held
  EXPECT_TRUE(Pump().empty());
  // Counted from the press, this covers 600 to 640. The repeat at 600 was already taken and does
  // not come again, 633 does, and 666 lies beyond.
  EXPECT_EQ(RepeatTimes(gNow - 600, gNow + 40, VK_UP), (std::vector<Uint64>{633}));
  Pad_->Axis(kLeftY, -0.1);
  EXPECT_TRUE(Pump().empty());
  EXPECT_EQ(Pads_->MsToNextRepeat(), -1);
}

TEST_F(GamepadRepeat, OnlyTheNewestPressRepeatsAsWithKeys) {
  const Uint64 start = gNow;
  Pad_->Button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, true);
  EXPECT_EQ(Pump(), std::vector<WORD>{VK_DOWN});
  gNow = start + 300;
  Pad_->Button(SDL_CONTROLLER_BUTTON_START, true);
  EXPECT_EQ(Pump(), std::vector<WORD>{VK_RETURN});
  // The newer press came at 300, so its first repeat is due at 300 + 500 = 800. The older press
  // would have repeated at 500, and its absence shows that the newer one replaced it.
  EXPECT_EQ(RepeatTimes(start, start + 850, VK_RETURN), (std::vector<Uint64>{800, 833}));
  // Letting go of the older press changes nothing; of the newer, stops all.
  Pad_->Button(SDL_CONTROLLER_BUTTON_DPAD_DOWN, false);
  EXPECT_TRUE(Pump().empty());
  EXPECT_EQ(RepeatTimes(start, start + 870, VK_RETURN), (std::vector<Uint64>{866}));
  Pad_->Button(SDL_CONTROLLER_BUTTON_START, false);
  Pump();
  EXPECT_EQ(Pads_->MsToNextRepeat(), -1);
}

TEST_F(GamepadRepeat, RepeatsMissedWhileNobodyAskedComeAsOneAndKeepTheRate) {
  Pad_->Button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
  EXPECT_EQ(Pump(), std::vector<WORD>{VK_UP});
  // 46 repeats fall due in this jump, from 500 to 2000 after the press. They come as one, so a
  // program that was held up does not get a burst of keys.
  gNow += 2000;
  WORD key = 0;
  EXPECT_TRUE(Pads_->DueRepeat(key));
  EXPECT_EQ(key, VK_UP);
  EXPECT_FALSE(Pads_->DueRepeat(key));
  // 500 + 46 * 1000 / 30 = 2033: the next slot of the press's schedule.
  EXPECT_EQ(Pads_->MsToNextRepeat(), 33);
}

TEST_F(GamepadRepeat, UnpluggingAPadWhileHeldStopsItsRepeat) {
  Pad_->Button(SDL_CONTROLLER_BUTTON_A, true);
  EXPECT_EQ(Pump(), std::vector<WORD>{VK_RETURN});
  // The window closes before the second repeat at 533, so one is still pending when the pad goes.
  EXPECT_EQ(RepeatTimes(gNow, gNow + 520, VK_RETURN), std::vector<Uint64>{500});
  Pad_->Detach();
  EXPECT_TRUE(Pump().empty());
  EXPECT_EQ(Pads_->OpenCount(), 0u);
  EXPECT_EQ(Pads_->MsToNextRepeat(), -1);
  EXPECT_TRUE(RepeatTimes(gNow, gNow + 1000, 0).empty());
}

TEST_F(GamepadRepeat, ARemovalReadBeforeTheButtonsReleaseStillStopsTheRepeat) {
  Pad_->Button(SDL_CONTROLLER_BUTTON_A, true);
  EXPECT_EQ(Pump(), std::vector<WORD>{VK_RETURN});
  SDL_Event removed{};
  removed.type = SDL_CONTROLLERDEVICEREMOVED;
  // The event is made by hand and passed straight to Translate, so no release has been read before
  // it. For a removal SDL puts the pad's instance id in which, not its device index.
  removed.cdevice.which = Pad_->Id();
  WORD key = 0;
  EXPECT_FALSE(Pads_->Translate(removed, key));
  EXPECT_EQ(Pads_->OpenCount(), 0u);
  EXPECT_EQ(Pads_->MsToNextRepeat(), -1);
  EXPECT_TRUE(RepeatTimes(gNow, gNow + 1000, 0).empty());
}

TEST_F(GamepadRepeat, PadsPresentAtTheStartAndPluggedInLaterAreEachOpenedOnce) {
  // The first pad was open before its arrival was read; reading it opened
  // nothing more.
  EXPECT_EQ(Pads_->OpenCount(), 1u);
  TVirtualPad second;
  EXPECT_TRUE(Pump().empty());
  EXPECT_EQ(Pads_->OpenCount(), 2u);
  second.Button(SDL_CONTROLLER_BUTTON_DPAD_UP, true);
  EXPECT_EQ(Pump(), std::vector<WORD>{VK_UP});
  // Pressed after the second pad's button, so this press takes over the repeat. Unplugging the
  // second pad must then not stop it, although that pad also had a button held.
  Pad_->Button(SDL_CONTROLLER_BUTTON_A, true);
  EXPECT_EQ(Pump(), std::vector<WORD>{VK_RETURN});
  second.Detach();
  EXPECT_TRUE(Pump().empty());
  EXPECT_EQ(Pads_->OpenCount(), 1u);
  // The repeat was the first pad's newest press, and it goes on.
  EXPECT_EQ(RepeatTimes(gNow, gNow + 500, VK_RETURN), std::vector<Uint64>{500});
}

}  // namespace
