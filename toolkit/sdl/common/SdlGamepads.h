// Game controllers as the keys they stand for. Private to SdlBackend.cpp
// (and the toolkit's own tests): it speaks SDL, which no public toolkit
// header does.
#pragma once

#include <SDL.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "Types.h"

namespace backend {

// The game controllers SDL knows, each opened when it arrives and closed
// when it goes. D-pad up and down and the left stick give VK_UP and VK_DOWN,
// A and Start VK_RETURN, Back VK_ESCAPE; every other button and axis gives
// nothing. The newest press repeats while it is held, as a held key does:
// first after kRepeatDelayMs, then kRepeatsPerSecond times a second.
//
// SdlBackend.cpp hands it every SDL event (Translate), asks it for due
// repeats when the queue is empty (DueRepeat) and bounds its waits by
// MsToNextRepeat. Nothing here runs on a timer.
class TGamepads {
 public:
  using TClock = Uint64 (*)();  // milliseconds; never goes back

  static constexpr Uint64 kRepeatDelayMs = 500;
  static constexpr Uint64 kRepeatsPerSecond = 30;
  // The left stick presses once past half way and lets go only once back
  // within a quarter of the centre, so a resting or drifting stick neither
  // presses nor presses again.
  static constexpr int kStickPress = 16384;
  static constexpr int kStickRelease = 8192;

  // Opens the controllers already connected; the rest arrive as events.
  explicit TGamepads(TClock clock = SDL_GetTicks64);
  // Closes the controllers in the reverse order of their opening.
  ~TGamepads();
  TGamepads(const TGamepads&) = delete;
  TGamepads& operator=(const TGamepads&) = delete;

  // Takes any event; true, with key set, for a controller press that stands
  // for a key. Arrivals and removals open and close controllers; a removed
  // controller's held press stops repeating.
  bool Translate(const SDL_Event& e, WORD& key);
  // True, with key set, when the held press is due to repeat. Repeats that
  // fell due while nobody asked come as one, as a busy program's key
  // repeats do.
  bool DueRepeat(WORD& key);
  // Milliseconds until the next repeat (0 when one is due); -1 when nothing
  // is held.
  int MsToNextRepeat() const;
  std::size_t OpenCount() const { return Pads_.size(); }

 private:
  struct TCloser {
    void operator()(SDL_GameController* c) const { SDL_GameControllerClose(c); }
  };
  struct TPad {
    SDL_JoystickID Id;
    std::unique_ptr<SDL_GameController, TCloser> Controller;
    int StickY;      // -1 pressed up, 0 let go, 1 pressed down
    Uint32 Buttons;  // one bit for each button down
  };
  // What repeats: one button of one controller, or its stick's direction.
  struct TRepeat {
    SDL_JoystickID Pad;
    int Source;
    WORD Key;
    Uint64 PressedAt;
    Uint64 Done;  // repeats delivered or skipped
  };

  void Open(int deviceIndex);
  void Close(SDL_JoystickID id);
  TPad* Find(SDL_JoystickID id);
  void Press(SDL_JoystickID pad, int source, WORD key);
  void Release(SDL_JoystickID pad, int source);
  Uint64 NextRepeatAt() const;

  TClock Clock_;
  std::vector<TPad> Pads_;
  std::optional<TRepeat> Repeat_;
};

}  // namespace backend
