#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "gui/gui_element.h"
#include "platform/gfx/device.h"
#include "platform/gfxkit/sprite_font.h"

namespace GUI {

using Color = std::array<float, 4>;

// Where a frame of the interface goes: one batch begun and ended per frame,
// sorted back to front, clipped to `scissor`. The game draws on the sprite
// batch; tests record the calls.
class GuiCanvas {
 public:
  virtual ~GuiCanvas() = default;
  virtual void Begin(const Rect& scissor) = 0;
  // Destination and source as left, top, right, bottom; no source: the whole texture.
  virtual void DrawTexture(const std::shared_ptr<platform::gfx::ShaderResourceView>& texture,
                           const platform::gfx::Rect& destination, const platform::gfx::Rect* source,
                           const Color& color, float layerDepth) = 0;
  virtual void DrawString(const platform::gfx::SpriteFont& font, std::u16string_view text, float x, float y,
                          const Color& color, float layerDepth) = 0;
  virtual void End() = 0;
};

// Textures and fonts by name. A name that cannot load gives null (and is
// reported once by the implementation), so the frame goes on without it.
class GuiAssets {
 public:
  virtual ~GuiAssets() = default;
  virtual std::shared_ptr<platform::gfx::ShaderResourceView> GetTexture(const std::string& name) = 0;
  virtual std::shared_ptr<platform::gfx::SpriteFont> GetFont(const std::string& family, int size) = 0;
};

}  // namespace GUI
