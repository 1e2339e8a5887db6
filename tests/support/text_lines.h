#pragma once

// Lines of a text file's contents, as notes and refusals name them.

#include <algorithm>
#include <cstddef>
#include <string>

namespace test_support {

// The line, from 1, where the text first holds what; 0 when it does not.
inline int LineOf(const std::string& text, const std::string& what) {
  const size_t at = text.find(what);
  if (at == std::string::npos) return 0;
  return 1 + static_cast<int>(std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n'));
}

}  // namespace test_support
