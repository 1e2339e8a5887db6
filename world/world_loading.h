#pragma once

#include <filesystem>

namespace world {

// True when the folder holds a world that was saved (its entity id table,
// written by every teardown of a world whose configuration was read).
bool IsSavedWorld(const std::filesystem::path& worldFolder);

}  // namespace world
