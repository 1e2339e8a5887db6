#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfxkit/dds_reader.h"
#include "platform/gfxkit/effect_factory.h"
#include "platform/gfxkit/effects.h"
#include "platform/gfxkit/model.h"
#include "platform/gfxkit/sprite_font.h"

// The objects the asset manager keeps for drawing (textures, sprite fonts,
// effects, input layouts, device models) and the one interface that makes
// them for a device.
namespace platform::gfx {

// The texture object behind a shader resource view.
using TextureResource = Texture2D;

// The five elements of MeshVertex: position, normal, tangent, colour, texture coordinate.
const std::vector<InputElement>& MeshVertexInputElements();

// Makes the asset objects for one device. Every call throws
// std::runtime_error naming the file or object that could not be made.
class AssetFactory {
 public:
  using Texture = LoadedTexture;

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
