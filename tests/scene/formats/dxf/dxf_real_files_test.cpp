// Every DXF file of the test data imports in all three grouping modes and
// agrees with its manifest's entity counts.
#include "dxf_test_support.h"
#include "tests/scene/core/polygons_below.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

namespace {

std::string DxfDataFolder()
{
    return std::string(TEST_SOURCE_DIR) + "/../../../data/models/dxf/";
}

// How many entities of a kind the manifest counts in a file's ENTITIES section.
int DxfManifestEntityCount(const std::string& file, const std::string& kind)
{
    std::ifstream in(DxfDataFolder() + "manifest.json");
    std::stringstream text;
    text << in.rdbuf();
    const std::string all = text.str();
    const size_t at = all.find("\"path\": \"" + file + "\"");
    const size_t counts = all.find("\"entities_section_counts\"", at);
    const size_t end = all.find('}', counts);
    if (at == std::string::npos || counts == std::string::npos)
        return -1;
    const std::string section = all.substr(counts, end - counts);
    std::smatch match;
    if (!std::regex_search(section, match, std::regex("\"" + kind + "\": (\\d+)")))
        return 0;
    return std::stoi(match[1]);
}

// The face records (flags 128) of a file's polyface meshes, as the manifest
// counts them.
int DxfManifestPolyfaceFaces(const std::string& file)
{
    const std::string all = ScratchFolder::ReadFile(DxfDataFolder() + "manifest.json");
    const size_t at = all.find("\"path\": \"" + file + "\"");
    const size_t next = all.find("\"path\": ", at + 1);
    const std::string entry = all.substr(at, next == std::string::npos ? std::string::npos : next - at);
    int faces = 0;
    const std::regex records("\"face_records_flags128\": (\\d+)");
    for (std::sregex_iterator it(entry.begin(), entry.end(), records), end; it != end; ++it)
        faces += std::stoi((*it)[1]);
    return faces;
}

TEST(DxfRealFiles, EveryFileImportsInEveryModeAndMatchesItsManifest)
{
    for (const char* name :
         {"lineTest.dxf", "POLI-ALL210_12.DXF", "columns_R2007.dxf", "insert_bricscad_level_1.dxf", "wuson.dxf"}) {
        const int faceEntities = DxfManifestEntityCount(name, "3DFACE");
        const int faces = faceEntities + DxfManifestPolyfaceFaces(name);
        const int inserts = DxfManifestEntityCount(name, "INSERT");
        ASSERT_GE(faceEntities, 0) << name;
        for (int mode = 0; mode < 3; ++mode) {
            DxfReadFixture f;
            ASSERT_TRUE(f.Read(DxfDataFolder() + name, mode)) << name << " mode " << mode;
            // The 3D faces and the polyface faces (all triangles) are all
            // the polygons there are.
            EXPECT_EQ(PolygonsBelow(*f.scene->GetRootNode()), faces) << name << " mode " << mode;
            if (mode == 1) {
                // One node per 3D face and one per insert of a block with
                // contents; the polylines outside blocks are no polyface
                // meshes and give no node.
                EXPECT_EQ(static_cast<int>(f.ChildNames().size()), faceEntities + inserts) << name;
            }
            // Every entity of the section that gives no mesh is counted by
            // kind in the status; inserted blocks add theirs. A whole file
            // says nothing else.
            const std::string said = f.status.GetErrorText();
            EXPECT_FALSE(f.status.IsError()) << name;
            EXPECT_TRUE(std::regex_match(said, std::regex("(Skipped entities that give no meshes:( \\d+ \\w+,)* \\d+ \\w+\\.)?")))
                << name << ": " << said;
            for (const char* kind : {"LINE", "LWPOLYLINE", "MTEXT", "TEXT", "POLYLINE"}) {
                const int count = DxfManifestEntityCount(name, kind);
                if (count == 0)
                    continue;
                std::smatch match;
                ASSERT_TRUE(std::regex_search(said, match, std::regex(std::string(" (\\d+) ") + kind + "[,.]")))
                    << name << ": " << said;
                if (inserts == 0)
                    EXPECT_EQ(std::stoi(match[1]), count) << name << " " << kind;
                else
                    EXPECT_GE(std::stoi(match[1]), count) << name << " " << kind;
            }
        }
    }
}

// Which section a section without its "2" name group is nobody can tell: it
// is passed over, in every grouping, and the status (code 0) says so with
// what it held; INSERTs of the blocks it held say the blocks are missing.
TEST(DxfRealFiles, ASectionWithoutItsNameIsSkippedAndSaid)
{
    struct Case {
        const char* file;
        const char* section;
        int polygons;
        const char* said;
    };
    const Case cases[] = {
        {"POLI-ALL210_12.DXF", "HEADER", 1,
         "Skipped entities that give no meshes: 30 POLYLINE. Skipped 1 section without its name."},
        {"POLI-ALL210_12.DXF", "TABLES", 1,
         "Skipped entities that give no meshes: 30 POLYLINE. Skipped 1 section without its name, holding: 1 APPID, "
         "1 DIMSTYLE, 2 LAYER, 1 LTYPE, 2 STYLE, 8 TABLE, 1 VPORT."},
        {"POLI-ALL210_12.DXF", "BLOCKS", 1,
         "Skipped entities that give no meshes: 30 POLYLINE. Skipped 1 section without its name, holding: 2 BLOCK."},
        {"POLI-ALL210_12.DXF", "ENTITIES", 0,
         "Skipped 1 section without its name, holding: 1 3DFACE, 30 POLYLINE."},
        {"insert_bricscad_level_1.dxf", "BLOCKS", 0,
         "Skipped entities that give no meshes: 6 LWPOLYLINE, 12 TEXT. Skipped 1 section without its name, holding: "
         "5 BLOCK, 9 INSERT, 6 LINE, 18 TEXT. Skipped INSERT entities of blocks the drawing lacks: 6 of \"arrows_lv1\"."},
    };
    for (const Case& c : cases) {
        // The "2" group line and its value line after "SECTION" go.
        const std::string section = std::string("SECTION\n  2\n") + c.section + "\n";
        const std::string whole = ScratchFolder::ReadFile(DxfDataFolder() + c.file);
        ASSERT_NE(whole.find(section), std::string::npos) << c.file << " " << c.section;
        const size_t at = whole.find(section);
        const std::string cut = whole.substr(0, at + 8) + whole.substr(at + section.size());
        for (int mode = 0; mode < 3; ++mode) {
            DxfReadFixture f;
            ASSERT_TRUE(f.ReadText(cut, mode)) << c.section << " mode " << mode;
            EXPECT_EQ(f.status.GetCode(), 0);
            EXPECT_EQ(std::string(f.status.GetErrorText()), c.said) << c.section << " mode " << mode;
            EXPECT_EQ(PolygonsBelow(*f.scene->GetRootNode()), c.polygons) << c.section << " mode " << mode;
        }
    }
}

// A section whose name is empty or no section's may hold anything, the
// drawing's entities too: it is passed over to its ENDSEC in every grouping,
// and the status (code 0) names it with what it held; the sections around it
// read as before.
TEST(DxfRealFiles, ASectionOfAnEmptyOrUnknownNameIsSkippedAndSaid)
{
    struct Case {
        const char* file;
        const char* section;
        const char* name;
        int polygons;
        const char* said;
    };
    const Case cases[] = {
        {"POLI-ALL210_12.DXF", "ENTITIES", "ENTITIEX", 0,
         "Skipped 1 section named \"ENTITIEX\", holding: 1 3DFACE, 30 POLYLINE."},
        {"POLI-ALL210_12.DXF", "ENTITIES", "", 0, "Skipped 1 section with an empty name, holding: 1 3DFACE, 30 POLYLINE."},
        {"POLI-ALL210_12.DXF", "ENTITIES", "entities", 0,
         "Skipped 1 section named \"entities\", holding: 1 3DFACE, 30 POLYLINE."},
        {"POLI-ALL210_12.DXF", "HEADER", "HEADEX", 1,
         "Skipped entities that give no meshes: 30 POLYLINE. Skipped 1 section named \"HEADEX\"."},
        {"POLI-ALL210_12.DXF", "TABLES", "", 1,
         "Skipped entities that give no meshes: 30 POLYLINE. Skipped 1 section with an empty name, holding: 1 APPID, "
         "1 DIMSTYLE, 2 LAYER, 1 LTYPE, 2 STYLE, 8 TABLE, 1 VPORT."},
        {"insert_bricscad_level_1.dxf", "BLOCKS", "BLOCKZ", 0,
         "Skipped entities that give no meshes: 6 LWPOLYLINE, 12 TEXT. Skipped 1 section named \"BLOCKZ\", holding: "
         "5 BLOCK, 9 INSERT, 6 LINE, 18 TEXT. Skipped INSERT entities of blocks the drawing lacks: 6 of "
         "\"arrows_lv1\"."},
        {"columns_R2007.dxf", "ENTITIES", "", 0,
         "Skipped 1 section with an empty name, holding: 30 LWPOLYLINE, 39 MTEXT."},
    };
    for (const Case& c : cases) {
        const std::string section = std::string("SECTION\n  2\n") + c.section + "\n";
        const std::string whole = ScratchFolder::ReadFile(DxfDataFolder() + c.file);
        const size_t at = whole.find(section);
        ASSERT_NE(at, std::string::npos) << c.file << " " << c.section;
        const std::string renamed = whole.substr(0, at) + "SECTION\n  2\n" + c.name + "\n" + whole.substr(at + section.size());
        for (int mode = 0; mode < 3; ++mode) {
            SCOPED_TRACE(std::string(c.file) + " " + c.section + " as \"" + c.name + "\", mode " + std::to_string(mode));
            DxfReadFixture f;
            ASSERT_TRUE(f.ReadText(renamed, mode)) << f.status.GetErrorText();
            EXPECT_EQ(f.status.GetCode(), 0);
            EXPECT_EQ(std::string(f.status.GetErrorText()), c.said);
            EXPECT_EQ(PolygonsBelow(*f.scene->GetRootNode()), c.polygons);
        }
    }
}

} // namespace
