#pragma once

#include <array>
#include <istream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "core/serialization.h"
#include "platform/gfxkit/asset_objects.h"

namespace geometry {

// How a mesh part is shaded; one ".mat" file per material, named after it.
struct Material : public ISerialization {
  explicit Material(std::string name);

  // The ".mat" record: name, specular power, per-vertex colour, skinning,
  // alpha, ambient, diffuse, specular and emissive colours, texture names,
  // shader. Read replaces the name, appends to the textures, and throws
  // FormatError for a short or corrupt record (the material is then unchanged).
  void Read(std::istream& in) override;
  void Write(std::ostream& out) const override;

  // The factory's effect for this material; empty when the factory makes
  // no material effects. Texture slots: 0 diffuse, 1 specular, 2 normal,
  // 3 emissive, 4-7 the shader's extra textures; names past 8 are ignored.
  std::shared_ptr<platform::gfx::Effect> CreateEffect(platform::gfx::EffectFactory* factory) const;

  std::string name;
  float specularPower = 0;
  bool perVertexColor = false;
  bool enableSkinning = false;
  float alpha = 1.0f;
  std::array<float, 3> ambientColor{1, 1, 1};
  std::array<float, 3> diffuseColor{1, 1, 1};
  std::array<float, 3> specularColor{0, 0, 0};
  std::array<float, 3> emissiveColor{0, 0, 0};
  std::vector<std::string> textures;
  std::string pixelShader = "Lambert.cso";
};

}  // namespace geometry
