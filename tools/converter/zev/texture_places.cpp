/*
 * Lists where a texture named by a scene may lie, in the order the places are to be tried.
 * TexturePlaces pairs each resolved path, used to drop repeats, with a shorter text for messages.
 * ResolvedPath and PathBelow do the path work underneath, and ShownPath builds on both to shorten
 * absolute names. Nothing here checks that a texture exists.
 */
#include "tools/converter/zev/texture_places.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdlib>
#include <string_view>
#include <system_error>

#include "core/file_names.h"

namespace fs = std::filesystem;

namespace {

std::string AsFolder(const std::string& shown) { return shown.empty() || shown == "." ? "./" : shown + "/"; }

// "art" and "wood.png" give "art/wood.png"; for the working folder itself the bare name is enough.
std::string InFolder(const std::string& shown, const std::string& name) {
  return shown.empty() || shown == "." ? name : shown + "/" + name;
}

}  // namespace

// Works on the text of the paths alone, so both should be resolved the same way first.
// "/a/b/c.png" below "/a" gives "b/c.png"; the folder itself or a path outside it gives "".
// Testing for "../" with its slash keeps a real name such as "..old/c.png".
std::string PathBelow(const fs::path& path, const fs::path& folder) {
  if (folder.empty()) return "";
  const std::string relative = path.lexically_relative(folder).generic_string();
  if (relative.empty() || relative == "." || relative == ".." || relative.starts_with("../")) return "";
  return relative;
}

// weakly_canonical follows links in the part of the path that exists and accepts a missing rest,
// so an absent texture still gets a comparable path. Errors fall back to a purely textual form
// instead of throwing.
fs::path ResolvedPath(const fs::path& path) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  if (error) return path.lexically_normal();
  const fs::path resolved = fs::weakly_canonical(absolute, error);
  return error ? absolute.lexically_normal() : resolved;
}

// The working folder is tried before the home folder, so a path below both is shown in its
// shorter, relative form.
std::string ShownPath(const fs::path& path) {
  const fs::path resolved = ResolvedPath(path);
  std::error_code error;
  const fs::path working = fs::current_path(error);
  if (!error) {
    if (resolved == working) return ".";
    if (std::string below = PathBelow(resolved, working); !below.empty()) return below;
  }
  const char* home = std::getenv("HOME");
  if (home != nullptr && fs::path(home).is_absolute()) {
    if (std::string below = PathBelow(resolved, ResolvedPath(home)); !below.empty()) return "~/" + below;
  }
  return resolved.generic_string();
}

// Both separators count on every platform: "C:\art\wood.png" gives "wood.png", where
// std::filesystem on Linux would see one name.
std::string LastPathName(const std::string& fileName) {
  const std::size_t slash = fileName.find_last_of("/\\");
  return slash == std::string::npos ? fileName : fileName.substr(slash + 1);
}

bool HasDrawablePictureName(const fs::path& file) {
  std::string extension = file.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  constexpr std::array<std::string_view, 6> kDrawn{".jpg", ".jpeg", ".png", ".tga", ".bmp", ".dds"};
  return std::find(kDrawn.begin(), kDrawn.end(), extension) != kDrawn.end();
}

std::vector<TexturePlace> TexturePlaces(const std::string& fileName, const std::string& relativeName,
                                        const SourceFolders& source) {
  std::vector<TexturePlace> places;
  const auto add = [&places](const fs::path& path, std::string shown) {
    const fs::path resolved = ResolvedPath(path);
    // The first way of reaching a path wins and keeps its shown text; later ones are dropped.
    const bool repeated = std::any_of(places.begin(), places.end(),
                                      [&](const TexturePlace& place) { return place.path == resolved; });
    if (!repeated) places.push_back({resolved, std::move(shown)});
  };
  if (!fileName.empty()) {
    // A relative name is read from the working folder: shown as it stands.
    add(fileName, fs::path(fileName).is_absolute() ? ShownPath(fileName) : fileName);
  }
  std::string relative = relativeName;
  std::replace(relative.begin(), relative.end(), '\\', '/');
  if (!relative.empty()) {
    if (!source.written.empty()) add(source.written / relative, relative + " from " + AsFolder(source.writtenShown));
    add(source.current / relative, relative + " from " + AsFolder(source.currentShown));
  }
  const std::string name = LastPathName(fileName.empty() ? relative : fileName);
  // The last resort is the bare name beside the source, refused unless it is one plain file name,
  // so it cannot lead out of that folder.
  if (IsPlainEntryName(name)) add(source.current / name, InFolder(source.currentShown, name));
  return places;
}
