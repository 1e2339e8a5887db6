/*
 * Writes small scenes to DXF and checks the text group by group, then reads some of the drawings
 * back to see that they hold together. Scenes are built with Triangle or by hand, WriteText runs
 * the writer through create, write and close and returns the file's content, and ValuesAfter picks
 * out the values of one group code. The drawing stays in the scratch folder as out.dxf, which the
 * tests that read back rely on. The expected strings include the padding, so a change of number
 * format shows up here.
 */
#include "dxf_test_support.h"

#include "scene/formats/dxf/dxf_file_writer.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_nurbs.h"
#include "scene/geometry/zev_skin.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/processing/zev_user_notification.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace {

// The manager is made anew for each test and its destruction ends the scene, so the nodes and
// meshes the helpers return are not freed by the tests.
class DxfWriterTest : public ::testing::Test {
protected:
    DxfWriterTest()
    {
        manager = ZevManager::Create();
        scene = ZevScene::Create(manager, "scene");
    }
    ~DxfWriterTest() override { manager->Destroy(); }

    // The mesh gets an empty name and only the node is named, so a layer called "tri" in the
    // drawing can only come from the node.
    ZevNode* Triangle(const char* name)
    {
        ZevMesh* mesh = ZevMesh::Create(scene, "");
        mesh->InitControlPoints(3);
        mesh->GetControlPoints()[0] = ZevVector4(0, 0, 0, 1);
        mesh->GetControlPoints()[1] = ZevVector4(1, 0, 0, 1);
        mesh->GetControlPoints()[2] = ZevVector4(0, 1, 0, 1);
        mesh->BeginPolygon();
        for (int i = 0; i < 3; ++i)
            mesh->AddPolygon(i);
        mesh->EndPolygon();
        ZevNode* node = ZevNode::Create(scene, name);
        node->SetNodeAttribute(mesh);
        scene->GetRootNode()->AddChild(node);
        return node;
    }
    std::string WriteText()
    {
        const std::string path = folder.Sub("out.dxf");
        DxfFileWriter writer(*manager, 0, status);
        // EXPECT is used because the ASSERT macros return without a value, which a function
        // returning a string does not allow. A second call overwrites the same file.
        EXPECT_TRUE(writer.FileCreate(path.c_str()));
        EXPECT_TRUE(writer.Write(scene));
        EXPECT_TRUE(writer.FileClose());
        return ScratchFolder::ReadFile(path);
    }
    // The value lines that follow each occurrence of a code line.
    static std::vector<std::string> ValuesAfter(const std::string& text, const std::string& code)
    {
        std::vector<std::string> values;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) {
            // Codes are compared with their padding, as in "  2" or " 62". A matching line also
            // consumes the next one, so that value is not itself tested as a code.
            if (line == code && std::getline(in, line))
                values.push_back(line);
        }
        return values;
    }

    ZevManager* manager;
    ZevScene* scene;
    ZevStatus status;
    ScratchFolder folder;
};

TEST_F(DxfWriterTest, AnEmptySceneMatchesTheFixtureByteForByte)
{
    EXPECT_EQ(WriteText(), ScratchFolder::ReadFile(std::string(TEST_SOURCE_DIR) + "/expected/empty_scene.dxf"));
}

