#include "app/game_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

#include "app/json_shape.h"
#include "core/debug_log.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kKeptAsIs = "; running with the default settings and leaving the file as it is";

// Paths in messages are absolute, so the player can find the file.
std::string Shown(const fs::path& path) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  return (error ? path : absolute).string();
}

bool WriteAll(int fd, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    written += static_cast<std::size_t>(n);
  }
  return true;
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
  errno = 0;
  std::ifstream in(file, std::ios::binary);
  std::string text;
  if (in) text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in || in.bad()) {
    const std::string reason = errno != 0 ? std::strerror(errno) : "read error";
    DebugLog("cannot read settings file " + Shown(file) + ": " + reason + kKeptAsIs);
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
  std::string temporary = (folder / ("." + file.filename().string() + ".XXXXXX")).string();
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) {
    DebugLog("settings not saved: cannot create a file in " + Shown(folder) + ": " + std::strerror(errno));
    return false;
  }
  // Keep the permissions the player gave the file; a new one gets the usual 0644.
  struct stat existing {};
  const mode_t mode = ::stat(file.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : 0644;
  const std::string text = value.ToString();
  const bool ok = WriteAll(fd, text) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  const int savedErrno = errno;
  ::close(fd);
  if (!ok || ::rename(temporary.c_str(), file.c_str()) != 0) {
    const int reason = ok ? errno : savedErrno;
    ::unlink(temporary.c_str());
    DebugLog("settings not saved to " + Shown(file) + ": " + std::strerror(reason));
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
