#pragma once

#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "gui/gui_canvas.h"
#include "gui/gui_element.h"

namespace GUI {

// Sprite atlases: atlas name -> sprite name -> source rectangle.
using SpriteAtlases = std::map<std::string, std::map<std::string, Rect>>;

// Draws element trees: a colour rectangle (the texture "mask" tinted), a
// background image, the text and four borders per element, then its
// children; a sprite at depth index n gets the layer depth 1 / n.
class GuiDrawing {
 public:
  GuiDrawing(GuiCanvas& canvas, GuiAssets& assets, const SpriteAtlases& atlases)
      : canvas_(canvas), assets_(assets), atlases_(atlases) {}

  // One frame: begin clipped to the root's slot, draw, end.
  void Render(GuiElement& root);
  void DrawElement(GuiElement& element, int depthIndex);
  void FillRect(int x, int y, int width, int height, const Color& color, int depthIndex);
  void DrawText(const std::string& text, const std::string& family, float x, float y, int size, const Color& color,
                float layerDepth);
  std::pair<float, float> MeasureTextSize(const std::string& text, const std::string& family, int size);
  Rect LookupSprite(const std::string& atlas, const std::string& sprite) const;

 private:
  void DrawBackgroundImage(const GuiElement& element, int depthIndex);

  GuiCanvas& canvas_;
  GuiAssets& assets_;
  const SpriteAtlases& atlases_;
};

// The lines of `text` as drawn in a box `width` wide: broken at spaces so
// that each fits (a word wider than the box alone keeps a line of its own);
// the text whole when it fits.
std::vector<std::string> WrapText(const std::string& text, float width,
                                  const std::function<float(const std::string&)>& measure);

// The family drawn for a "font" value: "Impact" when empty.
std::string FontFamily(const std::string& family);

}  // namespace GUI
