// Connections of the converter's rock file damaged as a changed byte leaves
// them: a parent or child id no record holds, a loop, a second parent, the
// root under a node, the document under a node, a node under itself, a kind
// no reader knows, a record whose name is no longer the connection's or that
// ran into the one before.
// Each is said with its place and no node is lost: a node no connection
// places stands under the root.

#include "tests/scene/formats/zev7/zev7_round_trip_support.h"
#include "tests/scene/formats/zev_connection_damage.h"

#include "scene/processing/zev_user_notification.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

class Zev7ConnectionDamageTest : public Zev7RoundTripTest {
protected:
    std::string RockText() const
    {
        return test_support::ReadFileBytes(std::string(TEST_SOURCE_DIR) + "/../../../data/converter/rock.zev");
    }
};

const char kRockKept[] = "\"Model::rock\" stands under no node the connections name: kept under the root";

TEST_F(Zev7ConnectionDamageTest, ConnectionsThatCannotStandAreSaidAndTheirNodesKept)
{
    const std::vector<ZevConnectionDamage> cases = {
        {"a parent no record holds",
         "C: \"OO\",8,0",
         "C: \"OO\",8,987654",
         {{"C: \"OO\",8,987654", "connection \"OO\" 8 to 987654: no object has the id 987654; left out"},
          {"", kRockKept}},
         "rock"},
        {"a child no record holds",
         "C: \"OO\",8,0",
         "C: \"OO\",987654,0",
         {{"C: \"OO\",987654,0", "connection \"OO\" 987654 to 0: no object has the id 987654; left out"},
          {"", kRockKept}},
         "rock"},
        // The rock goes under its own grandchild first; the link that
        // would then close the loop is the one left out.
        {"a loop",
         "C: \"OO\",8,0",
         "C: \"OO\",8,10",
         {{"C: \"OO\",10,9",
           "connection \"OO\" 10 to 9: \"Model::level0\" stands below \"Model::quad\", by the connections at "
           "@{C: \"OO\",9,8} and @{C: \"OO\",8,10}: the link would close a loop; left out"},
          {"", "\"Model::quad\" stands under no node the connections name: kept under the root"}},
         "quad"},
        {"a second parent",
         "C: \"OO\",9,8",
         "C: \"OO\",9,8\n\tC: \"OO\",9,15",
         {{"C: \"OO\",9,15",
           "connection \"OO\" 9 to 15: \"Model::level0\" stands under \"Model::rock\" already, by the connection at "
           "@{C: \"OO\",9,8}; left out"}},
         "rock"},
        {"the document under a node",
         "C: \"OO\",18,10",
         "C: \"OO\",1,10",
         {{"C: \"OO\",1,10", "connection \"OO\" 1 to 10: \"Model::quad\" cannot hold \"Scene::test\"; left out"},
          {"", "\"Model::quad\" holds 0 materials and its mesh names 1: the polygons of a material the connections do "
               "not give it take none"}},
         ""},
        {"the root under a node",
         "C: \"OO\",8,0",
         "C: \"OO\",0,8",
         {{"C: \"OO\",0,8", "connection \"OO\" 0 to 8: would put the root node under \"Model::rock\"; left out"},
          {"", kRockKept}},
         "rock"},
        {"a node under itself",
         "C: \"OO\",8,0",
         "C: \"OO\",8,8",
         {{"C: \"OO\",8,8", "connection \"OO\" 8 to 8: links \"Model::rock\" to itself; left out"}, {"", kRockKept}},
         "rock"},
        {"an unknown kind",
         "C: \"OO\",8,0",
         "C: \"OX\",8,0",
         {{"C: \"OX\",8,0", "connection of the unknown kind \"OX\"; left out"}, {"", kRockKept}},
         "rock"},
        {"a record no longer named a connection",
         "C: \"OO\",8,0",
         "X: \"OO\",8,0",
         {{"X: \"OO\",8,0", "\"X\" among the connections is no connection; left out"}, {"", kRockKept}},
         "rock"},
        {"the first record without its name",
         "C: \"OO\",8,0",
         "C1 \"OO\",8,0",
         {{"C1 \"OO\",8,0", "values among the connections under no name; left out"}, {"", kRockKept}},
         "rock"},
        // Without its colon the record's values run into the one before.
        {"a record run into the one before",
         "C: \"OO\",10,9",
         "C1 \"OO\",10,9",
         {{"C: \"OO\",13,8", "connection \"OO\" 13 to 8 holds 4 values past its own; left out"},
          {"", "\"Model::quad\" stands under no node the connections name: kept under the root"}},
         "quad"},
    };
    ExpectConnectionDamageRead(*manager, scratch.Path(), RockText(), cases);
}

