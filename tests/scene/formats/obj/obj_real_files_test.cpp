// Every OBJ file of the test data imports and agrees with its manifest.
#include "obj_test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>

namespace {

// The manifest's number for one fact of one file, -1 when absent.
int ObjManifestFact(const std::string& file, const std::string& fact)
{
    std::ifstream in(ObjDataFolder() + "manifest.json");
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    const size_t at = all.find("\"path\": \"" + file + "\"");
    if (at == std::string::npos)
        return -1;
    std::smatch match;
    const std::string rest = all.substr(at);
    if (!std::regex_search(rest, match, std::regex("\"" + fact + "\": (\\d+)")))
        return -1;
    return std::stoi(match[1]);
}

struct ObjSceneCounts {
    int polygons = 0;
    int polygonVertices = 0;
};

void CountObjMeshes(ZevNode& node, ObjSceneCounts& counts)
{
    if (ZevMesh* mesh = node.GetMesh()) {
        counts.polygons += mesh->GetPolygonCount();
        counts.polygonVertices += mesh->GetPolygonVertexCount();
    }
    for (int i = 0; i < node.GetChildCount(); ++i)
        CountObjMeshes(*node.GetChild(i), counts);
}

// Each file says exactly what it holds that the reader does not read: the
// bump map of map-bump.mtl (its bump.jpg is not beside it), nothing else.
TEST(ObjRealFiles, EveryFileImportsAndMatchesItsManifest)
{
    const std::map<std::string, std::vector<std::string>> said = {
        {"cornell_box.obj", {}},
        {"map-bump.obj",
         {"Material statement not supported : map_Bump bump.jpg in \"Material.001\" (line 5 of \"map-bump.mtl\")\n"}},
        {"spider.obj", {}},
    };
    for (const auto& [name, expected] : said) {
        ObjReadFixture f;
        ASSERT_TRUE(f.Read(ObjDataFolder() + name)) << name << ": " << f.status.GetErrorText();
        ObjSceneCounts counts;
        CountObjMeshes(*f.scene->GetRootNode(), counts);
        EXPECT_EQ(counts.polygons, ObjManifestFact(name, "faces")) << name;
        EXPECT_EQ(counts.polygonVertices, ObjManifestFact(name, "face_corners_total")) << name;
        // One node per group name; files without "g" one per object name
        // ("o"), each named once in these files, or the one "default".
        const int groups = ObjManifestFact(name, "distinct_group_names");
        const int objects = ObjManifestFact(name, "o_statements");
        const std::string reference = name.substr(0, name.size() - 4) + "_root";
        EXPECT_EQ(f.Parent(reference)->GetChildCount(), groups > 0 ? groups : objects > 0 ? objects : 1) << name;
        EXPECT_EQ(f.Notifications(), expected) << name;
    }
}

} // namespace
