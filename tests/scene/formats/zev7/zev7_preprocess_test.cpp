// Scenes adapted to older file versions and export options before a write,
// and given back unchanged after it.

#include "tests/scene/formats/zev7/zev7_round_trip_support.h"

#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_property_flags.h"
#include "scene/geometry/zev_light.h"
#include "scene/geometry/zev_texture.h"
#include "scene/io/zev_builtin_io_options.h"
#include "scene/io/zev_default_io_options.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_character.h"
#include "scene/model/zev_constraint.h"

namespace {

// Each name goes to WriteScene as the version and also into the file name, so no write in the loop
// replaces an earlier file.
const char* const kZev7EveryVersionName[] = {"ZEV201100", "ZEV201200", "ZEV201300", "ZEV201400",
                                             "ZEV201600", "ZEV201800", "ZEV201900"};

// Tests build one scene, write it, and compare the live scene or the file read back with what was
// there before. BuildChangedScene fills the scene with objects that a write adapts, and Snapshot
// turns the state a write may touch into text. The pointers give tests the live objects, so a
// value can be checked both in memory and in the file.
class Zev7PreprocessTest : public Zev7RoundTripTest {
protected:
    // Without an attribute the node is a plain child of the root, as used for the constraint's
    // target and driver.
    ZevNode* AddNode(const char* name, ZevNodeAttribute* attribute = nullptr)
    {
        ZevNode* node = ZevNode::Create(scene, name);
        scene->GetRootNode()->AddChild(node);
        if (attribute)
            node->SetNodeAttribute(attribute);
        return node;
    }

    // An area light, a light with a "HotSpot" of its own, a hidden
    // procedural texture and a visible one, a character, a position
    // constraint, and a stack without layers.
    void BuildChangedScene()
    {
        BuildCheckedScene(scene);
        area = ZevLight::Create(scene, "area");
        // The oldest version's test expects 0 in the file while this light keeps 3.
        area->LightType.Set(3);
        // The two angles differ so that the 2012 test can tell which one went to "HotSpot" and
        // which to "Cone angle".
        area->InnerAngle.Set(20.0);
        area->OuterAngle.Set(40.0);
        AddNode("areaNode", area);
        spot = ZevLight::Create(scene, "spot");
        spot->InnerAngle.Set(10.0);
        // 77 differs from the inner angle of 10, so a conversion that overwrote this property and
        // did not put it back would show.
        UserProperty(spot, ZevBuiltInDataType::Number, "HotSpot").Set(77.0);
        AddNode("spotNode", spot);
        hiddenTexture = ZevProceduralTexture::Create(scene, "hiddenNoise");
        // With the flag cleared the snapshot shows "hiddenNoise-", while the second texture shows
        // "noise+"; a write that flips either flag for good changes the text.
        hiddenTexture->SetObjectFlags(ZevObject::eZevObjectSavable, false);
        ZevProceduralTexture::Create(scene, "noise");
        character = scene->GetCharacter(scene->CreateCharacter("Rig"));
        character->SetVersion(700);
        ZevNode* target = AddNode("target");
        ZevNode* driver = AddNode("driver");
        position = ZevConstraintPosition::Create(scene, "position");
        position->SetConstrainedObject(target);
        position->AddConstraintSource(driver);
        // Its member count is 0 here and must be 0 again after a write, although the file gets a
        // layer for it.
        ZevAnimStack::Create(scene, "Empty Stack");
    }

