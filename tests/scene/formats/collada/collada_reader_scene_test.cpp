/*
 * Feeds short COLLADA documents to the reader and checks the scene and the messages that come out:
 * axes and version, the node tree and its transforms, references that loop, document info and
 * animation clips. Most tests build a text with ColladaDocument, pass it to ReadText, then look up
 * nodes with FindNode and messages with HasMessage. The fixture's scene, manager and notification
 * are shared by the reads within a test. The tests that loop over cases therefore make the
 * notification anew for each, so that a message can only belong to the case being checked. The
 * clip test goes round ReadText and drives a ColladaFileReader on a file on disk.
 */
#include "collada_reader_test_support.h"

#include "scene/model/zev_axis_system.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_take_info.h"
#include "scene/model/zev_global_settings.h"
#include "scene/model/zev_null.h"
#include "scene/model/zev_skeleton.h"

#include "scene/core/zev_affine_matrix.h"

#include <gtest/gtest.h>

namespace {

using ColladaReaderScene = ColladaReaderTest;

TEST_F(ColladaReaderScene, UpAxisAndVersionWarnings)
{
    // Here up and front are axis numbers with the sign multiplied in: Z_UP expects 3 and -2, that
    // is, the third axis up and the second, negated, in front. The value is matched by case, so
    // z_up is unknown: it draws the axis warning and gives the same 2 and 2 as Y_UP. A null
    // versionWarning means that no message about the format version may appear, as for 1.4 and
    // 1.4.1.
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
        // The text names z_up in every round, so for the other three cases this checks that the
        // warning is absent.
        EXPECT_EQ(HasMessage("Unrecognized up_axis value: z_up"), c.axisWarning) << c.upAxis;
        EXPECT_EQ(HasMessage("Collada format"), c.versionWarning != nullptr) << c.version;
        if (c.versionWarning) {
            EXPECT_TRUE(HasMessage(c.versionWarning)) << c.version;
        }
        // Without a new notification, the Y_UP case would still find the warning left by z_up
        // before it.
        ZevUserNotification::Destroy(manager);
        notification = ZevUserNotification::Create(manager, "", "");
    }
}

TEST_F(ColladaReaderScene, StructuralFailures)
{
    // Element names are matched by case: a root named collada is well-formed XML but is refused,
    // while COLLADA below is accepted.
    EXPECT_FALSE(ReadText("<collada version=\"1.4.1\"/>"));
    EXPECT_STREQ(status.GetErrorText(), "Unable to parse xml/dae file");
    // A document of libraries alone is sound: the format makes <scene>
    // optional. What its libraries hold is left out, which is said; one of
    // nothing (what a scene of no node is written as) reads as empty.
    EXPECT_TRUE(ReadText("<COLLADA version=\"1.4.1\"/>"));
    // This has to stand before the next read, which does raise the same warning.
    EXPECT_FALSE(HasMessage("Warning: There is no <scene> element in this COLLADA file."));
    EXPECT_TRUE(ReadText("<COLLADA version=\"1.4.1\"><library_materials><material id=\"m\"/></library_materials>"
                         "</COLLADA>"));
    EXPECT_TRUE(HasMessage("Warning: There is no <scene> element in this COLLADA file."));
    // The end tags do not match, so this fails as XML, before any COLLADA rule comes into play.
    EXPECT_FALSE(ReadText("<COLLADA><unclosed></COLLADA>"));
}


// The node persp has no camera in it; its id alone gets it dropped, with a message. Neither root
// nor leaf gives a type, yet they end differently: root has no attribute at all, while leaf, which
// hangs below a JOINT, gets a ZevNull. Root is looked up by its name, j and leaf by their ids
// because they have no name.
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
    // The sids and their order fit the node's own transform stack, so each value goes to its slot:
    // the angles come in the text as Z 30, Y 20, X 10 and must arrive as X 10, Y 20, Z 30, with no
    // message about baking.
    ZevNode* slotted = FindNode("slotted");
    ASSERT_NE(slotted, nullptr);
    EXPECT_TRUE(SameXYZ(slotted->LclTranslation.Get(), 1, 2, 3));
    EXPECT_TRUE(SameXYZ(slotted->LclRotation.Get(), 10, 20, 30));
    EXPECT_TRUE(SameXYZ(slotted->LclScaling.Get(), 2, 2, 2));
    // Starts at -1 so that the 0 expected below can only have been written by the call.
    int order = -1;
    slotted->GetRotationOrder(ZevNode::kSourcePivot, order);
    EXPECT_EQ(order, 0);
    EXPECT_FALSE(HasMessage("\"slotted\" is not compatible"));
    // Two translations in a row add up: 1 0 0 and 0 2 0 give 1 2 0.
    EXPECT_TRUE(SameXYZ(FindNode("summed")->LclTranslation.Get(), 1, 2, 0));
    // A matrix the node's values hold loses nothing: no word of it.
    EXPECT_TRUE(SameXYZ(FindNode("baked")->LclTranslation.Get(), 5, 6, 7));
    EXPECT_FALSE(HasMessage("The transform of node \"baked\""));
    // The axis 0 0 2 is not of unit length, but its length must not scale the angle. The second
    // turn has the axis 0 0 0, which gives no direction, so it adds nothing: Z stays at 90 and
    // does not become 135.
    const ZevDouble3 axis = FindNode("axis")->LclRotation.Get();
    EXPECT_NEAR(axis[2], 90.0, 1e-9);
    // Unknown sids do not fit the stack: the node is baked (its translations
    // alone, held whole), the skew said, the asset skipped.
    EXPECT_FALSE(HasMessage("The transform of node \"odd\""));
    EXPECT_FALSE(HasMessage("Structure asset unknown"));
    EXPECT_TRUE(HasMessage("<skew> is not supported."));
    EXPECT_TRUE(SameXYZ(FindNode("odd")->LclTranslation.Get(), 1, 0, 0));
}

