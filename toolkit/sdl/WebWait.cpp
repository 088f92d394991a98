// The backend's waits in a web browser. The program's loop blocks as it
// does on the desktop; Asyncify suspends it at these two calls and gives the
// page back to the browser, which resumes it at the next animation frame,
// on input or after a timeout. Key events reach SDL's queue through its own
// listeners while the program is suspended; ours only end the wait, a task
// later, so that SDL's have run by then.
#include <SDL.h>
#include <emscripten.h>

#include "Web.h"

namespace {

// clang-format off
// Module.titlescreenWake: who to wake on input, and the animation frame
// being waited for.
EM_JS(int, ts_web_start, (), {
  if (typeof window === 'undefined') return 0;
  if (Module.titlescreenWake) return 1;
  const wake = {waiters: [], frame: null};
  wake.fire = function() {
    const waiters = wake.waiters;
    wake.waiters = [];
    for (const w of waiters) w();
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

EM_ASYNC_JS(int, ts_web_wait_frame, (), {
  const wake = Module.titlescreenWake;
  if (!wake.frame) {
    wake.frame =
        new Promise(function(resolve) { requestAnimationFrame(function() { resolve(1); }); });
  }
  const input = new Promise(function(resolve) { wake.waiters.push(function() { resolve(0); }); });
  const came = await Promise.race([wake.frame, input]);
  wake.waiters = [];
  if (came) wake.frame = null;
  return came;
});

EM_ASYNC_JS(void, ts_web_wait_input, (int ms), {
  const wake = Module.titlescreenWake;
  await new Promise(function(resolve) {
    wake.waiters.push(resolve);
    if (ms >= 0) setTimeout(resolve, ms);
  });
  wake.waiters = [];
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

bool WaitForAnimationFrame() { return ts_web_wait_frame() != 0; }

void WaitForInput(int ms) { ts_web_wait_input(ms); }

}  // namespace backend::web
