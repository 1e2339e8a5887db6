#pragma once

#include <vector>

#include "gui/gui_element.h"

// The flow layout: children stacked along a main axis ("column" vertical,
// "row" horizontal), optionally wrapped, justified and aligned; children with
// "justify-self" are placed alone inside the content box.
namespace GUI {

// Boxes of the element from its slot, then its children, recursively.
void LayoutElement(GuiElement& element);
// The outer size (at 0, 0) an element of that style wants inside `container`.
Rect MeasureBox(const Style& style, const Rect& container);
void ArrangeChildren(GuiElement& element);
// Positions `rects` as one run along the direction's main axis.
void Place(const Rect& container, std::vector<Rect>& rects, int direction, int mainAlign,
           const std::vector<int>& crossAligns);

}  // namespace GUI