// A real model read and written as ASCII ZEV 7 (the reader test files'
// cornell box, from OBJ, and skinned pipe, from COLLADA): its connections of
// every kind of child then damaged. Each is said with its line, and what
// the link would have placed is kept (a node under the root) or named as
// left out (a geometry, a deformer, a joint the skin loses, a material the
// mesh names).
TEST_F(Zev7ConnectionDamageTest, ConnectionsOfEveryKindOfChildThatCannotStandAreSaid)
{
    const auto asciiOf = [this](const char* model) {
        std::vector<std::string> said;
        std::string failure;
        ZevScene* read = ZevReadWithNotes(*manager, std::string(TEST_SOURCE_DIR) + "/../../../data/models/" + model,
                                          said, failure);
        EXPECT_NE(read, nullptr) << model << ": " << failure;
        const std::string path = (scratch / "model_ascii.zev").string();
        EXPECT_EQ(read ? WriteScene(read, path, "ZEV201900", 0) : "not read", "");
        if (read)
            read->Destroy();
        return test_support::ReadFileBytes(path);
    };
    // The box's objects: the back wall's node 11 (under the box's node 10)
    // holds mesh 2 and the white material 20; the red wall's node 17 holds
    // mesh 7 and the red material 24, which no other node holds.
    const std::string meshLeftOut = "\"Geometry::\" stands on no node the connections name; left out";
    const std::string backWallBare =
        "\"Model::back_wall\" is a \"Mesh\" model by its record, and the connections give it no node attribute";
    const std::string redLost = "\"Model::red_wall\" holds 0 materials and its mesh names 1: the polygons of a "
                                "material the connections do not give it take none";
    const std::vector<ZevConnectionDamage> box = {
        {"a geometry under the root",
         "C: \"OO\",2,11",
         "C: \"OO\",2,0",
         {{"C: \"OO\",2,0", "connection \"OO\" 2 to 0: the root node cannot hold \"Geometry::\"; left out"},
          {"", meshLeftOut}, {"", backWallBare}},
         ""},
        {"a node under its geometry",
         "C: \"OO\",2,11",
         "C: \"OO\",11,2",
         {{"C: \"OO\",11,2", "connection \"OO\" 11 to 2: \"Geometry::\" cannot hold \"Model::back_wall\"; left out"},
          {"", meshLeftOut}, {"", backWallBare}},
         ""},
        {"a geometry under a material",
         "C: \"OO\",2,11",
         "C: \"OO\",2,20",
         {{"C: \"OO\",2,20", "connection \"OO\" 2 to 20: \"Material::white\" cannot hold \"Geometry::\"; left out"},
          {"", meshLeftOut}, {"", backWallBare}},
         ""},
        {"a material under its mesh",
         "C: \"OO\",24,17",
         "C: \"OO\",24,7",
         {{"C: \"OO\",24,7", "connection \"OO\" 24 to 7: \"Geometry::\" cannot hold \"Material::red\"; left out"},
          {"", redLost}},
         ""},
        {"a material's connection gone",
         "\tC: \"OO\",24,17\n",
         "",
         {{"", redLost}},
         ""},
        // The white material stands on other nodes too.
        {"a shared material's connection gone",
         "\tC: \"OO\",20,11\n",
         "",
         {{"", "\"Model::back_wall\" holds 0 materials and its mesh names 1: the polygons of a material the "
               "connections do not give it take none"}},
         ""},
        // The back wall's mesh goes onto the light first: the light's own
        // mesh, linked further down, is the one left out.
        {"a geometry onto a model holding a mesh",
         "C: \"OO\",2,11",
         "C: \"OO\",2,16",
         {{"C: \"OO\",6,16", "connection \"OO\" 6 to 16: \"Model::light\" holds \"Geometry::\" already, by the "
                             "connection at @{C: \"OO\",2,16}; left out"},
          {"", meshLeftOut},
          {"", backWallBare}},
         ""},
        {"a geometry onto a model of no attribute",
         "C: \"OO\",2,11",
         "C: \"OO\",2,14",
         {{"", backWallBare},
          {"", "\"Model::front_wall\" is a \"Null\" model by its record, and the connections give it \"Geometry::\", "
               "a \"Mesh\""}},
         ""},
        {"a geometry under another geometry",
         "C: \"OO\",4,13",
         "C: \"OO\",4,6",
         {{"C: \"OO\",4,6", "connection \"OO\" 4 to 6: \"Geometry::\" cannot hold \"Geometry::\"; left out"},
          {"", meshLeftOut},
          {"", "\"Model::floor\" is a \"Mesh\" model by its record, and the connections give it no node attribute"}},
         ""},
        {"a second parent holding a mesh",
         "C: \"OO\",3,12",
         "C: \"OO\",3,12\n\tC: \"OO\",2,12",
         {{"C: \"OO\",2,12", "connection \"OO\" 2 to 12: \"Model::ceiling\" holds \"Geometry::\" already, by the "
                             "connection at @{C: \"OO\",3,12}; left out"}},
         ""},
        {"a mesh node under the root's id twice",
         "C: \"OO\",11,10",
         "C: \"OO\",11,10\n\tC: \"OO\",11,0",
         {{"C: \"OO\",11,0",
           "connection \"OO\" 11 to 0: \"Model::back_wall\" stands under \"Model::cornell_box_root\" already, by the "
           "connection at @{C: \"OO\",11,10}; left out"}},
         ""},
    };
    ExpectConnectionDamageRead(*manager, scratch.Path(), asciiOf("obj/cornell_box.obj"), box);

    const char* jointLost =
        "\"SubDeformer::bone0\" of \"Deformer::skinCluster1\" links no node the connections name: the skin loses "
        "that joint";
    const std::vector<ZevConnectionDamage> skin = {
        {"a joint's link gone", "\tC: \"OO\",14,22\n", "", {{"", jointLost}}, ""},
        {"a joint's link swapped",
         "C: \"OO\",14,22",
         "C: \"OO\",22,14",
         {{"C: \"OO\",22,14",
           "connection \"OO\" 22 to 14: \"Model::joint1\" cannot hold \"SubDeformer::bone0\"; left out"},
          {"", jointLost}},
         ""},
        {"the root linked to a cluster",
         "C: \"OO\",14,22",
         "C: \"OO\",0,22",
         {{"C: \"OO\",0,22",
           "connection \"OO\" 0 to 22: would put the root node under \"SubDeformer::bone0\"; left out"},
          {"", jointLost}},
         ""},
        {"a second joint for a cluster",
         "C: \"OO\",15,23",
         "C: \"OO\",15,22",
         {{"C: \"OO\",15,22",
           "connection \"OO\" 15 to 22: \"SubDeformer::bone0\" links \"Model::joint1\" already, by the connection "
           "at @{C: \"OO\",14,22}; left out"},
          {"", "\"SubDeformer::bone1\" of \"Deformer::skinCluster1\" links no node the connections name: the skin "
               "loses that joint"}},
         ""},
        {"a cluster's link to its skin gone",
         "\tC: \"OO\",22,21\n",
         "",
         {{"", "\"SubDeformer::bone0\" stands in no deformer the connections name: its joint \"Model::joint1\" is "
               "left out"}},
         ""},
        {"a cluster under the skinned mesh",
         "C: \"OO\",22,21",
         "C: \"OO\",22,4",
         {{"C: \"OO\",22,4",
           "connection \"OO\" 22 to 4: \"Geometry::pasted__pPipeShape1\" cannot hold \"SubDeformer::bone0\"; left "
           "out"},
          {"", "\"SubDeformer::bone0\" stands in no deformer the connections name: its joint \"Model::joint1\" is "
               "left out"}},
         ""},
        {"a skin under a node",
         "C: \"OO\",21,4",
         "C: \"OO\",21,14",
         {{"C: \"OO\",21,14",
           "connection \"OO\" 21 to 14: \"Model::joint1\" cannot hold \"Deformer::skinCluster1\"; left out"},
          {"", "\"Deformer::skinCluster1\" stands on no geometry the connections name; left out"}},
         ""},
    };
    // The pipe's mesh 4 on its node 13 (under the Null 12), the camera's
    // attribute 2 on its node 10, the first joint's 9 on its node 14.
    const std::string pipeMeshLeftOut =
        "\"Geometry::pasted__pPipeShape1\" stands on no node the connections name; left out";
    const std::string pipeBare =
        "\"Model::pasted__pPipe1\" is a \"Mesh\" model by its record, and the connections give it no node attribute";
    const std::string joint1Bare =
        "\"Model::joint1\" is a \"LimbNode\" model by its record, and the connections give it no node attribute";
    const std::vector<ZevConnectionDamage> attributes = {
        {"a geometry onto a model holding an attribute",
         "C: \"OO\",4,13",
         "C: \"OO\",4,10",
         {{"C: \"OO\",4,10", "connection \"OO\" 4 to 10: \"Model::testCamera\" holds \"NodeAttribute::mainCamera\" "
                             "already, by the connection at @{C: \"OO\",2,10}; left out"},
          {"", pipeMeshLeftOut},
          {"", pipeBare}},
         ""},
        {"a geometry onto a Null",
         "C: \"OO\",4,13",
         "C: \"OO\",4,12",
         {{"", "\"Model::group\" is a \"Null\" model by its record, and the connections give it "
               "\"Geometry::pasted__pPipeShape1\", a \"Mesh\""},
          {"", pipeBare}},
         ""},
        {"a geometry under a node attribute",
         "C: \"OO\",4,13",
         "C: \"OO\",4,2",
         {{"C: \"OO\",4,2", "connection \"OO\" 4 to 2: \"NodeAttribute::mainCamera\" cannot hold "
                            "\"Geometry::pasted__pPipeShape1\"; left out"},
          {"", pipeMeshLeftOut},
          {"", pipeBare}},
         ""},
        {"an attribute under an attribute",
         "C: \"OO\",9,14",
         "C: \"OO\",9,2",
         {{"C: \"OO\",9,2", "connection \"OO\" 9 to 2: \"NodeAttribute::mainCamera\" cannot hold "
                            "\"NodeAttribute::joint1\"; left out"},
          {"", "\"NodeAttribute::joint1\" stands on no node the connections name; left out"},
          {"", joint1Bare}},
         ""},
        {"an attribute onto a node holding one",
         "C: \"OO\",9,14",
         "C: \"OO\",9,15",
         {{"C: \"OO\",8,15", "connection \"OO\" 8 to 15: \"Model::joint2\" holds \"NodeAttribute::joint1\" already, "
                             "by the connection at @{C: \"OO\",9,15}; left out"},
          {"", "\"NodeAttribute::joint2\" stands on no node the connections name; left out"},
          {"", joint1Bare}},
         ""},
    };
    ExpectConnectionDamageRead(*manager, scratch.Path(), asciiOf("dae/skin_2_influence.dae"), skin);
    ExpectConnectionDamageRead(*manager, scratch.Path(), asciiOf("dae/skin_2_influence.dae"), attributes);

    // The cube hierarchy's mesh 2 stands on several nodes, 6 among them;
    // curve 20 animates a node's translation.
    const std::string cubeBare =
        "\"Model::Cube.03\" is a \"Mesh\" model by its record, and the connections give it no node attribute";
    const std::vector<ZevConnectionDamage> curves = {
        {"a geometry under an animation curve",
         "C: \"OO\",2,6",
         "C: \"OO\",2,20",
         {{"C: \"OO\",2,20", "connection \"OO\" 2 to 20: \"AnimCurve::\" cannot hold \"Geometry::\"; left out"},
          {"", cubeBare}},
         ""},
        {"an animation curve under a node",
         "C: \"OO\",2,6",
         "C: \"OO\",20,6",
         {{"C: \"OO\",20,6", "connection \"OO\" 20 to 6: \"Model::Cube.03\" cannot hold \"AnimCurve::\"; left out"},
          {"", cubeBare}},
         ""},
    };
    ExpectConnectionDamageRead(*manager, scratch.Path(), asciiOf("3ds/cube_hierarchy.3ds"), curves);

    // The textured cube's texture 11 is the material 9's diffuse colour,
    // its video 10 the texture's; the cube's node is 3.
    const std::vector<ZevConnectionDamage> textures = {
        {"the root as a material's texture",
         "C: \"OP\",11,9, \"DiffuseColor\"",
         "C: \"OP\",0,9, \"DiffuseColor\"",
         {{"C: \"OP\",0,9,", "connection \"OP\" 0 to 9 \"DiffuseColor\": would put the root node on \"Material::tex\" "
                             "\"DiffuseColor\"; left out"}},
         ""},
        {"a video under the root",
         "C: \"OO\",10,11",
         "C: \"OO\",10,0",
         {{"C: \"OO\",10,0", "connection \"OO\" 10 to 0: the root node cannot hold \"Video::texture.png\"; left out"}},
         ""},
        {"a video under a model",
         "C: \"OO\",10,11",
         "C: \"OO\",10,3",
         {{"C: \"OO\",10,3", "connection \"OO\" 10 to 3: \"Model::cube.01\" cannot hold \"Video::texture.png\"; left "
                             "out"}},
         ""},
        {"a texture under its own video",
         "C: \"OO\",10,11",
         "C: \"OO\",11,10",
         {{"C: \"OO\",11,10", "connection \"OO\" 11 to 10: \"Video::texture.png\" cannot hold "
                              "\"Texture::texture.png\"; left out"}},
         ""},
    };
    ExpectConnectionDamageRead(*manager, scratch.Path(), asciiOf("3ds/cube_with_materials.3ds"), textures);

    // The boxes of the 3DS test file share their materials: box 11 loses
    // material 21, which others still hold. Textures 27 and 28 take their
    // files from videos 24 and 25, which their records name.
    const std::vector<ZevConnectionDamage> sharedMaterial = {
        {"a video onto another texture",
         "C: \"OO\",24,27",
         "C: \"OO\",24,28",
         {{"C: \"OO\",24,28", "connection \"OO\" 24 to 28: \"Texture::CWALL02.JPG\" names \"Video::CWALL02.JPG\" as "
                              "its media by its record; left out"}},
         ""},
        {"another video onto a texture",
         "C: \"OO\",24,27",
         "C: \"OO\",25,27",
         {{"C: \"OO\",25,27", "connection \"OO\" 25 to 27: \"Texture::IMAGE1.JPG\" names \"Video::IMAGE1.JPG\" as "
                              "its media by its record; left out"}},
         ""},
        {"a shared material's connection gone",
         "\tC: \"OO\",21,11\n",
         "",
         {{"", "\"Model::Box01\" holds 0 materials and its mesh names 1: the polygons of a material the connections "
               "do not give it take none"}},
         ""},
    };
    ExpectConnectionDamageRead(*manager, scratch.Path(), asciiOf("3ds/test1.3ds"), sharedMaterial);
}

