/*
 * Checks how SdlEventTranslator turns SDL events into window messages, and how AppendUtf16FromUtf8
 * decodes text. The tests build events by hand, so no real window is needed, and pair them with
 * SdlWindowFacts that describe the window at that moment. The translator appends its messages to a
 * list, and leaves it empty for events that have no counterpart. It remembers the size it last
 * reported, so the size test sends its steps through one translator, while the others use a new
 * one for each event.
 */
#include "platform/sdl_event_translator.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/virtual_keys.h"

namespace platform {
namespace {

// The number itself is arbitrary: it has to match between facts and window events, and kWindowId +
// 1 serves as another window.
constexpr uint32_t kWindowId = 7;

// The defaults describe a normal 800 x 600 window with absolute mouse input, so a test names only
// what differs.
SdlWindowFacts Facts(int width = 800, int height = 600, bool maximized = false, bool minimized = false,
                     bool relative = false) {
  SdlWindowFacts f;
  f.windowId = kWindowId;
  f.clientWidth = width;
  f.clientHeight = height;
  f.maximized = maximized;
  f.minimized = minimized;
  f.relativeMouse = relative;
  return f;
}

// data1 and data2 carry the new size in a size change. The id defaults to the one in Facts, since
// events for another window are dropped.
SDL_Event WindowEvent(SDL_WindowEventID id, int data1 = 0, int data2 = 0, uint32_t windowId = kWindowId) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = windowId;
  e.window.event = static_cast<Uint8>(id);
  e.window.data1 = data1;
  e.window.data2 = data2;
  return e;
}

// The event's windowID stays 0 while the facts say 7, so the key tests hold only as long as the
// translator does not filter keys by window.
SDL_Event KeyEvent(bool down, SDL_Scancode scancode, Uint16 mod, bool repeat = false) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat ? 1 : 0;
  e.key.keysym.scancode = scancode;
  e.key.keysym.mod = mod;
  return e;
}

// For tests that need the translator's memory between events. The list starts empty, so its size
// counts the messages of this one event.
std::vector<Message> Translate(SdlEventTranslator& translator, const SDL_Event& e, const SdlWindowFacts& facts) {
  std::vector<Message> out;
  translator.Translate(e, facts, out);
  return out;
}

// For events that stand alone: the new translator has no earlier size to compare with.
std::vector<Message> Translate(const SDL_Event& e, const SdlWindowFacts& facts = Facts()) {
  SdlEventTranslator translator;
  return Translate(translator, e, facts);
}

TEST(SdlEventTranslatorTest, KeysFollowTheAltConventions) {
  // alt, wasDown and up are the expected lParam bits, kept apart from kind because the two do not
  // always agree: F10 alone is a SysKeyDown without the alt bit, and Ctrl+Alt+Q is a plain KeyDown
  // with it.
  struct Case {
    const char* name;
    SDL_Event event;
    MessageKind kind;
    int vk;
    bool alt, wasDown, up;
  };
  // The Alt key's own events carry KMOD_NONE here, so their alt bit has to come from the key
  // itself and not from the modifiers. A release has wasDown set although its repeat field is 0.
  const Case cases[] = {
      {"plain press", KeyEvent(true, SDL_SCANCODE_A, KMOD_NONE), MessageKind::KeyDown, vk::A, false, false, false},
      {"auto-repeat", KeyEvent(true, SDL_SCANCODE_A, KMOD_NONE, true), MessageKind::KeyDown, vk::A, false, true, false},
      {"plain release", KeyEvent(false, SDL_SCANCODE_A, KMOD_NONE), MessageKind::KeyUp, vk::A, false, true, true},
      {"Shift does not make a system key", KeyEvent(true, SDL_SCANCODE_A, KMOD_LSHIFT), MessageKind::KeyDown, vk::A,
       false, false, false},
      {"Alt+Enter", KeyEvent(true, SDL_SCANCODE_RETURN, KMOD_LALT), MessageKind::SysKeyDown, vk::Return, true, false,
       false},
      {"Alt+Enter repeat", KeyEvent(true, SDL_SCANCODE_RETURN, KMOD_RALT, true), MessageKind::SysKeyDown, vk::Return,
       true, true, false},
      {"Alt+Enter release", KeyEvent(false, SDL_SCANCODE_RETURN, KMOD_LALT), MessageKind::SysKeyUp, vk::Return, true,
       true, true},
      {"keypad Enter with Alt", KeyEvent(true, SDL_SCANCODE_KP_ENTER, KMOD_LALT), MessageKind::SysKeyDown, vk::Return,
       true, false, false},
      {"F10 alone", KeyEvent(true, SDL_SCANCODE_F10, KMOD_NONE), MessageKind::SysKeyDown, vk::F10, false, false, false},
      {"F10 release", KeyEvent(false, SDL_SCANCODE_F10, KMOD_NONE), MessageKind::SysKeyUp, vk::F10, false, true, true},
      {"Alt key itself", KeyEvent(true, SDL_SCANCODE_LALT, KMOD_NONE), MessageKind::SysKeyDown, vk::LeftAlt, true,
       false, false},
      {"Alt key released", KeyEvent(false, SDL_SCANCODE_LALT, KMOD_NONE), MessageKind::SysKeyUp, vk::LeftAlt, true,
       true, true},
      {"Ctrl+Alt types, as AltGr does", KeyEvent(true, SDL_SCANCODE_Q, KMOD_LCTRL | KMOD_RALT), MessageKind::KeyDown,
       vk::Q, true, false, false},
      {"Escape", KeyEvent(true, SDL_SCANCODE_ESCAPE, KMOD_NONE), MessageKind::KeyDown, vk::Escape, false, false, false},
  };
  for (const Case& c : cases) {
    // A new translator each time means the auto-repeat rows can get their wasDown bit only from
    // the event's repeat field, not from an earlier press.
    const std::vector<Message> out = Translate(c.event);
    ASSERT_EQ(out.size(), 1u) << c.name;
    const Message& m = out[0];
    EXPECT_EQ(m.kind, c.kind) << c.name;
    EXPECT_EQ(m.wParam, static_cast<uint64_t>(c.vk)) << c.name;
    // The bits are tested one by one, which leaves the rest of lParam open.
    EXPECT_EQ((m.lParam & kKeyAltHeldBit) != 0, c.alt) << c.name;
    EXPECT_EQ((m.lParam & kKeyWasDownBit) != 0, c.wasDown) << c.name;
    EXPECT_EQ((m.lParam & kKeyUpBit) != 0, c.up) << c.name;
  }
}

