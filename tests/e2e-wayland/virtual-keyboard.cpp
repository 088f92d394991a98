// A keyboard of a real layout for the Wayland end-to-end tests: one virtual
// keyboard that stays for the whole session with the keymap that XKB makes
// of a layout (as a player's keyboard has), typing keys by their keysym on
// the keys that the layout puts them on. wtype instead makes a keymap of its
// own for every call, with a keyboard of its own that comes and goes.
//   virtual-keyboard FIFO LAYOUT [VARIANT [OPTIONS]]
// Once the keyboard is there it writes "ready" to its standard output; then
// each line read from FIFO is a keysym name ("Down", "dead_circumflex"),
// pressed and released on the first key whose first level it is. A keysym
// that the layout does not have ends it with status 1.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "virtual-keyboard-v1-client-protocol.h"

namespace {

struct TGlobals {
  wl_seat* Seat = nullptr;
  zwp_virtual_keyboard_manager_v1* Manager = nullptr;
};

void Global(void* data, wl_registry* registry, uint32_t name, const char* interface,
            uint32_t /*version*/) {
  auto* g = static_cast<TGlobals*>(data);
  if (!g->Seat && std::strcmp(interface, wl_seat_interface.name) == 0) {
    g->Seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
  } else if (!g->Manager &&
             std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0) {
    g->Manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
        wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
  }
}

void GlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistry = {Global, GlobalRemove};

// The evdev code of the first key whose first level is sym; 0 when none.
uint32_t KeyOf(xkb_keymap* keymap, xkb_keysym_t sym) {
  for (xkb_keycode_t k = xkb_keymap_min_keycode(keymap); k <= xkb_keymap_max_keycode(keymap); ++k) {
    const xkb_keysym_t* syms = nullptr;
    const int n = xkb_keymap_key_get_syms_by_level(keymap, k, 0, 0, &syms);
    if (n == 1 && syms[0] == sym && k > 8) return k - 8;
  }
  return 0;
}

int Fail(const std::string& why) {
  std::fprintf(stderr, "virtual-keyboard: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || argc > 5) return Fail("usage: virtual-keyboard FIFO LAYOUT [VARIANT [OPTIONS]]");
  std::unique_ptr<xkb_context, decltype(&xkb_context_unref)> context(
      xkb_context_new(XKB_CONTEXT_NO_FLAGS), xkb_context_unref);
  xkb_rule_names names{};
  names.rules = "evdev";
  names.model = "pc105";
  names.layout = argv[2];
  names.variant = argc > 3 ? argv[3] : "";
  names.options = argc > 4 ? argv[4] : "";
  std::unique_ptr<xkb_keymap, decltype(&xkb_keymap_unref)> keymap(
      context ? xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS)
              : nullptr,
      xkb_keymap_unref);
  if (!keymap) return Fail(std::string("no keymap for the layout ") + argv[2]);
  std::unique_ptr<char, decltype(&std::free)> text(
      xkb_keymap_get_as_string(keymap.get(), XKB_KEYMAP_FORMAT_TEXT_V1), std::free);
  const size_t size = std::strlen(text.get()) + 1;

  std::unique_ptr<wl_display, decltype(&wl_display_disconnect)> display(wl_display_connect(nullptr),
                                                                        wl_display_disconnect);
  if (!display) return Fail("cannot connect to the Wayland display");
  TGlobals globals;
  wl_registry* registry = wl_display_get_registry(display.get());
  wl_registry_add_listener(registry, &kRegistry, &globals);
  wl_display_roundtrip(display.get());
  if (!globals.Seat || !globals.Manager) return Fail("the compositor offers no virtual keyboard");
  zwp_virtual_keyboard_v1* keyboard =
      zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(globals.Manager, globals.Seat);

  const int fd = memfd_create("keymap", MFD_CLOEXEC);
  if (fd < 0 || write(fd, text.get(), size) != static_cast<ssize_t>(size))
    return Fail("cannot hold the keymap");
  zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                 static_cast<uint32_t>(size));
  close(fd);
  if (wl_display_roundtrip(display.get()) < 0) return Fail("the compositor refused the keyboard");
  std::printf("ready\n");
  std::fflush(stdout);

  // Read and written: the FIFO never ends while this end is open.
  FILE* in = std::fopen(argv[1], "r+");
  if (!in) return Fail(std::string("cannot open ") + argv[1]);
  const auto start = std::chrono::steady_clock::now();
  const auto now = [&] {
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - start)
                                     .count());
  };
  char line[128];
  while (std::fgets(line, sizeof line, in)) {
    line[std::strcspn(line, "\r\n")] = '\0';
    if (!*line) continue;
    const xkb_keysym_t sym = xkb_keysym_from_name(line, XKB_KEYSYM_NO_FLAGS);
    const uint32_t key = sym == XKB_KEY_NoSymbol ? 0 : KeyOf(keymap.get(), sym);
    if (key == 0) return Fail(std::string("the layout has no key ") + line);
    zwp_virtual_keyboard_v1_key(keyboard, now(), key, WL_KEYBOARD_KEY_STATE_PRESSED);
    zwp_virtual_keyboard_v1_key(keyboard, now(), key, WL_KEYBOARD_KEY_STATE_RELEASED);
    if (wl_display_roundtrip(display.get()) < 0) return Fail("the display went away");
  }
  std::fclose(in);
  zwp_virtual_keyboard_v1_destroy(keyboard);
  wl_display_roundtrip(display.get());
  return 0;
}
