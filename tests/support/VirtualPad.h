// A game controller made of software, as SDL's virtual joystick driver
// offers: every button and axis a controller has, mapped one to one, so
// that SDL's button and axis numbers drive it directly. For the tests that
// play a pad into the toolkit.
#pragma once

#include <SDL.h>
#include <gtest/gtest.h>

class TVirtualPad {
 public:
  TVirtualPad() {
    // The dummy video driver gives no window the keyboard focus, and SDL
    // holds controller input back from a program without one.
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    EXPECT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.axis_mask = (1u << SDL_CONTROLLER_AXIS_MAX) - 1;
    desc.button_mask = (1u << SDL_CONTROLLER_BUTTON_MAX) - 1;
    desc.name = "virtual pad";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    EXPECT_GE(index, 0) << SDL_GetError();
    Joystick_ = SDL_JoystickOpen(index);
    EXPECT_NE(Joystick_, nullptr) << SDL_GetError();
    if (Joystick_) Id_ = SDL_JoystickInstanceID(Joystick_);
  }

  ~TVirtualPad() {
    Detach();
    SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
  }

  TVirtualPad(const TVirtualPad&) = delete;
  TVirtualPad& operator=(const TVirtualPad&) = delete;

  // Takes effect when SDL next pumps its events.
  void Button(int button, bool down) {
    if (Joystick_) SDL_JoystickSetVirtualButton(Joystick_, button, down ? 1 : 0);
  }
  // fraction from -1 (up or left) to 1 (down or right).
  void Axis(int axis, double fraction) {
    if (Joystick_)
      SDL_JoystickSetVirtualAxis(Joystick_, axis, static_cast<Sint16>(fraction * 32767));
  }

  // Unplugs the pad: SDL reports its removal when it next pumps its events.
  void Detach() {
    if (!Joystick_) return;
    const int index = DeviceIndex();
    SDL_JoystickClose(Joystick_);
    Joystick_ = nullptr;
    if (index >= 0) SDL_JoystickDetachVirtual(index);
  }

  SDL_JoystickID Id() const { return Id_; }

 private:
  int DeviceIndex() const {
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
      if (SDL_JoystickGetDeviceInstanceID(i) == Id_) return i;
    }
    return -1;
  }

  SDL_Joystick* Joystick_ = nullptr;
  SDL_JoystickID Id_ = -1;
};
