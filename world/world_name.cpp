/*
 * Tests a name against the rules in order and reports the first one broken; the throwing check
 * puts that same reason in its exception.
 */
#include "world/world_name.h"

#include <stdexcept>

namespace world {

namespace {

constexpr size_t kMaxNameBytes = 255;

}  // namespace

std::string WorldNameProblem(std::string_view name) {
  if (name.empty()) return "a world name must not be empty";
  if (name == "." || name == "..") return "a world name must not be \".\" or \"..\"";
  if (name.size() > kMaxNameBytes) return "a world name must not be longer than 255 bytes";
  for (const char c : name) {
    if (c == '/' || c == '\\') return "a world name must not contain '/' or '\\'";
    if (c == '\0') return "a world name must not contain a NUL character";
    // Where char is signed, UTF-8 bytes from 0x80 up are negative; without the cast they would
    // pass for control characters.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return "a world name must not contain control characters";
  }
  return {};
}

void CheckWorldName(std::string_view name) {
  const std::string problem = WorldNameProblem(name);
  if (!problem.empty()) throw std::invalid_argument("world name \"" + std::string(name) + "\" refused: " + problem);
}

}  // namespace world
