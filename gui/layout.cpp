#include "gui/layout.h"

#include <algorithm>
#include <cstdint>

#include "gui/style_values.h"

namespace GUI {

namespace {

struct Sides {
  int top = 0, right = 0, bottom = 0, left = 0;
};

// Sum of the length lists `properties`; fractions are of `base`.
Sides SumSides(const Style& style, std::initializer_list<Property> properties, float base) {
  Sides sides;
  int* const targets[4] = {&sides.top, &sides.right, &sides.bottom, &sides.left};
  for (Property property : properties) {
    for (int side = 0; side < 4; ++side) {
      float length = 0;
      const int unit = ParseLengthList(style.Get(property), side * 2 + 1, length);
      *targets[side] += static_cast<int>(unit == kFraction ? length * base : length);
    }
  }
  return sides;
}

Rect Inset(const Rect& slot, const Sides& sides) {
  return {slot.x + sides.left, slot.y + sides.top, slot.width - sides.left - sides.right,
          slot.height - sides.top - sides.bottom};
}

// Main/cross accessors for direction 0 (column: main is y/height) and 1 (row).
std::int32_t& MainPos(Rect& r, int direction) { return direction == 0 ? r.y : r.x; }
std::int32_t& CrossPos(Rect& r, int direction) { return direction == 0 ? r.x : r.y; }
std::int32_t MainSize(const Rect& r, int direction) { return direction == 0 ? r.height : r.width; }
std::int32_t CrossSize(const Rect& r, int direction) { return direction == 0 ? r.width : r.height; }

int CrossAlignOf(const GuiElement& child, int itemAlign) {
  const std::string& alignSelf = child.computedStyle.Get(Property::AlignSelf);
  return alignSelf.empty() ? itemAlign : ParseAlign(alignSelf);
}

struct Line {
  std::vector<Rect> rects;
  std::vector<GuiElement*> children;
  Rect box;
};

}  // namespace

void LayoutElement(GuiElement& element) {
  const Style& style = element.computedStyle;
  const float base = static_cast<float>(element.slot.height);
  element.borderBox = Inset(element.slot, SumSides(style, {Property::Margin}, base));
  element.paddingBox = Inset(element.slot, SumSides(style, {Property::Margin, Property::Border}, base));
  element.contentBox =
      Inset(element.slot, SumSides(style, {Property::Margin, Property::Border, Property::Padding}, base));
  ArrangeChildren(element);
  for (const auto& child : element.children) LayoutElement(*child);
}

Rect MeasureBox(const Style& style, const Rect& container) {
  const Sides extra = SumSides(style, {Property::Margin, Property::Border, Property::Padding},
                               static_cast<float>(container.height));
  float width = 0, height = 0, fw = 0, fh = 0;
  auto add = [&](Property property, float& pixels, float& fraction) {
    float length = 0;
    if (ParseLength(style.Get(property), length) == kFraction) {
      fraction += length;
    } else {
      pixels += static_cast<float>(static_cast<int>(length));
    }
  };
  add(Property::Width, width, fw);
  add(Property::Width2, width, fw);
  add(Property::Height, height, fh);
  add(Property::Height2, height, fh);
  const float horizontal = static_cast<float>(extra.left + extra.right);
  const float vertical = static_cast<float>(extra.top + extra.bottom);
  Rect box;
  box.width = static_cast<int>((static_cast<float>(container.width) - horizontal) * fw + horizontal + width);
  box.height = static_cast<int>((static_cast<float>(container.height) - vertical) * fh + vertical + height);
  return box;
}

void Place(const Rect& container, std::vector<Rect>& rects, int direction, int mainAlign,
           const std::vector<int>& crossAligns) {
  int sum = 0, cross = 0;
  for (const Rect& r : rects) {
    sum += MainSize(r, direction);
    cross = std::max(cross, CrossSize(r, direction));
  }
  const int mainMax = std::max(MainSize(container, direction), sum);
  const int crossMax = std::max(CrossSize(container, direction), cross);
  Rect origin = container;
  int run = MainPos(origin, direction);
  if (mainAlign == 1) run += mainMax / 2 - sum / 2;
  if (mainAlign == 2) run += mainMax - sum;
  const int crossStart = CrossPos(origin, direction);
  for (std::size_t i = 0; i < rects.size(); ++i) {
    Rect& r = rects[i];
    const int align = i < crossAligns.size() ? crossAligns[i] : 0;
    int position = crossStart;
    if (align == 1) position += crossMax / 2 - CrossSize(r, direction) / 2;
    if (align == 2) position += crossMax - CrossSize(r, direction);
    CrossPos(r, direction) = position;
    MainPos(r, direction) = run;
    run += MainSize(r, direction);
  }
}

void ArrangeChildren(GuiElement& element) {
  if (element.children.empty()) return;
  const Style& style = element.computedStyle;
  const Rect& content = element.contentBox;
  const int direction = ParseFlowDirection(style.Get(Property::FlowDirection));
  const int itemAlign = ParseAlign(style.Get(Property::AlignItems));
  const int justify = ParseAlign(style.Get(Property::Justify));
  const bool wrap = IsWrap(style.Get(Property::Wrap));

  std::vector<GuiElement*> flow;
  for (const auto& child : element.children) {
    const std::string& justifySelf = child->computedStyle.Get(Property::JustifySelf);
    if (justifySelf.empty()) {
      flow.push_back(child.get());
      continue;
    }
    std::vector<Rect> one = {MeasureBox(child->computedStyle, content)};
    Place(content, one, direction, ParseAlign(justifySelf), {CrossAlignOf(*child, itemAlign)});
    child->slot = one.front();
  }
  if (flow.empty()) return;

  std::vector<Line> lines;
  Line current;
  int mainSum = 0, crossMax = 0;
  auto closeLine = [&] {
    current.box = direction == 0 ? Rect{0, 0, crossMax, mainSum} : Rect{0, 0, mainSum, crossMax};
    lines.push_back(std::move(current));
    current = Line();
    mainSum = 0;
    crossMax = 0;
  };
  for (std::size_t i = 0; i < flow.size(); ++i) {
    const Rect rect = MeasureBox(flow[i]->computedStyle, content);
    const int size = MainSize(rect, direction);
    const bool last = i + 1 == flow.size();
    if (!last && wrap && mainSum + size >= MainSize(content, direction)) closeLine();
    current.rects.push_back(rect);
    current.children.push_back(flow[i]);
    mainSum += size;
    crossMax = std::max(crossMax, CrossSize(rect, direction));
  }
  closeLine();

  std::vector<Rect> boxes;
  for (const Line& line : lines) boxes.push_back(line.box);
  Place(content, boxes, 1 - direction, itemAlign, std::vector<int>(boxes.size(), justify));
  for (std::size_t l = 0; l < lines.size(); ++l) {
    Line& line = lines[l];
    std::vector<int> aligns;
    for (GuiElement* child : line.children) aligns.push_back(CrossAlignOf(*child, itemAlign));
    Place(boxes[l], line.rects, direction, justify, aligns);
    for (std::size_t i = 0; i < line.children.size(); ++i) line.children[i]->slot = line.rects[i];
  }
}

}  // namespace GUI
