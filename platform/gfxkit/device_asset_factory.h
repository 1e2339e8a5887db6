#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/device.h"
#include "platform/gfxkit/asset_objects.h"

namespace platform::gfx {

// The asset objects of one device: DDS textures, sprite fonts, effects over
// the pixel stages of `shaderFolder`, their input layouts and material effect
// factories. Errors are std::runtime_error naming the file.
class DeviceAssetFactory final : public AssetFactory {
 public:
  explicit DeviceAssetFactory(std::shared_ptr<Device> device, std::filesystem::path shaderFolder = "Assets");

  Texture LoadTexture(const std::filesystem::path& file) override;
  std::shared_ptr<SpriteFont> LoadFont(const std::filesystem::path& file) override;
  std::shared_ptr<Effect> CreateShaderEffect(const std::string& shaderName) override;
  std::shared_ptr<InputLayout> CreateInputLayout(Effect& effect, const std::vector<InputElement>& elements) override;
  std::shared_ptr<EffectFactory> CreateEffectFactory(const std::filesystem::path& folder) override;

 private:
  std::shared_ptr<Device> device_;
  std::shared_ptr<FolderEffectFactory> shaders_;
};

}  // namespace platform::gfx
