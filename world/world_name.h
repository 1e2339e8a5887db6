#pragma once

#include <string>
#include <string_view>

namespace world {

// World names come from scripts and menus and become folder names that are
// later removed recursively, so a name must be one plain file-name
// component: not empty, not "." or "..", no '/', '\\' or NUL, no control
// characters, at most 255 bytes. Returns why the name is refused, or an
// empty text when it is acceptable.
std::string WorldNameProblem(std::string_view name);

// Throws std::invalid_argument with the reason when the name is refused.
void CheckWorldName(std::string_view name);

}  // namespace world
