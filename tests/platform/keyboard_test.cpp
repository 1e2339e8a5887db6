/*
 * Feeds window messages to the keyboard and compares the resulting key states, then does the same
 * for the tracker that finds changes between frames. Messages go through a static function to the
 * one keyboard that exists at the time, and GetState returns the keys as 256 bits in eight 32-bit
 * words. The tracker needs no keyboard: it takes one state per frame and compares it with the
 * state of the frame before, so the order of updates matters.
 */
#include "platform/keyboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <stdexcept>
#include <vector>

namespace platform {
namespace {

// In these helpers the last argument marks auto-repeat; the system variants differ in the message
// kind and the flag before it.
Message Down(int key) { return MakeKeyMessage(MessageKind::KeyDown, key, false, false); }
Message Up(int key) { return MakeKeyMessage(MessageKind::KeyUp, key, false, false); }
Message SysDown(int key) { return MakeKeyMessage(MessageKind::SysKeyDown, key, true, false); }
Message SysUp(int key) { return MakeKeyMessage(MessageKind::SysKeyUp, key, true, false); }

// Builds a state directly, without a keyboard, in the same layout: key 65 sets bit 1 of word 2.
// Codes must lie in 0 to 255, since the index is not checked here.
Keyboard::State StateOf(std::initializer_list<int> keys) {
  Keyboard::State s;
  for (int k : keys) s.bits[k / 32] |= 1u << (k % 32);
  return s;
}

TEST(KeyboardTest, BitLayoutIsCodeModThirtyTwoOfWordCodeDivThirtyTwo) {
  Keyboard keyboard;
  Keyboard::ProcessMessage(Down(vk::A));       // 65: word 2, bit 1
  Keyboard::ProcessMessage(Down(vk::Escape));  // 27: word 0, bit 27
  Keyboard::ProcessMessage(Down(255));         // word 7, bit 31
  const Keyboard::State s = keyboard.GetState();
  EXPECT_EQ(s.bits[0], 1u << 27);
  EXPECT_EQ(s.bits[2], 1u << 1);
  EXPECT_EQ(s.bits[7], 1u << 31);
  // The untouched words are joined with OR, so one stray bit in any of them makes the result
  // nonzero.
  EXPECT_EQ(s.bits[1] | s.bits[3] | s.bits[4] | s.bits[5] | s.bits[6], 0u);
}

TEST(KeyboardTest, MessagesChangeKeyStateAsExpected) {
  struct Case {
    const char* name;
    std::vector<Message> messages;
    std::vector<int> down;
  };
  // System and normal messages share one bit per key, so either kind of release clears either kind
  // of press. The codes 256 and ~0 would turn into keys 0 and 255 if they were cut to eight bits,
  // and a Char message with the code of B must not press B.
  const Case cases[] = {
      {"press", {Down(vk::W)}, {vk::W}},
      {"press and release", {Down(vk::W), Up(vk::W)}, {}},
      {"two keys, one released", {Down(vk::W), Down(vk::Space), Up(vk::W)}, {vk::Space}},
      {"auto-repeat keeps the key down", {Down(vk::W), MakeKeyMessage(MessageKind::KeyDown, vk::W, false, true)}, {vk::W}},
      {"system key press is recorded", {SysDown(vk::Return)}, {vk::Return}},
      {"system key release clears a normal press", {Down(vk::D), SysUp(vk::D)}, {}},
      {"deactivation forgets every key", {Down(vk::W), Down(vk::F5), MakeActivateAppMessage(false)}, {}},
      {"activation forgets every key too", {Down(vk::W), MakeActivateAppMessage(true), Down(vk::S)}, {vk::S}},
      {"codes past 255 are ignored", {Message{MessageKind::KeyDown, 256, 0}, Message{MessageKind::KeyDown, ~0ull, 0}}, {}},
      {"other messages leave keys alone",
       {Down(vk::A), Message{MessageKind::Char, vk::B, 1}, MakeMouseMessage(MessageKind::LButtonDown, 1, 1)},
       {vk::A}},
  };
  for (const Case& c : cases) {
    // A new keyboard per case starts with no key down. The one from the previous round is already
    // destroyed, which matters because two cannot exist together.
    Keyboard keyboard;
    for (const Message& m : c.messages) Keyboard::ProcessMessage(m);
    const Keyboard::State s = keyboard.GetState();
    // The whole table is checked, not just the keys named in the case, so a message that sets a
    // wrong bit is caught too.
    for (int key = 0; key < 256; ++key) {
      const bool expected = std::find(c.down.begin(), c.down.end(), key) != c.down.end();
      EXPECT_EQ(s.IsKeyDown(key), expected) << c.name << ": key " << key;
      EXPECT_EQ(s.IsKeyUp(key), !expected) << c.name << ": key " << key;
    }
  }
}

TEST(KeyboardTest, CodesOutsideTheTableAreNeitherDownNorUp) {
  // With all bits set, down would be the answer for any code that reached the table, and for an
  // empty state it would be up. Codes outside get false both times; 256 / 32 = 8 would already be
  // past the last word.
  const Keyboard::State all = [] {
    Keyboard::State s;
    for (uint32_t& word : s.bits) word = ~0u;
    return s;
  }();
  for (int key : {-1, 256, 1000}) {
    EXPECT_FALSE(all.IsKeyDown(key)) << key;
    EXPECT_FALSE(Keyboard::State{}.IsKeyUp(key)) << key;
  }
}

TEST(KeyboardTest, MessagesWithoutAKeyboardAreDroppedAndResetClears) {
  // This press must be lost, not kept for later: the keyboard made next has to start with A up.
  Keyboard::ProcessMessage(Down(vk::A));  // nobody listening
  Keyboard keyboard;
  EXPECT_TRUE(keyboard.GetState().IsKeyUp(vk::A));
  Keyboard::ProcessMessage(Down(vk::A));
  keyboard.Reset();
  EXPECT_TRUE(keyboard.GetState().IsKeyUp(vk::A));
}

TEST(KeyboardTest, OnlyOneKeyboardAtATime) {
  {
    // The inner block ends the life of the first keyboard, which frees the place for the one
    // created after it.
    Keyboard first;
    EXPECT_THROW(Keyboard second, std::logic_error);
    // The failed second one must not have unhooked the first.
    Keyboard::ProcessMessage(Down(vk::Q));
    EXPECT_TRUE(first.GetState().IsKeyDown(vk::Q));
  }
  EXPECT_NO_THROW(Keyboard again);
}

TEST(KeyboardStateTrackerTest, FrameTransitions) {
  struct Frame {
    Keyboard::State now;
    std::vector<int> pressed, released;
  };
  // The frames build on one another, so changing one alters what the next must report. Pressed
  // means down now and up before: F5 counts in the third frame while the held Escape does not, and
  // Escape is released in the fourth while F5 is held.
  const Frame frames[] = {
      {StateOf({vk::Escape}), {vk::Escape}, {}},
      {StateOf({vk::Escape}), {}, {}},  // held
      {StateOf({vk::Escape, vk::F5}), {vk::F5}, {}},
      {StateOf({vk::F5}), {}, {vk::Escape}},
      {StateOf({}), {}, {vk::F5}},
      {StateOf({}), {}, {}},
      {StateOf({vk::A, 255}), {vk::A, 255}, {}},
  };
  KeyboardStateTracker tracker;
  int index = 0;
  for (const Frame& f : frames) {
    tracker.Update(f.now);
    for (int key = 0; key < 256; ++key) {
      const bool pressed = std::find(f.pressed.begin(), f.pressed.end(), key) != f.pressed.end();
      const bool released = std::find(f.released.begin(), f.released.end(), key) != f.released.end();
      EXPECT_EQ(tracker.IsKeyPressed(key), pressed) << "frame " << index << " key " << key;
      EXPECT_EQ(tracker.IsKeyReleased(key), released) << "frame " << index << " key " << key;
    }
    // After the update the tracker must hold the new state, because the next frame is compared
    // with it.
    EXPECT_EQ(tracker.lastState.IsKeyDown(vk::A), f.now.IsKeyDown(vk::A));
    ++index;
  }
}

TEST(KeyboardStateTrackerTest, ResetForgetsThePreviousFrame) {
  KeyboardStateTracker tracker;
  tracker.Update(StateOf({vk::Escape}));
  tracker.Reset();
  // Reset drops the reported presses along with the remembered state, so nothing of the earlier
  // Escape shows before the next update.
  EXPECT_FALSE(tracker.IsKeyPressed(vk::Escape));
  EXPECT_FALSE(tracker.lastState.IsKeyDown(vk::Escape));
  // Still held after the reset: seen as a fresh press.
  tracker.Update(StateOf({vk::Escape}));
  EXPECT_TRUE(tracker.IsKeyPressed(vk::Escape));
}

}  // namespace
}  // namespace platform
