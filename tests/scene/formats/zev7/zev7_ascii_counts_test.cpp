// ASCII files whose arrays announce ("*N") another length than their "a:"
// lists hold, and whose object records share an id, as files come damaged
// or written wrong: the lists are read as they stand and the notification
// says where the file disagreed with itself; the second object of an id is
// said. Whole files say nothing.

#include "support/scene_samples/zev7_converter_scene.h"
#include "tests/scene/formats/zev7/zev7_round_trip_support.h"

#include "scene/core/zev_manager.h"
#include "scene/io/zev_io_base.h"
#include "scene/io/zev_whole_import.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/model/zev_node.h"
#include "scene/processing/zev_user_notification.h"
#include "tests/scene/core/file_notifications.h"
#include "tests/scene/formats/zev_connection_damage.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/text_lines.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

class Zev7AsciiCountsTest : public Zev7RoundTripTest {
protected:
    void SetUp() override
    {
        Zev7RoundTripTest::SetUp();
        ZevUserNotification::Create(manager, nullptr, nullptr);
    }

    std::vector<std::string> Notifications() const { return FileNotificationDetails(*manager); }
    void ClearNotifications()
    {
        ZevUserNotification::Destroy(manager);
        ZevUserNotification::Create(manager, nullptr, nullptr);
    }

    // The text with its first `from` replaced, written beside the others.
    std::string Changed(const std::string& text, const std::string& from, const std::string& to,
                        const std::string& name)
    {
        const size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        std::string changed = text;
        if (at != std::string::npos)
            changed.replace(at, from.size(), to);
        const std::string path = (scratch / name).string();
        std::ofstream(path, std::ios::binary) << changed;
        return path;
    }
};

// A text of a file replaced, and what the read of the changed file says.
struct Zev7TextChange {
    const char* from;
    const char* to;
    std::vector<std::string> said;
};

std::string RockText()
{
    return test_support::ReadFileBytes(std::string(TEST_SOURCE_DIR) + "/../../../data/converter/rock.zev");
}

TEST_F(Zev7AsciiCountsTest, ArraysAreTheirListsWhateverTheirLengthAnnounces)
{
    const Zev7TextChange cases[] = {
        {"Vertices: *12 {\n\t\t\ta: 0,0,0,1,0,0,1,1,0,0,1,0", "Vertices: *11 {\n\t\t\ta: 0,0,0,1,0,0,1,1,0,0,1,0",
         {"Geometry \"quad_mesh\": Vertices: *11 announced, 12 held and read\n"}},
        {"PolygonVertexIndex: *4 {\n\t\t\ta: 0,1,2,-4", "PolygonVertexIndex: *5 {\n\t\t\ta: 0,1,2,-4",
         {"Geometry \"quad_mesh\": PolygonVertexIndex: *5 announced, 4 held and read\n"}},
        {"PolygonVertexIndex: *4 {\n\t\t\ta: 0,1,2,-4", "PolygonVertexIndex: *3 {\n\t\t\ta: 0,1,2,-4",
         {"Geometry \"quad_mesh\": PolygonVertexIndex: *3 announced, 4 held and read\n"}},
        {"Normals: *12", "Normals: *13", {"Geometry \"quad_mesh\": Normals: *13 announced, 12 held and read\n"}},
        {"NormalsW: *4", "NormalsW: *0", {"Geometry \"quad_mesh\": NormalsW: *0 announced, 4 held and read\n"}},
        {"UV: *8", "UV: *6", {"Geometry \"quad_mesh\": UV: *6 announced, 8 held and read\n"}},
        {"UVIndex: *4", "UVIndex: *40", {"Geometry \"quad_mesh\": UVIndex: *40 announced, 4 held and read\n"}},
        {"Materials: *1", "Materials: *2", {"Geometry \"quad_mesh\": Materials: *2 announced, 1 held and read\n"}},
        // A negative count announces nothing a list can hold.
        {"Vertices: *12", "Vertices: *-1", {"Geometry \"quad_mesh\": Vertices: *-1 announced, 12 held and read\n"}},
        {"UVIndex: *4", "UVIndex: *-4", {"Geometry \"quad_mesh\": UVIndex: *-4 announced, 4 held and read\n"}},
    };
    const std::string text = RockText();
    const std::string wholePath = Changed(text, "", "", "rock.zev");
    ZevScene* whole = ReadScene(wholePath, "whole");
    ASSERT_NE(whole, nullptr) << lastStatus.GetErrorText();
    EXPECT_EQ(Notifications(), std::vector<std::string>{});
    for (const Zev7TextChange& c : cases) {
        ClearNotifications();
        ZevScene* read = ReadScene(Changed(text, c.from, c.to, "changed.zev"));
        ASSERT_NE(read, nullptr) << c.to << ": " << lastStatus.GetErrorText();
        EXPECT_EQ(Notifications(), c.said) << c.to;
        EXPECT_EQ(Zev7JoinDifferences(Zev7CompareScenes(*whole, *read)), "") << c.to;
        read->Destroy();
    }
    whole->Destroy();
}

