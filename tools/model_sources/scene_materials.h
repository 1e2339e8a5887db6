#pragma once

#include <string>

#include "geometry/material.h"

class ZevScene;
class ZevSurfaceMaterial;

namespace model_sources {

// A surface material of the scene that converts back to `material`: a
// Phong surface for "Phong.cso", a Lambert surface for "Lambert.cso",
// with the material's alpha as "TransparencyFactor" and its colours, and
// its textures as file textures on "DiffuseColor", then "SpecularColor"
// (Phong only), then "NormalMap". Texture names stay as given: relative
// to the asset folder. Throws std::invalid_argument, naming the material,
// for what a conversion cannot give back (another shader, a specular
// highlight on a Lambert material, vertex colours or skinning switched on,
// more textures than slots).
ZevSurfaceMaterial* AddSceneMaterial(ZevScene& scene, const geometry::Material& material);

}  // namespace model_sources
