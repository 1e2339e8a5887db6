#pragma once

#include <filesystem>
#include <functional>
#include <string_view>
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

// A line for a script call taken as text whole: a script argument loses one
// leading and one trailing quote, and reads as a number or a boolean when it
// is one, so the line goes inside quotes of its own.
std::string AsScriptText(const std::string& line);

// The last world's name, kept beside "game.json" in a file the game alone
// writes, so Continue finds it whatever the player did to "game.json".
inline constexpr const char* kLastWorldFile = "last_world.txt";
// Empty when the file is missing or unreadable.
std::string ReadLastWorldFile(const std::filesystem::path& file);
// Replaces the file atomically; false (logged) when it could not be written.
bool WriteLastWorldFile(const std::filesystem::path& file, const std::string& name);

// The model converter's dumps of what it read, in the game's folder.
inline constexpr const char* kConverterLogFile = "converter.log";
// A writer of messages, one line each, to a file started afresh here; when
// the file cannot be made, messages go nowhere and that is logged once.
std::function<void(std::string_view)> OpenLogFile(const std::filesystem::path& file);
