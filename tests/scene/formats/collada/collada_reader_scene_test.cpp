#include "collada_reader_test_support.h"

#include "scene/model/zev_axis_system.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_take_info.h"
#include "scene/model/zev_global_settings.h"
#include "scene/model/zev_null.h"
#include "scene/model/zev_skeleton.h"

#include <gtest/gtest.h>

namespace {

using ColladaReaderScene = ColladaReaderTest;

TEST_F(ColladaReaderScene, UpAxisAndVersionWarnings)
{
    struct Case {
        const char* upAxis;
        const char* version;
        int up;
        int front;
        bool axisWarning;
        const char* versionWarning;
    } cases[] = {
        {"Z_UP", "1.4.1", 3, -2, false, nullptr},
        {"z_up", "1.4", 2, 2, true, nullptr},
        {"Y_UP", "1.5.0", 2, 2, false, "Collada format (1.5.0)  newer than supported"},
        {"X_UP", "", 1, 2, false, "Old Collada format (). "},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(ReadText(ColladaDocument("", "", std::string("<up_axis>") + c.upAxis + "</up_axis>", c.version)))
            << c.upAxis;
        int upSign = 0, frontSign = 0;
        ZevAxisSystem axes = scene->GetGlobalSettings()->GetAxisSystem();
        const int up = axes.GetUpVector(upSign) * upSign;
        const int front = axes.GetFrontVector(frontSign) * frontSign;
        EXPECT_EQ(up, c.up) << c.upAxis;
        EXPECT_EQ(front, c.front) << c.upAxis;
        EXPECT_EQ(HasMessage("Unrecognized up_axis value: z_up"), c.axisWarning) << c.upAxis;
        EXPECT_EQ(HasMessage("Collada format"), c.versionWarning != nullptr) << c.version;
        if (c.versionWarning) {
            EXPECT_TRUE(HasMessage(c.versionWarning)) << c.version;
        }
        ZevUserNotification::Destroy(manager);
        notification = ZevUserNotification::Create(manager, "", "");
    }
}

TEST_F(ColladaReaderScene, StructuralFailures)
{
    EXPECT_FALSE(ReadText("<collada version=\"1.4.1\"/>"));
    EXPECT_STREQ(status.GetErrorText(), "Unable to parse xml/dae file");
    EXPECT_TRUE(ReadText("<COLLADA version=\"1.4.1\"/>"));
    // A document of libraries alone is sound: the format makes <scene> optional.
    EXPECT_TRUE(HasMessage("Warning: There is no <scene> element in this COLLADA file."));
    EXPECT_FALSE(ReadText("<COLLADA><unclosed></COLLADA>"));
}


TEST_F(ColladaReaderScene, NodesAttributesAndFilteredCameras)
{
    ASSERT_TRUE(ReadText(ColladaDocument(R"(
        <node id="persp"/>
        <node id="root" name="Root"><node id="j" sid="joint1" type="JOINT"><node id="leaf"/></node></node>)")));
    EXPECT_TRUE(HasMessage("Camera persp will not be imported."));
    EXPECT_EQ(FindNode("persp"), nullptr);
    ZevNode* root = FindNode("Root");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetNodeAttribute(), nullptr);
    ZevNode* joint = FindNode("j");
    ASSERT_NE(joint, nullptr);
    ASSERT_NE(joint->GetNodeAttribute(), nullptr);
    EXPECT_TRUE(joint->GetNodeAttribute()->GetClassId().Is(ZevSkeleton::ClassId));
    ASSERT_NE(FindNode("leaf"), nullptr);
    EXPECT_TRUE(FindNode("leaf")->GetNodeAttribute()->GetClassId().Is(ZevNull::ClassId));
}

TEST_F(ColladaReaderScene, TransformsSlottedAndBaked)
{
    ASSERT_TRUE(ReadText(ColladaDocument(R"(
        <node id="slotted"><translate sid="translate">1 2 3</translate><rotate sid="rotateZ">0 0 1 30</rotate>
          <rotate sid="rotateY">0 1 0 20</rotate><rotate sid="rotateX">1 0 0 10</rotate><scale sid="scale">2 2 2</scale></node>
        <node id="summed"><translate>1 0 0</translate><translate>0 2 0</translate></node>
        <node id="baked"><matrix>1 0 0 5 0 1 0 6 0 0 1 7 0 0 0 1</matrix></node>
        <node id="axis"><rotate>0 0 2 90</rotate><rotate>0 0 0 45</rotate></node>
        <node id="odd"><translate sid="unknownA">0 0 0</translate><translate sid="unknownB">1 0 0</translate><skew>0 1 0 0 0 0 1</skew><asset/></node>)")));
    ZevNode* slotted = FindNode("slotted");
    ASSERT_NE(slotted, nullptr);
    EXPECT_TRUE(SameXYZ(slotted->LclTranslation.Get(), 1, 2, 3));
    EXPECT_TRUE(SameXYZ(slotted->LclRotation.Get(), 10, 20, 30));
    EXPECT_TRUE(SameXYZ(slotted->LclScaling.Get(), 2, 2, 2));
    int order = -1;
    slotted->GetRotationOrder(ZevNode::kSourcePivot, order);
    EXPECT_EQ(order, 0);
    EXPECT_FALSE(HasMessage("\"slotted\" is not compatible"));
    EXPECT_TRUE(SameXYZ(FindNode("summed")->LclTranslation.Get(), 1, 2, 0));
    EXPECT_TRUE(SameXYZ(FindNode("baked")->LclTranslation.Get(), 5, 6, 7));
    EXPECT_TRUE(HasMessage("The transform of node \"baked\" is not compatible with ZEV, so it is baked into TRS."));
    const ZevDouble3 axis = FindNode("axis")->LclRotation.Get();
    EXPECT_NEAR(axis[2], 90.0, 1e-9);
    // Unknown sids do not fit the stack: the node is baked, the asset skipped.
    EXPECT_TRUE(HasMessage("The transform of node \"odd\" is not compatible"));
    EXPECT_FALSE(HasMessage("Structure asset unknown"));
    EXPECT_TRUE(HasMessage("<skew> is not supported."));
    EXPECT_TRUE(SameXYZ(FindNode("odd")->LclTranslation.Get(), 1, 0, 0));
}

TEST_F(ColladaReaderScene, SelfReferenceAndDeepNesting)
{
    std::string deep;
    for (int i = 0; i < 80; ++i)
        deep += "<node id=\"d" + std::to_string(i) + "\">";
    for (int i = 0; i < 80; ++i)
        deep += "</node>";
    const std::string libraries = R"(<library_nodes><node id="loop"><instance_node url="#loop"/></node></library_nodes>
        <library_controllers><controller id="c1"><skin source="#c1"/></controller></library_controllers>)";
    ASSERT_TRUE(ReadText(ColladaDocument(deep + R"(<node id="user"><instance_node url="#loop"/>
        <instance_controller url="#c1"/></node>)", libraries)));
    EXPECT_NE(FindNode("d63"), nullptr);
    EXPECT_EQ(FindNode("d64"), nullptr);
    EXPECT_TRUE(HasMessage("nested too deep"));
    EXPECT_TRUE(HasMessage("instances itself"));
    EXPECT_TRUE(HasMessage("refers to itself"));
    EXPECT_NE(FindNode("user"), nullptr);
}

TEST_F(ColladaReaderScene, AssetTextsKeepAllWords)
{
    ASSERT_TRUE(ReadText(ColladaDocument("", "", "<contributor><author>Ada Lovelace</author></contributor><title>Two words</title>")));
    ASSERT_NE(scene->GetDocumentInfo(), nullptr);
    EXPECT_EQ(scene->GetDocumentInfo()->mAuthor, "Ada Lovelace");
    EXPECT_EQ(scene->GetDocumentInfo()->mTitle, "Two words");
}

TEST_F(ColladaReaderScene, ClipsAreTakesAndResetAtEachOpen)
{
    const std::string clips = R"(<library_animation_clips><animation_clip id="walk"/><animation_clip id="run"/></library_animation_clips>)";
    const std::string text = std::string("<COLLADA version=\"1.4.1\">") + clips + "</COLLADA>";
    path = ScratchFile("clips.dae");
    std::ofstream(path) << text;
    reader = new ColladaFileReader(*manager, 0, status);
    ASSERT_TRUE(reader->FileOpen(path.c_str()));
    ASSERT_EQ(reader->GetTakeInfo()->GetCount(), 2);
    EXPECT_EQ((*reader->GetTakeInfo())[1]->mName, "run");
    reader->FileClose();
    ASSERT_TRUE(reader->FileOpen(path.c_str()));
    EXPECT_EQ(reader->GetTakeInfo()->GetCount(), 2);
    reader->FileClose();
}

} // namespace
