/*
 * Feeds hand-built messages to a WindowProcedure and checks their effects from outside. Each test
 * creates a target, a scripted window and then the procedure, which is constructed on the target,
 * so the target has to be declared first to outlive it. Size and power messages end in calls on
 * the target, while full-screen switches, default handling and quitting are read back from the
 * window. Keyboard and mouse input is checked through objects that are never handed to the
 * procedure, and mouse results land in static members of Game that outlast a single test.
 */
#include "app/window_procedure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/entry.h"
#include "app/game.h"
#include "platform/keyboard.h"
#include "platform/mouse.h"
#include "platform/scripted_window.h"
#include "platform/virtual_keys.h"

namespace {

using platform::Message;
using platform::MessageKind;

// Writes every notification as text into one list, so a single vector comparison checks which
// calls came, how often, in what order and with what size. GetDefaultSize is a query and leaves no
// entry, so asking for the size cannot disturb an expected list.
class RecordingTarget : public WindowTarget {
 public:
  // The Alt+Enter case that returns to a window expects "SetOuterSize 1920x1080", so these numbers
  // and that text must change together. They differ from the 800x600 the windows are created with,
  // which shows where the restored size comes from.
  void GetDefaultSize(int& width, int& height) const override {
    width = 1920;
    height = 1080;
  }
  void OnWindowSizeChanged(platform::Window&, int width, int height) override {
    calls.push_back("size " + std::to_string(width) + "x" + std::to_string(height));
  }
  void OnSuspending() override { calls.push_back("suspend"); }
  void OnResuming() override { calls.push_back("resume"); }
  void Shutdown() override { calls.push_back("shutdown"); }

