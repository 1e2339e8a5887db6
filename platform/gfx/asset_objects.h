#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/device.h"

// The objects the asset manager keeps for drawing (textures, sprite fonts,
// effects, input layouts, device models) and the one interface that makes
// them. The drawing code implements the interface beside its device; until
// then the game has none and loads no such objects.
namespace platform::gfx {

// A texture as the shaders read it, and the texture object behind it.
class ShaderResourceView {
 public:
  virtual ~ShaderResourceView();
};
class TextureResource {
 public:
  virtual ~TextureResource();
};

class SpriteFont {
 public:
  virtual ~SpriteFont();
};

class InputLayout {
 public:
  virtual ~InputLayout();
};

// An effect over one pixel shader with up to eight texture slots.
class Effect {
 public:
  static constexpr int kTextureSlots = 8;
  virtual ~Effect();
  // Throws std::out_of_range for a slot outside 0..7.
  virtual void SetTexture(int slot, std::shared_ptr<ShaderResourceView> texture) = 0;
  virtual void SetTextureEnabled(bool enabled) = 0;
  virtual void SetVertexColorEnabled(bool enabled) = 0;
  virtual void EnableDefaultLighting() = 0;
};

// One part of a device mesh and a device mesh; their contents come with the
// drawing code.
class ModelMeshPart {
 public:
  virtual ~ModelMeshPart();
  bool isAlpha = false;
};
class ModelMesh {
 public:
  std::vector<std::shared_ptr<ModelMeshPart>> meshParts;
};
// A drawable model: one device mesh per mesh of the model data.
class Model {
 public:
  std::vector<std::shared_ptr<ModelMesh>> meshes;
};

// What a material asks of the effect factory; names are UTF-8.
struct MaterialEffectDesc {
  std::string name;
  bool perVertexColor = false;
  bool enableSkinning = false;
  float specularPower = 0;
  float alpha = 0;
  std::array<float, 3> ambientColor{};
  std::array<float, 3> diffuseColor{};
  std::array<float, 3> specularColor{};
  std::array<float, 3> emissiveColor{};
  std::string diffuseTexture;
  std::string specularTexture;
  std::string normalTexture;
  std::string emissiveTexture;
  std::array<std::string, 4> extraTextures;
  std::string pixelShader;
};

// Makes effects for device models. Only a material-effect factory turns
// materials into effects; other factories leave parts to a default effect.
class EffectFactory {
 public:
  virtual ~EffectFactory();
};
class MaterialEffectFactory : public EffectFactory {
 public:
  // Effects are shared by name; shader and textures come from the factory's folder.
  virtual std::shared_ptr<Effect> CreateMaterialEffect(const MaterialEffectDesc& desc) = 0;
};

enum class VertexFormat { R32G32_FLOAT, R32G32B32_FLOAT, R32G32B32A32_FLOAT, R8G8B8A8_UNORM };

// One element of a vertex layout, all in slot 0, per vertex, packed in order.
struct InputElement {
  const char* semantic;
  VertexFormat format;
};

// The five elements of MeshVertex: position, normal, tangent, colour, texture coordinate.
const std::vector<InputElement>& MeshVertexInputElements();

// Makes the asset objects for one device. Every call throws
// std::runtime_error naming the file or object that could not be made.
class AssetFactory {
 public:
  struct Texture {
    std::shared_ptr<ShaderResourceView> view;
    std::shared_ptr<TextureResource> resource;
  };

  virtual ~AssetFactory();
  virtual Texture LoadTexture(const std::filesystem::path& file) = 0;
  virtual std::shared_ptr<SpriteFont> LoadFont(const std::filesystem::path& file) = 0;
  // The effect over the compiled pixel shader of that name, skinning off.
  virtual std::shared_ptr<Effect> CreateShaderEffect(const std::string& shaderName) = 0;
  virtual std::shared_ptr<InputLayout> CreateInputLayout(Effect& effect, const std::vector<InputElement>& elements) = 0;
  // A material-effect factory reading shaders and textures from `folder`.
  virtual std::shared_ptr<EffectFactory> CreateEffectFactory(const std::filesystem::path& folder) = 0;
};

}  // namespace platform::gfx
