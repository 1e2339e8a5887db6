#include "app/press_latch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "platform/message.h"
#include "platform/mouse.h"

namespace {

using platform::Message;
using platform::MessageKind;
using Tracker = platform::MouseButtonStateTracker;

// The game's input path without a window: messages update the devices and
// the latch, the mouse state is copied on mouse messages only, and a frame
// samples once.
class InputPath {
 public:
  void Send(const Message& message) {
    platform::Keyboard::ProcessMessage(message);
    platform::Mouse::ProcessMessage(message);
    latch.Record(message);
    if (message.kind != MessageKind::KeyDown && message.kind != MessageKind::KeyUp &&
        message.kind != MessageKind::ActivateApp) {
      mouseState = mouse.GetState();
    }
  }
  void Frame() {
    keyState = keyboard.GetState();
    latch.ReadInto(mouseState, keyState);
    buttons.Update(mouseState);
    keys.Update(keyState);
  }

  platform::Mouse mouse;
  platform::Keyboard keyboard;
  PressLatch latch;
  platform::Mouse::State mouseState;
  platform::Keyboard::State keyState;
  Tracker buttons;
  platform::KeyboardStateTracker keys;
};

Message Left(bool down) { return platform::MakeMouseMessage(down ? MessageKind::LButtonDown : MessageKind::LButtonUp, 5, 5); }
Message Key(bool down) { return platform::MakeKeyMessage(down ? MessageKind::KeyDown : MessageKind::KeyUp, 'E', false, false); }

struct ButtonCase {
  std::string name;
  // Per frame: the left-button messages (true = down) sent before it.
  std::vector<std::vector<bool>> before;
  std::vector<Tracker::ButtonState> seen;
};

class LeftButton : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(LeftButton, EachFrameSeesTheTransitions) {
  InputPath path;
  const ButtonCase& c = GetParam();
  for (size_t frame = 0; frame < c.before.size(); ++frame) {
    for (bool down : c.before[frame]) path.Send(Left(down));
    path.Frame();
    EXPECT_EQ(path.buttons.leftButton, c.seen[frame]) << "frame " << frame;
  }
}

INSTANTIATE_TEST_SUITE_P(
    PressLatch, LeftButton,
    ::testing::Values(
        ButtonCase{"ClickWithinOneFrame", {{true, false}, {}, {}}, {Tracker::PRESSED, Tracker::RELEASED, Tracker::UP}},
        ButtonCase{"HeldButton", {{true}, {}, {}, {false}, {}},
                   {Tracker::PRESSED, Tracker::HELD, Tracker::HELD, Tracker::RELEASED, Tracker::UP}},
        // The second press is a press of its own, one frame later.
        ButtonCase{"ReleasedThenPressedAgainBeforeTheLatchedFrameEnds",
                   {{true, false}, {true}, {}, {}}, {Tracker::PRESSED, Tracker::RELEASED, Tracker::PRESSED, Tracker::HELD}},
        ButtonCase{"TwoClicksInTwoFramesAreTwoPresses",
                   {{true, false}, {true, false}, {}, {}},
                   {Tracker::PRESSED, Tracker::RELEASED, Tracker::PRESSED, Tracker::RELEASED}},
        ButtonCase{"SecondQuickClickAfterTheFirstWasSeen",
                   {{true, false}, {}, {true, false}, {}},
                   {Tracker::PRESSED, Tracker::RELEASED, Tracker::PRESSED, Tracker::RELEASED}}),
    [](const auto& info) { return info.param.name; });

TEST(PressLatch, ExtraButtonsAreLatchedLikeTheLeftOne) {
  InputPath path;
  path.Send(platform::MakeXButtonMessage(MessageKind::XButtonDown, 2, 1, 1));
  path.Send(platform::MakeXButtonMessage(MessageKind::XButtonUp, 2, 1, 1));
  path.Send(platform::MakeMouseMessage(MessageKind::RButtonDown, 1, 1));
  path.Send(platform::MakeMouseMessage(MessageKind::RButtonUp, 1, 1));
  path.Frame();
  EXPECT_EQ(path.buttons.xButton2, Tracker::PRESSED);
  EXPECT_EQ(path.buttons.rightButton, Tracker::PRESSED);
  EXPECT_EQ(path.buttons.xButton1, Tracker::UP);
  EXPECT_TRUE(path.mouseState.rightButton);  // what the player system reads during the frame
  path.Frame();
  EXPECT_EQ(path.buttons.xButton2, Tracker::RELEASED);
  EXPECT_FALSE(path.mouseState.rightButton);
}

TEST(PressLatch, AKeyTapWithinOneFrameIsPressedOnceThenReleased) {
  InputPath path;
  path.Send(Key(true));
  path.Send(Key(false));
  path.Frame();
  EXPECT_TRUE(path.keys.IsKeyPressed('E'));
  EXPECT_TRUE(path.keyState.IsKeyDown('E'));
  path.Frame();
  EXPECT_FALSE(path.keys.IsKeyPressed('E'));
  EXPECT_TRUE(path.keys.IsKeyReleased('E'));
  path.Frame();
  EXPECT_FALSE(path.keys.IsKeyReleased('E'));
  EXPECT_TRUE(path.keyState.IsKeyUp('E'));
}

TEST(PressLatch, AHeldKeyIsPressedOnlyInItsFirstFrame) {
  InputPath path;
  path.Send(Key(true));
  path.Frame();
  EXPECT_TRUE(path.keys.IsKeyPressed('E'));
  path.Send(platform::MakeKeyMessage(MessageKind::KeyDown, 'E', false, true));  // auto-repeat
  path.Frame();
  EXPECT_FALSE(path.keys.IsKeyPressed('E'));
  EXPECT_TRUE(path.keyState.IsKeyDown('E'));
  path.Send(Key(false));
  path.Frame();
  EXPECT_TRUE(path.keys.IsKeyReleased('E'));
}

TEST(PressLatch, LosingFocusDropsATapNotYetSeen) {
  InputPath path;
  path.Send(Key(true));
  path.Send(platform::MakeActivateAppMessage(false));
  path.Frame();
  EXPECT_FALSE(path.keys.IsKeyPressed('E'));
  EXPECT_TRUE(path.keyState.IsKeyUp('E'));
}

// The mouse keeps its buttons when the focus goes, and their releases go
// to another window: until a button's own message comes, it is up.
TEST(PressLatch, AButtonHeldWhenTheFocusWentIsUpUntilItsOwnMessageComes) {
  InputPath path;
  const auto move = platform::MakeMouseMessage(MessageKind::MouseMove, 2, 2);
  path.Send(Left(true));
  path.Send(platform::MakeMouseMessage(MessageKind::RButtonDown, 1, 1));
  path.Frame();
  EXPECT_EQ(path.buttons.rightButton, Tracker::PRESSED);

  path.Send(platform::MakeActivateAppMessage(false));
  path.Send(platform::MakeActivateAppMessage(true));
  path.Send(move);
  path.Frame();
  EXPECT_EQ(path.buttons.rightButton, Tracker::RELEASED);
  EXPECT_EQ(path.buttons.leftButton, Tracker::RELEASED);
  EXPECT_FALSE(path.mouseState.rightButton);
  path.Send(move);
  path.Frame();
  EXPECT_EQ(path.buttons.rightButton, Tracker::UP);

  path.Send(Left(true));
  path.Send(move);
  path.Frame();
  EXPECT_EQ(path.buttons.leftButton, Tracker::PRESSED);
  EXPECT_EQ(path.buttons.rightButton, Tracker::UP);
  path.Send(platform::MakeMouseMessage(MessageKind::RButtonUp, 1, 1));
  path.Send(platform::MakeMouseMessage(MessageKind::RButtonDown, 1, 1));
  path.Frame();
  EXPECT_EQ(path.buttons.rightButton, Tracker::PRESSED);
  EXPECT_EQ(path.buttons.leftButton, Tracker::HELD);
}

TEST(PressLatch, ResetForgetsUnreadPresses) {
  InputPath path;
  path.Send(Left(true));
  path.Send(Left(false));
  path.latch.Reset();
  path.Frame();
  EXPECT_EQ(path.buttons.leftButton, Tracker::UP);
}

}  // namespace