    // Savable flags, not-savable property flags, light types, the light's
    // property names, character versions and constrained objects.
    std::string Snapshot()
    {
        // One line per source object of the scene's root property, in index order, so an object
        // added, dropped or moved by a write changes the text as well.
        std::string text;
        const ZevProperty& root = scene->GetRootProperty();
        for (int i = 0; i < root.GetSrcObjectCount(); ++i) {
            ZevObject* object = root.GetSrcObject(i);
            text += std::string(object->GetName()) + (object->GetObjectFlags(ZevObject::eZevObjectSavable) ? "+" : "-");
            for (ZevProperty property = object->GetFirstProperty(); property.IsValid();
                 property = object->GetNextProperty(property)) {
                // Names the properties kept out of saving; a flag set for one write and not
                // cleared adds a " hidden:" entry.
                if (property.GetFlag(ZevPropertyFlags::kNotSavable))
                    text += " hidden:" + std::string(property.GetName().Buffer());
            }
            if (ZevLight* light = ZevLight::Cast(object)) {
                text += " type " + std::to_string(light->LightType.Get());
                // A missing property adds nothing, so a "HotSpot" left on the area light would
                // show up as " HotSpot=20.000000".
                for (const char* name : {"HotSpot", "Cone angle"}) {
                    const ZevProperty property = light->FindProperty(name);
                    if (property.IsValid())
                        text += std::string(" ") + name + "=" + std::to_string(property.Get<double>());
                }
            }
            if (ZevCharacter* rig = ZevCharacter::Cast(object))
                text += " version " + std::to_string(rig->GetVersion());
            // A constraint that has lost its object is shown with "-", which also avoids reading
            // the name of a null pointer.
            if (ZevConstraint* constraint = ZevConstraint::Cast(object))
                text += std::string(" constrains ") +
                        (constraint->GetConstrainedObject() ? constraint->GetConstrainedObject()->GetName() : "-");
            if (ZevAnimStack* stack = ZevAnimStack::Cast(object))
                text += " layers " + std::to_string(stack->GetMemberCount());
            text += "\n";
        }
        return text;
    }

    // The test that asks for these settings destroys them itself once the write is done.
    ZevIOSettings* ExportSettings()
    {
        ZevIOSettings* settings = ZevIOSettings::Create(manager, "IOSRoot");
        ZevAddCommonIOSettings(*settings, false);
        ZevDeclareZevExportOptions(*settings);
        return settings;
    }

