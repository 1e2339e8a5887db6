/*
 * Loads textures, fonts and effects through the device's asset factory and caches them by name.
 * The getters for textures and fonts look in the cache, load on a miss and store the result;
 * effects must be loaded first, as their getters only look. cacheMutex_ guards the caches, the
 * device and the factory, and is released before loading, because RequireFactory and GetTexture
 * lock it themselves and one thread cannot lock a std::mutex twice.
 */
#include <stdexcept>
#include <system_error>
#include <utility>

#include "assets/manager/asset_manager.h"
#include "assets/manager/preset_effects.h"
#include "core/debug_log.h"
#include "core/file_names.h"
#include "platform/gfxkit/texture_file.h"

namespace {

const char* const kNoDevice = "AssetManager device not set";

void CheckAssetName(const std::string& name, const char* what) {
  if (!IsPlainEntryName(name)) throw std::invalid_argument(std::string(what) + " \"" + name + "\" is not a plain file name");
}

// A texture may lie in a subfolder (a model's textures do) but never outside.
void CheckTextureName(const std::string& name) {
  if (!platform::gfx::IsTextureNameInsideFolder(name)) {
    throw std::invalid_argument("texture name \"" + name + "\" is not a file of the asset folder");
  }
}

// A name that carries its picture or DDS extension is the file's; the
// game's own names ("grass") stand for "<name>.DDS".
bool NamesItsFile(const std::string& name) {
  std::string extension = std::filesystem::path(name).extension().string();
  // Lowers A to Z only, whatever the locale: "rock.PNG" gives ".png" and is used as named, while
  // "wall.v2" gives ".v2", which is not in the list, so ".DDS" is added.
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (const char* known : {".dds", ".jpg", ".jpeg", ".png", ".tga", ".bmp"}) {
    if (extension == known) return true;
  }
  return false;
}

}  // namespace

std::shared_ptr<platform::gfx::AssetFactory> AssetManager::RequireFactory() const {
  std::lock_guard<std::mutex> guard(cacheMutex_);
  if (!device_) throw std::runtime_error(kNoDevice);
  if (!factory_) throw std::runtime_error("AssetManager has no graphics asset factory for its device");
  // The copy keeps the factory alive for the caller, who uses it after the lock is gone.
  return factory_;
}

std::shared_ptr<platform::gfx::ShaderResourceView> AssetManager::GetTexture(const std::string& name, int source) {
  {
    std::lock_guard<std::mutex> guard(cacheMutex_);
    if (auto found = textures_.find(name); found != textures_.end()) return found->second;
  }
  std::shared_ptr<platform::gfx::AssetFactory> factory = RequireFactory();
  CheckTextureName(name);
  platform::gfx::AssetFactory::Texture texture =
      factory->LoadTexture(GetAssetPath(name, source, NamesItsFile(name) ? "" : ".DDS"));
  std::lock_guard<std::mutex> guard(cacheMutex_);
  // Another thread may have loaded the same name meanwhile. emplace then keeps the earlier entry,
  // and the resource is stored only on insertion so that it belongs to the cached view.
  auto [entry, inserted] = textures_.emplace(name, texture.view);
  if (inserted) textureResources_[name] = std::move(texture.resource);
  return entry->second;
}

std::shared_ptr<platform::gfx::TextureResource> AssetManager::GetTextureResource(const std::string& name) {
  bool known = false;
  {
    std::lock_guard<std::mutex> guard(cacheMutex_);
    known = textureResources_.count(name) != 0;
  }
  // Called for its side effect of filling textureResources_.
  if (!known) GetTexture(name, kGameSource);
  std::lock_guard<std::mutex> guard(cacheMutex_);
  return textureResources_[name];
}

std::shared_ptr<platform::gfx::SpriteFont> AssetManager::GetFont(const std::string& family, int size) {
  // Held through the load so that concurrent requests do not load the same font twice; taken
  // before cacheMutex_, an order to keep to avoid deadlock.
  std::lock_guard<std::mutex> fontGuard(mutex_);
  const std::string key = family + "_" + std::to_string(size);
  {
    std::lock_guard<std::mutex> guard(cacheMutex_);
    if (auto found = fonts_.find(key); found != fonts_.end()) return found->second;
  }
  std::shared_ptr<platform::gfx::AssetFactory> factory = RequireFactory();
  CheckAssetName(key, "font");
  const std::filesystem::path folder = GetAssetsFolder();
  std::filesystem::path file = folder / (key + ".spritefont");
  std::error_code error;
  // With no "arial_20.spritefont", a request for "arial" at 20 loads the fallback, which is then
  // cached under "arial_20".
  if (!std::filesystem::exists(file, error)) file = folder / "impact_16.spritefont";
  std::shared_ptr<platform::gfx::SpriteFont> font = factory->LoadFont(file);
  std::lock_guard<std::mutex> guard(cacheMutex_);
  return fonts_.emplace(key, std::move(font)).first->second;
}

void AssetManager::LoadEffect(const std::string& name, const std::vector<std::string>& textures,
                              const std::vector<platform::gfx::InputElement>& elements) {
  std::shared_ptr<platform::gfx::AssetFactory> factory = RequireFactory();
  CheckAssetName(name, "effect");
  std::shared_ptr<platform::gfx::Effect> effect = factory->CreateShaderEffect(name);
  for (std::size_t slot = 0; slot < textures.size(); ++slot) {
    // The position in the list is the slot: for "dirt", "grass", dirt goes to 0 and grass to 1. If
    // loading a texture throws, nothing is cached for the effect.
    effect->SetTexture(static_cast<int>(slot), GetTexture(textures[slot], kGameSource));
  }
  effect->SetTextureEnabled(true);
  effect->SetVertexColorEnabled(true);
  effect->EnableDefaultLighting();
  std::shared_ptr<platform::gfx::InputLayout> layout = factory->CreateInputLayout(*effect, elements);
  std::lock_guard<std::mutex> guard(cacheMutex_);
  // emplace does not replace: loading a name again leaves the first layout and effect in place.
  inputLayouts_.emplace(name, std::move(layout));
  effects_.emplace(name, std::move(effect));
}

void AssetManager::LoadPresetEffects() {
  {
    std::lock_guard<std::mutex> guard(cacheMutex_);
    // Checked here so that a missing factory is logged; LoadEffect would throw from
    // RequireFactory.
    if (!device_ || !factory_) {
      DebugLog("Preset effects not loaded: the graphics device has no asset factory yet");
      return;
    }
  }
  for (const PresetEffect& preset : PresetEffects()) {
    LoadEffect(preset.name, preset.textures, platform::gfx::MeshVertexInputElements());
  }
}

std::shared_ptr<platform::gfx::Effect> AssetManager::GetEffect(const std::string& name) const {
  std::lock_guard<std::mutex> guard(cacheMutex_);
  auto found = effects_.find(name);
  return found != effects_.end() ? found->second : nullptr;
}

std::shared_ptr<platform::gfx::InputLayout> AssetManager::GetInputLayout(const std::string& name) const {
  std::lock_guard<std::mutex> guard(cacheMutex_);
  auto found = inputLayouts_.find(name);
  return found != inputLayouts_.end() ? found->second : nullptr;
}
