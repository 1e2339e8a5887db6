// Where the textures a model source names are found, and which of them come
// along into the asset root.
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "core/file_names.h"
#include "scene/geometry/zev_texture.h"
#include "tools/converter/zev/texture_places.h"
#include "tools/converter/zev/zev_model_converter.h"

namespace fs = std::filesystem;

namespace {

bool IsFile(const fs::path& path) {
  std::error_code error;
  return fs::is_regular_file(path, error);
}

// "a", "a or b", "a, b or c".
std::string Listed(const std::vector<TexturePlace>& places) {
  std::string text;
  for (std::size_t i = 0; i < places.size(); ++i) {
    if (i > 0) text += i + 1 == places.size() ? " or " : ", ";
    text += places[i].shown;
  }
  return text;
}

}  // namespace

void ZevModelConverter::SetSourceOrigin(fs::path copy, fs::path original) {
  copiedFolder = std::move(copy);
  originalFolder = std::move(original);
}

SourceFolders ZevModelConverter::FoldersOf(const fs::path& source) const {
  SourceFolders folders;
  folders.sourceName = source.filename().string();
  folders.current = ResolvedPath(fs::absolute(source).parent_path());
  folders.currentShown = ShownPath(folders.current);
  if (copiedFolder.empty() || originalFolder.empty()) return folders;
  const std::string below = folders.current.lexically_relative(ResolvedPath(copiedFolder)).generic_string();
  if (below.empty() || below == ".." || below.starts_with("../")) return folders;
  fs::path original = originalFolder.lexically_normal();
  if (!original.has_filename()) original = original.parent_path();
  folders.written = (original / below).lexically_normal();
  // Named from the copied folder's own name on ("data/Assets/Models"), as
  // the player knows it.
  std::string shown = (original.filename() / below).lexically_normal().generic_string();
  if (shown.ends_with('/')) shown.pop_back();
  folders.writtenShown = shown;
  return folders;
}

// Each note is one problem of a list the game joins with "; ": none inside.
void ZevModelConverter::DropTexture(const std::string& shownName, const std::string& modelName,
                                    const std::string& why) {
  const std::string note = "texture " + shownName + " of " + (modelName.empty() ? "the model" : modelName) + " " + why;
  // Said by the caller, who takes the notes (the game names them on its menu).
  if (droppedTextures.insert(note).second) running.notes.push_back(note);
}

std::string ZevModelConverter::CarriedTexturePath(const fs::path& file, const std::string& shownName,
                                                  const std::string& modelName) {
  const std::string name = file.filename().string();
  if (!IsPlainEntryName(name)) {
    DropTexture(shownName, modelName, "has no usable file name and is left out");
    return "";
  }
  const std::string target = "Textures/" + (modelName.empty() ? "" : modelName + "/") + name;
  for (const CarriedTexture& carried : running.carried) {
    if (carried.target != target) continue;
    if (carried.source == file) return target;
    DropTexture(shownName, modelName,
                "has the file name of " + ShownPath(carried.source) + ", carried already, and is left out");
    return "";
  }
  running.carried.push_back({file, target});
  return target;
}

std::string ZevModelConverter::RelativeTexturePath(const ZevFileTexture& texture, const std::string& modelName) {
  const std::string fileName = texture.GetFileName();
  const std::string relativeName = texture.GetRelativeFileName();
  const fs::path root = ResolvedPath(assetRootPath);
  // The game reads textures from its asset folder: a path inside it is kept
  // as it is, whether the file is there or not.
  if (!fileName.empty()) {
    if (std::string inside = PathBelow(ResolvedPath(fileName), root); !inside.empty()) return inside;
  }
  // A texture elsewhere comes along when its file is found at one of its
  // places: where it was when the source was written, wherever the source
  // is now, or beside the source (where a player copies it).
  const std::vector<TexturePlace> places = TexturePlaces(fileName, relativeName, sourceFolders);
  for (const TexturePlace& place : places) {
    if (!IsFile(place.path)) continue;
    if (std::string inside = PathBelow(place.path, root); !inside.empty()) return inside;
    // Copied into the game's folder: a picture, never any other file of the
    // player's that a source may name.
    if (!HasDrawablePictureName(place.path)) {
      DropTexture(place.shown, modelName, "is no picture the game draws (JPEG, PNG, TGA, BMP or DDS) and is left out");
      return "";
    }
    return CarriedTexturePath(place.path, place.shown, modelName);
  }
  const std::string name = LastPathName(fileName.empty() ? relativeName : fileName);
  if (places.empty() || name.empty()) {
    DropTexture(fileName.empty() ? relativeName : fileName, modelName, "names no file and is left out");
    return "";
  }
  const std::string folder =
      sourceFolders.written.empty() ? sourceFolders.currentShown : sourceFolders.writtenShown;
  DropTexture(name, modelName,
              "was not found at " + Listed(places) + ": put it beside " + sourceFolders.sourceName + " in " +
                  (folder.empty() || folder == "." ? "its folder" : folder + "/"));
  return "";
}
