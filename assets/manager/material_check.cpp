/*
 * Turns what is unusable in a model's materials into messages. A texture is judged by decoding its
 * file, with the outcome kept in a map that the caller may carry from model to model, while a
 * pixel shader is judged by whether its file is present.
 */
#include "assets/manager/material_check.h"

#include <exception>
#include <system_error>

#include "core/file_names.h"
#include "platform/gfxkit/effect_factory.h"
#include "platform/gfxkit/texture_file.h"

namespace {

// The decoder's reason without the file name it starts with.
std::string WhyNotDecoded(const std::exception& error, const std::filesystem::path& file) {
  std::string why = error.what();
  const std::string prefix = file.string() + ": ";
  // The message built later already names the texture, so a leading path would repeat it. A text
  // without that prefix is kept whole.
  if (why.starts_with(prefix)) why.erase(0, prefix.size());
  return why;
}

std::string TextureProblem(const std::string& texture, const std::filesystem::path& folder) {
  if (!platform::gfx::IsTextureNameInsideFolder(texture)) return "it is no file of the asset folder";
  const std::filesystem::path file = folder / texture;
  std::error_code error;
  // With the error code passed, a failed query does not throw but counts as a missing file.
  if (!std::filesystem::is_regular_file(file, error)) return "the file is not there";
  try {
    platform::gfx::DecodeTextureFile(file);
  } catch (const std::exception& failure) {
    return WhyNotDecoded(failure, file);
  }
  return "";
}

}  // namespace

std::vector<std::string> UnusableMaterialParts(const geometry::CMF& model, const std::filesystem::path& folder,
                                               std::map<std::string, std::string>& checked) {
  std::vector<std::string> problems;
  for (const auto& [name, material] : model.GetMaterials()) {
    // A material can be null when neither its own file nor a default was found.
    if (!material) continue;
    for (const std::string& texture : material->textures) {
      auto found = checked.find(texture);
      // Usable textures are stored too, as an empty text, so they are not decoded again. The key
      // is the texture name without the folder, so one map must serve one folder only.
      if (found == checked.end()) found = checked.emplace(texture, TextureProblem(texture, folder)).first;
      if (found->second.empty()) continue;
      problems.push_back("the texture " + texture + " of material " + material->name + " cannot be used (" +
                         found->second + "); the material is drawn without it");
    }
    const std::string& shader = material->pixelShader;
    std::error_code error;
    // A folder without the game's shaders is named as such at start-up
    // (MissingGameAssetFiles); each material's would only repeat it.
    if (shader.empty() || !std::filesystem::is_regular_file(folder / "Lambert.frag", error)) continue;
    const bool present =
        IsPlainEntryName(shader) &&
        std::filesystem::is_regular_file(folder / platform::gfx::FolderEffectFactory::PixelStageFile(shader), error);
    if (!present) {
      problems.push_back("the shader " + shader + " of material " + material->name +
                         " is not one of the game's; the material is drawn with Lambert");
    }
  }
  return problems;
}

std::vector<std::string> UnusableMaterialParts(const geometry::CMF& model, const std::filesystem::path& folder) {
  std::map<std::string, std::string> checked;
  return UnusableMaterialParts(model, folder, checked);
}
