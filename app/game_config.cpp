/*
 * Reads and writes the settings file and the small files beside it, answering failures with
 * fallback values or false. LoadGameConfig checks that the file exists, is regular, is readable
 * and has the right JSON shape before parsing it. Its writeBack result carries forward whether the
 * file on disk may be replaced at exit. SaveGameConfig doesn't check that flag, so its caller
 * must.
 */
#include "app/game_config.h"

#include <fstream>
#include <memory>
#include <mutex>
#include <system_error>

#include "core/debug_log.h"
#include "core/file_error.h"
#include "core/file_read.h"
#include "core/file_replace.h"
#include "core/json_shape.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kKeptAsIs = "; running with the shipped settings and leaving the file as it is";
constexpr const char* kOnTheMenu = "; the shipped settings are in use";

// Paths in messages are absolute, so the player can find the file.
std::string Shown(const fs::path& path) {
  // Used only for messages, so a failed conversion falls back to the path as given instead of
  // stopping the load or save.
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  return (error ? path : absolute).string();
}

JsonParser ShippedGameConfig() { return JsonParser(ShippedGameConfigText()); }

// The shipped settings in place of a file the game cannot use: logged with the
// full path, shown on the menu by the file's name.
GameConfigFile Unusable(const fs::path& file, const std::string& logged, const std::string& shown) {
  // Returning writeBack as false is what protects the player's file: the shipped settings run in
  // memory but must not replace it at exit.
  DebugLog(logged + kKeptAsIs);
  return {ShippedGameConfig(), false, file.filename().string() + ": " + shown + kOnTheMenu};
}

}  // namespace

GameConfigFile LoadGameConfig(const fs::path& file) {
  std::error_code error;
  const fs::file_status status = fs::status(file, error);
  // Nothing on disk can be lost here, so writeBack stays true and the exit save can create the
  // file.
  if (!fs::exists(status)) {
    DebugLog("settings file not found: " + Shown(file) + "; running with the shipped settings");
    return {ShippedGameConfig(), true, {}};
  }
  // Checked before opening, since reading a directory fails and reading a pipe could block.
  if (!fs::is_regular_file(status)) {
    return Unusable(file, "settings file is not a regular file: " + Shown(file), "not a regular file");
  }
  std::string text;
  int reason = 0;
  if (ReadWholeFile(file, text, &reason) != ReadFileResult::kRead) {
    const std::string why = DescribeFileError(reason);
    return Unusable(file, "cannot read settings file " + Shown(file) + ": " + why, "cannot be read (" + why + ")");
  }
  // Only text whose shape is an object goes on to JsonParser. Blank text holds nothing worth
  // keeping, so it counts as a missing file; broken text is left for the player to mend.
  const JsonShape shape = CheckJsonShape(text);
  switch (shape.kind) {
    case JsonShape::Kind::Blank:
      DebugLog("settings file is empty: " + Shown(file) + "; running with the shipped settings");
      return {ShippedGameConfig(), true, {}};
    case JsonShape::Kind::Broken:
      return Unusable(file, "cannot parse settings file " + Shown(file) + " (" + shape.problem + ")", shape.problem);
    case JsonShape::Kind::Object:
      break;
  }
  JsonParser value(text);
  // Writing back would put an empty list over what the player typed; the
  // player keeps the shipped bindings meanwhile.
  GameConfigFile loaded{JsonParser(), true, {}};
  const JsonParser shipped = ShippedGameConfig();
  // An absent key is skipped and stays absent. With "keyBindings": 5, the shipped list replaces
  // the 5 in memory and writeBack turns false. If both keys are wrong, both are replaced and
  // logged, but the menu line names only the first.
  for (const char* key : {"keyBindings", "mouseBindings"}) {
    if (!value.HasMember(key) || value.Get(key).type == JsonParser::kArray) continue;
    DebugLog("settings file " + Shown(file) + ": \"" + key +
             "\" is not a list; running with the shipped bindings and leaving the file as it is");
    value.Set<JsonParser>(key, shipped.Get(key));
    loaded.writeBack = false;
    if (loaded.problem.empty()) {
      loaded.problem = file.filename().string() + ": \"" + key + "\" is not a list; the shipped bindings are in use";
    }
  }
  loaded.value = std::move(value);
  return loaded;
}

bool SaveGameConfig(const fs::path& file, const JsonParser& value) {
  // A bare "game.json" has an empty parent path, which is not a directory, so "." stands for it.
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

// A world named 12 is passed as "12" in quotes, and so arrives as text, not as a number.
std::string AsScriptText(const std::string& line) { return "\"" + line + "\""; }

std::string ReadLastWorldFile(const fs::path& file) {
  constexpr std::uintmax_t kLongestName = 4096;
  std::error_code error;
  // The order matters: the size is asked only of a regular file. A failed file_size returns the
  // largest value, which also exceeds the limit, so the result is empty either way.
  if (!fs::is_regular_file(file, error) || fs::file_size(file, error) > kLongestName || error) return {};
  std::string bytes;
  if (ReadWholeFile(file, bytes) != ReadFileResult::kRead) return {};
  while (!bytes.empty() && (bytes.back() == '\n' || bytes.back() == '\r')) bytes.pop_back();
  // The line break added by WriteLastWorldFile is gone by now, as is one left by an editor:
  // "Home\r\n" gives "Home".
  return bytes;
}

bool WriteLastWorldFile(const fs::path& file, const std::string& name) {
  int reason = 0;
  if (ReplaceFileAtomically(file, name + "\n", &reason)) return true;
  DebugLog("the last world was not recorded in " + Shown(file) + ": " + DescribeFileError(reason));
  return false;
}

std::function<void(std::string_view)> OpenLogFile(const fs::path& file) {
  struct Log {
    std::mutex mutex;
    std::ofstream out;
  };
  // std::function needs a copyable callable, and neither a mutex nor a stream can be copied.
  // Copies of the writer therefore share one Log, and the file closes when the last copy goes.
  auto log = std::make_shared<Log>();
  log->out.open(file, std::ios::binary | std::ios::trunc);
  if (!log->out) DebugLog("the log " + Shown(file) + " could not be made; its messages are dropped");
  return [log](std::string_view text) {
    // Held for the whole message, so lines from different threads do not mix.
    std::lock_guard lock(log->mutex);
    if (!log->out) return;
    log->out << text;
    if (text.empty() || text.back() != '\n') log->out << '\n';
    // Flushed after each message, so the lines already written survive a crash of the game.
    log->out.flush();
  };
}
