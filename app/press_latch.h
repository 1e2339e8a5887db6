#pragma once

#include <cstdint>

#include "platform/keyboard.h"
#include "platform/message.h"
#include "platform/mouse.h"

// Frames sample the button and key state once; on a slow machine a short
// click or key tap (press and release both between two frames) would never
// be seen. The latch keeps each press down for the frame that reads it.
class PressLatch {
 public:
  // Every message given to the keyboard or the mouse (only KeyDown presses a
  // key: Alt combinations never reach the keyboard). When the window loses
  // the focus the keyboard lets go of every key, but the mouse keeps its
  // buttons, whose releases then go to another window: each button counts
  // as up from then on until a message of its own arrives.
  void Record(const platform::Message& message);
  // Once per frame, before the frame reads the states: presses since the
  // last read show as down, and a press shown only by the latch is taken
  // away again at the next read. A button pressed again after a read that
  // showed it down shows up for one read first.
  void ReadInto(platform::Mouse::State& mouse, platform::Keyboard::State& keys);
  void Reset() { *this = PressLatch{}; }

 private:
  uint32_t unreadButtons_ = 0, latchedButtons_ = 0, lostButtons_ = 0;
  // Buttons the last read showed, and those it showed up though down.
  uint32_t shownButtons_ = 0, hiddenButtons_ = 0;
  platform::Keyboard::State unreadKeys_, latchedKeys_;
};
