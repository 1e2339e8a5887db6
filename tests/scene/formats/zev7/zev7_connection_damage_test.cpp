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
           "connection \"OO\" 10 to 9: \"Model::level0\" stands below \"Model::quad\": the link would close a loop; "
           "left out"},
          {"", "\"Model::quad\" stands under no node the connections name: kept under the root"}},
         "quad"},
        {"a second parent",
         "C: \"OO\",9,8",
         "C: \"OO\",9,8\n\tC: \"OO\",9,15",
         {{"C: \"OO\",9,15",
           "connection \"OO\" 9 to 15: \"Model::level0\" stands under \"Model::rock\" already; left out"}},
         "rock"},
        {"the document under a node",
         "C: \"OO\",18,10",
         "C: \"OO\",1,10",
         {{"C: \"OO\",1,10", "connection \"OO\" 1 to 10: \"Model::quad\" cannot hold \"Scene::test\"; left out"}},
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
    const std::string redLost = "\"Model::red_wall\" holds 0 materials and its mesh names 1: the polygons of a "
                                "material the connections do not give it take none";
    const std::vector<ZevConnectionDamage> box = {
        {"a geometry under the root",
         "C: \"OO\",2,11",
         "C: \"OO\",2,0",
         {{"C: \"OO\",2,0", "connection \"OO\" 2 to 0: the root node cannot hold \"Geometry::\"; left out"},
          {"", meshLeftOut}},
         ""},
        {"a node under its geometry",
         "C: \"OO\",2,11",
         "C: \"OO\",11,2",
         {{"C: \"OO\",11,2", "connection \"OO\" 11 to 2: \"Geometry::\" cannot hold \"Model::back_wall\"; left out"},
          {"", meshLeftOut}},
         ""},
        {"a geometry under a material",
         "C: \"OO\",2,11",
         "C: \"OO\",2,20",
         {{"C: \"OO\",2,20", "connection \"OO\" 2 to 20: \"Material::white\" cannot hold \"Geometry::\"; left out"},
          {"", meshLeftOut}},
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
        {"a mesh node under the root's id twice",
         "C: \"OO\",11,10",
         "C: \"OO\",11,10\n\tC: \"OO\",11,0",
         {{"C: \"OO\",11,0",
           "connection \"OO\" 11 to 0: \"Model::back_wall\" stands under \"Model::cornell_box_root\" already; left out"}},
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
           "connection \"OO\" 15 to 22: \"SubDeformer::bone0\" links \"Model::joint1\" already; left out"},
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
    ExpectConnectionDamageRead(*manager, scratch.Path(), asciiOf("dae/skin_2_influence.dae"), skin);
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
// stands, each said with the record's byte and what it would have placed.
TEST_F(Zev7ConnectionDamageTest, BinaryConnectionsThatCannotStandAreSaidWithTheirBytes)
{
    struct BinaryDamage {
        const char* model;
        int64_t source;
        int64_t destination;
        int64_t changedTo;
        std::vector<std::string> said; // after the record's byte
    };
    const std::vector<BinaryDamage> cases = {
        {"obj/cornell_box.obj", 2, 11, 0,
         {"connection \"OO\" 2 to 0: the root node cannot hold \"Geometry::\"; left out\n",
          "\"Geometry::\" stands on no node the connections name; left out\n"}},
        {"obj/cornell_box.obj", 24, 17, 7,
         {"connection \"OO\" 24 to 7: \"Geometry::\" cannot hold \"Material::red\"; left out\n",
          "\"Model::red_wall\" holds 0 materials and its mesh names 1: the polygons of a material the connections "
          "do not give it take none\n"}},
        {"dae/skin_2_influence.dae", 14, 22, 4,
         {"connection \"OO\" 14 to 4: \"Geometry::pasted__pPipeShape1\" cannot hold \"Model::joint1\"; left out\n",
          "\"SubDeformer::bone0\" of \"Deformer::skinCluster1\" links no node the connections name: the skin loses "
          "that joint\n"}},
    };
    for (const BinaryDamage& damage : cases) {
        SCOPED_TRACE(damage.model);
        std::vector<std::string> said;
        std::string failure;
        ZevScene* model = ZevReadWithNotes(
            *manager, std::string(TEST_SOURCE_DIR) + "/../../../data/models/" + damage.model, said, failure);
        ASSERT_NE(model, nullptr) << failure;
        const std::string binaryPath = (scratch / "model_binary.zev").string();
        ASSERT_EQ(WriteScene(model, binaryPath, "ZEV201900", 1), "");
        model->Destroy();
        std::string bytes = test_support::ReadFileBytes(binaryPath);
        std::string record("\x01" "CS\x02\x00\x00\x00OOL", 10);
        record.append(reinterpret_cast<const char*>(&damage.source), 8);
        record.append("L").append(reinterpret_cast<const char*>(&damage.destination), 8);
        const size_t at = bytes.find(record);
        ASSERT_NE(at, std::string::npos);
        bytes.replace(at + record.size() - 8, 8, reinterpret_cast<const char*>(&damage.changedTo), 8);
        const std::string damagedPath = (scratch / "damaged_binary.zev").string();
        std::ofstream(damagedPath, std::ios::binary) << bytes;

        ZevScene* read = ZevReadWithNotes(*manager, damagedPath, said, failure);
        ASSERT_NE(read, nullptr) << failure;
        std::vector<std::string> expected = damage.said;
        // The record's header of three 64-bit words stands before its name.
        expected.front() = "byte " + std::to_string(at - 24) + ": " + expected.front();
        EXPECT_EQ(said, expected);
        read->Destroy();
    }
}

} // namespace
