// Real models written as ASCII ZEV 6 (the converter's rock, the 3DS test
// file's textured boxes, a scene with a camera switcher), their connections
// then damaged: a parent no record holds, a loop, a second parent, a record
// whose name is no longer the connection's, a link given twice, a
// material's link lost, a texture moved, a second switcher record. Each is
// said with its line, no node is lost (a node no connection places stands
// under the root), and what the read makes in place of a lost link is said.

#include "tests/scene/formats/zev6/zev6_test_support.h"
#include "tests/scene/formats/zev_connection_damage.h"

#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_skin.h"
#include "scene/geometry/zev_subdiv.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_camera_switcher.h"
#include "scene/model/zev_global_camera_settings.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Zev6ConnectionDamageTest = Zev6Test;

TEST_F(Zev6ConnectionDamageTest, ConnectionsThatCannotStandAreSaidAndTheirNodesKept)
{
    std::vector<std::string> said;
    std::string failure;
    ZevScene* rock =
        ZevReadWithNotes(*manager, std::string(TEST_SOURCE_DIR) + "/../../../data/converter/rock.zev", said, failure);
    ASSERT_NE(rock, nullptr) << failure;
    ASSERT_EQ(WriteFile(rock, "rock6.zev", "ZEV201000", 0), "");
    rock->Destroy();
    ExpectConnectionDamageRead(*manager, scratch.Path(), test_support::ReadFileBytes(Path("rock6.zev")),
                               ZevNamedConnectionDamages());
}

// The boxes of the 3DS test file, each with a material and a texture that
// other boxes share: a box whose material link is lost is given a material
// of default values for its polygons, said; a texture moved to a
// box that holds it leaves its box without one, said, and the moved line
// is named by the box's own line, which it repeats; moved to a box that
// holds another, the box holds one its mesh does not name, said. A box
// whose textures are said so and that shows its material with other
// textures than the boxes it shares it with takes a copy of it under its
// name: that is said too. A video linked to a texture whose record names
// another as its media is left out, said: the texture keeps its file.
TEST_F(Zev6ConnectionDamageTest, LostMaterialAndTextureLinksOfTexturedBoxesAreSaid)
{
    std::vector<std::string> said;
    std::string failure;
    ZevScene* boxes = ZevReadWithNotes(*manager, std::string(TEST_SOURCE_DIR) + "/../../../data/models/3ds/test1.3ds",
                                       said, failure);
    ASSERT_NE(boxes, nullptr) << failure;
    ASSERT_EQ(WriteFile(boxes, "boxes6.zev", "ZEV201000", 0), "");
    boxes->Destroy();
    const std::vector<ZevConnectionDamage> cases = {
        {"a shared material's connection gone",
         "\tConnect: \"OO\", \"Material::2 - Default\", \"Model::Box01\"\n",
         "",
         {{"", "\"Model::Box01\" holds 0 materials and its mesh names 1: its polygons take "
               "\"Material::Box01Mat\", made of default values, for the material the connections do not give it"}},
         ""},
        {"a material moved to a box that holds it",
         "Connect: \"OO\", \"Material::3 - Default\", \"Model::Box06\"",
         "Connect: \"OO\", \"Material::3 - Default\", \"Model::Box07\"",
         {{"\"Material::3 - Default\", \"Model::Box07\"\n\tConnect: \"OO\", \"Texture::IMAGE2.JPG\", \"Model::Box07\"",
           "connection \"OO\" \"Material::3 - Default\" to \"Model::Box07\": the link stands already, by the "
           "connection at @{\"Material::3 - Default\", \"Model::Box07\"}; left out"},
          {"", "\"Model::Box06\" holds 0 materials and its mesh names 1: its polygons take "
               "\"Material::Box06Mat\", made of default values, for the material the connections do not give it"}},
         ""},
        {"a texture moved to a box that holds it",
         "Connect: \"OO\", \"Texture::CWALL02.JPG\", \"Model::Box04\"",
         "Connect: \"OO\", \"Texture::CWALL02.JPG\", \"Model::Box08\"",
         {{"\"Texture::CWALL02.JPG\", \"Model::Box08\"\n\tConnect: \"OO\", \"Material::1 - Default\", \"Model::Box09\"",
           "connection \"OO\" \"Texture::CWALL02.JPG\" to \"Model::Box08\": the link stands already, by the connection "
           "at @{\"Texture::CWALL02.JPG\", \"Model::Box08\"}; left out"},
          {"", "\"Model::Box04\" holds 0 textures and its mesh names 1: the polygons of a texture the connections do "
               "not give it take none"},
          {"", "\"Model::Box04\" shows \"Material::1 - Default\" with other textures than \"Model::Box02\": it "
               "takes a copy under the same name, one of 2 materials of that name"}},
         ""},
        // A texture takes its file from the video its record names.
        {"another video onto a texture",
         "Connect: \"OO\", \"Video::IMAGE1.JPG\", \"Texture::IMAGE1.JPG\"",
         "Connect: \"OO\", \"Video::CWALL02.JPG\", \"Texture::IMAGE1.JPG\"",
         {{"\"Video::CWALL02.JPG\", \"Texture::IMAGE1.JPG\"",
           "connection \"OO\" \"Video::CWALL02.JPG\" to \"Texture::IMAGE1.JPG\": \"Texture::IMAGE1.JPG\" names "
           "\"Video::IMAGE1.JPG\" as its media by its record; left out"}},
         ""},
        // Box 4 names one texture and now holds two, the moved one first:
        // boxes 1 and 4 show their materials with other textures than the
        // boxes they share them with.
        {"a texture moved to a box that holds another",
         "Connect: \"OO\", \"Texture::IMAGE1.JPG\", \"Model::Box01\"",
         "Connect: \"OO\", \"Texture::IMAGE1.JPG\", \"Model::Box04\"",
         {{"", "\"Model::Box01\" holds 0 textures and its mesh names 1: the polygons of a texture the connections do "
               "not give it take none"},
          {"", "\"Model::Box04\" holds 2 textures and its mesh names 1: the textures past the first 1 stand on no "
               "polygon"},
          {"", "\"Model::Box01\" shows \"Material::2 - Default\" with other textures than \"Model::Box10\": it "
               "takes a copy under the same name, one of 2 materials of that name"},
          {"", "\"Model::Box04\" shows \"Material::1 - Default\" with other textures than \"Model::Box02\": it "
               "takes a copy under the same name, one of 2 materials of that name"}},
         ""},
    };
    ExpectConnectionDamageRead(*manager, scratch.Path(), test_support::ReadFileBytes(Path("boxes6.zev")), cases);
}