TEST(SdlEventTranslatorTest, KeysWithoutACodeProduceNothing) {
  // An unknown scancode maps to key code 0, and that must be dropped rather than sent as a key
  // press.
  EXPECT_TRUE(Translate(KeyEvent(true, SDL_SCANCODE_UNKNOWN, KMOD_NONE)).empty());
}

TEST(SdlEventTranslatorTest, SizeSequenceDropsRepeatsAndKeepsMinimiseRestore) {
  // expected lists the messages of this step alone; an empty list means the event must be
  // swallowed.
  struct Step {
    const char* name;
    SDL_Event event;
    SdlWindowFacts facts;
    std::vector<Message> expected;
  };
  // Each row depends on what the rows before it reported. Maximising reports 1920 x 1080 at once,
  // so the size change that follows is a repeat. Minimising reports 0 x 0 whatever the facts say,
  // and sizes are then ignored. The restore gives 1920 x 1080 again and must be reported, because
  // the minimise came in between. The maximized flag in the facts decides between kSizeMaximized
  // and kSizeRestored.
  const Step steps[] = {
      {"shown", WindowEvent(SDL_WINDOWEVENT_SHOWN), Facts(800, 600), {MakeSizeMessage(kSizeRestored, 800, 600)}},
      {"same size again", WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600), Facts(800, 600), {}},
      {"resized", WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 1024, 768), Facts(1024, 768),
       {MakeSizeMessage(kSizeRestored, 1024, 768)}},
      {"maximised", WindowEvent(SDL_WINDOWEVENT_MAXIMIZED), Facts(1920, 1080, true),
       {MakeSizeMessage(kSizeMaximized, 1920, 1080)}},
      {"its size change", WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 1920, 1080), Facts(1920, 1080, true), {}},
      {"minimised", WindowEvent(SDL_WINDOWEVENT_MINIMIZED), Facts(1920, 1080, true, true),
       {MakeSizeMessage(kSizeMinimized, 0, 0)}},
      {"minimised twice", WindowEvent(SDL_WINDOWEVENT_MINIMIZED), Facts(1920, 1080, true, true), {}},
      {"size while minimised", WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 1, 1), Facts(1, 1, true, true), {}},
      {"restored to maximised", WindowEvent(SDL_WINDOWEVENT_RESTORED), Facts(1920, 1080, true),
       {MakeSizeMessage(kSizeMaximized, 1920, 1080)}},
      {"restored to normal", WindowEvent(SDL_WINDOWEVENT_RESTORED), Facts(1024, 768),
       {MakeSizeMessage(kSizeRestored, 1024, 768)}},
      {"another window", WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 10, 10, kWindowId + 1), Facts(1024, 768), {}},
  };
  SdlEventTranslator translator;
  for (const Step& step : steps) {
    const std::vector<Message> out = Translate(translator, step.event, step.facts);
    // ASSERT, because the loop below indexes expected with the positions of out.
    ASSERT_EQ(out.size(), step.expected.size()) << step.name;
    for (size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(out[i].kind, step.expected[i].kind) << step.name;
      EXPECT_EQ(out[i].wParam, step.expected[i].wParam) << step.name;
      EXPECT_EQ(out[i].lParam, step.expected[i].lParam) << step.name;
    }
  }
}