// A refusal of an ASCII file names the line of the field it stood on, as
// the importer gives it: an index past the points, a "Documents" count.
TEST_F(Zev7AsciiCountsTest, RefusalsNameTheirLines)
{
    const std::string text = RockText();
    const std::string indices = "PolygonVertexIndex: *4 {\n\t\t\ta: 0,1,2,-4";
    const std::string line = std::to_string(test_support::LineOf(text, indices));
    const std::string count = std::to_string(test_support::LineOf(text, "Documents:  {"));
    const Zev7TextChange cases[] = {
        {indices.c_str(), "PolygonVertexIndex: *4 {\n\t\t\ta: 0,1,2,-40",
         {"line " + line + ": Invalid parameter while reading PolygonVertexIndex"}},
        {"\tCount: 1\n\tDocument:", "\tCount: 0\n\tDocument:",
         {"File is corrupted changed.zev: line " + count + ": \"Documents\" gives its \"Count\" as 0"}},
    };
    for (const Zev7TextChange& c : cases) {
        const std::string path = Changed(text, c.from, c.to, "changed.zev");
        ZevImporter* importer = ZevImporter::Create(manager, "importer");
        ASSERT_TRUE(importer->Initialize(path.c_str())) << importer->GetStatus().GetErrorText();
        ZevScene* read = ZevScene::Create(manager, "read");
        EXPECT_FALSE(ZevImportWhole(*importer, read));
        EXPECT_EQ(std::vector<std::string>{importer->GetStatus().GetErrorText()}, c.said) << c.to;
        importer->Destroy();
        read->Destroy();
    }
}

// Key arrays of a curve written in ASCII, their lengths changed.
TEST_F(Zev7AsciiCountsTest, KeyArraysAreTheirListsWhateverTheirLengthAnnounces)
{
    ZevNode* node = Zev7ConverterAddNode(scene, scene->GetRootNode(), "mover");
    Zev7AnimateTranslationX(node, Zev7AddStack(scene, "Walk"), 0);
    const std::string wholePath = (scratch / "curve.zev").string();
    ASSERT_EQ(WriteScene(scene, wholePath, "ZEV201900", 0), "");
    const std::string text = test_support::ReadFileBytes(wholePath);
    const size_t times = text.find("KeyTime: *");
    ASSERT_NE(times, std::string::npos);
    const int keys = std::stoi(text.substr(times + 10));
    ZevScene* whole = ReadScene(wholePath, "whole");
    ASSERT_NE(whole, nullptr) << lastStatus.GetErrorText();
    EXPECT_EQ(Notifications(), std::vector<std::string>{});
    const std::string count = "*" + std::to_string(keys);
    for (const char* field : {"KeyTime: ", "KeyValueFloat: "}) {
        ClearNotifications();
        ZevScene* read = ReadScene(Changed(text, field + count, field + std::string("*0"), "changed.zev"));
        ASSERT_NE(read, nullptr) << field << ": " << lastStatus.GetErrorText();
        const std::string name = std::string(field).substr(0, std::string(field).size() - 1);
        ASSERT_EQ(Notifications().size(), 1u) << field;
        EXPECT_NE(Notifications()[0].find(name + " *0 announced, " + std::to_string(keys) + " held and read\n"),
                  std::string::npos)
            << Notifications()[0];
        EXPECT_EQ(Zev7JoinDifferences(Zev7CompareScenes(*whole, *read)), "") << field;
        read->Destroy();
    }
    whole->Destroy();
}

// The tri1 mesh without its node, the node without its mesh, and the node
// whose material the connections lost.
const char kTri1MeshLeftOut[] = "\"Geometry::tri1_mesh\" stands on no node the connections name; left out\n";
const char kTri1Bare[] = "\"Model::tri1\" is a \"Mesh\" model by its record, and the connections give it no node "
                         "attribute\n";
const char kTri2WithoutMoss[] = "\"Model::tri2\" holds 0 materials and its mesh names 1: the polygons of a material "
                                "the connections do not give it take none\n";

