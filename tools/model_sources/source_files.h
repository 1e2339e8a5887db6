#pragma once

#include <filesystem>
#include <functional>
#include <vector>

class ZevScene;

namespace model_sources {

// The sources of the shipped models: the folder "Models" of an asset folder.
inline constexpr const char* kSourceFolder = "Models";
// The source of the shared materials, which the game converts first.
inline constexpr const char* kMaterialsSource = "materials.zev";

// Builds a scene with `build` and writes it to `file` as an ASCII ZEV 7
// file, the folder created when missing; every toolkit object of the call
// goes before it returns. Texture names of the scene are taken relative to
// `textureFolder`, and the file records each texture's path from its own
// folder, so the source finds its textures wherever the asset folder is
// copied. Throws std::runtime_error naming the file when it is not written,
// and lets what `build` throws through (no file is written then).
void WriteSceneFile(const std::function<void(ZevScene&)>& build, const std::filesystem::path& file,
                    const std::filesystem::path& textureFolder);

// Writes each model of the asset writer as `<asset folder>/Models/<name>.zev`
// and the plant materials as `<asset folder>/Models/materials.zev`; gives
// the files written, in that order.
std::vector<std::filesystem::path> WriteModelSources(const std::filesystem::path& assetFolder);

}  // namespace model_sources
