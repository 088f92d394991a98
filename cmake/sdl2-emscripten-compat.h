/* Included first in every file of SDL2's web build (scripts/build-web.sh).
   SDL 2.32 names the JavaScript functions some of its files call with
   EM_JS_DEPS, which Debian 12's Emscripten (3.1.6) does not have: its
   runtime always carries those functions (UTF8ToString, stringToUTF8), so
   there the names need not be given. */
#include <emscripten/em_js.h>
#ifndef EM_JS_DEPS
#define EM_JS_DEPS(tag, deps) extern int sdl2_emscripten_compat_##tag
#endif