  std::vector<std::string> calls;
};

Message Size(uint64_t kind, int width, int height) { return platform::MakeSizeMessage(kind, width, height); }
Message Minimize() { return Size(platform::kSizeMinimized, 0, 0); }
// The same kind serves as an ordinary size change and as the end of a minimise; only the messages
// before it decide which. After Minimize() it yields "resume" and no size.
Message Restore(int width = 800, int height = 600) { return Size(platform::kSizeRestored, width, height); }
Message Power(uint64_t event) { return platform::MakePowerMessage(event); }
Message Plain(MessageKind kind) { return Message{kind}; }

struct Scenario {
  const char* name;
  std::vector<Message> messages;
  std::vector<std::string> expected;
};

TEST(WindowProcedure, SizeAndPowerStateMachine) {
  // Differs from the 800x600 of creation and from both drag sizes, 700x500 and 900x650, so "size
  // 1024x700" can only have come from the client area.
  const int clientWidth = 1024, clientHeight = 700;  // what ExitSizeMove reads back
  // Minimising and a power suspend share one paused state, so the target hears one "suspend" and
  // one "resume" however the two overlap. In the row that minimises, gets a power resume and then
  // restores, the power resume adds nothing because the window is still minimised; the restore
  // brings the "resume".
  const Scenario scenarios[] = {
      {"a size change is passed on", {Restore(1280, 720)}, {"size 1280x720"}},
      {"maximised sizes are passed on too", {Size(platform::kSizeMaximized, 1920, 1057)}, {"size 1920x1057"}},
      {"minimise pauses once", {Minimize(), Minimize()}, {"suspend"}},
      {"restore resumes and does not resize; the next size does",
       {Minimize(), Restore(), Restore(640, 480)},
       {"suspend", "resume", "size 640x480"}},
      {"dragging resizes once, at the end, with the client size",
       {Plain(MessageKind::EnterSizeMove), Restore(700, 500), Restore(900, 650), Plain(MessageKind::ExitSizeMove)},
       {"size 1024x700"}},
      {"power suspend pauses unless already suspended",
       {Power(platform::kPowerQuerySuspend), Power(platform::kPowerQuerySuspend)},
       {"suspend"}},
      {"power resume resumes a suspended game",
       {Power(platform::kPowerQuerySuspend), Power(platform::kPowerResumeSuspend)},
       {"suspend", "resume"}},
      {"power resume without a suspend does nothing", {Power(platform::kPowerResumeSuspend)}, {}},
      {"power resume while minimised keeps the game paused until restored",
       {Minimize(), Power(platform::kPowerResumeSuspend), Restore()},
       {"suspend", "resume"}},
      {"minimising after a power suspend does not pause again",
       {Power(platform::kPowerQuerySuspend), Minimize(), Restore()},
       {"suspend", "resume"}},
      {"destroy shuts the game down", {Plain(MessageKind::Destroy)}, {"shutdown"}},
  };
  for (const Scenario& scenario : scenarios) {
    // Built anew for each row, since a minimised, suspended or dragging state left by one row
    // would change the calls of the next.
    RecordingTarget target;
    platform::ScriptedWindow window(platform::WindowDesc{kWindowTitle, kWindowClassName, 800, 600});
    window.SetClientSize(clientWidth, clientHeight);
    WindowProcedure procedure(target);
    for (const Message& message : scenario.messages) procedure.Handle(window, message);
    EXPECT_EQ(target.calls, scenario.expected) << scenario.name;
  }
}

TEST(WindowProcedure, DestroyPostsQuitAndPowerCasesSkipTheDefaultProcedure) {
  RecordingTarget target;
  platform::ScriptedWindow window(platform::WindowDesc{kWindowTitle, kWindowClassName, 800, 600});
  WindowProcedure procedure(target);
  procedure.Handle(window, Power(platform::kPowerQuerySuspend));
  procedure.Handle(window, Power(platform::kPowerResumeSuspend));
  procedure.Handle(window, Power(10));  // another power event
  procedure.Handle(window, Plain(MessageKind::Paint));
  procedure.Handle(window, Plain(MessageKind::Destroy));

  // Five messages go in and three come through: the two power events the procedure answers itself
  // are missing, while Destroy is passed on as well as posting the quit. This has to be an ASSERT,
  // because the lines below index the list.
  ASSERT_EQ(window.defaultProcMessages().size(), 3u);
  EXPECT_EQ(window.defaultProcMessages()[0].wParam, 10u);
  EXPECT_EQ(window.defaultProcMessages()[1].kind, MessageKind::Paint);
  EXPECT_EQ(window.defaultProcMessages()[2].kind, MessageKind::Destroy);
  EXPECT_EQ(window.quitCode(), 0);
}

TEST(WindowProcedure, MinimumTrackingSize) {
  RecordingTarget target;
  platform::ScriptedWindow window(platform::WindowDesc{kWindowTitle, kWindowClassName, 800, 600});
  WindowProcedure procedure(target);
  procedure.Handle(window, Plain(MessageKind::GetMinMaxInfo));
  EXPECT_EQ(window.minTrackingWidth(), 320);
  EXPECT_EQ(window.minTrackingHeight(), 200);
}

TEST(WindowProcedure, AltEnterTogglesBorderlessFullScreen) {
  using platform::MakeKeyMessage;
  const Message altEnter = MakeKeyMessage(MessageKind::SysKeyDown, platform::vk::Return, true, false);
  // The last two arguments are the Alt flag and the repeat flag; only the latter differs from
  // altEnter.
  const Message altEnterRepeat = MakeKeyMessage(MessageKind::SysKeyDown, platform::vk::Return, true, true);
  struct Case {
    const char* name;
    std::vector<Message> messages;
    bool fullScreen;
    std::vector<std::string> windowCalls;
  } cases[] = {
      {"Alt+Enter goes full screen", {altEnter}, true, {"SetStyle BorderlessTopmost", "Show Maximized"}},
      {"held down it toggles once",
       {altEnter, altEnterRepeat, altEnterRepeat},
       true,
       {"SetStyle BorderlessTopmost", "Show Maximized"}},
      {"twice returns to a 1920x1080 window",
       {altEnter, altEnter},
       false,
       {"SetStyle BorderlessTopmost", "Show Maximized", "SetStyle Overlapped", "Show Normal", "SetOuterSize 1920x1080"}},
      {"Enter without Alt does nothing", {MakeKeyMessage(MessageKind::KeyDown, platform::vk::Return, false, false)},
       false, {}},
      {"F10 and other Alt combinations do nothing",
       {MakeKeyMessage(MessageKind::SysKeyDown, platform::vk::F10, false, false),
        MakeKeyMessage(MessageKind::SysKeyDown, 'F', true, false)},
       false,
       {}},
  };
  for (const Case& c : cases) {
    RecordingTarget target;
    platform::ScriptedWindow window(platform::WindowDesc{kWindowTitle, kWindowClassName, 800, 600});
    WindowProcedure procedure(target);
    for (const Message& message : c.messages) procedure.Handle(window, message);
    EXPECT_EQ(procedure.IsFullScreen(), c.fullScreen) << c.name;
    // The final state alone would not prove that repeats are ignored: three toggles also end in
    // full screen, but they would leave seven window calls instead of two.
    EXPECT_EQ(window.calls(), c.windowCalls) << c.name;
  }
}

TEST(WindowProcedure, KeysHeldWithAltAreNotRecordedButTheirReleaseIs) {
  RecordingTarget target;
  platform::ScriptedWindow window(platform::WindowDesc{kWindowTitle, kWindowClassName, 800, 600});
  WindowProcedure procedure(target);
  // Must exist before the first message is handled, as the procedure is given no reference to it.
  platform::Keyboard keyboard;
  using platform::MakeKeyMessage;

  procedure.Handle(window, MakeKeyMessage(MessageKind::KeyDown, 'W', false, false));
  procedure.Handle(window, MakeKeyMessage(MessageKind::SysKeyDown, 'F', true, false));
  EXPECT_TRUE(keyboard.GetState().IsKeyDown('W'));
  EXPECT_FALSE(keyboard.GetState().IsKeyDown('F'));

  // With Alt down the release of W arrives as a system key message. If it were dropped like the
  // system key press above, W would stay down after the player let go.
  procedure.Handle(window, MakeKeyMessage(MessageKind::SysKeyUp, 'W', true, false));
  EXPECT_FALSE(keyboard.GetState().IsKeyDown('W'));

  procedure.Handle(window, MakeKeyMessage(MessageKind::KeyDown, 'S', false, false));
  procedure.Handle(window, platform::MakeActivateAppMessage(false));  // focus lost: every key released
  EXPECT_FALSE(keyboard.GetState().IsKeyDown('S'));
}

TEST(WindowProcedure, MouseMessagesUpdateTheGamesMouseStateAndMovement) {
  RecordingTarget target;
  platform::ScriptedWindow window(platform::WindowDesc{kWindowTitle, kWindowClassName, 800, 600});
  WindowProcedure procedure(target);
  // Static state, cleared here and again at the end so that the result does not depend on which
  // tests run before or after.
  Game::mouseState = {};
  Game::mouseMovement = {};
  {
    // Without a mouse object nothing is recorded.
    procedure.Handle(window, platform::MakeMouseMessage(MessageKind::LButtonDown, 5, 6));
    EXPECT_FALSE(Game::mouseState.leftButton);
  }
  // Created only after the check above, which needs a button press to arrive while no mouse
  // exists.
  platform::Mouse mouse;
  mouse.SetWindow(window);
  procedure.Handle(window, platform::MakeMouseMessage(MessageKind::MouseMove, 10, 20));
  procedure.Handle(window, platform::MakeMouseMessage(MessageKind::LButtonDown, 30, 40));
  EXPECT_TRUE(Game::mouseState.leftButton);
  // The button message carries its own position, so 30,40 replaces the 10,20 of the earlier move.
  EXPECT_EQ(Game::mouseState.x, 30);
  EXPECT_EQ(Game::mouseState.y, 40);
  // An absolute state is the pointer's place, not movement.
  EXPECT_FLOAT_EQ(Game::mouseMovement.x, 0.0f);
  EXPECT_FLOAT_EQ(Game::mouseMovement.y, 0.0f);

  mouse.SetMode(platform::Mouse::Mode::Relative);
  procedure.Handle(window, platform::MakeInputMessage(3, -2));
  procedure.Handle(window, platform::MakeInputMessage(4, 5));
  // Relative movement adds up across messages instead of keeping the last one: 3 + 4 = 7 across
  // and -2 + 5 = 3 down.
  EXPECT_FLOAT_EQ(Game::mouseMovement.x, 7.0f);
  EXPECT_FLOAT_EQ(Game::mouseMovement.y, 3.0f);
  Game::mouseState = {};
  Game::mouseMovement = {};
}

}  // namespace
