#pragma once

#include <memory>
#include <set>
#include <string>

#include "gui/gui_canvas.h"
#include "platform/gfxkit/common_states.h"
#include "platform/gfxkit/sprite_batch.h"

namespace GUI {

// The game's canvas: one sprite batch on the immediate context, sorted back
// to front with non-premultiplied blending and a scissor-testing rasterizer.
class SpriteBatchCanvas final : public GuiCanvas {
 public:
  SpriteBatchCanvas(std::shared_ptr<platform::gfx::Device> device,
                    std::shared_ptr<platform::gfx::DeviceContext> context);

  void Begin(const Rect& scissor) override;
  void DrawTexture(const std::shared_ptr<platform::gfx::ShaderResourceView>& texture,
                   const platform::gfx::Rect& destination, const platform::gfx::Rect* source, const Color& color,
                   float layerDepth) override;
  void DrawString(const platform::gfx::SpriteFont& font, std::u16string_view text, float x, float y,
                  const Color& color, float layerDepth) override;
  void End() override;

 private:
  std::shared_ptr<platform::gfx::DeviceContext> context_;
  platform::gfx::CommonStates states_;
  std::shared_ptr<platform::gfx::RasterizerState> scissorState_;
  platform::gfx::SpriteBatch batch_;
};

// Textures and fonts of the asset manager's game set. A name that fails to
// load is logged once and then given as null without asking again.
class AssetManagerGuiAssets final : public GuiAssets {
 public:
  std::shared_ptr<platform::gfx::ShaderResourceView> GetTexture(const std::string& name) override;
  std::shared_ptr<platform::gfx::SpriteFont> GetFont(const std::string& family, int size) override;

 private:
  std::set<std::string> failed_;
};

}  // namespace GUI
