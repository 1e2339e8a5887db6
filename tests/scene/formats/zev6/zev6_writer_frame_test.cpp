// The ZEV 6 write driver: file version and record width, the forms the
// version names choose, the Definitions order, and where the Summary goes.

#include "tests/scene/formats/zev6/zev6_test_support.h"

#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_character.h"
#include "scene/model/zev_constraint.h"
#include "scene/model/zev_media_clip.h"
#include "scene/model/zev_node.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The "ObjectType" names of the Definitions block, in file order.
std::vector<std::string> Zev6FrameDefinitionNames(ZevStreamFieldFile& file)
{
    std::vector<std::string> names;
    // A missing block gives an empty list, which the caller's size check turns into a failure.
    if (!Zev6EnterField(file, "Definitions"))
        return names;
    const int count = file.FieldGetInstanceCount("ObjectType");
    // Each begin under the same name moves on to the next record once the last one is ended. The
    // loop also stops early if a begin fails, so the list may be shorter than the count.
    for (int i = 0; i < count && file.FieldReadBegin("ObjectType"); ++i) {
        names.emplace_back(file.FieldReadString());
        file.FieldReadEnd();
    }
    Zev6LeaveField(file);
    return names;
}

} // namespace

class Zev6FrameTest : public Zev6Test {
protected:
    // The user property gives the saved GenericNode record a property block, so tests can check
    // which block name was written.
    ZevGenericNode* AddGenericNodeWithProperty()
    {
        ZevGenericNode* node = ZevGenericNode::Create(scene, "gizmo");
        scene->AddGenericNode(node);
        UserProperty(node, ZevBuiltInDataType::Number, "weight", true).Set(0.5);
        return node;
    }
};

TEST_F(Zev6FrameTest, EveryVersionNameWritesVersion6100With32BitRecords)
{
    SceneNode("cube");
    for (const char* version : {"ZEV201000", "ZEV200900", "ZEV200611", "ZEV200900v7", ""}) {
        const std::string name = std::string("v") + version + ".zev";
        ASSERT_EQ(WriteFile(scene, name, version), "") << version;
        // Asks for the wide record form, which must be refused: that is how the test tells 32-bit
        // records from the header's version alone. The refusal writes to readStatus, which
        // OpenWritten also uses, hence the Clear.
        ZevStreamFieldFile wide(true, &readStatus);
        EXPECT_FALSE(wide.OpenFile(Path(name).c_str())) << version;
        readStatus.Clear();
        auto file = OpenWritten(name);
        ASSERT_NE(file, nullptr) << version << ": " << readStatus.GetErrorText();
        EXPECT_EQ(file->GetFileVersion(), 6100) << version;
        EXPECT_TRUE(file->FieldReadBegin("Objects")) << version;
    }
}

TEST_F(Zev6FrameTest, OnlyTheV7NameWritesNewBlocksAndTemplates)
{
    AddGenericNodeWithProperty();
    SceneNode("cube");
    struct Case {
        const char* version;
        const char* block;
        bool templates;
    };
    for (const Case& c : {Case{"ZEV200900v7", "Properties70", true}, Case{"ZEV201000", "Properties60", false},
                          Case{"ZEV200900", "Properties60", false}}) {
        ASSERT_EQ(WriteFile(scene, "form.zev", c.version, 0), "") << c.version;
        // The file goes out of scope at the end of each pass, before the next pass saves under the
        // same name.
        auto file = OpenWritten("form.zev");
        ASSERT_NE(file, nullptr);
        ASSERT_TRUE(Zev6EnterField(*file, "Definitions"));
        ASSERT_TRUE(Zev6EnterField(*file, "ObjectType"));
        EXPECT_EQ(file->FieldGetInstanceCount("PropertyTemplate") > 0, c.templates) << c.version;
        // Leaves ObjectType and then Definitions, innermost first. Without both calls, "Objects"
        // would be looked up inside the Definitions block instead of at the top level.
        Zev6LeaveField(*file);
        Zev6LeaveField(*file);
        ASSERT_TRUE(Zev6EnterField(*file, "Objects"));
        ASSERT_TRUE(Zev6EnterField(*file, "GenericNode")) << c.version;
        EXPECT_TRUE(file->FieldReadBegin(c.block)) << c.version;
    }
}

