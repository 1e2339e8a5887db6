/*
 * Turns computed styles into pixel boxes, from the root down. LayoutElement insets an element's
 * slot into its border, padding and content boxes, then ArrangeChildren measures the children
 * against the content box and writes their slots, which the recursion reads in turn. The caller
 * must have set the root's slot and computed the styles of the whole tree. Place does the
 * positioning at each stage: single children, whole lines, and the children within a line.
 */
#include "gui/layout.h"

#include <algorithm>
#include <cstdint>

#include "gui/style_values.h"

namespace GUI {

namespace {

// Sums of bounded lengths, wide enough never to overflow.
struct Sides {
  std::int64_t top = 0, right = 0, bottom = 0, left = 0;
};

// Sum of the length lists `properties`; fractions are of `base`.
Sides SumSides(const Style& style, std::initializer_list<Property> properties, float base) {
  Sides sides;
  std::int64_t* const targets[4] = {&sides.top, &sides.right, &sides.bottom, &sides.left};
  for (Property property : properties) {
    for (int side = 0; side < 4; ++side) {
      float length = 0;
      const int unit = ParseLengthList(style.Get(property), side * 2 + 1, length);
      *targets[side] += ToPixels(unit == kFraction ? static_cast<double>(length) * base : length);
    }
  }
  return sides;
}

// Sizes never go below 0: insets larger than the slot leave an empty box.
Rect Inset(const Rect& slot, const Sides& sides) {
  const std::int64_t width = std::int64_t{slot.width} - sides.left - sides.right;
  const std::int64_t height = std::int64_t{slot.height} - sides.top - sides.bottom;
  // The position moves by the full left and top insets even when the size is clamped to 0.
  return {ToPixels(static_cast<double>(slot.x + sides.left)), ToPixels(static_cast<double>(slot.y + sides.top)),
          ToPixels(static_cast<double>(std::max<std::int64_t>(width, 0))),
          ToPixels(static_cast<double>(std::max<std::int64_t>(height, 0)))};
}

// Main/cross accessors for direction 0 (column: main is y/height) and 1 (row).
std::int32_t& MainPos(Rect& r, int direction) { return direction == 0 ? r.y : r.x; }
std::int32_t& CrossPos(Rect& r, int direction) { return direction == 0 ? r.x : r.y; }
std::int32_t MainSize(const Rect& r, int direction) { return direction == 0 ? r.height : r.width; }
std::int32_t CrossSize(const Rect& r, int direction) { return direction == 0 ? r.width : r.height; }

// The child's own align-self wins over the parent's align-items.
int CrossAlignOf(const GuiElement& child, int itemAlign) {
  const std::string& alignSelf = child.computedStyle.Get(Property::AlignSelf);
  return alignSelf.empty() ? itemAlign : ParseAlign(alignSelf);
}

// Entry i of rects belongs to entry i of children. The box holds only a size until Place positions
// a copy of it.
struct Line {
  std::vector<Rect> rects;
  std::vector<GuiElement*> children;
  Rect box;
};

}  // namespace

void LayoutElement(GuiElement& element) {
  const Style& style = element.computedStyle;
  const float base = static_cast<float>(element.slot.height);
  // Each box is cut from the slot itself with a longer list of properties, not from the box before
  // it, so all three use the same base.
  element.borderBox = Inset(element.slot, SumSides(style, {Property::Margin}, base));
  element.paddingBox = Inset(element.slot, SumSides(style, {Property::Margin, Property::Border}, base));
  element.contentBox =
      Inset(element.slot, SumSides(style, {Property::Margin, Property::Border, Property::Padding}, base));
  // Must come before the recursion, which starts from the slots written here.
  ArrangeChildren(element);
  for (const auto& child : element.children) LayoutElement(*child);
}

// Gives the size of a child's slot, with margin, border and padding included. A fraction applies
// to what the container leaves after those extras, which are then added back. With a container 200
// wide, 20 of extras, a fraction of 0.5 and 5 pixels, the width is (200 - 20) * 0.5 + 20 + 5 =
// 115. The position stays 0 for Place to fill in.
Rect MeasureBox(const Style& style, const Rect& container) {
  const Sides extra = SumSides(style, {Property::Margin, Property::Border, Property::Padding},
                               static_cast<float>(container.height));
  float width = 0, height = 0, fw = 0, fh = 0;
  // The two properties of an axis add up, so one may give a fraction and the other pixels.
  auto add = [&](Property property, float& pixels, float& fraction) {
    float length = 0;
    if (ParseLength(style.Get(property), length) == kFraction) {
      fraction += length;
    } else {
      pixels += static_cast<float>(ToPixels(length));
    }
  };
  add(Property::Width, width, fw);
  add(Property::Width2, width, fw);
  add(Property::Height, height, fh);
  add(Property::Height2, height, fh);
  const double horizontal = static_cast<double>(extra.left + extra.right);
  const double vertical = static_cast<double>(extra.top + extra.bottom);
  Rect box;
  box.width = ToPixels(std::max(0.0, (container.width - horizontal) * fw + horizontal + width));
  box.height = ToPixels(std::max(0.0, (container.height - vertical) * fh + vertical + height));
  return box;
}

// Sets the rects one after another along the main axis; 1 centres, 2 puts them at the end, other
// values leave them at the start. Sizes 30 and 20 in a main size of 100 start at 25 and 55 when
// centred, at 50 and 80 at the end.
void Place(const Rect& container, std::vector<Rect>& rects, int direction, int mainAlign,
           const std::vector<int>& crossAligns) {
  // Wide sums: each size is bounded, their total over many rects is not.
  std::int64_t sum = 0, cross = 0;
  for (const Rect& r : rects) {
    sum += MainSize(r, direction);
    cross = std::max<std::int64_t>(cross, CrossSize(r, direction));
  }
  // Never less than the content, so rects that overflow get an offset of 0 and run past the far
  // end instead of starting before the container.
  const std::int64_t mainMax = std::max<std::int64_t>(MainSize(container, direction), sum);
  const std::int64_t crossMax = std::max<std::int64_t>(CrossSize(container, direction), cross);
  // A copy, because the position accessors need a Rect they may modify.
  Rect origin = container;
  std::int64_t run = MainPos(origin, direction);
  if (mainAlign == 1) run += mainMax / 2 - sum / 2;
  if (mainAlign == 2) run += mainMax - sum;
  const std::int64_t crossStart = CrossPos(origin, direction);
  for (std::size_t i = 0; i < rects.size(); ++i) {
    Rect& r = rects[i];
    // A rect without an entry in crossAligns goes to the start.
    const int align = i < crossAligns.size() ? crossAligns[i] : 0;
    std::int64_t position = crossStart;
    if (align == 1) position += crossMax / 2 - CrossSize(r, direction) / 2;
    if (align == 2) position += crossMax - CrossSize(r, direction);
    CrossPos(r, direction) = ToPixels(static_cast<double>(position));
    MainPos(r, direction) = ToPixels(static_cast<double>(run));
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
    // A child with justify-self leaves the flow: it is placed alone against the whole content box
    // and takes no room from its siblings.
    std::vector<Rect> one = {MeasureBox(child->computedStyle, content)};
    Place(content, one, direction, ParseAlign(justifySelf), {CrossAlignOf(*child, itemAlign)});
    child->slot = one.front();
  }
  if (flow.empty()) return;

  std::vector<Line> lines;
  Line current;
  std::int64_t mainSum = 0;
  int crossMax = 0;
  // The box spans the sum of the main sizes and the largest cross size. Resetting the line and
  // both counters makes them ready for the next one.
  auto closeLine = [&] {
    const std::int32_t main = ToPixels(static_cast<double>(mainSum));
    current.box = direction == 0 ? Rect{0, 0, crossMax, main} : Rect{0, 0, main, crossMax};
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
    // The line box is as long as its children together, so justify has already taken effect
    // through the box. Cross alignment works within the line: in a row, a centred child 20 high
    // beside one of 40 sits 10 below the line's top.
    Place(boxes[l], line.rects, direction, justify, aligns);
    for (std::size_t i = 0; i < line.children.size(); ++i) line.children[i]->slot = line.rects[i];
  }
}

}  // namespace GUI