    // These stay null until BuildChangedScene has run, so a test calls that first.
    ZevLight* area = nullptr;
    ZevLight* spot = nullptr;
    ZevProceduralTexture* hiddenTexture = nullptr;
    ZevCharacter* character = nullptr;
    ZevConstraintPosition* position = nullptr;
};

// Checks the scene twice: by snapshot after each version, and by comparing files written before
// and after the whole series, which covers content the snapshot leaves out.
TEST_F(Zev7PreprocessTest, EveryVersionGivesTheSceneBackUnchanged)
{
    BuildChangedScene();
    // Taken before the first write, because a write with the default version may adapt the scene
    // too.
    const std::string before = Snapshot();
    const std::string first = (scratch / "before.zev").string();
    ASSERT_EQ(WriteScene(scene, first), "");
    for (const char* version : kZev7EveryVersionName) {
        ASSERT_EQ(WriteScene(scene, (scratch / (std::string(version) + ".zev")).string(), version), "") << version;
        EXPECT_EQ(Snapshot(), before) << version;
    }
    const std::string last = (scratch / "after.zev").string();
    // Uses the same arguments as the first write, so a difference between the two files comes from
    // what the writes in between left behind.
    ASSERT_EQ(WriteScene(scene, last), "");
    ZevScene* once = ReadScene(first, "once");
    ZevScene* again = ReadScene(last, "again");
    ASSERT_NE(once, nullptr);
    ASSERT_NE(again, nullptr);
    // An empty text means that no differences were found.
    EXPECT_EQ(Zev7JoinDifferences(Zev7CompareScenes(*once, *again)), "");
    once->Destroy();
    again->Destroy();
}

TEST_F(Zev7PreprocessTest, OldestVersionWritesAreaLightsAsPointLights)
{
    BuildChangedScene();
    const std::string path = (scratch / "2011.zev").string();
    ASSERT_EQ(WriteScene(scene, path, "ZEV201100"), "");
    // The live light still has its type after the write; only the file holds the replacement
    // checked below.
    EXPECT_EQ(area->LightType.Get(), 3);
    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    ZevLight* readArea = ZevLight::Cast(read->GetRootProperty().FindSrcObject("area"));
    ASSERT_NE(readArea, nullptr);
    EXPECT_EQ(readArea->LightType.Get(), 0);
    read->Destroy();
}

TEST_F(Zev7PreprocessTest, Version2012CarriesConeAnglesUnderTheirOldNames)
{
    BuildChangedScene();
    // The 0 selects a file that can be searched as text, which the checks below depend on.
    ASSERT_EQ(WriteScene(scene, (scratch / "2012.zev").string(), "ZEV201200", 0), "");
    const std::string text = test_support::ReadFileBytes(scratch / "2012.zev");
    const size_t record = text.find("\"NodeAttribute::area\"");
    ASSERT_NE(record, std::string::npos);
    // Cuts out the area light's record. The search starts 10 characters on, past the start of this
    // record's own "NodeAttribute::", and so finds the next one; if there is none, substr runs to
    // the end of the text.
    const std::string areaRecord = text.substr(record, text.find("NodeAttribute::", record + 10) - record);
    // 20 is the area light's inner angle and 40, below, its outer angle.
    EXPECT_NE(areaRecord.find("\"HotSpot\", \"Number\", \"\", \"A\",20"), std::string::npos) << areaRecord;
    EXPECT_NE(areaRecord.find("\"Cone angle\", \"Number\", \"\", \"A\",40"), std::string::npos) << areaRecord;
    EXPECT_EQ(areaRecord.find("\"InnerAngle\""), std::string::npos);
    // Made for the write: gone; owned before: its own value again.
    EXPECT_FALSE(area->FindProperty("HotSpot").IsValid());
    EXPECT_FALSE(area->FindProperty("Cone angle").IsValid());
    EXPECT_EQ(spot->FindProperty("HotSpot").Get<double>(), 77.0);
}

TEST_F(Zev7PreprocessTest, LeftOutContentIsNotWrittenAndStacksGetATemporaryLayer)
{
    BuildChangedScene();
    ZevIOSettings* settings = ExportSettings();
    // Leaves animation out of the file only; the stacks in the live scene must survive it.
    settings->SetBoolProp("Export|AdvOptGrp|Zev|Animation", false);
    const std::string path = (scratch / "noanimation.zev").string();
    ASSERT_EQ(WriteScene(scene, path, "ZEV201900", 1, settings), "");
    settings->Destroy();
    const ZevCriteria stacks = ZevCriteria::ObjectType(ZevAnimStack::ClassId);
    const ZevCriteria layers = ZevCriteria::ObjectType(ZevAnimLayer::ClassId);
    // BuildChangedScene adds no layer itself, so a count above 1 would mean that a temporary layer
    // stayed in the scene.
    EXPECT_EQ(scene->GetRootProperty().GetSrcObjectCount(layers), 1);
    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    EXPECT_EQ(read->GetRootProperty().GetSrcObjectCount(stacks), 0);
    read->Destroy();

    const std::string withStacks = (scratch / "stacks.zev").string();
    // This write has no settings of its own, so animation is included and the empty stack reaches
    // the file.
    ASSERT_EQ(WriteScene(scene, withStacks), "");
    read = ReadScene(withStacks);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    ZevAnimStack* empty = ZevAnimStack::Cast(read->GetRootProperty().FindSrcObject("Empty Stack"));
    ASSERT_NE(empty, nullptr);
    ASSERT_EQ(empty->GetMemberCount(layers), 1);
    EXPECT_STREQ(empty->GetMember(layers, 0)->GetName(), "Base Layer");
    read->Destroy();
    // The layer found in the file was made for the write: the stack in the live scene is empty
    // again.
    EXPECT_EQ(ZevAnimStack::Cast(scene->GetRootProperty().FindSrcObject("Empty Stack"))->GetMemberCount(), 0);
}

} // namespace
