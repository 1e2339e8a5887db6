/*
 * Paints a tree of elements onto a canvas, taking textures and fonts by name from the assets.
 * Render opens one batch, and DrawElement walks the tree, painting colour, image, text and border
 * before the children. Boxes and computed styles are read as they stand, so they must be filled in
 * beforehand; the font size is set on the element during drawing. A texture or font that comes
 * back null leaves its piece out, and the rest is still drawn.
 */
#include "gui/gui_drawing.h"

#include <algorithm>
#include <stdexcept>

#include "core/text.h"
#include "gui/style_values.h"

namespace GUI {

namespace {

// Turns a layer number into a sort depth: 1 gives 1.0, 2 gives 0.5 and 4 gives 0.25, so higher
// layers lie nearer the front. The index must not be 0; Render starts at 1.
float Depth(int index) { return 1.0f / static_cast<float>(index); }

platform::gfx::Rect Edges(int x, int y, int width, int height) { return {x, y, x + width, y + height}; }

}  // namespace

std::string FontFamily(const std::string& family) { return family.empty() ? "Impact" : family; }

void GuiDrawing::Render(GuiElement& root) {
  canvas_.Begin(root.slot);
  DrawElement(root, 1);
  canvas_.End();
}

void GuiDrawing::FillRect(int x, int y, int width, int height, const Color& color, int depthIndex) {
  // A fully transparent fill would not show, so the texture is not even asked for.
  if (color[3] <= 0) return;
  std::shared_ptr<platform::gfx::ShaderResourceView> mask = assets_.GetTexture("mask");
  if (!mask) return;
  canvas_.DrawTexture(mask, Edges(x, y, width, height), nullptr, color, Depth(depthIndex));
}

void GuiDrawing::DrawText(const std::string& text, const std::string& family, float x, float y, int size,
                          const Color& color, float layerDepth) {
  std::shared_ptr<platform::gfx::SpriteFont> font = assets_.GetFont(FontFamily(family), size);
  if (font) canvas_.DrawString(*font, ToWide(text), x, y, color, layerDepth);
}

std::pair<float, float> GuiDrawing::MeasureTextSize(const std::string& text, const std::string& family, int size) {
  // The same font lookup as in DrawText, so the size measured is that of the text drawn.
  std::shared_ptr<platform::gfx::SpriteFont> font = assets_.GetFont(FontFamily(family), size);
  if (!font) return {0.0f, 0.0f};
  const platform::math::float2 measured = font->MeasureString(ToWide(text));
  return {measured.x, measured.y};
}

// Adds words to a line until the next one would make it too wide. With a width of 10 and one unit
// per character, "aaa bbbb cc ddd" becomes "aaa bbbb" and "cc ddd", because "cc" would bring the
// first line to 11. Text that fits is returned as it is; wrapped text loses repeated spaces.
std::vector<std::string> WrapText(const std::string& text, float width,
                                  const std::function<float(const std::string&)>& measure) {
  std::vector<std::string> lines;
  if (measure(text) <= width) return {text};
  std::string line;
  size_t at = 0;
  while (at < text.size()) {
    const size_t space = text.find(' ', at);
    const std::string word = text.substr(at, space == std::string::npos ? std::string::npos : space - at);
    at = space == std::string::npos ? text.size() : space + 1;
    if (word.empty()) continue;
    const std::string longer = line.empty() ? word : line + " " + word;
    // A word wider than the box alone keeps a line of its own.
    if (!line.empty() && measure(longer) > width) {
      lines.push_back(line);
      line = word;
    } else {
      line = longer;
    }
  }
  // Text made of spaces alone that is too wide still yields one empty line.
  if (!line.empty() || lines.empty()) lines.push_back(line);
  return lines;
}

Rect GuiDrawing::LookupSprite(const std::string& atlas, const std::string& sprite) const {
  auto sheet = atlases_.find(atlas);
  if (sheet == atlases_.end()) return {};
  auto found = sheet->second.find(sprite);
  return found == sheet->second.end() ? Rect{} : found->second;
}

void GuiDrawing::DrawBackgroundImage(const GuiElement& element, int depthIndex) {
  const std::string& background = element.computedStyle.Get(Property::Background);
  const std::string name = ImageName(background);
  std::shared_ptr<platform::gfx::ShaderResourceView> texture = assets_.GetTexture(name);
  if (!texture) return;
  std::shared_ptr<platform::gfx::Texture2D> resource = texture->Texture();
  if (!resource) throw std::logic_error("background \"" + name + "\" is not a 2-D texture");
  const auto& desc = resource->Desc();
  // Also keeps the divisions by height and by aspect below from dividing by zero.
  if (desc.width <= 0 || desc.height <= 0) return;

  platform::gfx::Rect source;
  const bool hasSource = HasSprite(background);
  if (hasSource) {
    const Rect r = LookupSprite(name, SpriteName(background));
    source = Edges(r.x, r.y, r.width, r.height);
  }

  const Rect& p = element.paddingBox;
  const float aspect = static_cast<float>(desc.width) / static_cast<float>(desc.height);
  int w = 0, h = 0;
  // Cover fills the box and may overhang it: a 200 x 100 texture in a 100 x 100 box is first 100 x
  // 50, which is too low, and then becomes 200 x 100. Otherwise the image must fit inside: a width
  // of 200 is too much there, so it ends as 100 x 50.
  if (IsCover(element.computedStyle.Get(Property::BackgroundSize))) {
    w = p.width;
    h = ToPixels(static_cast<float>(w) / aspect);
    if (h < p.height) {
      w = ToPixels(static_cast<float>(p.height) * aspect);
      h = p.height;
    }
  } else {
    w = ToPixels(static_cast<float>(p.height) * aspect);
    if (p.width < w) {
      h = ToPixels((1.0f / aspect) * static_cast<float>(p.width));
      w = ToPixels(static_cast<float>(h) * aspect);
    } else {
      h = ToPixels((1.0f / aspect) * static_cast<float>(w));
    }
  }

  // Starts centred. The cases run clockwise from the top left corner and change only the axes tied
  // to an edge, so 1 (top) keeps the centred x. An overhanging image gets a start outside the box:
  // 200 wide in 100 begins at p.x - 50.
  int x = p.x + p.width / 2 - w / 2;
  int y = p.y + p.height / 2 - h / 2;
  switch (ParsePosition(element.computedStyle.Get(Property::BackgroundPosition))) {
    case 0: x = p.x; y = p.y; break;
    case 1: y = p.y; break;
    case 2: x = p.x + p.width - w; y = p.y; break;
    case 3: x = p.x + p.width - w; break;
    case 4: x = p.x + p.width - w; y = p.y + p.height - h; break;
    case 5: y = p.y + p.height - h; break;
    case 6: x = p.x; y = p.y + p.height - h; break;
    case 7: x = p.x; break;
    default: break;
  }
  canvas_.DrawTexture(texture, Edges(x, y, w, h), hasSource ? &source : nullptr, {1, 1, 1, 1}, Depth(depthIndex));
}

void GuiDrawing::DrawElement(GuiElement& element, int depthIndex) {
  const Style& style = element.computedStyle;
  // Returning here hides the whole subtree, since the children are drawn from this same call.
  if (IsHidden(style.Get(Property::Visibility))) return;
  const Rect& padding = element.paddingBox;
  FillRect(padding.x, padding.y, padding.width, padding.height, ParseColor(style.Get(Property::BackgroundColor)),
           depthIndex);

  // k is the next layer to paint on. An element at layer 1 with both image and text uses 1 for
  // colour, 2 for the image, 3 for text and 4 for the border, and its first child starts at 5.
  int k = depthIndex + 1;
  if (!ImageName(style.Get(Property::Background)).empty()) {
    DrawBackgroundImage(element, k);
    k = depthIndex + 2;
  }

  if (!element.text.empty()) {
    float length = 0;
    const int unit = ParseLength(style.Get(Property::FontSize), length);
    // A fraction is taken of the slot's height: 0.5 in a slot 40 high gives 20. The size must be
    // set before wrapping, because measuring uses element.fontSize.
    const float size = unit == kFraction ? length * static_cast<float>(element.slot.height) : length;
    element.SetFontSize(ToPixels(size));
    const std::string& family = style.Get(Property::Font);
    const Rect& content = element.contentBox;
    // A line wider than its box breaks at spaces, so it never runs out of it.
    const std::vector<std::string> lines = WrapText(element.text, static_cast<float>(content.width),
                                                    [&](const std::string& line) {
                                                      return MeasureTextSize(line, family, element.fontSize).first;
                                                    });
    float lineHeight = 0;
    std::vector<float> widths;
    for (const std::string& line : lines) {
      const auto [w, h] = MeasureTextSize(line, family, element.fontSize);
      widths.push_back(w);
      // The tallest line sets the spacing for all of them.
      lineHeight = std::max(lineHeight, h);
    }
    const float h = lineHeight * static_cast<float>(lines.size());
    const int textAlign = ParseAlign(style.Get(Property::TextAlign));
    const int verticalAlign = ParseAlign(style.Get(Property::VerticalTextAlign));
    int top = content.y;
    // With content 100 high and two lines of 20, h is 40: centring moves the text down by 30 and
    // end alignment by 60. Text taller than the box gets a negative offset and starts above it.
    if (verticalAlign == 1) top += ToPixels(static_cast<float>(content.height / 2) - h * 0.5f);
    if (verticalAlign == 2) top += ToPixels(static_cast<float>(content.height) - h);
    for (size_t i = 0; i < lines.size(); ++i) {
      int x = content.x;
      if (textAlign == 1) x += ToPixels(static_cast<float>(content.width / 2) - widths[i] * 0.5f);
      if (textAlign == 2) x += ToPixels(static_cast<float>(content.width) - widths[i]);
      // Worked out from i rather than added up, so rounding errors do not grow from line to line.
      const int y = top + ToPixels(lineHeight * static_cast<float>(i));
      DrawText(lines[i], family, static_cast<float>(x), static_cast<float>(y), element.fontSize,
               ParseColor(style.Get(Property::FontColor)), Depth(k));
    }
    k = k + 1;
  }

  const std::string& border = style.Get(Property::Border);
  const Color borderColor = ParseColor(style.Get(Property::BorderColor));
  const Rect& b = element.borderBox;
  float widths[4] = {};
  // The sides run top, right, bottom, left: fractions for top and bottom are of the slot's height,
  // those for right and left of its width.
  const float bases[4] = {static_cast<float>(element.slot.height), static_cast<float>(element.slot.width),
                          static_cast<float>(element.slot.height), static_cast<float>(element.slot.width)};
  for (int side = 0; side < 4; ++side) {
    float length = 0;
    // Sides 0 to 3 ask for parts 1, 3, 5 and 7 of the border value.
    widths[side] = ParseLengthList(border, side * 2 + 1, length) == kFraction ? length * bases[side] : length;
  }
  const int top = ToPixels(widths[0]), right = ToPixels(widths[1]);
  const int bottom = ToPixels(widths[2]), left = ToPixels(widths[3]);
  // The horizontal strips span the full width and the vertical ones the full height, so they
  // overlap at the corners.
  if (widths[0] != 0) FillRect(b.x, b.y, b.width, top, borderColor, k);
  if (widths[1] != 0) FillRect(b.x + b.width - right, b.y, right, b.height, borderColor, k);
  if (widths[2] != 0) FillRect(b.x, b.y + b.height - bottom, b.width, bottom, borderColor, k);
  if (widths[3] != 0) FillRect(b.x, b.y, left, b.height, borderColor, k);

  for (const auto& child : element.children) {
    // Raised before each child, so a later sibling starts one layer nearer than the one before it.
    k = k + 1;
    DrawElement(*child, k);
  }
}

}  // namespace GUI
