/*
 * Builds each message whole in one string and hands it to the platform layer in a single call.
 */
#include "core/debug_log.h"

#include <string>

#include "platform/debug_output.h"

namespace {

const std::string& Banner() {
  // Built on the first call and reused; 23 pairs, the closing "!" and the line end make 48
  // characters.
  static const std::string banner = [] {
    std::string line;
    for (int i = 0; i < 23; ++i) line += "!*";
    return line + "!\n";
  }();
  return banner;
}

}  // namespace

void DebugLog(std::string_view text) {
  std::string message(text);
  message += '\n';
  platform::WriteDebugOutput(message);
}

void ProgressLog(std::string_view text) {
  std::string message(text);
  message += '\n';
  platform::WriteProgressOutput(message);
}

void ShowError(std::string_view text) {
  const std::string& banner = Banner();
  std::string message;
  message.reserve(banner.size() * 2 + text.size() + 1);
  message += banner;
  message += text;
  message += '\n';
  message += banner;
  platform::WriteDebugOutput(message);
}