// The binary form reads its connections through the same code: the note
// names the record's byte.
TEST_F(Zev7ConnectionDamageTest, ABinaryConnectionToNoObjectIsSaidWithItsByte)
{
    ZevScene* rock = ReadScene(std::string(TEST_SOURCE_DIR) + "/../../../data/converter/rock.zev", "rock");
    ASSERT_NE(rock, nullptr) << lastStatus.GetErrorText();
    // Both forms written by one writer number the objects alike: the ASCII
    // one tells the rock's id by its comment.
    const std::string asciiPath = (scratch / "rock_ascii.zev").string();
    const std::string binaryPath = (scratch / "rock_binary.zev").string();
    ASSERT_EQ(WriteScene(rock, asciiPath, "ZEV201900", 0), "");
    ASSERT_EQ(WriteScene(rock, binaryPath, "ZEV201900", 1), "");
    rock->Destroy();
    const std::string ascii = test_support::ReadFileBytes(asciiPath);
    const std::string comment = "; Model::rock, Model::RootNode\n\tC: \"OO\",";
    const size_t idAt = ascii.find(comment);
    ASSERT_NE(idAt, std::string::npos);
    const int64_t rockId = std::stoll(ascii.substr(idAt + comment.size()));

    std::vector<std::string> said;
    std::string failure;
    ZevScene* whole = ZevReadWithNotes(*manager, binaryPath, said, failure);
    ASSERT_NE(whole, nullptr) << failure;
    EXPECT_EQ(said, std::vector<std::string>{});
    whole->Destroy();

    // Its record: name "C", then "OO", the rock's id and 0 for the root.
    std::string bytes = test_support::ReadFileBytes(binaryPath);
    std::string record("\x01" "CS\x02\x00\x00\x00OOL", 10);
    const int64_t root = 0;
    record.append(reinterpret_cast<const char*>(&rockId), 8);
    record.append("L").append(reinterpret_cast<const char*>(&root), 8);
    const size_t at = bytes.find(record);
    ASSERT_NE(at, std::string::npos);
    const int64_t nowhere = 987654;
    bytes.replace(at + record.size() - 8, 8, reinterpret_cast<const char*>(&nowhere), 8);
    const std::string damagedPath = (scratch / "damaged_binary.zev").string();
    std::ofstream(damagedPath, std::ios::binary) << bytes;

    ZevScene* read = ZevReadWithNotes(*manager, damagedPath, said, failure);
    ASSERT_NE(read, nullptr) << failure;
    // The record's header of three 64-bit words stands before its name.
    EXPECT_EQ(said, (std::vector<std::string>{"byte " + std::to_string(at - 24) + ": connection \"OO\" " +
                                                  std::to_string(rockId) +
                                                  " to 987654: no object has the id 987654; left out\n",
                                              std::string(kRockKept) + "\n"}));
    const ZevNode* kept = read->GetRootNode()->FindChild("rock", false);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->GetChildCount(true), 6);
    read->Destroy();
}

