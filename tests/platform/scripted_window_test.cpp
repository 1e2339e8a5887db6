/*
 * Checks ScriptedWindow, a Window with no native handle that records what the program asks of it
 * and hands out the messages a test posts. Post and PostQuitMessage fill its queue, PeekMessage
 * takes the next message out, and DefaultProc answers the first Close by posting a Destroy.
 * Turning that Destroy into a quit is left to the caller's loop.
 */
#include "platform/scripted_window.h"

#include <gtest/gtest.h>

#include <vector>

namespace platform {
namespace {

// PeekMessage removes what it returns, so the loop ends with the queue empty and a second call
// would give an empty list.
std::vector<MessageKind> Drain(Window& window) {
  std::vector<MessageKind> kinds;
  Message m{};
  while (window.PeekMessage(m)) kinds.push_back(m.kind);
  return kinds;
}

TEST(ScriptedWindowTest, RecordsWhatTheProgramAsks) {
  ScriptedWindow window({"Title", "Class", 1920, 1080});
  EXPECT_EQ(window.desc().title, "Title");
  // Empty until the first Show, so a test can tell a window never shown from one shown as Normal.
  EXPECT_FALSE(window.showCommand().has_value());
  EXPECT_EQ(window.NativeHandle(), nullptr);

  window.SetMinimumTrackingSize(320, 200);
  window.Show(ShowCommand::Maximized);
  window.SetStyle(WindowStyle::BorderlessTopmost);
  window.Show(ShowCommand::Normal);
  window.SetOuterSize(1920, 1080);

  EXPECT_EQ(window.style(), WindowStyle::BorderlessTopmost);
  // The getter keeps just the latest Show, while calls() below lists both.
  EXPECT_EQ(window.showCommand(), ShowCommand::Normal);
  EXPECT_EQ(window.outerWidth(), 1920);
  EXPECT_EQ(window.outerHeight(), 1080);
  EXPECT_EQ(window.minTrackingWidth(), 320);
  EXPECT_EQ(window.minTrackingHeight(), 200);
  // Compares wording and order exactly, so a change to the text ScriptedWindow logs breaks this.
  EXPECT_EQ(window.calls(), (std::vector<std::string>{"SetMinimumTrackingSize 320x200", "Show Maximized",
                                                      "SetStyle BorderlessTopmost", "Show Normal",
                                                      "SetOuterSize 1920x1080"}));
}

TEST(ScriptedWindowTest, ClientSizeIsWhatTheTestSays) {
  ScriptedWindow window({"Title", "Class", 800, 600});
  int w = 0, h = 0;
  window.GetClientSize(w, h);
  EXPECT_EQ(w, 800);
  EXPECT_EQ(h, 600);
  window.SetClientSize(1280, 720);
  window.GetClientSize(w, h);
  EXPECT_EQ(w, 1280);
  EXPECT_EQ(h, 720);
}

TEST(ScriptedWindowTest, MessagesComeOutInPostOrderWithQuitLast) {
  ScriptedWindow window({"Title", "Class", 800, 600});
  window.Post(MakeSizeMessage(kSizeRestored, 800, 600));
  window.Post(MakeKeyMessage(MessageKind::KeyDown, 0x41, false, false));
  window.PostQuitMessage(5);
  // Posted after the quit but taken before it, as the quit waits until the queue is otherwise
  // empty.
  window.Post(Message{MessageKind::Paint});

  Message m{};
  ASSERT_TRUE(window.PeekMessage(m));
  EXPECT_EQ(m.kind, MessageKind::Size);
  EXPECT_EQ(m.lParam, 800 | (600 << 16));
  ASSERT_TRUE(window.PeekMessage(m));
  EXPECT_EQ(m.kind, MessageKind::KeyDown);
  EXPECT_EQ(m.wParam, 0x41u);
  ASSERT_TRUE(window.PeekMessage(m));
  EXPECT_EQ(m.kind, MessageKind::Paint);
  ASSERT_TRUE(window.PeekMessage(m));
  EXPECT_EQ(m.kind, MessageKind::Quit);
  EXPECT_EQ(m.wParam, 5u);
  EXPECT_FALSE(window.PeekMessage(m));
  // The code can still be read after the Quit message has been taken.
  EXPECT_EQ(window.quitCode(), 5);
}

TEST(ScriptedWindowTest, CloseThroughDefaultProcEndsInDestroyThenQuit) {
  ScriptedWindow window({"Title", "Class", 800, 600});
  window.Post(Message{MessageKind::Close});
  // Already waiting when the default handling of Close posts Destroy, hence the order Close,
  // Paint, Destroy.
  window.Post(Message{MessageKind::Paint});

  // A minimal window procedure: everything to the default, Destroy posts the quit.
  std::vector<MessageKind> seen;
  Message m{};
  // Testing for Quit in the condition leaves it in m for the checks below and keeps it away from
  // DefaultProc, which therefore sees three messages.
  while (window.PeekMessage(m) && m.kind != MessageKind::Quit) {
    seen.push_back(m.kind);
    if (m.kind == MessageKind::Destroy) window.PostQuitMessage(0);
    window.DefaultProc(m);
  }
  EXPECT_EQ(m.kind, MessageKind::Quit);
  EXPECT_EQ(m.wParam, 0u);
  EXPECT_EQ(seen, (std::vector<MessageKind>{MessageKind::Close, MessageKind::Paint, MessageKind::Destroy}));
  EXPECT_TRUE(window.destroyed());
  EXPECT_EQ(window.defaultProcMessages().size(), 3u);
}

TEST(ScriptedWindowTest, OnlyTheFirstCloseDestroys) {
  ScriptedWindow window({"Title", "Class", 800, 600});
  window.DefaultProc(Message{MessageKind::Close});
  // The second Close must not add another Destroy, and the key after it must add nothing either.
  window.DefaultProc(Message{MessageKind::Close});
  window.DefaultProc(MakeKeyMessage(MessageKind::SysKeyDown, 0x79, false, false));
  EXPECT_EQ(Drain(window), std::vector<MessageKind>{MessageKind::Destroy});
}

TEST(ScriptedWindowTest, OtherMessagesGetNoDefaultReaction) {
  ScriptedWindow window({"Title", "Class", 800, 600});
  const MessageKind kinds[] = {MessageKind::Paint, MessageKind::Destroy, MessageKind::Size,
                               MessageKind::PowerBroadcast, MessageKind::SysKeyDown, MessageKind::ActivateApp};
  // Destroy is among them: destroyed() turns true through Close, not through a Destroy message
  // passed in.
  for (MessageKind kind : kinds) window.DefaultProc(Message{kind});
  EXPECT_TRUE(Drain(window).empty());
  EXPECT_FALSE(window.destroyed());
}

}  // namespace
}  // namespace platform
