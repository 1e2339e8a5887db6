#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "geometry/cmf.h"

// What of the model's materials the game cannot draw, one line each for the
// player: a texture that is no file of the asset folder or cannot be
// decoded, a pixel shader the folder lacks (looked for only in a folder that
// holds the game's "Lambert.frag"). The game draws such a material
// without the texture (with "Lambert.frag" for the shader). `checked` keeps
// each texture's outcome across models (empty when usable), so a texture
// several materials name is read once.
std::vector<std::string> UnusableMaterialParts(const geometry::CMF& model, const std::filesystem::path& folder,
                                               std::map<std::string, std::string>& checked);
std::vector<std::string> UnusableMaterialParts(const geometry::CMF& model, const std::filesystem::path& folder);
