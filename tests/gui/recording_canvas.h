/*
 * Replaces real drawing in GUI tests: textures and strings are stored in the order they are drawn.
 * RecordingAssets makes its texture views on a null device and can turn a view back into the name
 * it was added under. RecordingCanvas uses that for each texture, so a test compares names instead
 * of pointers.
 */
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "gui/gui_canvas.h"
#include "platform/gfxkit/sprite_font.h"
#include "platform/gfx/null_device.h"

// A canvas that keeps every sprite, and assets made on a null device.
struct RecordedSprite {
  std::string what;  // texture name or "text:" + the text
  platform::gfx::Rect destination;
  bool hasSource = false;
  // Meaningful only when hasSource is true; otherwise it keeps its default value.
  platform::gfx::Rect source;
  GUI::Color color;
  float depth = 0;
};

class RecordingAssets : public GUI::GuiAssets {
 public:
  RecordingAssets() { AddTexture("mask", 1, 1); }
  void AddTexture(const std::string& name, int width, int height) {
    platform::gfx::Texture2DDesc desc;
    desc.width = width;
    desc.height = height;
    desc.format = platform::gfx::Format::R8G8B8A8_UNORM;
    desc.shaderResource = true;
    auto texture = device.CreateTexture2D(desc);
    textures[name] = device.CreateShaderResourceView(*texture);
  }
  // Finds the view by pointer identity, so a view made elsewhere gives "?".
  std::string NameOf(const std::shared_ptr<platform::gfx::ShaderResourceView>& view) const {
    for (const auto& [name, texture] : textures) {
      if (texture == view) return name;
    }
    return "?";
  }
  std::shared_ptr<platform::gfx::ShaderResourceView> GetTexture(const std::string& name) override {
    auto found = textures.find(name);
    return found == textures.end() ? nullptr : found->second;
  }
  std::shared_ptr<platform::gfx::SpriteFont> GetFont(const std::string& family, int size) override {
    // The request is noted even when no font is set and null is returned. Family "Sans" at size 14
    // is kept as "Sans 14".
    fontRequests.push_back(family + " " + std::to_string(size));
    return font;
  }

  // Declared before the textures so that it is destroyed after the views made on it.
  platform::gfx::NullDevice device;
  std::map<std::string, std::shared_ptr<platform::gfx::ShaderResourceView>> textures;
  std::vector<std::string> fontRequests;
  std::shared_ptr<platform::gfx::SpriteFont> font;  // given for every family and size when set
};

class RecordingCanvas : public GUI::GuiCanvas {
 public:
  explicit RecordingCanvas(const RecordingAssets& assets) : assets_(assets) {}
  void Begin(const GUI::Rect& scissor) override {
    ++begins;
    // Only the latest scissor is kept, while sprites pile up over successive Begin calls.
    this->scissor = scissor;
  }
  void DrawTexture(const std::shared_ptr<platform::gfx::ShaderResourceView>& texture,
                   const platform::gfx::Rect& destination, const platform::gfx::Rect* source,
                   const GUI::Color& color, float layerDepth) override {
    RecordedSprite sprite{assets_.NameOf(texture), destination, source != nullptr, {}, color, layerDepth};
    // The rectangle is copied because the caller's pointer need not outlive the call.
    if (source) sprite.source = *source;
    sprites.push_back(sprite);
  }
  void DrawString(const platform::gfx::SpriteFont&, std::u16string_view text, float x, float y,
                  const GUI::Color& color, float layerDepth) override {
    // Each UTF-16 unit is cut to one char, so only ASCII text is recorded faithfully. Positions
    // lose their fraction (10.7 becomes 10) and the size is left at zero.
    sprites.push_back({"text:" + std::string(text.begin(), text.end()),
                       {static_cast<int>(x), static_cast<int>(y), 0, 0}, false, {}, color, layerDepth});
  }
  void End() override { ++ends; }

  int begins = 0, ends = 0;
  GUI::Rect scissor;
  std::vector<RecordedSprite> sprites;

 private:
  // Held by reference: the assets must outlive the canvas.
  const RecordingAssets& assets_;
};
