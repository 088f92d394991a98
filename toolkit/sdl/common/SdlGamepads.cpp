#include "SdlGamepads.h"

#include <climits>

namespace backend {

namespace {

// Repeat sources beside the buttons: the left stick's two directions.
constexpr int kStickUp = SDL_CONTROLLER_BUTTON_MAX;
constexpr int kStickDown = SDL_CONTROLLER_BUTTON_MAX + 1;
static_assert(SDL_CONTROLLER_BUTTON_MAX <= 32, "a pad's buttons are one bit each of a Uint32");

WORD ButtonKey(int button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
      return VK_UP;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
      return VK_DOWN;
    case SDL_CONTROLLER_BUTTON_A:
    case SDL_CONTROLLER_BUTTON_START:
      return VK_RETURN;
    case SDL_CONTROLLER_BUTTON_BACK:
      return VK_ESCAPE;
    default:
      return 0;
  }
}

}  // namespace

TGamepads::TGamepads(TClock clock) : Clock_(clock) {
  for (int i = 0; i < SDL_NumJoysticks(); ++i) {
    if (SDL_IsGameController(i)) Open(i);
  }
}

TGamepads::~TGamepads() {
  while (!Pads_.empty()) Pads_.pop_back();
}

bool TGamepads::Translate(const SDL_Event& e, WORD& key) {
  switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED:
      Open(e.cdevice.which);
      return false;
    case SDL_CONTROLLERDEVICEREMOVED:
      Close(e.cdevice.which);
      return false;
    case SDL_CONTROLLERBUTTONDOWN: {
      // SDL 2.26 reports each button twice once its controller subsystem
      // has been started again while the joystick subsystem kept running:
      // a button already down is not pressed again.
      TPad* pad = Find(e.cbutton.which);
      if (!pad || e.cbutton.button >= SDL_CONTROLLER_BUTTON_MAX) return false;
      const Uint32 bit = 1u << e.cbutton.button;
      if (pad->Buttons & bit) return false;
      pad->Buttons |= bit;
      const WORD vk = ButtonKey(e.cbutton.button);
      if (vk == 0) return false;
      Press(pad->Id, e.cbutton.button, vk);
      key = vk;
      return true;
    }
    case SDL_CONTROLLERBUTTONUP:
      if (TPad* pad = Find(e.cbutton.which); pad && e.cbutton.button < SDL_CONTROLLER_BUTTON_MAX)
        pad->Buttons &= ~(1u << e.cbutton.button);
      Release(e.cbutton.which, e.cbutton.button);
      return false;
    case SDL_CONTROLLERAXISMOTION: {
      if (e.caxis.axis != SDL_CONTROLLER_AXIS_LEFTY) return false;
      TPad* pad = Find(e.caxis.which);
      if (!pad) return false;
      const int v = e.caxis.value;  // negative is up
      if (pad->StickY < 0 && v > -kStickRelease) {
        pad->StickY = 0;
        Release(pad->Id, kStickUp);
      } else if (pad->StickY > 0 && v < kStickRelease) {
        pad->StickY = 0;
        Release(pad->Id, kStickDown);
      }
      if (pad->StickY != 0) return false;
      if (v <= -kStickPress) {
        pad->StickY = -1;
        Press(pad->Id, kStickUp, VK_UP);
        key = VK_UP;
        return true;
      }
      if (v >= kStickPress) {
        pad->StickY = 1;
        Press(pad->Id, kStickDown, VK_DOWN);
        key = VK_DOWN;
        return true;
      }
      return false;
    }
    default:
      return false;
  }
}

bool TGamepads::DueRepeat(WORD& key) {
  if (!Repeat_) return false;
  const Uint64 now = Clock_();
  if (NextRepeatAt() > now) return false;
  do {
    ++Repeat_->Done;
  } while (NextRepeatAt() <= now);
  key = Repeat_->Key;
  return true;
}

int TGamepads::MsToNextRepeat() const {
  if (!Repeat_) return -1;
  const Uint64 now = Clock_();
  const Uint64 next = NextRepeatAt();
  if (next <= now) return 0;
  return next - now > static_cast<Uint64>(INT_MAX) ? INT_MAX : static_cast<int>(next - now);
}

void TGamepads::Open(int deviceIndex) {
  // A device index may be stale by the time its arrival is read: the
  // controller opened tells whose it is, and one already open is not kept
  // twice (SDL counts the second opening, and closing it undoes that).
  std::unique_ptr<SDL_GameController, TCloser> controller(SDL_GameControllerOpen(deviceIndex));
  if (!controller) return;
  const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller.get()));
  if (id < 0 || Find(id)) return;
  Pads_.push_back(TPad{id, std::move(controller), 0, 0});
}

void TGamepads::Close(SDL_JoystickID id) {
  if (Repeat_ && Repeat_->Pad == id) Repeat_.reset();
  for (auto it = Pads_.begin(); it != Pads_.end(); ++it) {
    if (it->Id == id) {
      Pads_.erase(it);
      return;
    }
  }
}

TGamepads::TPad* TGamepads::Find(SDL_JoystickID id) {
  for (TPad& pad : Pads_) {
    if (pad.Id == id) return &pad;
  }
  return nullptr;
}

void TGamepads::Press(SDL_JoystickID pad, int source, WORD key) {
  Repeat_ = TRepeat{pad, source, key, Clock_(), 0};
}

void TGamepads::Release(SDL_JoystickID pad, int source) {
  // Letting go of an earlier press leaves the newest one repeating.
  if (Repeat_ && Repeat_->Pad == pad && Repeat_->Source == source) Repeat_.reset();
}

Uint64 TGamepads::NextRepeatAt() const {
  // Counted from the press, so the rate does not drift with rounding.
  return Repeat_->PressedAt + kRepeatDelayMs + Repeat_->Done * 1000 / kRepeatsPerSecond;
}

}  // namespace backend
