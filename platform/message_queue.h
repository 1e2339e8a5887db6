#pragma once

#include <deque>
#include <optional>

#include "platform/message.h"

namespace platform {

// A window's queue of posted messages. A requested quit is handed out only
// once every message posted before or after the request has been taken.
class MessageQueue {
 public:
  void Post(const Message& message);
  void PostQuit(int exitCode);
  // Takes the next message, false when none waits.
  bool Take(Message& out);
  bool Empty() const { return messages_.empty() && !quitCode_; }
  bool QuitRequested() const { return quitCode_.has_value(); }

 private:
  std::deque<Message> messages_;
  std::optional<int> quitCode_;
};

}  // namespace platform
