/*
 * Answers key lookups from one array indexed by scancode. The array is filled during compilation,
 * so lookups depend on no start-up order and take no lock. Slots that no assignment reaches stay
 * 0, which doubles as the answer for a key without a code. Some scancodes share a code, so the
 * table cannot be turned round to find the physical key.
 */
#include "platform/sdl_keymap.h"

#include <array>
#include <cstdint>

#include "platform/virtual_keys.h"

namespace platform {

namespace {

using KeyTable = std::array<uint8_t, SDL_NUM_SCANCODES>;

constexpr KeyTable BuildTable() {
  // The braces zero every slot; the "no code" result rests on this.
  KeyTable t{};
  // Relies on letters being consecutive in both enumerations: i = 2 puts vk::A + 2 at
  // SDL_SCANCODE_C.
  for (int i = 0; i < 26; ++i) t[SDL_SCANCODE_A + i] = static_cast<uint8_t>(vk::A + i);
  // The digit row runs 1..9 then 0.
  for (int i = 0; i < 9; ++i) t[SDL_SCANCODE_1 + i] = static_cast<uint8_t>(vk::Digit1 + i);
  t[SDL_SCANCODE_0] = vk::Digit0;
  for (int i = 0; i < 12; ++i) t[SDL_SCANCODE_F1 + i] = static_cast<uint8_t>(vk::F1 + i);
  // Needs its own loop because SDL's F13 does not directly follow F12.
  for (int i = 0; i < 12; ++i) t[SDL_SCANCODE_F13 + i] = static_cast<uint8_t>(vk::F13 + i);
  // Like the digit row, the keypad runs 1..9 then 0. Only the position counts here, so these codes
  // come out whatever the state of Num Lock.
  for (int i = 0; i < 9; ++i) t[SDL_SCANCODE_KP_1 + i] = static_cast<uint8_t>(vk::Numpad1 + i);
  t[SDL_SCANCODE_KP_0] = vk::Numpad0;

  // All three Return and Enter keys give one code, so a caller cannot tell the keypad's from the
  // main one.
  t[SDL_SCANCODE_RETURN] = vk::Return;
  t[SDL_SCANCODE_RETURN2] = vk::Return;
  t[SDL_SCANCODE_KP_ENTER] = vk::Return;
  t[SDL_SCANCODE_ESCAPE] = vk::Escape;
  t[SDL_SCANCODE_BACKSPACE] = vk::Back;
  t[SDL_SCANCODE_TAB] = vk::Tab;
  t[SDL_SCANCODE_SPACE] = vk::Space;
  t[SDL_SCANCODE_CAPSLOCK] = vk::CapsLock;

  t[SDL_SCANCODE_MINUS] = vk::OemMinus;
  t[SDL_SCANCODE_EQUALS] = vk::OemPlus;
  t[SDL_SCANCODE_LEFTBRACKET] = vk::OemOpenBrackets;
  t[SDL_SCANCODE_RIGHTBRACKET] = vk::OemCloseBrackets;
  t[SDL_SCANCODE_BACKSLASH] = vk::OemPipe;
  t[SDL_SCANCODE_NONUSHASH] = vk::OemPipe;
  t[SDL_SCANCODE_SEMICOLON] = vk::OemSemicolon;
  t[SDL_SCANCODE_APOSTROPHE] = vk::OemQuotes;
  t[SDL_SCANCODE_GRAVE] = vk::OemTilde;
  t[SDL_SCANCODE_COMMA] = vk::OemComma;
  t[SDL_SCANCODE_PERIOD] = vk::OemPeriod;
  t[SDL_SCANCODE_SLASH] = vk::OemQuestion;
  t[SDL_SCANCODE_NONUSBACKSLASH] = vk::OemBackslash;

  t[SDL_SCANCODE_PRINTSCREEN] = vk::PrintScreen;
  t[SDL_SCANCODE_SCROLLLOCK] = vk::ScrollLock;
  t[SDL_SCANCODE_PAUSE] = vk::Pause;
  t[SDL_SCANCODE_INSERT] = vk::Insert;
  t[SDL_SCANCODE_HOME] = vk::Home;
  t[SDL_SCANCODE_PAGEUP] = vk::PageUp;
  t[SDL_SCANCODE_DELETE] = vk::Delete;
  t[SDL_SCANCODE_END] = vk::End;
  t[SDL_SCANCODE_PAGEDOWN] = vk::PageDown;
  t[SDL_SCANCODE_RIGHT] = vk::Right;
  t[SDL_SCANCODE_LEFT] = vk::Left;
  t[SDL_SCANCODE_DOWN] = vk::Down;
  t[SDL_SCANCODE_UP] = vk::Up;

  t[SDL_SCANCODE_NUMLOCKCLEAR] = vk::NumLock;
  t[SDL_SCANCODE_KP_DIVIDE] = vk::Divide;
  t[SDL_SCANCODE_KP_MULTIPLY] = vk::Multiply;
  t[SDL_SCANCODE_KP_MINUS] = vk::Subtract;
  t[SDL_SCANCODE_KP_PLUS] = vk::Add;
  t[SDL_SCANCODE_KP_PERIOD] = vk::Decimal;

  t[SDL_SCANCODE_LCTRL] = vk::LeftControl;
  t[SDL_SCANCODE_RCTRL] = vk::RightControl;
  t[SDL_SCANCODE_LSHIFT] = vk::LeftShift;
  t[SDL_SCANCODE_RSHIFT] = vk::RightShift;
  t[SDL_SCANCODE_LALT] = vk::LeftAlt;
  t[SDL_SCANCODE_RALT] = vk::RightAlt;
  t[SDL_SCANCODE_LGUI] = vk::LeftWindows;
  t[SDL_SCANCODE_RGUI] = vk::RightWindows;
  t[SDL_SCANCODE_APPLICATION] = vk::Apps;
  t[SDL_SCANCODE_SLEEP] = vk::Sleep;

  t[SDL_SCANCODE_MUTE] = vk::VolumeMute;
  t[SDL_SCANCODE_AUDIOMUTE] = vk::VolumeMute;
  t[SDL_SCANCODE_VOLUMEDOWN] = vk::VolumeDown;
  t[SDL_SCANCODE_VOLUMEUP] = vk::VolumeUp;
  t[SDL_SCANCODE_AUDIONEXT] = vk::MediaNextTrack;
  t[SDL_SCANCODE_AUDIOPREV] = vk::MediaPreviousTrack;
  t[SDL_SCANCODE_AUDIOSTOP] = vk::MediaStop;
  t[SDL_SCANCODE_AUDIOPLAY] = vk::MediaPlayPause;
  return t;
}

// Being constexpr, an index outside the array in BuildTable stops the build instead of corrupting
// memory.
constexpr KeyTable kKeyTable = BuildTable();

}  // namespace

int SdlScancodeToVirtualKey(SDL_Scancode scancode) {
  const int index = static_cast<int>(scancode);
  // Checked as a signed int, so negative values are caught too; SDL_NUM_SCANCODES itself is
  // already one past the last slot.
  if (index < 0 || index >= SDL_NUM_SCANCODES) return 0;
  return kKeyTable[index];
}

}  // namespace platform