// Connections name objects by id: of two records of one id the first gets
// them; the second is said (a mesh left unconnected, a material not made),
// and so are the connections of the id no record holds any more, and what
// they would have placed.
TEST_F(Zev7AsciiCountsTest, ASecondObjectOfAnIdIsSaid)
{
    const Zev7TextChange cases[] = {
        {"Geometry: 4, \"Geometry::tri1_mesh\"", "Geometry: 3, \"Geometry::tri1_mesh\"",
         {"Geometry \"tri1_mesh\" has the id 3 of \"quad_mesh\" read before: the connections of that id go to the "
          "first\n",
          "line 531: connection \"OO\" 4 to 12: no object has the id 4; left out\n", kTri1Bare}},
        {"Material: 19, \"Material::moss\"", "Material: 18, \"Material::moss\"",
         {"Material \"moss\" has the id 18 of \"granite\" read before: the connections of that id go to the first\n",
          "line 543: connection \"OO\" 19 to 14: no object has the id 19; left out\n", kTri2WithoutMoss}},
        // Models are read before geometry.
        {"Model: 12, \"Model::tri1\"", "Model: 3, \"Model::tri1\"",
         {"Geometry \"quad_mesh\" has the id 3 of \"tri1\" read before: the connections of that id go to the first\n",
          "line 528: connection \"OO\" 12 to 11: no object has the id 12; left out\n",
          "line 531: connection \"OO\" 4 to 12: no object has the id 12; left out\n",
          "line 534: connection \"OO\" 18 to 12: no object has the id 12; left out\n", kTri1Bare,
          kTri1MeshLeftOut,
          "\"Model::quad\" is a \"Mesh\" model by its record, and the connections give it no node attribute\n"}},
    };
    for (const Zev7TextChange& c : cases) {
        ClearNotifications();
        ZevScene* read = ReadScene(Changed(RockText(), c.from, c.to, "changed.zev"));
        ASSERT_NE(read, nullptr) << c.to << ": " << lastStatus.GetErrorText();
        EXPECT_EQ(Notifications(), c.said) << c.to;
        read->Destroy();
    }
}

// In a scene, id 0 names the root node: an object record of that id is
// read, but the connections of the id go to the root, so it is said; a
// model so left out of the tree is kept under the root.
TEST_F(Zev7AsciiCountsTest, AnObjectOfTheRootsIdIsSaid)
{
    const Zev7TextChange cases[] = {
        {"Geometry: 4, \"Geometry::tri1_mesh\"", "Geometry: 0, \"Geometry::tri1_mesh\"",
         {"Geometry \"tri1_mesh\" has the id 0 of the scene's root node: the connections of that id go to the root\n",
          "line 531: connection \"OO\" 4 to 12: no object has the id 4; left out\n", kTri1Bare}},
        {"Model: 12, \"Model::tri1\"", "Model: 0, \"Model::tri1\"",
         {"Model \"tri1\" has the id 0 of the scene's root node: the connections of that id go to the root\n",
          "line 528: connection \"OO\" 12 to 11: no object has the id 12; left out\n",
          "line 531: connection \"OO\" 4 to 12: no object has the id 12; left out\n",
          "line 534: connection \"OO\" 18 to 12: no object has the id 12; left out\n",
          "\"Model::tri1\" stands under no node the connections name: kept under the root\n",
          kTri1MeshLeftOut}},
        {"Material: 19, \"Material::moss\"", "Material: 0, \"Material::moss\"",
         {"Material \"moss\" has the id 0 of the scene's root node: the connections of that id go to the root\n",
          "line 543: connection \"OO\" 19 to 14: no object has the id 19; left out\n", kTri2WithoutMoss}},
    };
    for (const Zev7TextChange& c : cases) {
        ClearNotifications();
        ZevScene* read = ReadScene(Changed(RockText(), c.from, c.to, "changed.zev"));
        ASSERT_NE(read, nullptr) << c.to << ": " << lastStatus.GetErrorText();
        EXPECT_EQ(Notifications(), c.said) << c.to;
        read->Destroy();
    }
}

// The project's own ZEV files (the game's models, the converter's test
// sources) read without a word.
TEST_F(Zev7AsciiCountsTest, TheProjectsOwnFilesReadWithoutAWord)
{
    std::vector<std::filesystem::path> files;
    for (const std::filesystem::path& folder : {std::filesystem::path(PROJECT_DATA_DIR) / "Assets/Models",
                                               std::filesystem::path(TEST_SOURCE_DIR) / "../../../data/converter"}) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            if (entry.path().extension() == ".zev")
                files.push_back(entry.path());
        }
    }
    ASSERT_GE(files.size(), 8u);
    for (const std::filesystem::path& file : files) {
        ClearNotifications();
        ZevScene* read = ReadScene(file.string());
        ASSERT_NE(read, nullptr) << file << ": " << lastStatus.GetErrorText();
        EXPECT_EQ(Notifications(), std::vector<std::string>{}) << file;
        read->Destroy();
    }
}

} // namespace
