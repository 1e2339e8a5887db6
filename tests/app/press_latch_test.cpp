#include "app/press_latch.h"

#include <gtest/gtest.h>

#include <ostream>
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
  // Per frame: the messages (true = down) sent before it.
  std::vector<std::vector<bool>> before;
  std::vector<Tracker::ButtonState> seen;
};

// Mouse buttons and keys take the same path: each case is played on the
// left button and on a key.
const std::vector<ButtonCase> kPressCases{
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
               {Tracker::PRESSED, Tracker::RELEASED, Tracker::PRESSED, Tracker::RELEASED}},
    // A double click on a slow frame: each press gets a frame of its own,
    // with the release between them in the frame after.
    ButtonCase{"TwoClicksWithinOneFrameAreTwoPresses",
               {{true, false, true, false}, {}, {}, {}, {}},
               {Tracker::PRESSED, Tracker::RELEASED, Tracker::PRESSED, Tracker::RELEASED, Tracker::UP}},
    ButtonCase{"ThreeClicksWithinOneFrameAreThreePresses",
               {{true, false, true, false, true, false}, {}, {}, {}, {}, {}},
               {Tracker::PRESSED, Tracker::RELEASED, Tracker::PRESSED, Tracker::RELEASED, Tracker::PRESSED,
                Tracker::RELEASED}},
    // The last of the presses stays down while it is held.
    ButtonCase{"AClickThenAHoldWithinOneFrame",
               {{true, false, true}, {}, {}, {}, {false}},
               {Tracker::PRESSED, Tracker::RELEASED, Tracker::PRESSED, Tracker::HELD, Tracker::RELEASED}},
    // Presses still queued when the next ones come are all played.
    ButtonCase{"TwoClicksThenTwoMoreInTheNextFrame",
               {{true, false, true, false}, {true, false, true, false}, {}, {}, {}, {}, {}, {}},
               {Tracker::PRESSED, Tracker::RELEASED, Tracker::PRESSED, Tracker::RELEASED, Tracker::PRESSED,
                Tracker::RELEASED, Tracker::PRESSED, Tracker::RELEASED}}};

// Test names print the case's name, not its bytes.
void PrintTo(const ButtonCase& c, std::ostream* out) { *out << c.name; }

std::string CaseName(const ::testing::TestParamInfo<ButtonCase>& info) { return info.param.name; }

// Sends the case's messages of one input before each frame and checks what
// the frame sees of that input.
void Play(const ButtonCase& c, Message (*message)(bool down), Tracker::ButtonState (*seen)(const InputPath& path)) {
  InputPath path;
  for (size_t frame = 0; frame < c.before.size(); ++frame) {
    for (bool down : c.before[frame]) path.Send(message(down));
    path.Frame();
    EXPECT_EQ(seen(path), c.seen[frame]) << "frame " << frame;
  }
}

Tracker::ButtonState LeftSeen(const InputPath& path) { return path.buttons.leftButton; }

class LeftButton : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(LeftButton, EachFrameSeesTheTransitions) { Play(GetParam(), Left, LeftSeen); }

INSTANTIATE_TEST_SUITE_P(PressLatch, LeftButton, ::testing::ValuesIn(kPressCases), CaseName);

// What the key tracker says of 'E' in a frame, in the button tracker's words.
Tracker::ButtonState KeySeen(const InputPath& path) {
  if (path.keys.IsKeyPressed('E')) return Tracker::PRESSED;
  if (path.keys.IsKeyReleased('E')) return Tracker::RELEASED;
  return path.keyState.IsKeyDown('E') ? Tracker::HELD : Tracker::UP;
}

class KeyE : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(KeyE, EachFrameSeesTheTransitions) { Play(GetParam(), Key, KeySeen); }

INSTANTIATE_TEST_SUITE_P(PressLatch, KeyE, ::testing::ValuesIn(kPressCases), CaseName);

// Two buttons double-clicked in the same frame: each shows both presses.
TEST(PressLatch, TwoButtonsClickedTwiceEachWithinOneFrame) {
  InputPath path;
  const auto right = [](bool down) {
    return platform::MakeMouseMessage(down ? MessageKind::RButtonDown : MessageKind::RButtonUp, 5, 5);
  };
  for (int click = 0; click < 2; ++click) {
    path.Send(Left(true));
    path.Send(right(true));
    path.Send(Left(false));
    path.Send(right(false));
  }
  int leftPresses = 0, rightPresses = 0;
  for (int frame = 0; frame < 6; ++frame) {
    path.Frame();
    leftPresses += path.buttons.leftButton == Tracker::PRESSED ? 1 : 0;
    rightPresses += path.buttons.rightButton == Tracker::PRESSED ? 1 : 0;
  }
  EXPECT_EQ(leftPresses, 2);
  EXPECT_EQ(rightPresses, 2);
  EXPECT_FALSE(path.mouseState.leftButton);
  EXPECT_FALSE(path.mouseState.rightButton);
}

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

// A held key repeats its KeyDown; only the first is a press, however many
// repeats a frame gathers.
TEST(PressLatch, KeyRepeatsAreNoPressesOfTheirOwn) {
  InputPath path;
  const auto repeat = platform::MakeKeyMessage(MessageKind::KeyDown, 'E', false, true);
  path.Send(Key(true));
  path.Send(repeat);
  path.Send(repeat);
  path.Frame();
  EXPECT_TRUE(path.keys.IsKeyPressed('E'));
  for (int frame = 0; frame < 3; ++frame) {
    path.Send(repeat);
    path.Send(repeat);
    path.Frame();
    EXPECT_FALSE(path.keys.IsKeyPressed('E')) << "frame " << frame;
    EXPECT_FALSE(path.keys.IsKeyReleased('E')) << "frame " << frame;
    EXPECT_TRUE(path.keyState.IsKeyDown('E'));
  }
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