// The binary form: a connection record's destination id changed where it
// stands, each said with the byte of the record it names (the changed one,
// or a sound one the change left out) and what it would have placed.
TEST_F(Zev7ConnectionDamageTest, BinaryConnectionsThatCannotStandAreSaidWithTheirBytes)
{
    struct BinaryDamage {
        const char* model;
        const char* kind;
        int64_t source;
        int64_t destination;
        int64_t changedTo;
        // The source id is the one changed, not the destination's.
        bool sourceChanged;
        // "@{2,16}" stands for "byte N", the place of the record of kind "OO"
        // linking 2 to 16 in the changed file; a note of the changed record
        // starts with "@".
        std::vector<std::string> said;
    };
    const std::vector<BinaryDamage> cases = {
        {"obj/cornell_box.obj", "OO", 2, 11, 0, false,
         {"@: connection \"OO\" 2 to 0: the root node cannot hold \"Geometry::\"; left out\n",
          "\"Geometry::\" stands on no node the connections name; left out\n",
          "\"Model::back_wall\" is a \"Mesh\" model by its record, and the connections give it no node attribute\n"}},
        {"obj/cornell_box.obj", "OO", 24, 17, 7, false,
         {"@: connection \"OO\" 24 to 7: \"Geometry::\" cannot hold \"Material::red\"; left out\n",
          "\"Model::red_wall\" holds 0 materials and its mesh names 1: the polygons of a material the connections "
          "do not give it take none\n"}},
        {"dae/skin_2_influence.dae", "OO", 14, 22, 4, false,
         {"@: connection \"OO\" 14 to 4: \"Geometry::pasted__pPipeShape1\" cannot hold \"Model::joint1\"; left out\n",
          "\"SubDeformer::bone0\" of \"Deformer::skinCluster1\" links no node the connections name: the skin loses "
          "that joint\n"}},
        // The light's own mesh, linked after the changed record, is the one
        // left out.
        {"obj/cornell_box.obj", "OO", 2, 11, 16, false,
         {"@{6,16}: connection \"OO\" 6 to 16: \"Model::light\" holds \"Geometry::\" already, by the connection at "
          "@{2,16}; left out\n",
          "\"Geometry::\" stands on no node the connections name; left out\n",
          "\"Model::back_wall\" is a \"Mesh\" model by its record, and the connections give it no node attribute\n"}},
        {"obj/cornell_box.obj", "OO", 2, 11, 14, false,
         {"\"Model::back_wall\" is a \"Mesh\" model by its record, and the connections give it no node attribute\n",
          "\"Model::front_wall\" is a \"Null\" model by its record, and the connections give it \"Geometry::\", a "
          "\"Mesh\"\n"}},
        {"obj/cornell_box.obj", "OO", 4, 13, 6, false,
         {"@: connection \"OO\" 4 to 6: \"Geometry::\" cannot hold \"Geometry::\"; left out\n",
          "\"Geometry::\" stands on no node the connections name; left out\n",
          "\"Model::floor\" is a \"Mesh\" model by its record, and the connections give it no node attribute\n"}},
        {"dae/skin_2_influence.dae", "OO", 4, 13, 10, false,
         {"@: connection \"OO\" 4 to 10: \"Model::testCamera\" holds \"NodeAttribute::mainCamera\" already, by the "
          "connection at @{2,10}; left out\n",
          "\"Geometry::pasted__pPipeShape1\" stands on no node the connections name; left out\n",
          "\"Model::pasted__pPipe1\" is a \"Mesh\" model by its record, and the connections give it no node "
          "attribute\n"}},
        {"dae/skin_2_influence.dae", "OO", 9, 14, 2, false,
         {"@: connection \"OO\" 9 to 2: \"NodeAttribute::mainCamera\" cannot hold \"NodeAttribute::joint1\"; left "
          "out\n",
          "\"NodeAttribute::joint1\" stands on no node the connections name; left out\n",
          "\"Model::joint1\" is a \"LimbNode\" model by its record, and the connections give it no node attribute\n"}},
        {"3ds/cube_hierarchy.3ds", "OO", 2, 6, 20, false,
         {"@: connection \"OO\" 2 to 20: \"AnimCurve::\" cannot hold \"Geometry::\"; left out\n",
          "\"Model::Cube.03\" is a \"Mesh\" model by its record, and the connections give it no node attribute\n"}},
        {"3ds/cube_with_materials.3ds", "OP", 11, 9, 0, true,
         {"@: connection \"OP\" 0 to 9 \"DiffuseColor\": would put the root node on \"Material::tex\" "
          "\"DiffuseColor\"; left out\n"}},
    };
    // "byte N" of the record of kind linking source to destination in bytes;
    // empty when none.
    const auto recordOf = [](const char* kind, int64_t source, int64_t destination) {
        std::string record = std::string("\x01" "CS\x02\x00\x00\x00", 7) + kind + "L";
        record.append(reinterpret_cast<const char*>(&source), 8);
        record.append("L").append(reinterpret_cast<const char*>(&destination), 8);
        return record;
    };
    for (const BinaryDamage& damage : cases) {
        SCOPED_TRACE(std::string(damage.model) + " " + std::to_string(damage.source) + " to " +
                     std::to_string(damage.destination) + " made " + std::to_string(damage.changedTo));
        std::vector<std::string> said;
        std::string failure;
        ZevScene* model = ZevReadWithNotes(
            *manager, std::string(TEST_SOURCE_DIR) + "/../../../data/models/" + damage.model, said, failure);
        ASSERT_NE(model, nullptr) << failure;
        const std::string binaryPath = (scratch / "model_binary.zev").string();
        ASSERT_EQ(WriteScene(model, binaryPath, "ZEV201900", 1), "");
        model->Destroy();
        std::string bytes = test_support::ReadFileBytes(binaryPath);
        const std::string record = recordOf(damage.kind, damage.source, damage.destination);
        const size_t at = bytes.find(record);
        ASSERT_NE(at, std::string::npos);
        // The source's 8 bytes follow its type code, the destination's end the ids.
        bytes.replace(at + record.size() - (damage.sourceChanged ? 17 : 8), 8,
                      reinterpret_cast<const char*>(&damage.changedTo), 8);
        const std::string damagedPath = (scratch / "damaged_binary.zev").string();
        std::ofstream(damagedPath, std::ios::binary) << bytes;

        ZevScene* read = ZevReadWithNotes(*manager, damagedPath, said, failure);
        ASSERT_NE(read, nullptr) << failure;
        // The record's header of three 64-bit words stands before its name.
        const auto byteOf = [&bytes](size_t recordAt) { return "byte " + std::to_string(recordAt - 24); };
        std::vector<std::string> expected;
        for (std::string note : damage.said) {
            if (note.rfind("@:", 0) == 0)
                note.replace(0, 1, byteOf(at));
            for (size_t mark = note.find("@{"); mark != std::string::npos; mark = note.find("@{", mark)) {
                const size_t comma = note.find(',', mark);
                const size_t close = note.find('}', mark);
                const size_t found = bytes.find(recordOf("OO", std::stoll(note.substr(mark + 2, comma - mark - 2)),
                                                         std::stoll(note.substr(comma + 1, close - comma - 1))));
                ASSERT_NE(found, std::string::npos) << note;
                note.replace(mark, close + 1 - mark, byteOf(found));
            }
            expected.push_back(note);
        }
        EXPECT_EQ(said, expected);
        read->Destroy();
    }
}

} // namespace
