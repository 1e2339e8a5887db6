/*
 * Parses a fuzzing dictionary line by line into unescaped tokens. ReadEngineDictionary splits the
 * text, skips blank and comment lines and hands the rest to ReadDictionaryLine, which decodes what
 * stands between the quotes. Parsing stops at the first refused line, and the tokens read before
 * it stay in the result.
 */
#include "fuzz/support/engine_dictionary.h"

#include <cctype>
#include <optional>

namespace fuzz {
namespace {

bool IsHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Expects a digit that IsHexDigit accepted; 'F' becomes 'f' - 'a' + 10 = 15.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  return std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
}

// The token of one line, none when the engine would refuse it.
std::optional<std::string> ReadDictionaryLine(std::string_view line) {
  while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.remove_suffix(1);
  const size_t open = line.find('"');
  // The length test stops a lone quote from serving as both the opening and the closing one.
  if (open == std::string_view::npos || line.size() < open + 2 || line.back() != '"') return std::nullopt;
  const std::string_view quoted = line.substr(open + 1, line.size() - open - 2);
  std::string token;
  for (size_t i = 0; i < quoted.size(); ++i) {
    const auto byte = static_cast<unsigned char>(quoted[i]);
    if (!std::isprint(byte) && !std::isspace(byte)) return std::nullopt;
    if (quoted[i] != '\\') {
      token += quoted[i];
    } else if (i + 1 < quoted.size() && (quoted[i + 1] == '\\' || quoted[i + 1] == '"')) {
      token += quoted[++i];
    } else if (i + 3 < quoted.size() && quoted[i + 1] == 'x' && IsHexDigit(quoted[i + 2]) &&
               IsHexDigit(quoted[i + 3])) {
      // "\x4A" gives 4 * 16 + 10 = 74, the letter 'J'.
      token += static_cast<char>(HexValue(quoted[i + 2]) * 16 + HexValue(quoted[i + 3]));
      i += 3;
    } else {
      return std::nullopt;
    }
  }
  if (token.empty()) return std::nullopt;
  return token;
}

}  // namespace

EngineDictionary ReadEngineDictionary(std::string_view text) {
  EngineDictionary dictionary;
  size_t number = 0;
  while (!text.empty()) {
    // Skipped lines count too, so the number in the error matches the file.
    ++number;
    const size_t newline = text.find('\n');
    const std::string_view line = text.substr(0, newline);
    text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
    size_t first = 0;
    while (first < line.size() && std::isspace(static_cast<unsigned char>(line[first]))) ++first;
    if (first == line.size() || line[first] == '#') continue;
    const std::optional<std::string> token = ReadDictionaryLine(line.substr(first));
    if (!token || token->size() > kLongestDictionaryToken) {
      dictionary.error = "line " + std::to_string(number) + ": " + std::string(line);
      break;
    }
    dictionary.tokens.push_back(*token);
  }
  return dictionary;
}

}  // namespace fuzz