TEST_F(Zev6FrameTest, AStaleErrorDoesNotFailTheWrite)
{
    AddGenericNodeWithProperty();
    writeStatus.Clear();
    Zev6FileWriter writer(*manager, nullptr, 0, writeStatus);
    writer.SetIOSettings(settings);
    ASSERT_TRUE(writer.FileCreate(Path("stale.zev").c_str()));
    // Set after FileCreate, so the error is already there when Write starts. Write must judge only
    // its own work and leave the status without an error.
    writeStatus.SetCode(ZevStatus::kUnknownError, "left over");
    EXPECT_TRUE(writer.Write(scene)) << writeStatus.GetErrorText();
    EXPECT_FALSE(writeStatus.IsError());
    ASSERT_TRUE(writer.FileClose());
    auto file = OpenWritten("stale.zev");
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(Zev6EnterField(*file, "Objects"));
    EXPECT_TRUE(file->FieldReadBegin("GenericNode"));
}

TEST_F(Zev6FrameTest, WritingIntoACallersFieldFileWritesNoSummary)
{
    AddGenericNodeWithProperty();
    ASSERT_EQ(WriteFile(scene, "own.zev"), "");
    // Opened without its main section, just to count the extra ones. The writer's own file has
    // one, the baseline for the 0 expected of the caller's file below.
    auto own = OpenWritten("own.zev", false);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->GetExtraSectionCount(), 1);

    ZevStreamFieldFile given(false, &writeStatus);
    ASSERT_TRUE(CreateFieldFile(given, "given.zev", true));
    Zev6FileWriter writer(*manager, nullptr, 0, writeStatus);
    writer.SetIOSettings(settings);
    // No FileCreate here: the writer fills the caller's file, and the caller closes the section
    // and then the file itself.
    EXPECT_TRUE(writer.Write(scene, &given));
    given.CloseSection();
    ASSERT_TRUE(given.Close());
    auto read = OpenWritten("given.zev", false);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->GetExtraSectionCount(), 0);
}

TEST_F(Zev6FrameTest, DefinitionsListModelMaterialTextureVideoFirstAndConstraintsLast)
{
    // Created in an order unlike the expected one, with the constraint first and the material
    // last, so the order in the file must come from the writer and not from the scene.
    ZevConstraintPosition::Create(scene, "follow");
    ZevFileTexture::Create(scene, "bricks");
    SceneNode("wall");
    ZevCharacter::Create(scene, "hero");
    ZevVideo::Create(scene, "clip");
    ZevSurfacePhong::Create(scene, "paint");
    ASSERT_EQ(WriteFile(scene, "order.zev"), "");
    auto file = OpenWritten("order.zev");
    ASSERT_NE(file, nullptr);
    const std::vector<std::string> names = Zev6FrameDefinitionNames(*file);
    // Guards the begin() + 4 and back() below, which need that many names to be valid.
    ASSERT_GE(names.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 4),
              (std::vector<std::string>{"Model", "Material", "Texture", "Video"}));
    EXPECT_EQ(names.back(), "Constraint");
    // With the first four places and the last one already checked, a match here puts Character
    // somewhere between them.
    EXPECT_NE(std::find(names.begin(), names.end(), "Character"), names.end());
}

TEST_F(Zev6FrameTest, ACharacterIsCountedUnderItsOwnTypeWhenCharactersAreNotExported)
{
    ZevCharacter::Create(scene, "hero");
    // The settings are created anew in SetUp, so this change does not reach other tests.
    settings->SetBoolProp("Export|AdvOptGrp|Zev|Character", false);
    Zev6FileWriter writer(*manager, nullptr, 0, writeStatus);
    writer.SetIOSettings(settings);
    Zev6DefinitionTable table;
    // Called directly, with no file created, since the table alone shows the outcome. The
    // character is not dropped: its entry moves from "Character" to the type name of its class.
    writer.CollectDefinitions(scene, table);
    EXPECT_EQ(table.FindDefinition("Character"), nullptr);
    EXPECT_NE(table.FindDefinition(ZevCharacter::ClassId.GetZevTypeName(true)), nullptr);
}
