/*
 * Keeps posted messages in arrival order and the quit request apart from them.
 */
#include "platform/message_queue.h"

namespace platform {

void MessageQueue::Post(const Message& message) { messages_.push_back(message); }

// A second request replaces a code not yet taken.
void MessageQueue::PostQuit(int exitCode) { quitCode_ = exitCode; }

bool MessageQueue::Take(Message& out) {
  if (!messages_.empty()) {
    out = messages_.front();
    messages_.pop_front();
    return true;
  }
  if (quitCode_) {
    out = Message{MessageKind::Quit, static_cast<uint64_t>(static_cast<int64_t>(*quitCode_)), 0};
    // Each request yields one Quit message.
    quitCode_.reset();
    return true;
  }
  return false;
}

}  // namespace platform
