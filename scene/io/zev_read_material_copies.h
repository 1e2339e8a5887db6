#pragma once

// A ZEV 5 or 6 read turns the textures its meshes name into materials:
// each material and textures a polygon shows gets a copy of the material,
// under its name. A node whose texture links disagree with its mesh shows
// its material with other textures than the nodes it shares it with, and
// takes a copy of its own: that is said.

#include <vector>

class ZevManager;
class ZevNode;
class ZevScene;

// The scene's nodes whose texture links disagree with their meshes (as
// the read said them); taken before the textures are turned into
// materials.
std::vector<ZevNode*> ZevNodesOfDisagreeingTextures(ZevScene& scene);

// After the textures were turned into materials: each material of those
// nodes that another material of the scene's nodes bears the name of is
// said ("\"Model::Box04\" shows \"Material::1 - Default\" with other
// textures than \"Model::Box02\": it takes a copy under the same name, one
// of 2 materials of that name"). The number said.
int ZevSayMaterialCopiesOf(const std::vector<ZevNode*>& nodes, ZevScene& scene, ZevManager& manager);
