// The polyface mesh of wuson.dxf (3205 points and 3732 faces in block
// "Mesh", its POLYLINE on line 27) with one byte of a record changed, in
// every grouping mode: what the damage loses is said with the counts the
// POLYLINE announces, or the drawing is refused where its faces can no
// longer be placed.
#include "dxf_test_support.h"
#include "tests/scene/core/polygons_below.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const std::string kWuson = std::string(TEST_SOURCE_DIR) + "/../../../data/models/dxf/wuson.dxf";

// The 1-based line of a byte.
long long LineOf(const std::string& text, size_t offset)
{
    return std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(offset), '\n') + 1;
}

// Where the code-0 line of the nth VERTEX record (from 0) starts.
size_t VertexRecord(const std::string& text, int n)
{
    size_t at = 0;
    for (int k = 0; k <= n; ++k)
        at = text.find("\n0\nVERTEX\n", at + 1);
    return at == std::string::npos ? at : at + 1;
}

TEST(DxfPolyfaceDamage, ARecordChangedInOneByteIsSaidWithTheCountsOrRefused)
{
    struct Case {
        const char* what;
        // The record (its code-0 line at 0, -1 for the SEQEND), the text in
        // it whose byte at `at` becomes `by`.
        int vertex;
        const char* in;
        size_t at;
        char by;
        // What the damage makes an entity in the sequence, as read, and its
        // code-0 line from the line changed (-1: the change is in its value);
        // none when empty.
        const char* entity;
        int entityLine;
        bool refused;
        int polygons;
        // The status; "%e" stands for that entity's line and text, "%g" for
        // the line changed.
        std::string said;
    };
    const std::string misplaced = "Line %e in the POLYLINE of line 27, where only VERTEX and SEQEND belong";
    const std::string facesLost = "The POLYLINE of line 27 announces 3732 faces (group 72) and holds 3731.";
    // A code turned into one no VERTEX holds.
    const auto stray = [](const char* code) {
        return std::string("Line %g: group ") + code +
               " in a VERTEX of the POLYLINE of line 27, a code no VERTEX holds";
    };
    const std::string pointsLost =
        "the POLYLINE announces 3205 points (group 71) and holds 3204: which point each face names no one can tell";
    // Records 0 to 3204 are points, 3205 on faces.
    const Case cases[] = {
        {"a face's VERTEX misspelt", 4000, "\n0\nVERTEX\n", 8, ' ', "VERTE", -1, false, 3731,
         facesLost + " " + misplaced + "."},
        {"a face's group 10 made 0", 4000, "\n10\n", 1, ' ', "0.0", 0, false, 3731, facesLost + " " + misplaced + "."},
        {"a face's group 71 made 11", 4000, "\n71\n", 1, '1', "", 0, false, 3731, facesLost + " " + stray("11") + "."},
        {"a face's group 73 made 13", 3205, "\n73\n", 1, '1', "", 0, false, 3731, facesLost + " " + stray("13") + "."},
        {"a face's group 70 made 79", 6936, "\n70\n", 2, '9', "", 0, false, 3731, facesLost + " " + stray("79") + "."},
        {"a point's VERTEX misspelt", 999, "\n0\nVERTEX\n", 8, ' ', "VERTE", -1, true, 0,
         misplaced + "; " + pointsLost},
        {"a point's group 20 made 0", 0, "\n20\n", 1, ' ', "0.498178", 0, true, 0, misplaced + "; " + pointsLost},
        {"a point's group 70 made 79", 1500, "\n70\n", 2, '9', "", 0, true, 0, stray("79") + "; " + pointsLost},
        // Record 4374 names points 1035, 1034 and 150: its 72 made its 71.
        {"a face's second point made its first", 4374, "\n72\n", 7, '5', "", 0, false, 3731,
         "Line 61879: a face VERTEX of the POLYLINE of line 27 names fewer than three distinct points (1035, 1035, "
         "150), left out."},
        {"the SEQEND misspelt", -1, "\n0\nSEQEND\n", 8, ' ', "SEQEN", -1, false, 3732,
         misplaced + ". Skipped entities that give no meshes: 1 SEQEN."},
    };
    const std::string whole = ScratchFolder::ReadFile(kWuson);
    ASSERT_EQ(whole.size(), 482921u);
    for (const Case& c : cases) {
        const size_t record = c.vertex < 0 ? whole.find("\n0\nSEQEND\n") : VertexRecord(whole, c.vertex);
        ASSERT_NE(record, std::string::npos) << c.what;
        const size_t found = whole.find(c.in, record - 1);
        ASSERT_NE(found, std::string::npos) << c.what;
        std::string damaged = whole;
        damaged[found + c.at] = c.by;
        std::string said = c.said;
        if (const size_t e = said.find("%e"); e != std::string::npos) {
            const long long line = LineOf(damaged, found + c.at) + c.entityLine;
            said.replace(e, 2, std::to_string(line) + ": \"" + c.entity + "\"");
        }
        if (const size_t g = said.find("%g"); g != std::string::npos)
            said.replace(g, 2, std::to_string(LineOf(damaged, found + c.at)));
        for (int mode = 0; mode < 3; ++mode) {
            SCOPED_TRACE(std::string(c.what) + ", mode " + std::to_string(mode));
            DxfReadFixture f;
            EXPECT_EQ(f.ReadText(damaged, mode), !c.refused);
            EXPECT_EQ(f.status.GetCode(), c.refused ? ZevStatus::kUnknownError : ZevStatus::kSuccess);
            EXPECT_EQ(std::string(f.status.GetErrorText()), said);
            if (!c.refused) {
                EXPECT_EQ(PolygonsBelow(*f.scene->GetRootNode()), c.polygons);
            }
        }
    }
}