// A matrix is baked into the node's translation, rotation and scaling; only
// one those cannot hold (a shear, a projection) is said. Numbers rounded to
// six decimals, as matrices are mostly written, hold a rotation still; the
// node's values give the matrix back to within that rounding.
TEST_F(ColladaReaderScene, OnlyAMatrixTheNodeCannotHoldIsSaid)
{
    // What decides is whether the three columns of the upper part stand at right angles and the
    // last row is 0 0 0 1. The uneven case has columns of lengths 0.5, 300 and 2, all
    // perpendicular, so it is held; a mirror is held too, by a negative scale. The slight shear of
    // 0.0002 must still be said, though it is small: it is a hundred times the tolerance of 2e-6
    // used below.
    const struct {
        const char* what;
        const char* matrix; // row by row, the translation in the fourth column
        bool said;
    } cases[] = {
        {"identity", "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1", false},
        {"turn of 30 degrees about Z, six decimals",
         "0.866025 -0.500000 0.000000 1.000000 0.500000 0.866025 0.000000 2.000000 0.000000 0.000000 1.000000 "
         "3.000000 0.000000 0.000000 0.000000 1.000000",
         false},
        {"the same turn scaled to a hundredth",
         "0.008660 -0.005000 0.000000 0 0.005000 0.008660 0.000000 0 0 0 0.010000 0 0 0 0 1", false},
        {"a turn about a slanted axis, uneven scaling",
         "0 -300 0 4 0.5 0 0 5 0 0 2 6 0 0 0 1", false},
        {"mirror", "-1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1", false},
        {"shear", "1 0.5 0 0 0 1 0 0 0 0 1 0 0 0 0 1", true},
        {"a slight shear", "1 0.0002 0 0 0 1 0 0 0 0 1 0 0 0 0 1", true},
        {"projection", "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0.5 1", true},
    };
    int number = 0;
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        // The scene keeps the nodes of earlier reads: each case names its own.
        const std::string id = "m" + std::to_string(++number);
        ZevUserNotification::Destroy(manager);
        notification = ZevUserNotification::Create(manager, "", "");
        ASSERT_TRUE(
            ReadText(ColladaDocument("<node id=\"" + id + "\"><matrix>" + item.matrix + "</matrix></node>")));
        EXPECT_EQ(HasMessage("The transform of node \"" + id + "\" is not compatible with ZEV, so it is baked into TRS."),
                  item.said);
        // A shear or projection is lost in the baking, so comparing the rebuilt matrix with the
        // given one would fail by design.
        if (item.said)
            continue;
        ZevNode* node = FindNode(id.c_str());
        ASSERT_NE(node, nullptr);
        const auto vector = [](const ZevDouble3& value) { return ZevVector4(value[0], value[1], value[2]); };
        // Rebuilds a matrix from the three values the node kept, to be compared entry by entry
        // with the matrix in the text.
        const ZevAffineMatrix held(vector(node->LclTranslation.Get()), vector(node->LclRotation.Get()),
                                   vector(node->LclScaling.Get()));
        ZevAffineMatrix given;
        ASSERT_TRUE(ColladaSupport::ParseMatrix(item.matrix, given));
        // Six decimals put an entry off by up to 5e-7, as 0.866025 stands for 0.8660254; the
        // tolerance leaves room for that error to spread through rotation and scaling.
        for (int row = 0; row < 4; ++row) {
            for (int column = 0; column < 4; ++column)
                EXPECT_NEAR(held.Get(row, column), given.Get(row, column), 2e-6) << row << " " << column;
        }
    }
}

TEST_F(ColladaReaderScene, SelfReferenceAndDeepNesting)
{
    // Nests d0 to d79, 80 levels deep. The reader keeps 64, so d63 is the last node made and d64
    // with all below it is left out.
    std::string deep;
    for (int i = 0; i < 80; ++i)
        deep += "<node id=\"d" + std::to_string(i) + "\">";
    for (int i = 0; i < 80; ++i)
        deep += "</node>";
    // Both entries point at themselves, one as a node instance and one as a skin source. Following
    // them blindly would never end; the read must stop with a message for each and still succeed,
    // keeping the node user that refers to both.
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
    // Both texts contain a blank, so a reader that took only the first word would give "Ada" and
    // "Two".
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
    // The stream is a temporary, closed at the end of this statement, so the whole text is on disk
    // before FileOpen reads it.
    std::ofstream(path) << text;
    reader = new ColladaFileReader(*manager, 0, status);
    ASSERT_TRUE(reader->FileOpen(path.c_str()));
    // The takes are there after FileOpen alone, with no read of a scene, and in document order:
    // walk, then run.
    ASSERT_EQ(reader->GetTakeInfo()->GetCount(), 2);
    EXPECT_EQ((*reader->GetTakeInfo())[1]->mName, "run");
    reader->FileClose();
    ASSERT_TRUE(reader->FileOpen(path.c_str()));
    // The same reader opens the file a second time; takes kept from the first opening would make
    // this 4.
    EXPECT_EQ(reader->GetTakeInfo()->GetCount(), 2);
    reader->FileClose();
}

} // namespace
