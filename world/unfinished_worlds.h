#pragma once
// New worlds whose first save never completed: marked so from before they
// are named anywhere until that save commits (world_loading.h), they hold
// nothing a player made. A game killed while it made one leaves it behind;
// the next start removes it.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class AnchoredFolder;

namespace world {

// Makes the folder `name` under `saves` (and `saves` when missing) and
// writes the marker in it durably. False, with errno in `error`, when that
// could not be done; a folder made here is then removed again.
bool MarkWorldUnfinished(const std::filesystem::path& saves, std::string_view name, int* error = nullptr);

// Whether `name` under `saves` is a folder (not a link) holding the game's
// own marker: a file, not a link, with the text the game writes.
bool IsMarkedUnfinished(const AnchoredFolder& saves, std::string_view name);

// Removes the entry `name` of `saves` with everything in it, never through
// a link: a link is removed, not followed. A folder is marked unfinished
// first when it is not, and its marker goes last, so a removal cut short
// leaves a world the next start removes. A missing entry counts as removed.
// False, with errno in `error` and the path that stayed in `failed`, when
// something could not be removed.
bool RemoveWorldFolder(const AnchoredFolder& saves, std::string_view name, int* error = nullptr,
                       std::filesystem::path* failed = nullptr);

struct UnremovedWorld {
  std::string name;
  std::filesystem::path failed;
  int error = 0;
};

struct UnfinishedWorldSweep {
  std::vector<std::string> removed;
  std::vector<UnremovedWorld> unremoved;
};

// Removes every world under `saves` that IsMarkedUnfinished, in name
// order. Only while no world is being made there: the game calls it at its
// start, holding its folder's lock.
UnfinishedWorldSweep RemoveUnfinishedWorlds(const std::filesystem::path& saves);

// One line on what the sweep did, for the menu and the game's output;
// empty when it found nothing.
std::string DescribeSweep(const UnfinishedWorldSweep& sweep);

// The whole world (CheckSavedWorld) under `saves` saved last, by the time
// its entity table was written (every save writes it); empty when none.
std::string LastSavedWorld(const std::filesystem::path& saves);

}  // namespace world
