/*
 * Checks SdlScancodeToVirtualKey, which maps SDL scancodes to virtual-key codes and gives 0 where
 * there is none. Known pairs are compared first, then keys without a code and numbers out of
 * range, and at last the whole scancode range is walked to check limits and duplicates.
 */
#include "platform/sdl_keymap.h"

#include <gtest/gtest.h>

#include <SDL_keyboard.h>

#include <set>

#include "platform/virtual_keys.h"

namespace platform {
namespace {

TEST(SdlKeymapTest, KnownKeys) {
  struct Case {
    SDL_Scancode scancode;
    int vk;
  };
  // Enter and keypad Enter share 0x0D, so the mapping cannot be reversed. SDL places 0 after 9,
  // while the codes start with 0 at 0x30, so 1, 9 and 0 are checked separately.
  const Case cases[] = {
      {SDL_SCANCODE_A, 0x41},      {SDL_SCANCODE_W, 0x57},      {SDL_SCANCODE_Z, 0x5A},
      {SDL_SCANCODE_ESCAPE, 0x1B}, {SDL_SCANCODE_RETURN, 0x0D}, {SDL_SCANCODE_KP_ENTER, 0x0D},
      {SDL_SCANCODE_F1, 0x70},     {SDL_SCANCODE_F5, 0x74},     {SDL_SCANCODE_F10, 0x79},
      {SDL_SCANCODE_F12, 0x7B},    {SDL_SCANCODE_F13, 0x7C},    {SDL_SCANCODE_F24, 0x87},
      {SDL_SCANCODE_LEFT, 0x25},   {SDL_SCANCODE_UP, 0x26},     {SDL_SCANCODE_RIGHT, 0x27},
      {SDL_SCANCODE_DOWN, 0x28},   {SDL_SCANCODE_1, 0x31},      {SDL_SCANCODE_9, 0x39},
      {SDL_SCANCODE_0, 0x30},      {SDL_SCANCODE_KP_0, 0x60},   {SDL_SCANCODE_KP_9, 0x69},
      {SDL_SCANCODE_SPACE, 0x20},  {SDL_SCANCODE_TAB, 0x09},    {SDL_SCANCODE_BACKSPACE, 0x08},
      {SDL_SCANCODE_LSHIFT, 0xA0}, {SDL_SCANCODE_RSHIFT, 0xA1}, {SDL_SCANCODE_LCTRL, 0xA2},
      {SDL_SCANCODE_RALT, 0xA5},   {SDL_SCANCODE_DELETE, 0x2E}, {SDL_SCANCODE_GRAVE, 0xC0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SdlScancodeToVirtualKey(c.scancode), c.vk) << SDL_GetScancodeName(c.scancode);
  }
}

TEST(SdlKeymapTest, KeysWithoutACodeAndBadInputGiveZero) {
  EXPECT_EQ(SdlScancodeToVirtualKey(SDL_SCANCODE_UNKNOWN), 0);
  EXPECT_EQ(SdlScancodeToVirtualKey(SDL_SCANCODE_KP_EQUALS), 0);
  // One past the last valid scancode; with -1 below it covers both sides of the range.
  EXPECT_EQ(SdlScancodeToVirtualKey(SDL_NUM_SCANCODES), 0);
  EXPECT_EQ(SdlScancodeToVirtualKey(static_cast<SDL_Scancode>(-1)), 0);
}

TEST(SdlKeymapTest, EveryCodeFitsTheKeyStateAndLettersDigitsAreDistinct) {
  std::set<int> lettersAndDigits;
  for (int sc = 0; sc < SDL_NUM_SCANCODES; ++sc) {
    const int vk = SdlScancodeToVirtualKey(static_cast<SDL_Scancode>(sc));
    // 255 and above would never show as down.
    EXPECT_LT(vk, 255) << sc;
    EXPECT_GE(vk, 0) << sc;
    // Other codes may repeat, as the two Enter keys do, so just letters and digits must be unique.
    if ((vk >= vk::A && vk <= vk::Z) || (vk >= vk::Digit0 && vk <= vk::Digit9)) {
      EXPECT_TRUE(lettersAndDigits.insert(vk).second) << "two scancodes give " << vk;
    }
  }
  // 26 letters and 10 digits: the insert above catches duplicates, this catches missing ones.
  EXPECT_EQ(lettersAndDigits.size(), 36u);
}

}  // namespace
}  // namespace platform