TEST_F(DxfWriterTest, AMeshBecomesALayerAndAPolyfacePolylineInTheMeshOrder)
{
    ZevNode* node = Triangle("tri");
    ZevSurfaceLambert* blue = ZevSurfaceLambert::Create(scene, "blue");
    blue->Diffuse.Set(ZevDouble3(0, 0, 1));
    // The factor scales the diffuse colour before the index is chosen: blue 1 * 0.5 gives 0.5.
    blue->DiffuseFactor.Set(0.5);
    node->GetMesh()->InitMaterialIndices(ZevLayerElement::AllSame);
    node->GetMesh()->AddMaterial(blue, 0, node, false);
    node->SetVisibility(false);
    const std::string text = WriteText();
    // Group 2 names the sections, the tables and their entries in file order, with the node's
    // layer between LAYER and BLOCKS.
    EXPECT_EQ(ValuesAfter(text, "  2"), (std::vector<std::string>{"HEADER", "TABLES", "LTYPE", "CONTINUOUS", "LAYER",
                                                                  "tri", "BLOCKS", "ENTITIES"}));
    // (0, 0, 0.5) is colour 174, negative on the hidden node's layer.
    EXPECT_EQ(ValuesAfter(text, " 62"), (std::vector<std::string>{"   -174", "   174", "   174"}));
    // The polyline announces 3 points in group 71 and 1 face in group 72. The face record uses the
    // same codes for its one-based corners 1, 2, 3, and the leading 65 and 0 in groups 72 and 73
    // belong to the tables.
    EXPECT_EQ(ValuesAfter(text, " 71"), (std::vector<std::string>{"   3", "   1"}));
    EXPECT_EQ(ValuesAfter(text, " 72"), (std::vector<std::string>{"   65", "   1", "   2"}));
    EXPECT_EQ(ValuesAfter(text, " 73"), (std::vector<std::string>{"   0", "   3"}));
    // Three header values and the polyline's own come first, then the three corners with six
    // decimals, and last the face record's placeholder position.
    EXPECT_EQ(ValuesAfter(text, " 10"), (std::vector<std::string>{"0.0", "1.0", "0.0", "0.0", "0.000000", "1.000000",
                                                                  "0.000000", "0.0"}));
    EXPECT_EQ(ValuesAfter(text, " 70").back(), "   128");
}

TEST_F(DxfWriterTest, ColourIndicesFollowExactColoursGreysAndHueColumns)
{
    struct Case {
        double r, g, b;
        int index;
    };
    // For hues, the tens follow the hue and the last digit the darkness: half red is 14 and half
    // blue 174, both ending in 4. Black and 0.2 grey share 250, and 0.7, 0.7, 0.72 is near enough
    // to grey to take 253.
    for (const Case& c : {Case{1, 0, 0, 1}, Case{0.753, 0.753, 0.753, 9}, Case{0, 0, 0, 250}, Case{1, 0.5, 0, 30},
                          Case{0.5, 0, 0, 14}, Case{0, 0, 0.5, 174}, Case{0.2, 0.2, 0.2, 250}, Case{0.7, 0.7, 0.72, 253}})
        EXPECT_EQ(DxfFileWriter::GetAciIndex(c.r, c.g, c.b), c.index) << c.r << " " << c.g << " " << c.b;
}

TEST_F(DxfWriterTest, ASkinnedMeshIsWrittenDeformedWhileTheSceneKeepsItsShape)
{
    ZevNode* node = Triangle("tri");
    ZevNode* bone = ZevNode::Create(scene, "bone");
    scene->GetRootNode()->AddChild(bone);
    bone->LclTranslation.Set(ZevDouble3(0, 0, 5));
    ZevSkin* skin = ZevSkin::Create(scene, "");
    node->GetMesh()->AddDeformer(skin);
    ZevCluster* cluster = ZevCluster::Create(scene, "");
    cluster->SetLink(bone);
    for (int i = 0; i < 3; ++i)
        cluster->AddControlPointIndex(i, 1.0);
    skin->AddCluster(cluster);
    // All three points follow the bone with full weight, so z goes from 0 to 5 in the drawing.
    const std::string first = WriteText();
    // After the header's three and the polyline's own " 30" groups.
    EXPECT_EQ(ValuesAfter(first, " 30")[4], "5.000000");
    EXPECT_DOUBLE_EQ(node->GetMesh()->GetControlPoints()[0][2], 0.0);
    // A second write gives the same text. Had the first one stored the deformed points in the
    // mesh, z would now be 10.
    EXPECT_EQ(WriteText(), first);
}

