/*
 * Reads and writes a material record and turns a material into an effect. Read and Write must
 * handle the same fields in the same order, as the record carries no field names. CreateEffect
 * copies the fields into a description, where a texture's position in the list decides its use,
 * and leaves the making to the factory.
 */
#include "geometry/material.h"

#include <utility>

#include "geometry/binary_io.h"

namespace geometry {

namespace {

std::array<float, 3> ReadColor(std::istream& in, const char* what) {
  std::array<float, 3> color{};
  ReadBytes(in, color.data(), sizeof color, what);
  return color;
}

// A material may name fewer textures than there are slots; a missing one becomes an empty name.
std::string TextureAt(const std::vector<std::string>& textures, std::size_t slot) {
  return slot < textures.size() ? textures[slot] : std::string();
}

}  // namespace

Material::Material(std::string name) : name(std::move(name)) {}

void Material::Read(std::istream& in) {
  Material read(ReadString(in, "material name"));
  read.specularPower = ReadF32(in, "specular power");
  read.perVertexColor = ReadU8(in, "per-vertex colour flag") != 0;
  read.enableSkinning = ReadU8(in, "skinning flag") != 0;
  read.alpha = ReadF32(in, "alpha");
  read.ambientColor = ReadColor(in, "ambient colour");
  read.diffuseColor = ReadColor(in, "diffuse colour");
  read.specularColor = ReadColor(in, "specular colour");
  read.emissiveColor = ReadColor(in, "emissive colour");
  // Each name is at least its NUL.
  const std::uint64_t count = ReadCount(in, 1, "texture count");
  for (std::uint64_t i = 0; i < count; ++i) read.textures.push_back(ReadString(in, "texture name"));
  read.pixelShader = ReadString(in, "shader name");

  // Old names stay in front, which decides the slots: with two textures present, the first one
  // read takes slot 2. The old list is moved out only after the last read, so a short record
  // cannot lose it.
  std::vector<std::string> appended = std::move(textures);
  appended.insert(appended.end(), read.textures.begin(), read.textures.end());
  read.textures = std::move(appended);
  *this = std::move(read);
}

void Material::Write(std::ostream& out) const {
  WriteString(out, name);
  WriteF32(out, specularPower);
  // Flags are written as 1 or 0, while Read takes any nonzero byte as true.
  WriteU8(out, perVertexColor ? 1 : 0);
  WriteU8(out, enableSkinning ? 1 : 0);
  WriteF32(out, alpha);
  // Three floats as they lie in memory, which is how ReadColor fills them.
  WriteBytes(out, ambientColor.data(), sizeof ambientColor);
  WriteBytes(out, diffuseColor.data(), sizeof diffuseColor);
  WriteBytes(out, specularColor.data(), sizeof specularColor);
  WriteBytes(out, emissiveColor.data(), sizeof emissiveColor);
  WriteU64(out, textures.size());
  for (const std::string& texture : textures) WriteString(out, texture);
  WriteString(out, pixelShader);
}

std::shared_ptr<platform::gfx::Effect> Material::CreateEffect(platform::gfx::EffectFactory* factory) const {
  // The cast gives null both for a null factory and for one of another kind, so one test covers
  // the two.
  auto* materialFactory = dynamic_cast<platform::gfx::MaterialEffectFactory*>(factory);
  if (materialFactory == nullptr) return nullptr;
  platform::gfx::MaterialEffectDesc desc;
  desc.name = name;
  desc.perVertexColor = perVertexColor;
  desc.enableSkinning = enableSkinning;
  desc.specularPower = specularPower;
  desc.alpha = alpha;
  desc.ambientColor = ambientColor;
  desc.diffuseColor = diffuseColor;
  desc.specularColor = specularColor;
  desc.emissiveColor = emissiveColor;
  desc.diffuseTexture = TextureAt(textures, 0);
  desc.specularTexture = TextureAt(textures, 1);
  desc.normalTexture = TextureAt(textures, 2);
  desc.emissiveTexture = TextureAt(textures, 3);
  // extraTextures[0] takes slot 4, extraTextures[1] slot 5 and so on.
  for (std::size_t i = 0; i < desc.extraTextures.size(); ++i) desc.extraTextures[i] = TextureAt(textures, 4 + i);
  desc.pixelShader = pixelShader;
  return materialFactory->CreateMaterialEffect(desc);
}

}  // namespace geometry
