/*
 * Checks how window, key, mouse and wheel data are packed into a Message's wParam and lParam, and
 * in what order a MessageQueue hands messages out. The packing tests build a message with a Make
 * function, then compare its raw bits or read them back through the matching accessor. The queue
 * tests post first and then call Take, which returns false once nothing is left.
 */
#include "platform/message.h"

#include <gtest/gtest.h>

#include "platform/message_queue.h"
#include "platform/virtual_keys.h"

namespace platform {
namespace {

TEST(MessageTest, SizeMessagePacksClientSizeIntoLowAndHighWord) {
  const Message m = MakeSizeMessage(kSizeMaximized, 1920, 1080);
  EXPECT_EQ(m.kind, MessageKind::Size);
  EXPECT_EQ(m.wParam, kSizeMaximized);
  // 1920 is 0x780 and 1080 is 0x438, so the packed value is 0x04380780.
  EXPECT_EQ(m.lParam, 1920 | (1080 << 16));
  EXPECT_EQ(LowWord(m.lParam), 1920u);
  EXPECT_EQ(HighWord(m.lParam), 1080u);
}

TEST(MessageTest, KeyMessageBitsFollowDesktopConvention) {
  struct Case {
    MessageKind kind;
    bool alt, repeat;
    uint32_t lParam;
  };
  const Case cases[] = {
      {MessageKind::KeyDown, false, false, 0x00000001},
      {MessageKind::KeyDown, false, true, 0x40000001},
      {MessageKind::SysKeyDown, true, false, 0x20000001},
      {MessageKind::SysKeyDown, true, true, 0x60000001},
      // A release always reports the key as previously down.
      {MessageKind::KeyUp, false, false, 0xC0000001},
      {MessageKind::SysKeyUp, true, false, 0xE0000001},
  };
  for (const Case& c : cases) {
    const Message m = MakeKeyMessage(c.kind, vk::Return, c.alt, c.repeat);
    EXPECT_EQ(m.kind, c.kind);
    EXPECT_EQ(m.wParam, 0x0Du);
    // Widening from uint32_t fills with zeros, so 0xC0000001 must come back positive; an lParam
    // sign-extended from 32 bits would fail.
    EXPECT_EQ(m.lParam, int64_t{c.lParam}) << std::hex << "expected 0x" << c.lParam << " got 0x" << m.lParam;
  }
}

TEST(MessageTest, PointerPositionsRoundTripAsSigned16Bit) {
  // The pairs reach both ends of the signed range; -5 is stored as 0xFFFB and must not read back
  // as 65531.
  const int points[][2] = {{0, 0}, {10, 20}, {-5, 300}, {32767, -32768}, {-1, -1}};
  for (const auto& p : points) {
    const Message m = MakeMouseMessage(MessageKind::LButtonDown, p[0], p[1]);
    EXPECT_EQ(GetXParam(m.lParam), p[0]);
    EXPECT_EQ(GetYParam(m.lParam), p[1]);
  }
}

TEST(MessageTest, WheelAndExtraButtonLiveInHighWordOfWParam) {
  EXPECT_EQ(GetWheelDelta(MakeWheelMessage(-240, 1, 2).wParam), -240);
  EXPECT_EQ(GetWheelDelta(MakeWheelMessage(120, 1, 2).wParam), 120);
  EXPECT_EQ(LowWord(MakeWheelMessage(-240, 1, 2).wParam), 0u);
  EXPECT_EQ(GetXButton(MakeXButtonMessage(MessageKind::XButtonDown, 2, 0, 0).wParam), 2);
  EXPECT_EQ(GetXButton(MakeXButtonMessage(MessageKind::XButtonUp, 1, 0, 0).wParam), 1);
}

TEST(MessageTest, RelativeMotionSaturatesInsteadOfWrapping) {
  // Cut to 16 bits, 40000 would become -25536 and reverse the motion, so it must stop at 32767.
  const Message big = MakeInputMessage(40000, -40000);
  EXPECT_EQ(GetXParam(big.lParam), 32767);
  EXPECT_EQ(GetYParam(big.lParam), -32768);
  const Message small = MakeInputMessage(-7, 3);
  EXPECT_EQ(GetXParam(small.lParam), -7);
  EXPECT_EQ(GetYParam(small.lParam), 3);
}

TEST(MessageQueueTest, QuitComesAfterEveryPostedMessage) {
  MessageQueue queue;
  queue.Post(Message{MessageKind::Paint});
  queue.PostQuit(3);
  // Posted after the quit, yet it must come out before it.
  queue.Post(Message{MessageKind::Destroy});

  Message m{};
  ASSERT_TRUE(queue.Take(m));
  EXPECT_EQ(m.kind, MessageKind::Paint);
  ASSERT_TRUE(queue.Take(m));
  EXPECT_EQ(m.kind, MessageKind::Destroy);
  ASSERT_TRUE(queue.Take(m));
  EXPECT_EQ(m.kind, MessageKind::Quit);
  EXPECT_EQ(m.wParam, 3u);
  EXPECT_FALSE(queue.Take(m));
  EXPECT_TRUE(queue.Empty());
}

TEST(MessageQueueTest, NegativeExitCodeSurvivesTheRoundTrip) {
  MessageQueue queue;
  queue.PostQuit(-2);
  Message m{};
  ASSERT_TRUE(queue.Take(m));
  // The cast keeps the low 32 bits, so the sign must survive there.
  EXPECT_EQ(static_cast<int>(m.wParam), -2);
}

}  // namespace
}  // namespace platform
