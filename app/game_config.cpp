#include "app/game_config.h"

#include <system_error>

#include "core/debug_log.h"
#include "core/file_error.h"
#include "core/file_read.h"
#include "core/file_replace.h"
#include "core/json_shape.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kKeptAsIs = "; running with the default settings and leaving the file as it is";

// Paths in messages are absolute, so the player can find the file.
std::string Shown(const fs::path& path) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  return (error ? path : absolute).string();
}

}  // namespace

GameConfigFile LoadGameConfig(const fs::path& file) {
  std::error_code error;
  const fs::file_status status = fs::status(file, error);
  if (!fs::exists(status)) {
    DebugLog("settings file not found: " + Shown(file) + "; running with the default settings");
    return {};
  }
  if (!fs::is_regular_file(status)) {
    DebugLog("settings file is not a regular file: " + Shown(file) + kKeptAsIs);
    return {JsonParser(), false};
  }
  std::string text;
  int reason = 0;
  if (ReadWholeFile(file, text, &reason) != ReadFileResult::kRead) {
    DebugLog("cannot read settings file " + Shown(file) + ": " + DescribeFileError(reason) + kKeptAsIs);
    return {JsonParser(), false};
  }
  const JsonShape shape = CheckJsonShape(text);
  switch (shape.kind) {
    case JsonShape::Kind::Blank:
      DebugLog("settings file is empty: " + Shown(file) + "; running with the default settings");
      return {};
    case JsonShape::Kind::Broken:
      DebugLog("cannot parse settings file " + Shown(file) + " (" + shape.problem + ")" + kKeptAsIs);
      return {JsonParser(), false};
    case JsonShape::Kind::Object:
      break;
  }
  JsonParser value(text);
  // Writing back would put an empty list over what the player typed.
  for (const char* key : {"keyBindings", "mouseBindings"}) {
    if (value.HasMember(key) && value.Get(key).type != JsonParser::kArray) {
      DebugLog("settings file " + Shown(file) + ": \"" + key +
               "\" is not a list; running without those bindings and leaving the file as it is");
      return {std::move(value), false};
    }
  }
  return {std::move(value), true};
}

bool SaveGameConfig(const fs::path& file, const JsonParser& value) {
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  std::error_code error;
  if (!fs::is_directory(folder, error)) {
    DebugLog("settings not saved: folder not found: " + Shown(folder));
    return false;
  }
  int reason = 0;
  if (!ReplaceFileAtomically(file, value.ToString(), &reason)) {
    DebugLog("settings not saved to " + Shown(file) + ": " + DescribeFileError(reason));
    return false;
  }
  return true;
}

std::string ReadConfigText(const JsonParser& config, const std::string& key) {
  return JsonParser::Unquote(config.Get(key).text);
}

std::string ScriptFolderOf(const JsonParser& config) {
  const std::string folder = ReadConfigText(config, "luaDirectory");
  return folder.empty() ? "Lua" : folder;
}
