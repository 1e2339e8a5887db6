#pragma once

#include <filesystem>
#include <string>

#include "core/json_parser.h"

// "game.json": read whole when the game starts, written back whole at exit.
struct GameConfigFile {
  JsonParser value;  // what the game runs with; the shipped settings on any problem
  // False when the file exists but could not be read or parsed: it is then
  // left as it is at exit, so a typo never costs the player their settings.
  bool writeBack = true;
  // What was wrong with the file, one line for the main menu; empty when
  // nothing was (a missing or empty file is only logged).
  std::string problem;
};

// The settings the game ships with (data/Config/Game/game.json, built in).
const std::string& ShippedGameConfigText();

// Never throws; a missing, unreadable or broken file gives the shipped
// settings, key bindings included, and one log line naming the file and the
// reason. Bindings that are not lists are replaced by the shipped ones.
GameConfigFile LoadGameConfig(const std::filesystem::path& file);

// Replaces the file atomically (temporary file beside it, then rename), so an
// interrupted write keeps the old settings. Does not create folders. Returns
// false (and logs why) when the file could not be written.
bool SaveGameConfig(const std::filesystem::path& file, const JsonParser& value);

// A member's text without its quotes ("luaDirectory", "CurrentWorld").
std::string ReadConfigText(const JsonParser& config, const std::string& key);

// The folder of the interface scripts: "luaDirectory", or the shipped "Lua"
// when the settings (missing, broken or hand-edited) leave it empty, so the
// game still shows its menus.
std::string ScriptFolderOf(const JsonParser& config);
