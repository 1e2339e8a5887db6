/*
 * Makes asset objects for one device by forwarding each request to a loader bound to it. Shader
 * effects go through one FolderEffectFactory set to the shader folder, so pixel stages it has
 * created are reused, while textures and fonts are read from the path as given. Each call for a
 * material effect factory builds a separate one with caches of its own.
 */
#include "platform/gfxkit/device_asset_factory.h"

#include <stdexcept>
#include <utility>

#include "platform/gfxkit/texture_file.h"

namespace platform::gfx {

DeviceAssetFactory::DeviceAssetFactory(std::shared_ptr<Device> device, std::filesystem::path shaderFolder)
    : device_(std::move(device)) {
  if (!device_) throw std::invalid_argument("DeviceAssetFactory needs a device");
  shaders_ = std::make_shared<FolderEffectFactory>(device_);
  shaders_->SetDirectory(std::move(shaderFolder));
}

AssetFactory::Texture DeviceAssetFactory::LoadTexture(const std::filesystem::path& file) {
  return CreateTextureFromFile(*device_, file);
}

std::shared_ptr<SpriteFont> DeviceAssetFactory::LoadFont(const std::filesystem::path& file) {
  return std::make_shared<SpriteFont>(*device_, file);
}

std::shared_ptr<Effect> DeviceAssetFactory::CreateShaderEffect(const std::string& shaderName) {
  return shaders_->CreateShaderEffect(shaderName);
}

std::shared_ptr<InputLayout> DeviceAssetFactory::CreateInputLayout(Effect& effect,
                                                                   const std::vector<InputElement>& elements) {
  // The layout is made against the effect's plain vertex stage, not its instanced one.
  return device_->CreateInputLayout(elements.data(), elements.size(), effect.GetVertexShaderBytecode());
}

std::shared_ptr<EffectFactory> DeviceAssetFactory::CreateEffectFactory(const std::filesystem::path& folder) {
  auto factory = std::make_shared<FolderEffectFactory>(device_);
  factory->SetDirectory(folder);
  return factory;
}

}  // namespace platform::gfx
