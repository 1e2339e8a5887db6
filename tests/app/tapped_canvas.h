/*
 * Stands between the code that draws and the canvas it owns: each drawing call is recorded first,
 * then forwarded unchanged. Begin empties both lists, so what they hold after End is that one
 * pass, readable until the next Begin.
 */
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "gui/gui_canvas.h"
#include "platform/gfxkit/sprite_font.h"

// Passes every sprite and string on to the game's own canvas and keeps
// where each was drawn.
class TappedCanvas : public GUI::GuiCanvas {
 public:
  struct Sprite {
    platform::gfx::Rect destination;
    GUI::Color color;
  };
  // A drawn string (its characters below 256 as bytes) and the box its font
  // gives it.
  struct Text {
    std::string text;
    float x = 0, y = 0, width = 0, height = 0;
  };

  explicit TappedCanvas(std::unique_ptr<GUI::GuiCanvas> inner) : inner_(std::move(inner)) {}
  void Begin(const GUI::Rect& scissor) override {
    sprites.clear();
    texts.clear();
    inner_->Begin(scissor);
  }
  void DrawTexture(const std::shared_ptr<platform::gfx::ShaderResourceView>& texture,
                   const platform::gfx::Rect& destination, const platform::gfx::Rect* source,
                   const GUI::Color& color, float layerDepth) override {
    sprites.push_back({destination, color});
    inner_->DrawTexture(texture, destination, source, color, layerDepth);
  }
  void DrawString(const platform::gfx::SpriteFont& font, std::u16string_view text, float x, float y,
                  const GUI::Color& color, float layerDepth) override {
    ++strings;
    // One byte for each UTF-16 unit, so positions match the drawn text: a, U+20AC, b is kept as
    // "a?b", and U+00E9 as the single byte 0xE9, not as UTF-8.
    Text drawn{std::string(text.size(), '?'), x, y, 0, 0};
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (text[i] < 256) drawn.text[i] = static_cast<char>(text[i]);
    }
    const auto size = font.MeasureString(text);
    drawn.width = size.x;
    drawn.height = size.y;
    texts.push_back(std::move(drawn));
    inner_->DrawString(font, text, x, y, color, layerDepth);
  }
  void End() override { inner_->End(); }

  std::vector<Sprite> sprites;
  std::vector<Text> texts;
  // Not reset by Begin: it counts over the canvas's whole life, so two passes of three strings
  // leave 6 here but 3 entries in texts.
  int strings = 0;

 private:
  std::unique_ptr<GUI::GuiCanvas> inner_;
};