// The Cornell box's walls hold no texture, but the writer gives each mesh
// a texture element all the same: a wall whose material link is lost takes
// a material of default values too, said.
TEST_F(Zev6ConnectionDamageTest, AnUntexturedWallWhoseMaterialLinkIsLostIsSaidToTakeADefaultOne)
{
    std::vector<std::string> said;
    std::string failure;
    ZevScene* box = ZevReadWithNotes(*manager, std::string(TEST_SOURCE_DIR) + "/../../../data/models/obj/cornell_box.obj",
                                     said, failure);
    ASSERT_NE(box, nullptr) << failure;
    ASSERT_EQ(WriteFile(box, "box6.zev", "ZEV201000", 0), "");
    box->Destroy();
    const std::vector<ZevConnectionDamage> cases = {
        {"the red wall's material connection gone",
         "\tConnect: \"OO\", \"Material::red\", \"Model::red_wall\"\n",
         "",
         {{"", "\"Model::red_wall\" holds 0 materials and its mesh names 1: its polygons take "
               "\"Material::red_wallMat\", made of default values, for the material the connections do not give it"}},
         ""},
    };
    ExpectConnectionDamageRead(*manager, scratch.Path(), test_support::ReadFileBytes(Path("box6.zev")), cases);
}

// A node holds one attribute, but a subdivision stands beside its level
// meshes on its node: none of them is refused as a second attribute.
TEST_F(Zev6ConnectionDamageTest, ASubdivisionBesideItsLevelMeshReadsWithNoNote)
{
    ZevNode* node = SceneNode("smooth");
    ZevSubDiv* subdiv = ZevSubDiv::Create(scene, "subdiv");
    subdiv->InitSubdivLevel(1);
    node->SetNodeAttribute(subdiv);
    ASSERT_TRUE(node->AddNodeAttribute(TriangleMesh("cage")));
    ASSERT_EQ(WriteFile(scene, "subdiv6.zev", "ZEV201000", 0), "");
    std::vector<std::string> said;
    std::string failure;
    ZevScene* read = ZevReadWithNotes(*manager, Path("subdiv6.zev"), said, failure);
    ASSERT_NE(read, nullptr) << failure;
    EXPECT_EQ(said, std::vector<std::string>{});
    const ZevNode* smooth = read->GetRootNode()->FindChild("smooth", false);
    ASSERT_NE(smooth, nullptr);
    EXPECT_EQ(smooth->GetNodeAttributeCount(), 2);
    read->Destroy();
}

