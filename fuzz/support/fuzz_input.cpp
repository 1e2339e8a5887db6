#include "fuzz/support/fuzz_input.h"

#include <cstdio>
#include <cstdlib>
#include <string>

// Present under the sanitizers, which write it where their reports go (the
// fuzzing engine may have closed standard error).
extern "C" void __sanitizer_report_error_summary(const char* summary) __attribute__((weak));

namespace fuzz {

std::vector<std::string> SplitParts(const uint8_t* data, size_t size, size_t count) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts;
  while (parts.size() + 1 < count) {
    size_t at = rest.find(kPartSeparator);
    if (at == std::string_view::npos) break;
    parts.emplace_back(rest.substr(0, at));
    rest.remove_prefix(at + kPartSeparator.size());
  }
  if (parts.size() < count) parts.emplace_back(rest);
  parts.resize(count);
  return parts;
}

void Check(bool condition, std::string_view message) {
  if (condition) return;
  const std::string text = "fuzz check failed: " + std::string(message);
  if (__sanitizer_report_error_summary)
    __sanitizer_report_error_summary(text.c_str());
  else
    std::fprintf(stderr, "%s\n", text.c_str());
  std::abort();
}

}  // namespace fuzz
