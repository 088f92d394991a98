// The backend's keys both ways, from its one table: what SDL reports becomes
// the virtual key a Windows program gets, the keypad's by the NumLock state.
#include <gtest/gtest.h>

#include <string>

#include "SdlKeys.h"
#include "TestKeys.h"

namespace {

struct TKeyCase {
  const char* Name;
  SDL_Keycode Key;
  Uint16 Mod;
  WORD Vk;
};

void PrintTo(const TKeyCase& c, std::ostream* os) { *os << c.Name; }

class SdlKeys : public ::testing::TestWithParam<TKeyCase> {};

TEST_P(SdlKeys, TranslateAsWindowsGivesThem) {
  EXPECT_EQ(backend::VirtualKey(GetParam().Key, GetParam().Mod), GetParam().Vk);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SdlKeys,
    ::testing::Values(
        TKeyCase{"LetterA", SDLK_a, 0, 'A'}, TKeyCase{"LetterZ", SDLK_z, KMOD_LSHIFT, 'Z'},
        TKeyCase{"Digit9", SDLK_9, 0, '9'}, TKeyCase{"F12", SDLK_F12, 0, 123},
        TKeyCase{"Return", SDLK_RETURN, 0, VK_RETURN},
        TKeyCase{"KeypadEnter", SDLK_KP_ENTER, KMOD_NUM, VK_RETURN},
        TKeyCase{"Escape", SDLK_ESCAPE, 0, VK_ESCAPE}, TKeyCase{"Up", SDLK_UP, 0, VK_UP},
        TKeyCase{"Keypad8NumLockOff", SDLK_KP_8, 0, VK_UP},
        TKeyCase{"Keypad2NumLockOff", SDLK_KP_2, 0, VK_DOWN},
        TKeyCase{"Keypad4NumLockOff", SDLK_KP_4, 0, VK_LEFT},
        TKeyCase{"Keypad6NumLockOff", SDLK_KP_6, 0, VK_RIGHT},
        TKeyCase{"Keypad7NumLockOff", SDLK_KP_7, 0, VK_HOME},
        TKeyCase{"Keypad1NumLockOff", SDLK_KP_1, 0, VK_END},
        TKeyCase{"Keypad9NumLockOff", SDLK_KP_9, 0, VK_PRIOR},
        TKeyCase{"Keypad3NumLockOff", SDLK_KP_3, 0, VK_NEXT},
        TKeyCase{"Keypad0NumLockOff", SDLK_KP_0, 0, VK_INSERT},
        TKeyCase{"KeypadPointNumLockOff", SDLK_KP_PERIOD, 0, VK_DELETE},
        TKeyCase{"Keypad5NumLockOff", SDLK_KP_5, 0, 0},
        TKeyCase{"Keypad8NumLockOn", SDLK_KP_8, KMOD_NUM, 0x68},
        TKeyCase{"Keypad2NumLockOn", SDLK_KP_2, KMOD_NUM, 0x62},
        TKeyCase{"KeypadPointNumLockOn", SDLK_KP_PERIOD, KMOD_NUM, 0x6E},
        TKeyCase{"LeftShift", SDLK_LSHIFT, KMOD_LSHIFT, 16},
        TKeyCase{"RightAlt", SDLK_RALT, KMOD_RALT, 18}, TKeyCase{"Unknown", SDLK_F20, 0, 0}),
    [](const auto& info) { return std::string(info.param.Name); });

// The tests' way back to SDL's keys takes the main keyboard's where the
// keypad gives the same virtual key, and finds one for each key the
// program acts on.
TEST(SdlKeysBack, TheMainKeyboardsKeyWhereTheKeypadGivesTheSame) {
  EXPECT_EQ(backend::SdlKeyFor(VK_RETURN), SDLK_RETURN);
  EXPECT_EQ(backend::SdlKeyFor(VK_UP), SDLK_UP);
  EXPECT_EQ(backend::SdlKeyFor(VK_DOWN), SDLK_DOWN);
  EXPECT_EQ(backend::SdlKeyFor(VK_ESCAPE), SDLK_ESCAPE);
  EXPECT_EQ(backend::SdlKeyFor(VK_NUMPAD0 + 8), SDLK_KP_8);
  EXPECT_EQ(backend::SdlKeyFor(0xFF), SDLK_UNKNOWN);
}

}  // namespace