TEST(SdlEventTranslatorTest, OneMessageEvents) {
  // Makes an event that belongs to no window, where the type is all that counts.
  auto plain = [](SDL_EventType type) {
    SDL_Event e{};
    e.type = type;
    return e;
  };
  struct Case {
    const char* name;
    SDL_Event event;
    MessageKind kind;
    uint64_t wParam;
  };
  // SDL_QUIT becomes a Close and not a Quit, the same message as the close button gives. For
  // ActivateApp, wParam tells focus gained (1) from lost (0).
  const Case cases[] = {
      {"focus gained", WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED), MessageKind::ActivateApp, 1},
      {"focus lost", WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST), MessageKind::ActivateApp, 0},
      {"close button", WindowEvent(SDL_WINDOWEVENT_CLOSE), MessageKind::Close, 0},
      {"exposed", WindowEvent(SDL_WINDOWEVENT_EXPOSED), MessageKind::Paint, 0},
      {"quit request", plain(SDL_QUIT), MessageKind::Close, 0},
      {"going to background", plain(SDL_APP_WILLENTERBACKGROUND), MessageKind::PowerBroadcast, kPowerQuerySuspend},
      {"back in foreground", plain(SDL_APP_DIDENTERFOREGROUND), MessageKind::PowerBroadcast, kPowerResumeSuspend},
  };
  for (const Case& c : cases) {
    const std::vector<Message> out = Translate(c.event);
    ASSERT_EQ(out.size(), 1u) << c.name;
    EXPECT_EQ(out[0].kind, c.kind) << c.name;
    EXPECT_EQ(out[0].wParam, c.wParam) << c.name;
  }
  // The same close that gives a message above gives none when it names another window.
  EXPECT_TRUE(Translate(WindowEvent(SDL_WINDOWEVENT_CLOSE, 0, 0, kWindowId + 1)).empty());
  EXPECT_TRUE(Translate(WindowEvent(SDL_WINDOWEVENT_MOVED, 5, 5)).empty());
}

TEST(SdlEventTranslatorTest, MotionIsAPositionOrRawDeltaByMode) {
  // An SDL motion event holds both the position and the step since the last one. The four values
  // differ, so reading the wrong pair shows.
  SDL_Event e{};
  e.type = SDL_MOUSEMOTION;
  e.motion.x = 300;
  e.motion.y = 40;
  e.motion.xrel = -6;
  e.motion.yrel = 9;

  std::vector<Message> out = Translate(e, Facts());
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].kind, MessageKind::MouseMove);
  EXPECT_EQ(GetXParam(out[0].lParam), 300);
  EXPECT_EQ(GetYParam(out[0].lParam), 40);

  // The same event again, with just the relative mouse flag turned on.
  out = Translate(e, Facts(800, 600, false, false, true));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].kind, MessageKind::Input);
  EXPECT_EQ(GetXParam(out[0].lParam), -6);
  EXPECT_EQ(GetYParam(out[0].lParam), 9);
}

TEST(SdlEventTranslatorTest, Buttons) {
  // xButton is 0 for left, middle and right: their messages must leave the high word of wParam
  // empty.
  struct Case {
    Uint8 button;
    bool down;
    MessageKind kind;
    int xButton;
  };
  // SDL numbers the middle button 2 and the right one 3, so code that assumed left, right, middle
  // would swap them and fail here. The extra buttons are 4 and 5 in SDL but 1 and 2 in the
  // message.
  const Case cases[] = {
      {SDL_BUTTON_LEFT, true, MessageKind::LButtonDown, 0},   {SDL_BUTTON_LEFT, false, MessageKind::LButtonUp, 0},
      {SDL_BUTTON_MIDDLE, true, MessageKind::MButtonDown, 0}, {SDL_BUTTON_MIDDLE, false, MessageKind::MButtonUp, 0},
      {SDL_BUTTON_RIGHT, true, MessageKind::RButtonDown, 0},  {SDL_BUTTON_RIGHT, false, MessageKind::RButtonUp, 0},
      {SDL_BUTTON_X1, true, MessageKind::XButtonDown, 1},     {SDL_BUTTON_X1, false, MessageKind::XButtonUp, 1},
      {SDL_BUTTON_X2, true, MessageKind::XButtonDown, 2},     {SDL_BUTTON_X2, false, MessageKind::XButtonUp, 2},
  };
  for (const Case& c : cases) {
    SDL_Event e{};
    e.type = c.down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = c.button;
    e.button.x = 12;
    // Above the client area, as in a drag that leaves the window; it must come back as -3 and not
    // 65533.
    e.button.y = -3;
    const std::vector<Message> out = Translate(e);
    // The cast prints the button as a number; a Uint8 would be printed as a character.
    ASSERT_EQ(out.size(), 1u) << int(c.button);
    EXPECT_EQ(out[0].kind, c.kind) << int(c.button);
    EXPECT_EQ(GetXParam(out[0].lParam), 12);
    EXPECT_EQ(GetYParam(out[0].lParam), -3);
    EXPECT_EQ(GetXButton(out[0].wParam), c.xButton) << int(c.button);
  }
}