// Two nodes sharing a skinned mesh each link the skin, which the reader
// takes to their one mesh: the second link is no line given twice.
TEST_F(Zev6ConnectionDamageTest, ASkinOfAMeshTwoNodesShareReadsWithNoNote)
{
    ZevMesh* mesh = TriangleMesh("shared");
    SceneNode("first")->SetNodeAttribute(mesh);
    SceneNode("second")->SetNodeAttribute(mesh);
    ZevSkin* skin = ZevSkin::Create(scene, "skin");
    mesh->AddDeformer(skin);
    ZevCluster* cluster = ZevCluster::Create(scene, "bone");
    cluster->SetLink(SceneNode("joint"));
    skin->AddCluster(cluster);
    ASSERT_EQ(WriteFile(scene, "shared6.zev", "ZEV201000", 0), "");
    // The writer links the skin through the first node; a file may link it
    // through each.
    std::string text = test_support::ReadFileBytes(Path("shared6.zev"));
    const std::string first = "Connect: \"OO\", \"Deformer::skin\", \"Model::first\"";
    const size_t at = text.find(first);
    ASSERT_NE(at, std::string::npos) << text;
    text.insert(at + first.size(), "\n\tConnect: \"OO\", \"Deformer::skin\", \"Model::second\"");
    std::ofstream(Path("shared6.zev"), std::ios::binary | std::ios::trunc) << text;
    std::vector<std::string> said;
    std::string failure;
    ZevScene* read = ZevReadWithNotes(*manager, Path("shared6.zev"), said, failure);
    ASSERT_NE(read, nullptr) << failure;
    EXPECT_EQ(said, std::vector<std::string>{});
    read->Destroy();
}

// A camera switcher's model record written twice: both records name the
// switcher attribute the first one made, so the second takes it as a
// second switcher would, and the first record's node goes, said, as ZEV 5
// and 7 say a second switcher.
TEST_F(Zev6ConnectionDamageTest, ASecondCameraSwitcherRecordReplacesTheFirstAndIsSaid)
{
    ZevNode* cameraNode = SceneNode("A");
    cameraNode->SetNodeAttribute(ZevCamera::Create(scene, "A"));
    ZevNode* switcherNode = ZevNode::Create(scene, "Camera Switcher");
    ZevCameraSwitcher* switcher = ZevCameraSwitcher::Create(scene, "Camera Switcher");
    switcherNode->SetNodeAttribute(switcher);
    scene->GlobalCameraSettings().SetCameraSwitcher(switcher);
    ASSERT_EQ(WriteFile(scene, "switcher6.zev", "ZEV201000", 0), "");
    const std::string whole = test_support::ReadFileBytes(Path("switcher6.zev"));
    const std::string opening = "\tModel: \"Model::Camera Switcher\", \"CameraSwitcher\" {";
    const size_t start = whole.find(opening);
    ASSERT_NE(start, std::string::npos);
    const size_t end = whole.find("\n\t}\n", start);
    ASSERT_NE(end, std::string::npos);
    const std::string record = whole.substr(start, end + 4 - start);
    // The case the second record reads: the attribute is found by its name.
    ASSERT_NE(record.find("NodeAttributeName"), std::string::npos);
    std::vector<std::string> said;
    std::string failure;
    ZevScene* read = ZevReadWithNotes(*manager, Path("switcher6.zev"), said, failure);
    ASSERT_NE(read, nullptr) << failure;
    EXPECT_EQ(said, std::vector<std::string>{});
    read->Destroy();

    std::string twice = whole;
    twice.insert(end + 4, record);
    const auto lineAt = [&twice](size_t at) {
        return 1 + std::count(twice.begin(), twice.begin() + static_cast<std::ptrdiff_t>(at), '\n');
    };
    std::ofstream(Path("switchers6.zev"), std::ios::binary) << twice;
    read = ZevReadWithNotes(*manager, Path("switchers6.zev"), said, failure);
    ASSERT_NE(read, nullptr) << failure;
    EXPECT_EQ(said, std::vector<std::string>{"line " + std::to_string(lineAt(end + 4)) +
                                             ": a second camera switcher, \"Model::Camera Switcher\"; the first, "
                                             "\"Model::Camera Switcher\" at line " +
                                             std::to_string(lineAt(start)) + ", is replaced and left out\n"});
    // One switcher node stands, holding the switcher.
    int switcherNodes = 0;
    for (int i = 0; i < read->GetSrcObjectCount<ZevNode>(); ++i)
        switcherNodes += std::string(read->GetSrcObject<ZevNode>(i)->GetName()) == "Camera Switcher" ? 1 : 0;
    EXPECT_EQ(switcherNodes, 1);
    const ZevCameraSwitcher* taken = read->GlobalCameraSettings().GetCameraSwitcher();
    ASSERT_NE(taken, nullptr);
    ASSERT_NE(taken->GetNode(0), nullptr);
    EXPECT_EQ(taken->GetNode(0)->GetCameraSwitcher(), taken);
    read->Destroy();
}

} // namespace
