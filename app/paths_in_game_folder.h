#pragma once

#include <filesystem>
#include <string>

// The text with every path inside the game's folder written relative to it
// (".../home/Assets/Models/a.zev" becomes "Assets/Models/a.zev") and the
// folder itself named as "the game's folder": a line on the menu says what a
// player finds from the game's folder, not where this machine keeps it. The
// folder is recognised as written and with its links resolved; paths
// elsewhere stay as they are.
std::string PathsInGameFolder(std::string text, const std::filesystem::path& gameFolder);