TEST(SdlEventTranslatorTest, WheelNotchesAre120) {
  struct Case {
    float preciseY;
    Uint32 direction;
    int delta;  // 0: no message
  };
  // One notch is 120, so -2.0 gives -240 and half a notch gives 60. The flipped direction reverses
  // the sign.
  const Case cases[] = {
      {1.0f, SDL_MOUSEWHEEL_NORMAL, 120}, {-2.0f, SDL_MOUSEWHEEL_NORMAL, -240}, {1.0f, SDL_MOUSEWHEEL_FLIPPED, -120},
      {0.5f, SDL_MOUSEWHEEL_NORMAL, 60},  {0.0f, SDL_MOUSEWHEEL_NORMAL, 0},
  };
  for (const Case& c : cases) {
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.preciseY = c.preciseY;
    // The whole-number field drops fractions: 0.5 becomes 0 here, so the expected 60 can only come
    // from preciseY.
    e.wheel.y = static_cast<Sint32>(c.preciseY);
    e.wheel.direction = c.direction;
    e.wheel.mouseX = 30;
    e.wheel.mouseY = 40;
    const std::vector<Message> out = Translate(e);
    // No movement must give no message at all, not one with a delta of 0.
    if (c.delta == 0) {
      EXPECT_TRUE(out.empty()) << c.preciseY;
      continue;
    }
    ASSERT_EQ(out.size(), 1u) << c.preciseY;
    EXPECT_EQ(out[0].kind, MessageKind::MouseWheel);
    EXPECT_EQ(GetWheelDelta(out[0].wParam), c.delta) << c.preciseY;
    EXPECT_EQ(GetXParam(out[0].lParam), 30);
  }
}

TEST(SdlEventTranslatorTest, TextBecomesUtf16CharMessages) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  // The four characters take one, two, three and four bytes, so every UTF-8 length is covered. Ten
  // bytes and the terminator fit in the event's 32-byte text field.
  std::strcpy(e.text.text, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");  // a, e-acute, euro, emoji
  const std::vector<Message> out = Translate(e);
  std::vector<uint64_t> units;
  for (const Message& m : out) {
    EXPECT_EQ(m.kind, MessageKind::Char);
    units.push_back(m.wParam);
  }
  // Four characters give five messages, as the last lies above 0xFFFF and needs a surrogate pair:
  // 0x1F600 - 0x10000 = 0xF600, whose upper ten bits 0x3D give 0xD83D and lower ten bits 0x200
  // give 0xDE00.
  EXPECT_EQ(units, (std::vector<uint64_t>{0x61, 0xE9, 0x20AC, 0xD83D, 0xDE00}));
}

TEST(Utf8DecodeTest, MalformedInputBecomesReplacementCharacters) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<uint16_t> units;
  };
  // A bad sequence gives one 0xFFFD as a whole, not one for each byte: the three bytes of the
  // surrogate give a single unit. A byte that cuts a sequence short is not lost, so the A after E2
  // 82 is still decoded. The literals are split there because A, b and c would otherwise be read
  // as part of the hex escape. The last row is valid and marks the upper limit: 0x10FFFF - 0x10000
  // = 0xFFFFF fills both halves of the pair.
  const Case cases[] = {
      {"truncated at the end", "\xC3", {0xFFFD}},
      {"truncated before ASCII", "\xE2\x82" "A", {0xFFFD, 'A'}},
      {"stray continuation", "\x80" "b", {0xFFFD, 'b'}},
      {"overlong slash", "\xC0\xAF", {0xFFFD}},
      {"encoded surrogate", "\xED\xA0\x80", {0xFFFD}},
      {"past U+10FFFF", "\xF4\x90\x80\x80", {0xFFFD}},
      {"invalid lead byte", "\xFF" "c", {0xFFFD, 'c'}},
      {"largest code point", "\xF4\x8F\xBF\xBF", {0xDBFF, 0xDFFF}},
  };
  for (const Case& c : cases) {
    // New for each case, since the function appends to what is already there.
    std::vector<uint16_t> units;
    AppendUtf16FromUtf8(c.text.c_str(), units);
    EXPECT_EQ(units, c.units) << c.name;
  }
}

}  // namespace
}  // namespace platform
