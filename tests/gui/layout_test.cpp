/*
 * Lays out small element trees and compares the boxes that come out. A test builds its elements
 * with Box, gives the root a slot by hand, attaches children and calls LayoutElement, which writes
 * the children's slots and the root's border, padding and content boxes. The slot has to be set
 * before that call, since percentages and wrapping are worked out from it. The last test also
 * calls MeasureBox, which needs only a style and a container.
 */
#include <gtest/gtest.h>

#include "gui/layout.h"
#include "gui/style_values.h"

namespace {

using GUI::Property;
using GUI::Rect;

std::shared_ptr<GUI::GuiElement> Box(GUI::Declarations declarations) {
  auto element = std::make_shared<GUI::GuiElement>();
  element->computedStyle = GUI::Style::FromDeclarations(declarations);
  return element;
}

TEST(Layout, WrappingRowClosesALineWhenAnItemExactlyFills) {
  auto root = Box({{"flow-direction", "row"}, {"wrap", "wrap"}});
  root->slot = {0, 0, 100, 100};
  // The second item would end at 50 + 50 = 100, exactly the width, and that already sends it to
  // the next line. The third is the last item and is not tested, so it joins the second at x 50.
  for (int i = 0; i < 3; ++i) GUI::Attach(root, Box({{"width", "50px"}, {"height", "20px"}}));
  GUI::LayoutElement(*root);
  EXPECT_EQ(root->children[0]->slot, (Rect{0, 0, 50, 20}));
  EXPECT_EQ(root->children[1]->slot, (Rect{0, 20, 50, 20}));
  EXPECT_EQ(root->children[2]->slot, (Rect{50, 20, 50, 20}));
}

TEST(Layout, TwoItemsStayOnOneLineBecauseTheLastIsNotTested) {
  auto root = Box({{"flow-direction", "row"}, {"wrap", "wrap"}});
  root->slot = {0, 0, 100, 100};
  // The same widths as in the three-item case, but here the second item is the last, so it stays
  // at x 50 although it reaches 100.
  for (int i = 0; i < 2; ++i) GUI::Attach(root, Box({{"width", "50px"}, {"height", "20px"}}));
  GUI::LayoutElement(*root);
  EXPECT_EQ(root->children[1]->slot, (Rect{50, 0, 50, 20}));
}

TEST(Layout, JustifySelfPlacesAChildAloneInTheContentBox) {
  auto root = Box({});
  root->slot = {0, 0, 100, 100};
  GUI::Attach(root, Box({{"height", "30px"}, {"width", "100%"}}));
  GUI::Attach(root, Box({{"width", "20px"}, {"height", "10px"}, {"justify-self", "end"}, {"align-self", "center"}}));
  GUI::LayoutElement(*root);
  // The main axis is a column by default, so "end" gives y = 100 - 10 = 90 and "center" gives x =
  // (100 - 20) / 2 = 40. The 30px sibling shifts neither value.
  EXPECT_EQ(root->children[1]->slot, (Rect{40, 90, 20, 10}));
  EXPECT_EQ(root->children[0]->slot, (Rect{0, 0, 100, 30}));
}

TEST(Layout, OverflowingCentredColumnStartsAtTheTop) {
  auto root = Box({{"justify", "center"}});
  root->slot = {0, 0, 100, 50};
  // The items need 80 in a height of 50. Plain centring would start them at (50 - 80) / 2 = -15,
  // so the offset has to stop at 0.
  for (int i = 0; i < 2; ++i) GUI::Attach(root, Box({{"width", "10px"}, {"height", "40px"}}));
  GUI::LayoutElement(*root);
  EXPECT_EQ(root->children[0]->slot.y, 0);
  EXPECT_EQ(root->children[1]->slot.y, 40);
}

// Lengths from a style sheet are bounded and summed wide: huge ones never
// wrap a box around to negative positions or sizes.
TEST(Layout, HugeLengthsNeverWrapABoxNegative) {
  auto root = Box({{"margin", "2000000000px"}, {"border", "2000000000px"}, {"padding", "1e30%"}});
  root->slot = {0, 0, 100, 100};
  GUI::LayoutElement(*root);
  EXPECT_GE(root->paddingBox.x, root->borderBox.x);
  EXPECT_GE(root->contentBox.x, root->paddingBox.x);
  for (const Rect* box : {&root->borderBox, &root->paddingBox, &root->contentBox}) {
    EXPECT_GE(box->width, 0);
    EXPECT_GE(box->height, 0);
  }

  auto column = Box({});
  column->slot = {0, 0, 100, 100};
  // Two of these heights already add up to 4000000000, beyond a 32-bit int, so a narrow running
  // sum would turn negative by the third child.
  for (const char* height : {"2000000000px", "2000000000px", "1e30%"}) {
    GUI::Attach(column, Box({{"width", "1e30%"}, {"height", height}}));
  }
  GUI::LayoutElement(*column);
  int previousEnd = 0;
  for (const auto& child : column->children) {
    EXPECT_GE(child->slot.width, 0);
    EXPECT_GE(child->slot.height, 0);
    EXPECT_GE(child->slot.y, previousEnd) << "a child wrapped above the one before it";
    // Holds the child's top, not its bottom edge, so children stopped at the same bound still
    // pass.
    previousEnd = child->slot.y;
  }
}

TEST(Layout, BoxesAndMeasureWithMarginsBordersPaddings) {
  auto root = Box({{"margin", "50% 10px 0px 10px"}, {"border", "2px"}, {"padding", "3px 1px"}});
  root->slot = {0, 0, 200, 40};
  GUI::LayoutElement(*root);
  // A percentage top margin is taken from the height: 50% of 40 is 20, where the width would give
  // 100. That leaves 200 - 10 - 10 = 180 by 40 - 20 = 20.
  EXPECT_EQ(root->borderBox, (Rect{10, 20, 180, 20}));
  EXPECT_EQ(root->paddingBox, (Rect{12, 22, 176, 16}));
  EXPECT_EQ(root->contentBox, (Rect{13, 25, 174, 12}));

  const Rect container{0, 0, 200, 100};
  // Without a width or height the box is just its padding, 5 + 5 on each axis.
  EXPECT_EQ(GUI::MeasureBox(GUI::Style::FromDeclarations({{"padding", "5px"}}), container), (Rect{0, 0, 10, 10}));
  EXPECT_EQ(GUI::MeasureBox(GUI::Style::FromDeclarations({{"width", "100%"}, {"padding", "5px"}}), container).width,
            200);
  // The second width is added to the first: 50% of 200 is 100, less 4 is 96.
  EXPECT_EQ(GUI::MeasureBox(GUI::Style::FromDeclarations({{"width", "50%"}, {"width2", "-4px"}}), container).width,
            96);
}

}  // namespace
