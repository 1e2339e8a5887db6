#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

// The longest token the engine keeps; it drops longer ones without a word.
inline constexpr size_t kLongestDictionaryToken = 64;

// A dictionary file read as the fuzzing engine reads it: one token a line
// in double quotes, optionally after a name and '='; "\\", "\"" and "\xAB"
// escapes; blank lines and lines starting with '#' skipped. The engine
// refuses the whole run on one bad line, so `error` names the first line
// that is malformed or holds a token it would drop (empty when none).
struct EngineDictionary {
  std::vector<std::string> tokens;
  std::string error;
};

EngineDictionary ReadEngineDictionary(std::string_view text);

}  // namespace fuzz
