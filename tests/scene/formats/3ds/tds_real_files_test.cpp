// Every 3DS file of the test data imports and agrees with its manifest.
#include "tds_reader_test_support.h"

#include "scene/model/zev_take_info.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

namespace {

std::string TdsDataFolder()
{
    return std::string(TEST_SOURCE_DIR) + "/../../../data/models/3ds/";
}

// The manifest's text of one file's entry.
std::string TdsManifestEntry(const std::string& file)
{
    std::ifstream in(TdsDataFolder() + "manifest.json");
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    const size_t at = all.find("\"path\": \"" + file + "\"");
    if (at == std::string::npos)
        return "";
    const size_t next = all.find("\"path\": ", at + 1);
    return all.substr(at, next == std::string::npos ? std::string::npos : next - at);
}

int TdsManifestNumber(const std::string& entry, const std::string& fact)
{
    std::smatch match;
    if (!std::regex_search(entry, match, std::regex("\"" + fact + "\": (\\d+)")))
        return -1;
    return std::stoi(match[1]);
}

void CountTdsNodes(ZevNode& node, int& count)
{
    for (int i = 0; i < node.GetChildCount(); ++i) {
        ++count;
        CountTdsNodes(*node.GetChild(i), count);
    }
}

// Keyframer nodes whose parent is another node (the walker's parent 65535
// is none).
int TdsManifestChildNodes(const std::string& entry)
{
    const std::regex parent("\"type\": \"[a-z]+\",\\s*\"parent\": (\\d+)");
    int children = 0;
    for (std::sregex_iterator it(entry.begin(), entry.end(), parent), end; it != end; ++it)
        children += std::stoi((*it)[1]) != 65535;
    return children;
}

TEST(TdsRealFiles, EveryFileImportsAndMatchesItsManifest)
{
    for (const char* name : {"cube_hierarchy.3ds", "cube_with_materials.3ds", "RotatingCube.3DS", "test1.3ds"}) {
        const std::string entry = TdsManifestEntry(name);
        ASSERT_FALSE(entry.empty()) << name;
        TdsReadFixture f;
        // Without the smoothing split a mesh has one control point per vertex.
        f.Option("Smoothgroup", false);
        ASSERT_TRUE(f.Read(TdsDataFolder() + name)) << name << ": " << f.status.GetErrorText();

        ZevNode* top = f.Node("Zev_Root");
        ASSERT_NE(top, nullptr) << name;
        int nodes = 0;
        CountTdsNodes(*top, nodes);
        EXPECT_EQ(nodes, TdsManifestNumber(entry, "keyframer_node_count")) << name;
        EXPECT_EQ(nodes - top->GetChildCount(), TdsManifestChildNodes(entry)) << name;

        // Each object: the first node holding its mesh has its counts.
        // The chunk walker's objects (the second reader's meshes carry no first point).
        const std::regex object(
            "\\{\\s*\"name\": \"([^\"]*)\",\\s*\"points\": (\\d+),\\s*\"first_point\"[^}]*?\"faces\": (\\d+)");
        int objects = 0;
        for (std::sregex_iterator it(entry.begin(), entry.end(), object), end; it != end; ++it) {
            ++objects;
            const std::string objectName = (*it)[1];
            ZevNode* node = f.Node(objectName.c_str());
            for (int i = 0; !node || !node->GetMesh(); ++i) {
                ASSERT_LT(i, f.scene->GetSrcObjectCount<ZevNode>()) << name << ": no node holds " << objectName;
                ZevNode* candidate = f.scene->GetSrcObject<ZevNode>(i);
                const std::string candidateName = candidate->GetName();
                if (candidate->GetMesh() && candidateName.rfind(objectName + ".", 0) == 0)
                    node = candidate;
            }
            EXPECT_EQ(node->GetMesh()->GetControlPointsCount(), std::stoi((*it)[2])) << name << " " << objectName;
            EXPECT_EQ(node->GetMesh()->GetPolygonCount(), std::stoi((*it)[3])) << name << " " << objectName;
        }
        EXPECT_EQ(objects, TdsManifestNumber(entry, "trimesh_count")) << name;

        ZevTakeInfo* take = f.scene->GetTakeInfo(ZevString("Take 001"));
        ASSERT_NE(take, nullptr) << name;
        // The keys lie within the file's animation length (a file without
        // animated tracks gets the 150-frame default take).
        EXPECT_EQ(take->mLocalTimeSpan.GetStart().GetFrameCount(6), 0) << name;
        const int64_t stop = take->mLocalTimeSpan.GetStop().GetFrameCount(6);
        EXPECT_TRUE(stop == 150 || stop <= TdsManifestNumber(entry, "frames")) << name << ": " << stop;
    }
}

} // namespace
