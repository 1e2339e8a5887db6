// The loose reading of XML the mutations stand on: elements, their texts
// and attributes where the markup is sound, and no failure where it is not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fuzz/support/xml_shape.h"

namespace {

// Each element as name, "(leaf)" when it holds text only, and its content.
std::vector<std::string> DescribeElements(std::string_view text) {
  std::vector<std::string> described;
  for (const fuzz::XmlElementSpan& element : fuzz::ReadXmlShape(text).elements) {
    std::string line = element.name + (element.IsLeaf() ? " (leaf)" : "") + (element.closed ? "" : " (open)");
    // The content is cut from the raw text between the end of the opening tag and the start of the
    // closing one, so CDATA markers show up as written and a self-closing element gives empty
    // brackets.
    if (element.IsLeaf()) line += " [" + std::string(text.substr(element.openEnd, element.contentEnd - element.openEnd)) + "]";
    described.push_back(line);
  }
  return described;
}

// A ">" inside quotes does not end a tag, and tags inside comments or CDATA are no elements. In
// the third case </a> closes a past the unclosed b, which is listed as open. The tag cut off in
// the fourth is not listed, and the unclosed a around it is not called a leaf. A "<" followed by a
// blank is plain text.
TEST(XmlShape, ElementsTextsAndMarkupThatHoldsNoElement) {
  const struct {
    std::string text;
    std::vector<std::string> elements;
  } cases[] = {
      {"<?xml version=\"1.0\"?><!-- <x> --><m><p>0 1</p><vcount/></m>",
       {"m", "p (leaf) [0 1]", "vcount (leaf) []"}},
      {"<a t=\"x>y\" u='1'><![CDATA[<b>]]></a>", {"a (leaf) [<![CDATA[<b>]]>]"}},
      {"<a><b><c>1</c></a>", {"a", "b (open)", "c (leaf) [1]"}},
      {"<a><b x=\"1", {"a (open)"}},
      {"<a>< b></a>", {"a (leaf) [< b>]"}},
      {"no markup at all", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(DescribeElements(c.text), c.elements) << c.text;
}

TEST(XmlShape, AttributesKnowTheirValueAndWhole) {
  // One attribute for each way of quoting: double, single with blanks around the "=", and none.
  // The value leaves the quotes out, while the whole runs from the name through the closing quote.
  const std::string text = "<input semantic=\"VERTEX\" offset = '0' source=#v />";
  const fuzz::XmlShape shape = fuzz::ReadXmlShape(text);
  ASSERT_EQ(shape.elements.size(), 1u);
  EXPECT_TRUE(shape.elements[0].selfClosing);
  ASSERT_EQ(shape.attributes.size(), 3u);
  const struct {
    std::string name, value, whole;
  } expected[] = {{"semantic", "VERTEX", "semantic=\"VERTEX\""}, {"offset", "0", "offset = '0'"}, {"source", "#v", "source=#v"}};
  for (size_t i = 0; i < 3; ++i) {
    const fuzz::XmlAttributeSpan& attribute = shape.attributes[i];
    EXPECT_EQ(attribute.name, expected[i].name);
    EXPECT_EQ(text.substr(attribute.value.begin, attribute.value.end - attribute.value.begin), expected[i].value);
    EXPECT_EQ(text.substr(attribute.whole.begin, attribute.whole.end - attribute.whole.begin), expected[i].whole);
    // The element is an index into shape.elements, and the only one here is at 0.
    EXPECT_EQ(attribute.element, 0);
  }
}

}  // namespace
