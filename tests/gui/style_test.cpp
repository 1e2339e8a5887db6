/*
 * Pins down the GUI styling steps from text to final values: style sheet parsing, the choice of
 * declarations for a Style, the merge over an element tree and the reading of single values. The
 * merge tests build a tree from XML with BuildElement, run ComputeStyles on the root and then read
 * computedStyle. That call has to come last, after pseudo classes and inline styles are set.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "gui/document.h"
#include "gui/style.h"
#include "gui/style_values.h"

namespace {

using GUI::Property;

TEST(StyleSheet, OneRuleWithItsDeclaration) {
  auto sheet = GUI::ParseStyleSheet(".a{width:10px;}");
  ASSERT_EQ(sheet.size(), 1u);
  EXPECT_EQ(sheet[".a"]["width"], "10px");
}

// A value runs up to the next semicolon, so the closing brace and the whole head of .b become part
// of the width, and no second rule appears.
TEST(StyleSheet, MissingSemicolonRunsIntoTheNextRule) {
  auto sheet = GUI::ParseStyleSheet(".a{width:10px} .b{height:1px;}");
  ASSERT_EQ(sheet.size(), 1u);
  EXPECT_EQ(sheet[".a"]["width"], "10px} .b{height:1px");
}

TEST(StyleSheet, ValuesAreTrimmedAndKeepInnerSpaces) {
  auto sheet = GUI::ParseStyleSheet(" . a b { margin :  1px  2px ; }");
  EXPECT_EQ(sheet[".ab"]["margin"], "1px  2px");
}

TEST(Style, LowerCaseFormWinsAndUnknownNamesAreIgnored) {
  auto style = GUI::Style::FromDeclarations({{"Width", "1px"}, {"width", "2px"}, {"colour", "x"}});
  EXPECT_EQ(style.Get(Property::Width), "2px");
  EXPECT_EQ(GUI::Style::FromDeclarations({{"BackgroundColor", "1 0 0"}}),
            GUI::Style::FromDeclarations({{"background-color", "1 0 0"}}));
}

// Each property is set by one layer more than the one before it, so its value names the last layer
// that wrote it. Margin is 3px because plain .b comes after .a:hover, although the attribute lists
// b first.
TEST(Style, MergeOrderIsClassThenItsStatesThenInline) {
  std::istringstream in(R"(<r><style>
      .a { width: 1px; height: 1px; margin: 1px; padding: 1px; }
      .a:hover { height: 2px; margin: 2px; padding: 2px; }
      .b { margin: 3px; padding: 3px; }
      .b:hover { padding: 4px; }
    </style><e class="b a"></e></r>)");
  auto root = GUI::BuildElement(XmlParser(in));
  auto element = root->children[0];
  element->AddPseudoClass("hover");
  element->SetStyle(GUI::Style::FromDeclarations({{"border", "9px"}}));
  GUI::ComputeStyles(*root);
  const GUI::Style& s = element->computedStyle;
  EXPECT_EQ(s.Get(Property::Width), "1px");
  EXPECT_EQ(s.Get(Property::Height), "2px");
  EXPECT_EQ(s.Get(Property::Margin), "3px");
  EXPECT_EQ(s.Get(Property::Padding), "4px");
  EXPECT_EQ(s.Get(Property::Border), "9px");
  // With nothing changed since the first pass, the second returns false.
  EXPECT_FALSE(GUI::ComputeStyles(*root));
}

TEST(Style, DeeperRuleOverridesPropertyByProperty) {
  std::istringstream in(R"(<r><style>.x{width:1px;height:1px;}</style><m><style>.x{height:2px;}</style>
      <g class="x"></g></m></r>)");
  auto root = GUI::BuildElement(XmlParser(in));
  GUI::ComputeStyles(*root);
  // The style elements are not among the children: index 0 of the root is m, and index 0 of m is
  // g.
  const GUI::Style& s = root->children[0]->children[0]->computedStyle;
  EXPECT_EQ(s.Get(Property::Width), "1px");
  EXPECT_EQ(s.Get(Property::Height), "2px");
}

TEST(StyleValues, Lengths) {
  struct Case {
    const char* text;
    float value;
    int unit;
  } cases[] = {{"12px", 12, 0}, {"50%", 0.5f, 1}, {"12", 0, 0}, {"12 px", 12, 0},
               {"-4px", -4, 0}, {"", 0, 0},      {"4em", 0, 0}, {"px", 0, 0}};
  for (const Case& c : cases) {
    // Starts at -1 so that a text that cannot be read has to write 0 itself.
    float out = -1;
    EXPECT_EQ(GUI::ParseLength(c.text, out), c.unit) << c.text;
    EXPECT_FLOAT_EQ(out, c.value) << c.text;
  }
}

TEST(StyleValues, LengthListRepeatsTheLastWord) {
  float out = 0;
  const float expected[] = {1, 2, 2, 2};
  for (int side = 0; side < 4; ++side) {
    // The indices 1, 3, 5 and 7 ask for the first to fourth word; the last two don't exist and
    // fall back to 2px.
    GUI::ParseLengthList("1px 2px", side * 2 + 1, out);
    EXPECT_FLOAT_EQ(out, expected[side]);
  }
  GUI::ParseLengthList("", 3, out);
  EXPECT_FLOAT_EQ(out, 0);
}

TEST(StyleValues, ColoursKeywordsAndImages) {
  using C = std::array<float, 4>;
  EXPECT_EQ(GUI::ParseColor("1 0 0"), (C{1, 0, 0, 1}));
  EXPECT_EQ(GUI::ParseColor(""), (C{0, 0, 0, 0}));
  EXPECT_EQ(GUI::ParseColor("0.5, 0.25, 0, .5"), (C{0.5f, 0.25f, 0, 5}));
  EXPECT_EQ(GUI::ParseAlign("center"), 1);
  EXPECT_EQ(GUI::ParseAlign("End"), 0);
  EXPECT_EQ(GUI::ParsePosition("bottom-left"), 6);
  EXPECT_EQ(GUI::ParsePosition(""), 8);
  EXPECT_EQ(GUI::ParseFlowDirection("row"), 1);
  EXPECT_EQ(GUI::ImageName("atlas:sprite"), "atlas");
  EXPECT_EQ(GUI::SpriteName("atlas:sprite"), "sprite");
  EXPECT_FALSE(GUI::HasSprite("atlas"));
}

}  // namespace