TEST_F(DxfWriterTest, NurbsSurfacesAreReportedByName)
{
    // The notification object has to exist before the write, since the writer's entry is looked up
    // in it afterwards.
    ZevUserNotification::Create(manager, nullptr, nullptr);
    ZevNurbsSurface* surface = ZevNurbsSurface::Create(scene, "");
    ZevNode* node = ZevNode::Create(scene, "patch");
    node->SetNodeAttribute(surface);
    scene->GetRootNode()->AddChild(node);
    const std::string text = WriteText();
    ZevNotificationEntry* entry = manager->GetUserNotification()->GetEntry(DxfFileWriter::kUnsupportedNurbsEntry);
    // An empty surface cannot be triangulated and stays a NURBS surface.
    ASSERT_EQ(node->GetNodeAttribute()->GetAttributeType(), 16);
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->GetDetailCount(), 1);
    EXPECT_STREQ(entry->GetDetail(0)->Buffer(), "patch");
    // Entities carry their layer in group 8, so none of these means that no entity was written for
    // the patch.
    EXPECT_TRUE(ValuesAfter(text, "  8").empty());
}

TEST_F(DxfWriterTest, ARefusedWriteLeavesTheOldFileInPlace)
{
    const std::string path = folder.Sub("keep.dxf");
    ScratchFolder::WriteFile(path, "old");
    DxfFileWriter writer(*manager, 0, status);
    ASSERT_TRUE(writer.FileCreate(path.c_str()));
    // A null scene makes the write fail. FileClose then reports failure too, and the content under
    // the final name is still the old one.
    EXPECT_FALSE(writer.Write(nullptr));
    EXPECT_FALSE(writer.FileClose());
    EXPECT_EQ(ScratchFolder::ReadFile(path), "old");
}

TEST_F(DxfWriterTest, WrittenDrawingsReadBack)
{
    Triangle("tri");
    WriteText();
    DxfReadFixture f;
    ASSERT_TRUE(f.Read(folder.Sub("out.dxf"), 1));
    // Grouped by entity, the node takes the entity's type as its name.
    ASSERT_EQ(f.ChildNames(), std::vector<std::string>{"POLYLINE"});
    const ZevMesh& mesh = *f.Reference()->GetChild(0)->GetMesh();
    EXPECT_EQ(mesh.GetControlPointsCount(), 3);
    EXPECT_EQ(mesh.GetPolygonCount(), 1);
}

// A polyface announces the face records it holds: a polygon of more than
// four corners goes out as a fan of triangles, and one of fewer than three
// names no face a polyface holds. Read back, the drawing agrees with itself.
TEST_F(DxfWriterTest, APolyfaceAnnouncesTheFaceRecordsItHolds)
{
    ZevMesh* mesh = ZevMesh::Create(scene, "");
    mesh->InitControlPoints(5);
    const double corners[5][2] = {{0, 0}, {2, 0}, {3, 1}, {1, 2}, {-1, 1}};
    for (int k = 0; k < 5; ++k)
        mesh->GetControlPoints()[k] = ZevVector4(corners[k][0], corners[k][1], 0, 1);
    // The three polygons have 5, 2 and 3 corners. A fan gives two triangles fewer than corners, so
    // they come to 3 + 0 + 1 = 4 face records.
    for (const std::vector<int>& polygon : {std::vector<int>{0, 1, 2, 3, 4}, {0, 1}, {0, 1, 2}}) {
        mesh->BeginPolygon();
        for (const int k : polygon)
            mesh->AddPolygon(k);
        mesh->EndPolygon();
    }
    ZevNode* node = ZevNode::Create(scene, "pentagon");
    node->SetNodeAttribute(mesh);
    scene->GetRootNode()->AddChild(node);
    const std::string text = WriteText();
    // The layer table's 65, then the polyline's counts.
    EXPECT_EQ(ValuesAfter(text, " 71").front(), "   5");
    EXPECT_EQ(ValuesAfter(text, " 72")[1], "   4");
    const std::vector<std::string> flags = ValuesAfter(text, " 70");
    // The number of face records present must equal the number announced in group 72 above.
    EXPECT_EQ(std::count(flags.begin(), flags.end(), "   128"), 4);
    DxfReadFixture f;
    ASSERT_TRUE(f.Read(folder.Sub("out.dxf"), 1)) << f.status.GetErrorText();
    EXPECT_STREQ(f.status.GetErrorText(), "");
    ASSERT_EQ(f.ChildNames(), std::vector<std::string>{"POLYLINE"});
    EXPECT_EQ(f.Reference()->GetChild(0)->GetMesh()->GetPolygonCount(), 4);
}

} // namespace
