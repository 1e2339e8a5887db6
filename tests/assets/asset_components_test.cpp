/*
 * Checks the stored JSON form of the asset components: what is written, what is read back, and
 * what happens to members that are missing or malformed. Tests push a component through Stored to
 * get its text and through ReadStored to get an object again, then compare either the exact text
 * or single fields. Export is checked apart from Write, because for some components the two
 * differ. No files are involved; the text stays in string streams.
 */
#include "assets/asset_components.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

// Works for any type with a Write method that takes an output stream.
template <class Kind>
std::string Stored(const Kind& component) {
  std::ostringstream out;
  component.Write(out);
  return out.str();
}

// The component is taken by value and read over, so a test can pass one that already holds values
// and see whether Read replaces, resets or adds to them.
template <class Kind>
Kind ReadStored(const std::string& text, Kind kind) {
  std::istringstream in(text);
  kind.Read(in);
  return kind;
}

TEST(PathIdComponent, StoresOnlyItsPath) {
  EXPECT_EQ(Stored(PathID("tree")), R"({"Path":"tree"})");
  EXPECT_EQ(ReadStored(R"({"Path":"tree"})", PathID()).path, "tree");
  // Quotes and backslashes survive.
  EXPECT_EQ(ReadStored(Stored(PathID(R"(a"b\c)")), PathID()).path, R"(a"b\c)");
}

// Numbers are stored as text with six significant digits: 3.14159265 becomes 3.14159, and
// 100000000, which has nine digits, changes to exponent form.
TEST(FloatMembers, KeepSixSignificantDigits) {
  HeightMapAsset map(1, 2, 3.14159265f, 2);
  EXPECT_EQ(map.Export().Get("ScaleFactor").text, "3.14159");
  map.scaleFactor = 100000000;
  EXPECT_EQ(map.Export().Get("ScaleFactor").text, "1e+08");
  MaterialAsset material;
  material.density = 100000000;
  EXPECT_EQ(material.Export().Get("density").text, "1e+08");
  material.density = 1234.5678;
  // 1234.5678 is written as 1234.57, so the last two decimals are lost on a round trip. A test
  // that needs equality must use values that fit in six digits.
  EXPECT_DOUBLE_EQ(ReadStored(Stored(material), MaterialAsset()).density, 1234.57);
}

TEST(HeightMapComponent, ImportResetsEveryField) {
  // Starts from filled fields, so the zeros show that a missing member is reset, not left at its
  // former value.
  HeightMapAsset fromEmpty = ReadStored("{}", HeightMapAsset(7, 8, 1, 2));
  EXPECT_EQ(fromEmpty.xSize, 0u);
  EXPECT_EQ(fromEmpty.ySize, 0u);
  EXPECT_EQ(fromEmpty.scaleFactor, 0.0f);
  EXPECT_EQ(fromEmpty.vertexSize, 0u);
  // 1.5 is exact both in binary and in six digits, which is why plain equality holds here.
  HeightMapAsset back = ReadStored(Stored(HeightMapAsset(512, 256, 1.5f, 2)), HeightMapAsset());
  EXPECT_EQ(back.xSize, 512u);
  EXPECT_EQ(back.ySize, 256u);
  EXPECT_EQ(back.scaleFactor, 1.5f);
}

TEST(NormalMapComponent, KeepsItsSizesWhenStored) {
  NormalMapAsset map;
  map.xSize = 64;
  map.ySize = 32;
  NormalMapAsset back = ReadStored(Stored(map), NormalMapAsset());
  EXPECT_EQ(back.xSize, 64u);
  EXPECT_EQ(back.ySize, 32u);
  // An empty file, as older saves hold, is 0 x 0.
  EXPECT_EQ(ReadStored("", NormalMapAsset()).xSize, 0u);
}

TEST(ModelAndItemComponents, RoundTripTheirMembers) {
  // The target starts with other values (1, 1 and no effect), so the ones checked must come from
  // the text.
  ModelAsset model = ReadStored(Stored(ModelAsset(3, 4, "Wood")), ModelAsset(1, 1, ""));
  EXPECT_EQ(model.lodSpacing, 3);
  EXPECT_EQ(model.lodCount, 4);
  EXPECT_EQ(model.effect, "Wood");
  // Keys are written in alphabetical order, not in the constructor's order of spacing, count,
  // effect.
  EXPECT_EQ(Stored(ModelAsset(1, 1, "")), R"({"Effect":"","LodCount":1,"LodSpacing":1})");
  // The stored text has no member for the samples, yet a model that was just read holds one.
  EXPECT_EQ(model.lodModels.samples.size(), 1u);

  Item item;
  item.name = "Stick";
  item.description = "A stick";
  item.mass = 0.25f;
  item.sprite = "stick";
  Item back = ReadStored(Stored(item), Item());
  EXPECT_EQ(back.name, "Stick");
  EXPECT_EQ(back.description, "A stick");
  EXPECT_EQ(back.mass, 0.25f);
  EXPECT_EQ(back.sprite, "stick");
  EXPECT_EQ(Item().mass, 0.0f);
}

// Import adds to the lists already there, unlike the height map's, which resets its fields.
// Importing into an object that is in use therefore doubles its shapes.
TEST(CollisionComponent, ExportsOnlyFilledListsAndImportAppends) {
  CollisionAsset shapes;
  shapes.boundingSpheres.push_back({{1, 2, 3}, 4});
  const JsonParser json = shapes.Export();
  EXPECT_EQ(json.GetKeys(), std::vector<std::string>{"BoundingSpheres"});
  shapes.Import(json);
  // One sphere was there and one came from the JSON. The ASSERT stops the test before index 1 is
  // used on a shorter list.
  ASSERT_EQ(shapes.boundingSpheres.size(), 2u);
  EXPECT_EQ(shapes.boundingSpheres[1].center.z, 3.0f);
  EXPECT_EQ(shapes.boundingSpheres[1].radius, 4.0f);

  CollisionAsset boxes;
  // The orientation is deliberately not of unit length (about 0.9). Normalising it would turn w
  // from 0.75 into about 0.83, so the check below shows that it is kept as given.
  boxes.orientedBoxes.push_back({{1, 0, 0}, {2, 2, 2}, {0, 0, 0.5f, 0.75f}});
  boxes.axisAlignedBoxes.push_back({{0, 1, 0}, {3, 3, 3}});
  CollisionAsset back = ReadStored(Stored(boxes), CollisionAsset());
  ASSERT_EQ(back.orientedBoxes.size(), 1u);
  EXPECT_EQ(back.orientedBoxes[0].orientation.w, 0.75f);
  EXPECT_EQ(back.orientedBoxes[0].extents.y, 2.0f);
  ASSERT_EQ(back.axisAlignedBoxes.size(), 1u);
  EXPECT_EQ(back.axisAlignedBoxes[0].center.y, 1.0f);
}

TEST(ResourceComponent, StoresItsFieldsButExportsNothing) {
  Resource empty;
  // An empty product list is still written, as [], whereas the collision component leaves empty
  // lists out.
  EXPECT_EQ(Stored(empty),
            R"({"DirectDeposit":false,"Durability":0,"Products":[],"Successor":0,"SuccessorType":0})");
  EXPECT_EQ(empty.Export().ToString(), "{}");

  Resource resource;
  // The values are item, type and quantity; the type is signed, so -1 has to survive.
  resource.products.push_back({7, -1, 3});
  resource.durability = 2.5f;
  resource.directDeposit = true;
  resource.successor = 9;
  resource.successorType = 2;
  Resource back = ReadStored(Stored(resource), Resource());
  ASSERT_EQ(back.products.size(), 1u);
  EXPECT_EQ(back.products[0].item, 7u);
  EXPECT_EQ(back.products[0].type, -1);
  EXPECT_EQ(back.products[0].quantity, 3u);
  EXPECT_EQ(back.durability, 2.5f);
  EXPECT_TRUE(back.directDeposit);
  EXPECT_EQ(back.successor, 9);
  EXPECT_EQ(back.successorType, 2);
}

// The word counts with or without quotes, but a number does not: 1 reads as false. The stored text
// is printed on failure to tell the cases apart.
TEST(ResourceComponent, DirectDepositReadsOnlyTheWordTrue) {
  const struct {
    const char* stored;
    bool expected;
  } cases[] = {{"true", true}, {"1", false}, {"\"true\"", true}, {"false", false}};
  for (const auto& c : cases) {
    Resource read = ReadStored(std::string(R"({"DirectDeposit":)") + c.stored + "}", Resource());
    EXPECT_EQ(read.directDeposit, c.expected) << c.stored;
  }
}

TEST(ConstructComponent, WritesTheCompactRecordAndReadsItBack) {
  Construct construct;
  // 4000000000 is above 2147483647, the largest signed 32-bit number, so the quantity must stay
  // unsigned all the way. It must also keep its digits and not take the short form used for
  // floats.
  construct.requisites = {{12, -3, 2}, {7, 0, 4000000000u}};
  construct.successor = 99;
  construct.successorType = -1;
  const std::string expected =
      R"({"Requisites":[{"Item":12,"Quantity":2,"Type":-3},{"Item":7,"Quantity":4000000000,"Type":0}],)"
      R"("Successor":99,"SuccessorType":-1})";
  EXPECT_EQ(Stored(construct), expected);
  EXPECT_EQ(construct.Export().ToString(), "{}");

  const Construct back = ReadStored(expected, Construct());
  ASSERT_EQ(back.requisites.size(), 2u);
  EXPECT_EQ(back.requisites[0].item, 12u);
  EXPECT_EQ(back.requisites[0].type, -3);
  EXPECT_EQ(back.requisites[1].quantity, 4000000000u);
  EXPECT_EQ(back.successor, 99u);
  EXPECT_EQ(back.successorType, -1);
  // Writing the object that was read gives the same text again, so repeated saves do not alter a
  // record.
  EXPECT_EQ(Stored(back), expected);
}

TEST(ConstructComponent, MissingMembersReadZeroAndQuotedNumbersReadAsNumbers) {
  const Construct read =
      ReadStored(R"({"Requisites":[{"Item":"5","Type":"2"},{"Item":"x9"}],"SuccessorType":"-4"})", Construct());
  // An entry with an unreadable item is kept with item 0, not dropped, so the list keeps its
  // length and order.
  ASSERT_EQ(read.requisites.size(), 2u);
  EXPECT_EQ(read.requisites[0].item, 5u);
  EXPECT_EQ(read.requisites[0].type, 2);
  EXPECT_EQ(read.requisites[0].quantity, 0u);  // no "Quantity"
  EXPECT_EQ(read.requisites[1].item, 0u);      // not a number
  EXPECT_EQ(read.successor, 0u);
  EXPECT_EQ(read.successorType, -4);
  EXPECT_TRUE(ReadStored("{}", Construct()).requisites.empty());
}

}  // namespace