// Each kind of mesh polyline against the counts its header announces, at
// the drawing's top level: a polyface's points (71) and faces (72), a polygon
// mesh's M by N vertices (71, 72). A header that announces nothing, or what
// the records hold, says nothing.
TEST(DxfPolyfaceDamage, MeshPolylinesAreHeldToTheCountsTheyAnnounce)
{
    struct Case {
        const char* what;
        int flags;
        // Groups 71 and 72; 0 leaves the group out.
        int first, second;
        int points;
        std::vector<std::vector<int>> faces;
        int polygons;
        const char* said;
    };
    const Case cases[] = {
        {"a polyface whole", 64, 4, 2, 4, {{1, 2, 3}, {1, 3, 4}}, 2, ""},
        {"a polyface announcing nothing", 64, 0, 0, 4, {{1, 2, 3}, {1, 3}}, 1, ""},
        {"a polyface face without its 73", 64, 4, 2, 4, {{1, 2, 3}, {1, 3}}, 1,
         "The POLYLINE of line 5 announces 2 faces (group 72) and holds 1."},
        {"a polyface holding more than announced", 64, 3, 1, 4, {{1, 2, 3}, {1, 3, 4}}, 2,
         "The POLYLINE of line 5 announces 3 points (group 71) and holds 4. The POLYLINE of line 5 announces 1 face "
         "(group 72) and holds 2."},
        {"a polyface holding no records", 64, 4, 2, 0, {}, 0,
         "The POLYLINE of line 5 announces 4 points (group 71) and holds 0. The POLYLINE of line 5 announces 2 faces "
         "(group 72) and holds 0. Skipped entities that give no meshes: 1 POLYLINE."},
        {"a polygon mesh whole", 16, 2, 2, 4, {}, 0, "Skipped entities that give no meshes: 1 POLYLINE."},
        {"a polygon mesh short of a vertex", 16, 2, 2, 3, {}, 0,
         "The POLYLINE of line 5 announces 2 by 2 vertices (groups 71 and 72) and holds 3. Skipped entities that give "
         "no meshes: 1 POLYLINE."},
    };
    for (const Case& c : cases) {
        DxfText text;
        text.Section("ENTITIES").Group(0, "POLYLINE").Group(8, "0").Group(66, 1).Group(70, c.flags);
        if (c.first)
            text.Group(71, c.first);
        if (c.second)
            text.Group(72, c.second);
        // Polygon-mesh vertices carry flag 64, polyface points 192.
        for (int k = 0; k < c.points; ++k) {
            text.Group(0, "VERTEX").Group(8, "0").Group(10, k % 2).Group(20, k / 2).Group(30, 0.0);
            text.Group(70, c.flags == 64 ? 192 : 64);
        }
        for (const auto& face : c.faces) {
            text.Group(0, "VERTEX").Group(8, "0").Group(70, 128);
            for (size_t k = 0; k < face.size(); ++k)
                text.Group(71 + static_cast<int>(k), face[k]);
        }
        text.Group(0, "SEQEND").End();
        for (int mode = 0; mode < 3; ++mode) {
            SCOPED_TRACE(std::string(c.what) + ", mode " + std::to_string(mode));
            DxfReadFixture f;
            ASSERT_TRUE(f.ReadText(text.Text(), mode)) << f.status.GetErrorText();
            EXPECT_EQ(f.status.GetCode(), ZevStatus::kSuccess);
            EXPECT_EQ(std::string(f.status.GetErrorText()), c.said);
            EXPECT_EQ(PolygonsBelow(*f.scene->GetRootNode()), c.polygons);
        }
    }
}

// A block is read again for each INSERT: what its polyline lost is said once,
// its first misplaced entity with its line and how many more stood in the
// sequence.
TEST(DxfPolyfaceDamage, ABlocksDamageIsSaidOnceHoweverOftenItIsInserted)
{
    DxfText text;
    text.Section("BLOCKS").Group(0, "BLOCK").Group(8, "0").Group(2, "B").Group(70, 0);
    text.Group(10, 0.0).Group(20, 0.0).Group(30, 0.0);
    // The POLYLINE on line 19.
    text.Group(0, "POLYLINE").Group(8, "0").Group(66, 1).Group(70, 64).Group(71, 4).Group(72, 4);
    for (int k = 0; k < 4; ++k)
        text.Group(0, "VERTEX").Group(8, "0").Group(10, k % 2).Group(20, k / 2).Group(30, 0.0).Group(70, 192);
    // Faces on lines 79, 91, 103 and 115; the first and the third misspelt.
    for (const char* word : {"VERTE", "VERTEX", "VERTEZ", "VERTEX"})
        text.Group(0, word).Group(8, "0").Group(70, 128).Group(71, 1).Group(72, 2).Group(73, 4);
    text.Group(0, "SEQEND").Group(0, "ENDBLK").End();
    text.Section("ENTITIES");
    for (int k = 0; k < 3; ++k)
        text.Group(0, "INSERT").Group(8, "0").Group(2, "B").Group(10, 2.0 * k);
    text.End();
    for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        DxfReadFixture f;
        ASSERT_TRUE(f.ReadText(text.Text(), mode)) << f.status.GetErrorText();
        EXPECT_EQ(std::string(f.status.GetErrorText()),
                  "The POLYLINE of line 19 announces 4 faces (group 72) and holds 2. Line 79: \"VERTE\" and 1 more "
                  "entity in the POLYLINE of line 19, where only VERTEX and SEQEND belong.");
        EXPECT_EQ(PolygonsBelow(*f.scene->GetRootNode()), 6);
    }
}

} // namespace
