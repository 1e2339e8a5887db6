#pragma once

#include <filesystem>

// The folder a game folder was made from: scripts/run.sh copies the
// repository's data folder into the game's and names it, one absolute path
// on one line, in ".shipped-from" there. Empty when the file is not there
// or names no absolute path (a folder made by hand).
std::filesystem::path ShippedDataFolder(const std::filesystem::path& gameFolder);
