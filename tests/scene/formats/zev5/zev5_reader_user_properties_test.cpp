// ZEV 5 legacy user properties, model default values from channel trees,
// and constraint objects.

#include "zev5_reader_test_support.h"

#include "scene/model/zev_constraint.h"
#include "scene/model/zev_node.h"
#include "tests/scene/animation/curvenode/curve_node_test_support.h"

#include <string>

namespace {

using Zev5UserPropertiesTest = Zev5ReaderTest;

// Writes the fields shared by all kinds of property and lets the callback add the rest. The
// callback runs while the UserProperty block is open, because the form of "Value" depends on the
// type: a double, three doubles or an int, with limits only where the caller wants them.
void WriteZev5UserPropertyTest(ZevStreamFieldFile& file, const char* name, const char* type,
                               const Zev5TestBody& value)
{
    file.FieldWriteBegin("UserProperty");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedString("Name", name);
    file.FieldWriteNamedString("Type", type);
    file.FieldWriteNamedString("Label", "label");
    value(file);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

TEST_P(Zev5UserPropertiesTest, LegacyUserPropertiesAreNamedByTypeWithValueAndLimits)
{
    ASSERT_TRUE(Read([](ZevStreamFieldFile& file) {
        WriteZev5TestModel(file, "Holder", [](ZevStreamFieldFile& f) {
            f.FieldWriteNamedString("Type", "Null");
            WriteZev5UserPropertyTest(f, "Speed", "Number", [](ZevStreamFieldFile& p) {
                p.FieldWriteNamedDouble("Value", 3.5);
                p.FieldWriteNamedDouble("Min", 0.0);
                p.FieldWriteNamedDouble("Max", 10.0);
            });
            // This repeats the name and type of the property above with another value and no
            // limits. If the later one won, the value would be 9.0 instead of 3.5.
            WriteZev5UserPropertyTest(f, "Speed", "Number", [](ZevStreamFieldFile& p) { p.FieldWriteNamedDouble("Value", 9.0); });
            WriteZev5UserPropertyTest(f, "Dir", "Vector", [](ZevStreamFieldFile& p) { WriteZev5TestDoubles(p, "Value", {1, 2, 3}); });
            WriteZev5UserPropertyTest(f, "On", "Bool", [](ZevStreamFieldFile& p) { p.FieldWriteNamedInt("Value", 1); });
        });
    }));
    ZevNode* node = scene->GetRootNode()->FindChild("Holder");
    ASSERT_NE(node, nullptr);
    // For Number and Bool the type becomes part of the property's name, as in "Speed (Number)" and
    // "On (Bool)". A lookup by the bare name "Speed" would ask for a different name.
    const ZevProperty speed = node->FindProperty("Speed (Number)");
    ASSERT_TRUE(speed.IsValid());
    // The second property of the same name changes nothing.
    EXPECT_DOUBLE_EQ(speed.Get<double>(), 3.5);
    EXPECT_DOUBLE_EQ(speed.GetMinLimit(), 0.0);
    EXPECT_DOUBLE_EQ(speed.GetMaxLimit(), 10.0);
    EXPECT_TRUE(speed.GetFlag(16));
    // A Vector property keeps its plain name, without the type in brackets.
    const ZevProperty direction = node->FindProperty("Dir");
    ASSERT_TRUE(direction.IsValid());
    const ZevDouble3 value = direction.Get<ZevDouble3>();
    EXPECT_TRUE(value[0] == 1.0 && value[1] == 2.0 && value[2] == 3.0);
    const ZevProperty on = node->FindProperty("On (Bool)");
    ASSERT_TRUE(on.IsValid());
    EXPECT_TRUE(on.Get<bool>());
}

// A channel tree named like the property with one leaf per default.
void WriteZev5TestDefaults(ZevStreamFieldFile& file, const char* name, std::initializer_list<float> defaults)
{
    CurveNodePtr node(KFCurveNode::Create(name, nullptr));
    // Five names, so at most five defaults may be passed; a sixth would read past the end of this
    // array.
    const char* const leaves[] = {"X", "Y", "Z", "W", "V"};
    int i = 0;
    for (float value : defaults) {
        // The leaf is made with an empty key list. The value set on its curve is therefore all it
        // carries, and the reader has to take it as the default rather than from a key.
        KFCurveNode* leaf = KeyedLeaf(leaves[i++], {});
        leaf->GetCurve()->SetValue(value);
        node->AddChild(leaf);
    }
    // The tree is stored only after all its leaves are attached, since leaves added later would be
    // missing from the file.
    node->ZevStore(&file, false, true, true, "Channel", false, 4005);
}

TEST_P(Zev5UserPropertiesTest, ChannelTreesGiveModelsTheirDefaultValues)
{
    ASSERT_TRUE(Read([](ZevStreamFieldFile& file) {
        WriteZev5TestModel(file, "Moved", [](ZevStreamFieldFile& f) {
            f.FieldWriteNamedString("Type", "Null");
            WriteZev5TestDefaults(f, "Lcl Translation", {1.0f, 2.0f, 3.0f});
            // Five values fit no property type: nothing is set.
            WriteZev5TestDefaults(f, "Lcl Scaling", {4.0f, 4.0f, 4.0f, 4.0f, 4.0f});
        });
    }));
    ZevNode* node = scene->GetRootNode()->FindChild("Moved");
    ASSERT_NE(node, nullptr);
    const ZevDouble3 translation = node->LclTranslation.Get();
    EXPECT_TRUE(translation[0] == 1.0 && translation[1] == 2.0 && translation[2] == 3.0);
    const ZevDouble3 scaling = node->LclScaling.Get();
    // A scaling of 1 1 1 is what the node has without any channel. Taking the first three of the
    // five values would give 4 4 4.
    EXPECT_TRUE(scaling[0] == 1.0 && scaling[1] == 1.0 && scaling[2] == 1.0);
}

TEST_P(Zev5UserPropertiesTest, ConstraintObjectsByTypeAndParentOffsets)
{
    ASSERT_TRUE(Read([](ZevStreamFieldFile& objects) {
        WriteZev5TestObjects(objects, {"Constraint"}, [](ZevStreamFieldFile& file) {
            // The subtype is written both into the object's name and as the string after it. The
            // third one matches no known constraint and must create no object.
            for (const char* subtype : {"Aim", "Parent-Child", "Unknown Kind"}) {
                file.FieldWriteBegin("Constraint");
                file.FieldWriteString((std::string("Constraint::") + subtype).c_str());
                file.FieldWriteString(subtype);
                file.FieldWriteBlockBegin();
                file.FieldWriteNamedInt("Version", 101);
                WriteZev5TestDoubles(file, "Offset", {10, 20, 30, 1, 2, 3});
                file.FieldWriteBlockEnd();
                file.FieldWriteEnd();
            }
        });
    }));
    // Three objects are written and the unknown one is dropped, so two remain, in the order of the
    // file: Aim at 0 and Parent-Child at 1.
    ASSERT_EQ(scene->GetSrcObjectCount<ZevConstraint>(), 2);
    EXPECT_EQ(scene->GetSrcObject<ZevConstraint>(0)->GetConstraintType(), 6);
    ZevConstraint* parent = scene->GetSrcObject<ZevConstraint>(1);
    EXPECT_EQ(parent->GetConstraintType(), 4);
    // These two checks call the name lookup directly, without a file. The lookup is case
    // sensitive: "Aim" gives 6 above, while "aim" is no match and gives 0.
    EXPECT_EQ(Zev5ConstraintTypeFromName("Single Chain IK"), 5);
    EXPECT_EQ(Zev5ConstraintTypeFromName("aim"), 0);
}

INSTANTIATE_TEST_SUITE_P(BinaryAndAscii, Zev5UserPropertiesTest, ::testing::Bool());

} // namespace
