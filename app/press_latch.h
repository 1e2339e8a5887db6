#pragma once

#include <array>
#include <cstdint>

#include "platform/keyboard.h"
#include "platform/message.h"
#include "platform/mouse.h"

// Frames sample the button and key state once; on a slow machine a short
// click or key tap (press and release both between two frames) would never
// be seen, and two of them would be one. The latch queues every press of a
// button or key and gives each a frame of its own.
class PressLatch {
 public:
  // Every message given to the keyboard or the mouse (only KeyDown presses a
  // key, and not its repeats: Alt combinations never reach the keyboard).
  // When the window loses the focus the keyboard lets go of every key, and
  // presses of keys not yet read are dropped; the mouse keeps its buttons,
  // whose releases then go to another window: each button counts as up from
  // then on until a message of its own arrives.
  void Record(const platform::Message& message);
  // Once per frame, before the frame reads the states. A queued press shows
  // as down for one read; when the read before showed that input down, this
  // read shows it up first (the release between the two presses) and the
  // next shows the press. Without queued presses the device's state shows.
  // `mouse` is the state the mouse messages last copied, which this read
  // changes in place: until a mouse message copies it again, the buttons'
  // state is the one the last read found.
  void ReadInto(platform::Mouse::State& mouse, platform::Keyboard::State& keys);
  void Reset() { *this = PressLatch{}; }

 private:
  // One button or key: its presses not shown yet, and whether the last read
  // showed it down.
  struct Presses {
    std::uint32_t queued = 0;
    bool shownDown = false;

    void Add();
    // What this read shows, from whether the input is down now.
    bool Show(bool down);
  };

  static constexpr int kButtons = 5;
  static constexpr int kKeys = 256;

  std::array<Presses, kButtons> buttons_{};
  // Each button as the last read found it down or up, and those that count
  // as up since the focus went.
  std::array<bool, kButtons> buttonsDown_{};
  std::array<bool, kButtons> buttonsLost_{};
  // Whether a mouse message copied the mouse state since the last read.
  bool mouseCopied_ = false;
  std::array<Presses, kKeys> keys_{};
};
