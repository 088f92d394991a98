// The backend's waits in a web browser. The program's loop blocks as it
// does on the desktop; Asyncify suspends it at its one wait and gives the
// page back to the browser, which resumes it at the next animation frame,
// on input or after a timeout. Key events reach SDL's queue through its own
// listeners while the program is suspended; ours only end the wait, a task
// later, so that SDL's have run by then.
#include <SDL.h>
#include <emscripten.h>

#include "Web.h"

namespace {

// clang-format off
// Module.titlescreenWake: the suspended wait's way back into the program
// (null while none is), its time limit, and the animation frame asked for.
// The callbacks are made once, the suspending one too: a frame's wait makes
// no function of ours (Asyncify's handleSleep still makes its own).
EM_JS(int, ts_web_start, (), {
  if (typeof window === 'undefined') return 0;
  if (Module.titlescreenWake) return 1;
  const wake = {wakeUp: null, timer: 0, frameAsked: false, frameCame: false};
  wake.end = function() {
    const wakeUp = wake.wakeUp;
    if (!wakeUp) return;
    wake.wakeUp = null;
    if (wake.timer) {
      clearTimeout(wake.timer);
      wake.timer = 0;
    }
    wakeUp(0);
  };
  wake.fire = function() { wake.end(); };
  wake.onTimeout = function() {
    wake.timer = 0;
    wake.end();
  };
  // Kept until taken; it ends the wait under way.
  wake.onFrame = function() {
    wake.frameAsked = false;
    wake.frameCame = true;
    wake.end();
  };
  // What a wait does as it suspends, for wake.ms (negative: no limit).
  wake.ms = -1;
  wake.sleep = function(wakeUp) {
    if (wake.frameCame) {
      wakeUp(0);
      return;
    }
    wake.wakeUp = wakeUp;
    if (wake.ms >= 0) wake.timer = setTimeout(wake.onTimeout, wake.ms);
  };
  Module.titlescreenWake = wake;
  const later = function() { setTimeout(wake.fire, 0); };
  for (const type of ['keydown', 'keyup', 'mousedown', 'focus', 'blur', 'gamepadconnected',
                      'gamepaddisconnected']) {
    window.addEventListener(type, later, true);
  }
  document.addEventListener('visibilitychange', later, true);
  return 1;
});

EM_JS(int, ts_web_take_frame, (), {
  const wake = Module.titlescreenWake;
  if (wake.frameCame) {
    wake.frameCame = false;
    return 1;
  }
  if (!wake.frameAsked) {
    wake.frameAsked = true;
    requestAnimationFrame(wake.onFrame);
  }
  return 0;
});

// While the program is resumed the import runs again, and Asyncify gives it
// the value passed to wakeUp: nothing before handleSleep may act (the time
// limit is set again to the same value).
EM_JS(void, ts_web_wait_input, (int ms), {
  const wake = Module.titlescreenWake;
  wake.ms = ms;
  Asyncify.handleSleep(wake.sleep);
});
// clang-format on

}  // namespace

namespace backend::web {

bool Start() {
  // SDL would otherwise sleep through Asyncify in SDL_Delay and its event
  // waits, from calls the program's build does not prepare for suspending.
  SDL_SetHint(SDL_HINT_EMSCRIPTEN_ASYNCIFY, "0");
  return ts_web_start() != 0;
}

bool TakeAnimationFrame() { return ts_web_take_frame() != 0; }

void WaitForInput(int ms) { ts_web_wait_input(ms); }

}  // namespace backend::web
