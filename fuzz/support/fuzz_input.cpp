#include "fuzz/support/fuzz_input.h"

#include <cstdio>
#include <cstdlib>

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
  std::fprintf(stderr, "fuzz check failed: %.*s\n", static_cast<int>(message.size()), message.data());
  std::abort();
}

}  // namespace fuzz
