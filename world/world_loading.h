#pragma once

#include <filesystem>
#include <string>

namespace world {

// True when the folder holds a world that was saved (its entity id table,
// written by every teardown of a world whose configuration was read).
bool IsSavedWorld(const std::filesystem::path& worldFolder);

// What a folder under the saves folder holds, for the menus: a world that
// can be loaded, one whose first save never finished (a New World stopped
// while generating or saving), or one missing a file every saved world has.
enum class SavedWorldState { kMissing, kUnfinished, kDamaged, kComplete };

struct SavedWorldCheck {
  SavedWorldState state = SavedWorldState::kMissing;
  // The file that makes the world unfinished or damaged.
  std::filesystem::path file;
};

SavedWorldCheck CheckSavedWorld(const std::filesystem::path& worldFolder);
// One line for the menu naming the world and the file; empty for a
// complete world.
std::string DescribeSavedWorld(const std::string& name, const SavedWorldCheck& check);

// The file a new world holds until its first save has committed: removing
// it is that save's last step.
inline constexpr const char* kUnfinishedWorldFile = "unfinished.txt";
// What the game writes in it.
inline constexpr const char* kUnfinishedWorldText = "The first save of this world has not completed.\n";

}  // namespace world
