/*
 * Draws the GUI through a sprite batch and fetches its textures and fonts from the asset manager.
 * Drawing has to go from Begin through DrawTexture and DrawString to End, since both draw calls
 * hand their sprites to the batch that Begin opened with the clip rectangle. Asset lookups run
 * apart from that and share one set of failed keys per AssetManagerGuiAssets object.
 */
#include "gui/sprite_batch_canvas.h"

#include <exception>

#include "assets/manager/asset_manager.h"
#include "core/debug_log.h"

namespace GUI {

namespace {

platform::gfx::RasterizerDesc ScissorDesc() {
  platform::gfx::RasterizerDesc desc;
  desc.fill = platform::gfx::FillMode::Solid;
  desc.cull = platform::gfx::CullMode::Back;
  desc.frontCounterClockwise = false;
  desc.depthClip = true;
  desc.scissor = true;
  desc.multisample = true;
  desc.antialiasedLine = false;
  return desc;
}

platform::math::float4 ToFloat4(const Color& c) { return {c[0], c[1], c[2], c[3]}; }

// Runs `load`, turning a failure into null; each failing key is logged once.
template <typename Load>
auto LoadOrNull(std::set<std::string>& failed, const std::string& key, Load load) -> decltype(load()) {
  if (failed.count(key) != 0) return nullptr;
  try {
    // Only an exception marks the key as failed. A null result is passed on unmarked, so the next
    // call asks for it again.
    return load();
  } catch (const std::exception& error) {
    failed.insert(key);
    DebugLog("GUI: \"" + key + "\" could not be loaded: " + error.what());
    return nullptr;
  }
}

}  // namespace

// The context is copied into context_ before the batch takes it by move. This holds because batch_
// is the last member declared and so the last one initialized.
SpriteBatchCanvas::SpriteBatchCanvas(std::shared_ptr<platform::gfx::Device> device,
                                     std::shared_ptr<platform::gfx::DeviceContext> context)
    : context_(context),
      states_(device),
      scissorState_(device->CreateRasterizerState(ScissorDesc())),
      batch_(device, std::move(context)) {}

void SpriteBatchCanvas::Begin(const Rect& scissor) {
  // Position and size become edges: x 10 with width 100 gives a right edge of 110. The callback
  // captures both values by copy, so it doesn't depend on Begin's locals.
  const platform::gfx::Rect clip{scissor.x, scissor.y, scissor.x + scissor.width, scissor.y + scissor.height};
  auto context = context_;
  batch_.Begin(platform::gfx::SpriteSortMode::BackToFront, states_.NonPremultiplied(), nullptr, nullptr,
               scissorState_.get(), [context, clip] { context->RSSetScissorRects(1, &clip); });
}

void SpriteBatchCanvas::DrawTexture(const std::shared_ptr<platform::gfx::ShaderResourceView>& texture,
                                    const platform::gfx::Rect& destination, const platform::gfx::Rect* source,
                                    const Color& color, float layerDepth) {
  batch_.Draw(texture, destination, source, ToFloat4(color), 0, {0, 0}, platform::gfx::SpriteEffects_None,
              layerDepth);
}

void SpriteBatchCanvas::DrawString(const platform::gfx::SpriteFont& font, std::u16string_view text, float x, float y,
                                   const Color& color, float layerDepth) {
  font.DrawString(batch_, text, {x, y}, ToFloat4(color), 0, {0, 0}, {1, 1}, platform::gfx::SpriteEffects_None,
                  layerDepth);
}

void SpriteBatchCanvas::End() { batch_.End(); }

std::shared_ptr<platform::gfx::ShaderResourceView> AssetManagerGuiAssets::GetTexture(const std::string& name) {
  return LoadOrNull(failed_, name, [&] { return AssetManager::Instance()->GetTexture(name, AssetManager::kGameSource); });
}

std::shared_ptr<platform::gfx::SpriteFont> AssetManagerGuiAssets::GetFont(const std::string& family, int size) {
  // Texture names share the failed set, so the prefix sets font keys off from them. With the size
  // in the key, a failure at size 12 doesn't block size 14.
  return LoadOrNull(failed_, "font " + family + " " + std::to_string(size),
                    [&] { return AssetManager::Instance()->GetFont(family, size); });
}

}  // namespace GUI
