// Structural changes of XML: each named change on a small document, and the
// random pick reaching, from a valid two-input primitive, the changes byte
// mutation does not (an emptied <p>, a count or offset at an edge, an
// <input> more or less).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fuzz/support/xml_mutations.h"
#include "tests/fuzz/support/some_seed_makes.h"

namespace {

// Tests the XML edits at two levels. The named edits take spans read by ReadXmlShape, and their
// whole output is compared; MutateXmlStructure and CrossXmlElements pick at random, so they are
// run over many seeds and their results searched for the wanted text. The random picks start from
// this primitive, whose numbers agree: one triangle of three corners with two inputs makes the six
// indices in <p>.
const std::string kTwoInputTriangles =
    "<mesh><source id=\"uv\"><float_array count=\"4\">0 0 1 1</float_array></source>"
    "<triangles count=\"1\"><input semantic=\"VERTEX\" source=\"#v\" offset=\"0\"/>"
    "<input semantic=\"TEXCOORD\" source=\"#uv\" offset=\"1\" set=\"0\"/><p>0 0 1 1 2 1</p></triangles></mesh>";

// Counts matches from 0: nth goes down only when the name fits, because && skips the decrement
// otherwise, so with nth 1 the second element of that name is returned. The reference points into
// the shape, which must outlive it; a missing name throws, as there is no element to refer to.
const fuzz::XmlElementSpan& ElementNamed(const fuzz::XmlShape& shape, const std::string& name, int nth = 0) {
  for (const fuzz::XmlElementSpan& element : shape.elements) {
    if (element.name == name && nth-- == 0) return element;
  }
  throw std::runtime_error("no element " + name);
}

// Takes the first attribute of that name in the whole document, whichever element holds it, so a
// test should ask for names that occur once, as "count" and "b" do below.
const fuzz::XmlAttributeSpan& AttributeNamed(const fuzz::XmlShape& shape, const std::string& name) {
  for (const fuzz::XmlAttributeSpan& attribute : shape.attributes) {
    if (attribute.name == name) return attribute;
  }
  throw std::runtime_error("no attribute " + name);
}

TEST(XmlMutations, EachChangeTouchesOnlyItsElementOrAttribute) {
  const std::string text = "<t count=\"2\"><input a=\"1\" b=\"2\"/><p>0 1</p></t>";
  // The spans are offsets into this text. Each edit returns a new string and leaves the text as it
  // was, so one reading serves all the expectations, and none builds on the edit before it.
  const fuzz::XmlShape shape = fuzz::ReadXmlShape(text);
  const fuzz::XmlElementSpan& p = ElementNamed(shape, "p");
  const fuzz::XmlElementSpan& input = ElementNamed(shape, "input");
  EXPECT_EQ(fuzz::EmptyElement(text, p, false), "<t count=\"2\"><input a=\"1\" b=\"2\"/><p></p></t>");
  EXPECT_EQ(fuzz::EmptyElement(text, p, true), "<t count=\"2\"><input a=\"1\" b=\"2\"/><p/></t>");
  EXPECT_EQ(fuzz::RepeatElement(text, input), "<t count=\"2\"><input a=\"1\" b=\"2\"/><input a=\"1\" b=\"2\"/><p>0 1</p></t>");
  EXPECT_EQ(fuzz::DropElement(text, input), "<t count=\"2\"><p>0 1</p></t>");
  EXPECT_EQ(fuzz::DropElement(text, p), "<t count=\"2\"><input a=\"1\" b=\"2\"/></t>");
  EXPECT_EQ(fuzz::SetAttribute(text, AttributeNamed(shape, "count"), "-1"),
            "<t count=\"-1\"><input a=\"1\" b=\"2\"/><p>0 1</p></t>");
  // The blank before the attribute goes with it, which leaves <input a="1"/> with no gap.
  EXPECT_EQ(fuzz::DropAttribute(text, AttributeNamed(shape, "b")), "<t count=\"2\"><input a=\"1\"/><p>0 1</p></t>");
}

bool XmlContains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

size_t XmlCountOf(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

TEST(XmlMutations, RandomPicksReachWhatByteMutationDoesNot) {
  // None of these checks holds for the starting text, so a pass needs a real change. Shortening
  // drops the last two of the six indices and lengthening repeats them; the text starts with two
  // <input elements, so a count of 3 means one was added and 1 that one was removed.
  const struct {
    std::string what;
    std::function<bool(const std::string&)> check;
  } wanted[] = {
      {"<p></p>", [](const std::string& t) { return XmlContains(t, "<p></p>"); }},
      {"<p/>", [](const std::string& t) { return XmlContains(t, "<p/>"); }},
      {"<p> shortened", [](const std::string& t) { return XmlContains(t, "<p>0 0 1 1</p>"); }},
      {"<p> lengthened", [](const std::string& t) { return XmlContains(t, "<p>0 0 1 1 2 1 2 1</p>"); }},
      {"count 0", [](const std::string& t) { return XmlContains(t, "<triangles count=\"0\""); }},
      {"offset -1", [](const std::string& t) { return XmlContains(t, "offset=\"-1\""); }},
      {"set as a word", [](const std::string& t) { return XmlContains(t, "set=\"x\""); }},
      {"reference elsewhere", [](const std::string& t) { return XmlContains(t, "source=\"#uv\" offset=\"0\""); }},
      {"input repeated", [](const std::string& t) { return XmlCountOf(t, "<input") == 3; }},
      {"input dropped", [](const std::string& t) { return XmlCountOf(t, "<input") == 1; }},
  };
  for (const auto& w : wanted) EXPECT_TRUE(fuzz_test::SomeSeedMakes(fuzz::MutateXmlStructure, kTwoInputTriangles, w.check)) << w.what;
}

TEST(XmlMutations, TextWithoutElementsIsLeftToByteMutation) {
  fuzz::MutationRandom random(3);
  EXPECT_FALSE(fuzz::MutateXmlStructure("plain text", random));
  // Crossing needs elements on both sides: the first text has one here, yet the result is still
  // empty because the second has none.
  EXPECT_FALSE(fuzz::CrossXmlElements("<a/>", "plain", random));
}

TEST(XmlMutations, CrossingPutsAnElementOfTheOtherBesideOrInPlaceOfItsNamesake) {
  const std::string into = "<m><p>1</p></m>";
  const std::string from = "<n><p>2 3</p></n>";
  bool replaced = false, added = false;
  // Only <p> occurs in both documents, so each seed must give one of two results: the other's <p>
  // in place of this one, or right after it. The flags gather over the seeds to show that both are
  // reached.
  for (uint32_t seed = 0; seed < 100; ++seed) {
    fuzz::MutationRandom random(seed);
    const std::optional<std::string> crossed = fuzz::CrossXmlElements(into, from, random);
    ASSERT_TRUE(crossed);
    replaced = replaced || *crossed == "<m><p>2 3</p></m>";
    added = added || *crossed == "<m><p>1</p><p>2 3</p></m>";
    EXPECT_TRUE(*crossed == "<m><p>2 3</p></m>" || *crossed == "<m><p>1</p><p>2 3</p></m>") << *crossed;
  }
  EXPECT_TRUE(replaced);
  EXPECT_TRUE(added);
}

}  // namespace
