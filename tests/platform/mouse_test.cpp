/*
 * Drives Mouse with hand-made messages and checks the state it reports, then checks
 * MouseButtonStateTracker, which compares successive states to tell a fresh press from a held
 * button. Messages go in through the static ProcessMessage, which reaches the one live Mouse, and
 * the result is read with GetState. Only one Mouse may exist at a time, so the tests keep theirs
 * local and it is gone before the next test starts. ScriptedWindow records the mode requests that
 * Mouse passes on to its window.
 */
#include "platform/mouse.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/scripted_window.h"

namespace platform {
namespace {

using Mode = Mouse::Mode;

// Filled by position in the step table, so the field order matters: {1, 0, 1, 0, 0, 15, 25, 0} is
// left and right down at (15, 25) with the wheel at 0.
struct Expected {
  bool left, middle, right, x1, x2;
  int x, y, wheel;
};

// Uses EXPECT rather than ASSERT, so one wrong step reports every field that differs, along with
// the step's name.
void ExpectState(const Mouse::State& s, const Expected& e, const char* step) {
  EXPECT_EQ(s.leftButton, e.left) << step;
  EXPECT_EQ(s.middleButton, e.middle) << step;
  EXPECT_EQ(s.rightButton, e.right) << step;
  EXPECT_EQ(s.xButton1, e.x1) << step;
  EXPECT_EQ(s.xButton2, e.x2) << step;
  EXPECT_EQ(s.x, e.x) << step;
  EXPECT_EQ(s.y, e.y) << step;
  EXPECT_EQ(s.scrollWheelValue, e.wheel) << step;
}

TEST(MouseTest, AbsoluteModeFollowsMessagesStepByStep) {
  struct Step {
    const char* name;
    Message message;
    Expected after;
  };
  // The steps build on each other, so inserting or moving one changes what the later ones must
  // expect. Wheel messages carry (500, 500), but the position stays at (16, 25). The wheel total
  // runs 120, 240, then 240 - 360 = -120.
  const Step steps[] = {
      {"move", MakeMouseMessage(MessageKind::MouseMove, 10, 20), {0, 0, 0, 0, 0, 10, 20, 0}},
      {"left down moves too", MakeMouseMessage(MessageKind::LButtonDown, 15, 25), {1, 0, 0, 0, 0, 15, 25, 0}},
      {"right down", MakeMouseMessage(MessageKind::RButtonDown, 15, 25), {1, 0, 1, 0, 0, 15, 25, 0}},
      {"middle down", MakeMouseMessage(MessageKind::MButtonDown, 16, 25), {1, 1, 1, 0, 0, 16, 25, 0}},
      {"extra 2 down", MakeXButtonMessage(MessageKind::XButtonDown, 2, 16, 25), {1, 1, 1, 0, 1, 16, 25, 0}},
      {"extra 1 down", MakeXButtonMessage(MessageKind::XButtonDown, 1, 16, 25), {1, 1, 1, 1, 1, 16, 25, 0}},
      {"extra 2 up", MakeXButtonMessage(MessageKind::XButtonUp, 2, 16, 25), {1, 1, 1, 1, 0, 16, 25, 0}},
      {"wheel up", MakeWheelMessage(120, 500, 500), {1, 1, 1, 1, 0, 16, 25, 120}},
      {"wheel accumulates", MakeWheelMessage(120, 500, 500), {1, 1, 1, 1, 0, 16, 25, 240}},
      {"wheel down", MakeWheelMessage(-360, 500, 500), {1, 1, 1, 1, 0, 16, 25, -120}},
      {"drag outside the client area", MakeMouseMessage(MessageKind::MouseMove, -3, -4), {1, 1, 1, 1, 0, -3, -4, -120}},
      {"left up", MakeMouseMessage(MessageKind::LButtonUp, 1, 2), {0, 1, 1, 1, 0, 1, 2, -120}},
      {"middle up", MakeMouseMessage(MessageKind::MButtonUp, 1, 2), {0, 0, 1, 1, 0, 1, 2, -120}},
      {"right up", MakeMouseMessage(MessageKind::RButtonUp, 1, 2), {0, 0, 0, 1, 0, 1, 2, -120}},
      {"hover carries a position", MakeMouseMessage(MessageKind::MouseHover, 7, 8), {0, 0, 0, 1, 0, 7, 8, -120}},
      {"raw motion is ignored in absolute mode", MakeInputMessage(50, 50), {0, 0, 0, 1, 0, 7, 8, -120}},
      {"keys are not mouse input", MakeKeyMessage(MessageKind::KeyDown, 0x41, false, false), {0, 0, 0, 1, 0, 7, 8, -120}},
  };
  Mouse mouse;
  for (const Step& step : steps) {
    Mouse::ProcessMessage(step.message);
    ExpectState(mouse.GetState(), step.after, step.name);
    EXPECT_EQ(mouse.GetState().positionMode, Mode::Absolute);
  }
  // The total is -120 at this point, so a zero can only come from the reset.
  mouse.ResetScrollWheelValue();
  EXPECT_EQ(mouse.GetState().scrollWheelValue, 0);
}

TEST(MouseTest, RelativeModeHandsOutEachMotionOnce) {
  Mouse mouse;
  // Sets the absolute position that must reappear after the spell in relative mode.
  Mouse::ProcessMessage(MakeMouseMessage(MessageKind::MouseMove, 100, 200));
  mouse.SetMode(Mode::Relative);
  EXPECT_EQ(mouse.GetState().positionMode, Mode::Relative);

  // Motions add up until they are read: 5 + 2 = 7 and -3 + 1 = -2.
  Mouse::ProcessMessage(MakeInputMessage(5, -3));
  Mouse::ProcessMessage(MakeInputMessage(2, 1));
  Mouse::ProcessMessage(MakeMouseMessage(MessageKind::MouseMove, 900, 900));  // position means nothing here
  Mouse::ProcessMessage(MakeMouseMessage(MessageKind::LButtonDown, 900, 900));
  Mouse::State s = mouse.GetState();
  EXPECT_EQ(s.x, 7);
  EXPECT_EQ(s.y, -2);
  EXPECT_TRUE(s.leftButton);

  // The read above used up the motion, so a second read with nothing in between gives zero.
  s = mouse.GetState();
  EXPECT_EQ(s.x, 0);
  EXPECT_EQ(s.y, 0);

  // Motion gathered but not read is dropped by a mode switch; the absolute
  // position is the last one seen in absolute mode.
  Mouse::ProcessMessage(MakeInputMessage(4, 4));
  mouse.SetMode(Mode::Absolute);
  s = mouse.GetState();
  EXPECT_EQ(s.x, 100);
  EXPECT_EQ(s.y, 200);
  // Neither the unread 4 nor the absolute 100 may show up as motion on the way back.
  mouse.SetMode(Mode::Relative);
  EXPECT_EQ(mouse.GetState().x, 0);
}

TEST(MouseTest, SingletonLifecycle) {
  EXPECT_EQ(Mouse::Get(), nullptr);
  // With no Mouse alive the press must be dropped, not kept for the one created next, whose left
  // button is checked below.
  Mouse::ProcessMessage(MakeMouseMessage(MessageKind::LButtonDown, 1, 1));  // nobody listening
  {
    Mouse mouse;
    EXPECT_EQ(Mouse::Get(), &mouse);
    EXPECT_FALSE(mouse.GetState().leftButton);
    // The failed construction must also leave the first Mouse registered, which the next line
    // checks.
    EXPECT_THROW(Mouse second, std::logic_error);
    EXPECT_EQ(Mouse::Get(), &mouse);
  }
  EXPECT_EQ(Mouse::Get(), nullptr);
}

TEST(MouseTest, ModeReachesTheWindow) {
  ScriptedWindow window({"t", "c", 640, 480});
  Mouse mouse;
  mouse.SetMode(Mode::Relative);  // before a window is known
  // Passes on the mode chosen earlier, which accounts for the first recorded call.
  mouse.SetWindow(window);
  EXPECT_TRUE(window.relativeMouseMode());
  mouse.SetMode(Mode::Absolute);
  EXPECT_FALSE(window.relativeMouseMode());
  mouse.SetMode(Mode::Absolute);  // no change, no request
  EXPECT_EQ(window.calls(), (std::vector<std::string>{"SetRelativeMouseMode on", "SetRelativeMouseMode off"}));
}

TEST(MouseTest, ADestroyedWindowIsNoLongerSteered) {
  Mouse mouse;
  // Held by pointer so that the window can be destroyed while the Mouse lives on.
  auto first = std::make_unique<ScriptedWindow>(WindowDesc{"t", "c", 640, 480});
  mouse.SetWindow(*first);
  first.reset();
  // Would write through a dangling pointer if the window had not unhooked itself.
  mouse.SetMode(Mode::Relative);
  ScriptedWindow second({"t", "c", 640, 480});
  // The mode set while there was no window was remembered, and the new window receives it.
  mouse.SetWindow(second);
  EXPECT_TRUE(second.relativeMouseMode());
}

TEST(MouseButtonStateTrackerTest, TransitionsPerButton) {
  using T = MouseButtonStateTracker;
  struct Case {
    bool before, now;
    T::ButtonState expected;
  };
  const Case cases[] = {{false, false, T::UP}, {false, true, T::PRESSED}, {true, true, T::HELD}, {true, false, T::RELEASED}};
  // Each button on its own, so a mixed-up field shows.
  for (int button = 0; button < 5; ++button) {
    for (const Case& c : cases) {
      // Builds a state with just the button under test set, relying on a default State having its
      // buttons up. The pointers follow the same order as the array all below; the two must stay
      // in step, as button indexes both.
      auto state = [button](bool down) {
        Mouse::State s;
        bool* fields[] = {&s.leftButton, &s.middleButton, &s.rightButton, &s.xButton1, &s.xButton2};
        *fields[button] = down;
        return s;
      };
      // A fresh tracker for each case, so nothing carries over. With before true the first Update
      // already counts as a press, and the second then gives HELD.
      T tracker;
      tracker.Update(state(c.before));
      tracker.Update(state(c.now));
      const T::ButtonState all[] = {tracker.leftButton, tracker.middleButton, tracker.rightButton, tracker.xButton1,
                                    tracker.xButton2};
      for (int other = 0; other < 5; ++other) {
        EXPECT_EQ(all[other], other == button ? c.expected : T::UP)
            << "button " << button << " field " << other << " before " << c.before << " now " << c.now;
      }
      // The last state is the one from the newest Update, so it follows now and not before.
      EXPECT_EQ(tracker.GetLastState().leftButton, button == 0 && c.now);
    }
  }
}

TEST(MouseButtonStateTrackerTest, ResetMakesAHeldButtonAFreshPress) {
  MouseButtonStateTracker tracker;
  Mouse::State held;
  held.rightButton = true;
  held.x = 5;
  tracker.Update(held);
  tracker.Update(held);
  EXPECT_EQ(tracker.rightButton, MouseButtonStateTracker::HELD);
  tracker.Reset();
  EXPECT_EQ(tracker.rightButton, MouseButtonStateTracker::UP);
  EXPECT_FALSE(tracker.GetLastState().rightButton);
  EXPECT_EQ(tracker.GetLastState().x, 0);
  // The button never went up in the input, but Reset forgot the earlier state, so the same input
  // counts as a new press.
  tracker.Update(held);
  EXPECT_EQ(tracker.rightButton, MouseButtonStateTracker::PRESSED);
}

}  // namespace
}  // namespace platform
