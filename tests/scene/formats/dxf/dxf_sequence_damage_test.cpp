// The sequences that run from an entity to its SEQEND, a POLYLINE's VERTEX
// records and an INSERT's ATTRIB records, read in every grouping mode: a
// group no VERTEX holds, and any other entity standing in a sequence, is
// said with its line and the rest read.
#include "dxf_test_support.h"
#include "tests/scene/core/polygons_below.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

using Groups = std::vector<std::pair<int, std::string>>;

// The corners of the polygons of a node and of every node below it.
int CornersBelow(ZevNode& node)
{
    int corners = 0;
    if (ZevMesh* mesh = node.GetMesh()) {
        for (int p = 0; p < mesh->GetPolygonCount(); ++p)
            corners += mesh->GetPolygonSize(p);
    }
    for (int i = 0; i < node.GetChildCount(); ++i)
        corners += CornersBelow(*node.GetChild(i));
    return corners;
}

// The 1-based line of the nth line (from 0) that reads `line`.
long long LineHolding(const std::string& text, const std::string& line, int nth = 0)
{
    size_t at = 0;
    for (int k = 0; k <= nth; ++k) {
        at = ("\n" + text).find("\n" + line + "\n", k == 0 ? 0 : at + 1);
        if (at == std::string::npos)
            return -1;
    }
    return std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n') + 1;
}

// "%N" in a case's text stands for the line of its Nth marker.
std::string WithLines(std::string said, const std::vector<long long>& lines)
{
    for (size_t k = 0; k < lines.size(); ++k) {
        const std::string mark = "%" + std::to_string(k);
        for (size_t at = said.find(mark); at != std::string::npos; at = said.find(mark))
            said.replace(at, mark.size(), std::to_string(lines[k]));
    }
    return said;
}

// A drawing of damage read past: "%N" in what it says stands for the line
// of the code 0 before the nth of its markers (a word, and which of its
// occurrences from 0).
struct SaidCase {
    const char* what;
    std::string text;
    std::vector<std::pair<std::string, int>> markers;
    int polygons;
    std::string said;
};

// Each case read in every grouping mode: it reads, says what it should and
// keeps its polygons.
void ExpectSaidInEveryMode(const std::vector<SaidCase>& cases)
{
    for (const SaidCase& c : cases) {
        std::vector<long long> lines;
        for (const auto& [word, nth] : c.markers)
            lines.push_back(LineHolding(c.text, word, nth) - 1);
        const std::string said = WithLines(c.said, lines);
        for (int mode = 0; mode < 3; ++mode) {
            SCOPED_TRACE(std::string(c.what) + ", mode " + std::to_string(mode));
            DxfReadFixture f;
            ASSERT_TRUE(f.ReadText(c.text, mode)) << f.status.GetErrorText();
            EXPECT_EQ(f.status.GetCode(), ZevStatus::kSuccess);
            EXPECT_EQ(std::string(f.status.GetErrorText()), said);
            EXPECT_EQ(PolygonsBelow(*f.scene->GetRootNode()), c.polygons);
        }
    }
}

// A polyface of four points (flags 192) announcing 4 points and 1 face, its
// POLYLINE on line 5, and one face record of the groups given.
std::string PolyfaceWithFace(const Groups& face, const Groups& lastPoint = {{70, "192"}})
{
    DxfText text;
    text.Section("ENTITIES").Group(0, "POLYLINE").Group(8, "0").Group(66, 1).Group(70, 64);
    text.Group(71, 4).Group(72, 1);
    for (int k = 0; k < 4; ++k) {
        text.Group(0, "VERTEX").Group(8, "0").Group(10, k % 2).Group(20, k / 2).Group(30, 0.0);
        for (const auto& [code, value] : k == 3 ? lastPoint : Groups{{70, "192"}})
            text.Group(code, value);
    }
    text.Group(0, "VERTEX").Group(8, "0");
    for (const auto& [code, value] : face)
        text.Group(code, value);
    return text.Group(0, "SEQEND").End().Text();
}

// The fuzz seed's damage: a face record's corner code turned into another
// code loses the corner, and is said where it stands. The codes an entity
// may give (handle, subclass, application groups, extended data) are no
// damage.
TEST(DxfSequenceDamage, AGroupNoVertexHoldsIsSaidWithItsLine)
{
    const Groups quad = {{70, "128"}, {71, "1"}, {72, "2"}, {73, "3"}, {74, "4"}};
    const auto changed = [&](int from, int to) {
        Groups face = quad;
        for (auto& group : face) {
            if (group.first == from)
                group.first = to;
        }
        return face;
    };
    struct Case {
        const char* what;
        std::string text;
        // Lines that hold these texts, the first met, are %0, %1, ...
        std::vector<std::string> markers;
        bool refused;
        int polygons;
        int corners;
        std::string said;
    };
    Groups withEntityGroups = {{5, "2F"}, {100, "AcDbEntity"}, {102, "{ACAD_REACTORS"}, {330, "1F"}, {102, "}"},
                               {100, "AcDbVertex"}, {91, "7"}, {1001, "APP"}, {1040, "1.5"}};
    withEntityGroups.insert(withEntityGroups.end(), quad.begin(), quad.end());
    Groups twoStray = changed(74, 78);
    twoStray.emplace_back(75, "0");
    // Inside an application group any code may stand.
    Groups inApplicationGroup = {{102, "{APP"}, {78, "1"}, {102, "}"}};
    inApplicationGroup.insert(inApplicationGroup.end(), quad.begin(), quad.end());
    const std::string strayAt = "Line %0: group 78 in a VERTEX of the POLYLINE of line 5, a code no VERTEX holds.";
    const auto faceStray = [](int code) {
        return "Line %0: group " + std::to_string(code) +
               " in a face VERTEX of the POLYLINE of line 5, a code no face VERTEX holds.";
    };
    Groups quadWithWidth = quad;
    quadWithWidth.emplace_back(40, "0.5");
    const Case cases[] = {
        {"the face whole", PolyfaceWithFace(quad), {}, false, 1, 4, ""},
        {"the face with the groups every entity may give", PolyfaceWithFace(withEntityGroups), {}, false, 1, 4, ""},
        {"a code inside an application group", PolyfaceWithFace(inApplicationGroup), {}, false, 1, 4, ""},
        {"74 made 78", PolyfaceWithFace(changed(74, 78)), {"78"}, false, 1, 3, strayAt},
        {"74 made 94", PolyfaceWithFace(changed(74, 94)), {"94"}, false, 1, 3,
         "Line %0: group 94 in a VERTEX of the POLYLINE of line 5, a code no VERTEX holds."},
        {"71 made 78", PolyfaceWithFace(changed(71, 78)), {"78"}, false, 0, 0,
         "The POLYLINE of line 5 announces 1 face (group 72) and holds 0. " + strayAt +
             " Skipped entities that give no meshes: 1 POLYLINE."},
        // Codes a VERTEX holds (widths, bulge), which a face record has no
        // use for: a 74 damaged into one loses the fourth corner.
        {"74 made 40", PolyfaceWithFace(changed(74, 40)), {"40"}, false, 1, 3, faceStray(40)},
        {"74 made 41", PolyfaceWithFace(changed(74, 41)), {"41"}, false, 1, 3, faceStray(41)},
        {"74 made 42", PolyfaceWithFace(changed(74, 42)), {"42"}, false, 1, 3, faceStray(42)},
        {"a quad with a width as well", PolyfaceWithFace(quadWithWidth), {"40"}, false, 1, 4, faceStray(40)},
        {"a point with a width", PolyfaceWithFace(quad, {{70, "192"}, {40, "0.5"}, {42, "1"}}), {}, false, 1, 4, ""},
        {"two codes no VERTEX holds", PolyfaceWithFace(twoStray), {"78"}, false, 1, 3,
         "Line %0: group 78 and 1 more group in VERTEX records of the POLYLINE of line 5, codes no VERTEX holds."},
        {"a point's 70 made 79", PolyfaceWithFace(quad, {{79, "192"}}), {"79"}, true, 0, 0,
         "Line %0: group 79 in a VERTEX of the POLYLINE of line 5, a code no VERTEX holds; the POLYLINE announces 4 "
         "points (group 71) and holds 3: which point each face names no one can tell"},
    };
    for (const Case& c : cases) {
        std::vector<long long> lines;
        for (const std::string& marker : c.markers)
            lines.push_back(LineHolding(c.text, marker));
        const std::string said = WithLines(c.said, lines);
        for (int mode = 0; mode < 3; ++mode) {
            SCOPED_TRACE(std::string(c.what) + ", mode " + std::to_string(mode));
            DxfReadFixture f;
            EXPECT_EQ(f.ReadText(c.text, mode), !c.refused);
            EXPECT_EQ(f.status.GetCode(), c.refused ? ZevStatus::kUnknownError : ZevStatus::kSuccess);
            EXPECT_EQ(std::string(f.status.GetErrorText()), said);
            if (!c.refused) {
                EXPECT_EQ(PolygonsBelow(*f.scene->GetRootNode()), c.polygons);
                EXPECT_EQ(CornersBelow(*f.scene->GetRootNode()), c.corners);
            }
        }
    }
}

// The text with the first `from` in it made `to`.
std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    return at == std::string::npos ? std::string() : text.replace(at, from.size(), to);
}

// Block "B" of one 3DFACE, then the entities given.
std::string BlockAndEntities(const DxfText& entities)
{
    DxfText text;
    text.Section("BLOCKS").Group(0, "BLOCK").Group(8, "0").Group(2, "B").Group(70, 0);
    text.Group(10, 0.0).Group(20, 0.0).Group(30, 0.0);
    text.Face({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0}}).Group(0, "ENDBLK").End();
    text.Section("ENTITIES");
    return text.Text(false) + entities.Text(false) + "0\nENDSEC\n0\nEOF\n";
}

// An INSERT of block B whose group 66 announces the records given, each an
// entity word and its text value.
DxfText InsertWithRecords(const std::vector<const char*>& words, int attributesFollow = 1)
{
    DxfText text;
    text.Group(0, "INSERT").Group(8, "0").Group(2, "B").Group(10, 0.0).Group(20, 0.0).Group(30, 0.0);
    if (attributesFollow)
        text.Group(66, attributesFollow);
    int k = 0;
    for (const std::string word : words) {
        if (word == "3DFACE") {
            text.Face({{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {1, 1, 1}});
            continue;
        }
        text.Group(0, word).Group(8, "0");
        if (word.rfind("ATTRI", 0) == 0)
            text.Group(1, "value" + std::to_string(k)).Group(2, "TAG" + std::to_string(k));
        ++k;
    }
    return text;
}

// Each owner of a sequence: what stands there besides its records and SEQEND
// is named with its line, the first and a count of the rest; it is passed
// over when a record of the sequence follows it, else the sequence ends
// before it and the pass reads it.
TEST(DxfSequenceDamage, WhatStandsInASequenceIsNamedForEveryOwner)
{
    // A polyline of the flags given and vertices of the flags given, the
    // words of its records given.
    const auto polyline = [](int flags, int first, int second, int vertexFlags, const std::vector<const char*>& words) {
        DxfText text;
        text.Section("ENTITIES").Group(0, "POLYLINE").Group(8, "0").Group(66, 1).Group(70, flags);
        if (first)
            text.Group(71, first).Group(72, second);
        int k = 0;
        for (const char* word : words) {
            text.Group(0, word).Group(8, "0").Group(10, k % 2).Group(20, k / 2).Group(30, 0.0);
            text.Group(70, vertexFlags);
            ++k;
        }
        return text.Group(0, "SEQEND").End().Text();
    };
    const std::string skippedPolyline = "Skipped entities that give no meshes: 1 POLYLINE.";
    const std::string inInsert = "in the INSERT of line %1, where only ATTRIB and SEQEND belong.";
    const std::vector<SaidCase> cases = {
        {"a 3D polyline whole", polyline(8, 0, 0, 32, {"VERTEX", "VERTEX", "VERTEX"}), {}, 0, skippedPolyline},
        {"a 3D polyline's VERTEX misspelt", polyline(8, 0, 0, 32, {"VERTEX", "VERTEY", "VERTEX"}), {{"VERTEY", 0}},
         0,
         "Line %0: \"VERTEY\" in the POLYLINE of line 5, where only VERTEX and SEQEND belong. " + skippedPolyline},
        {"a 3D polyline's two VERTEX misspelt", polyline(8, 0, 0, 32, {"VERTEY", "VERTEX", "VERTEZ", "VERTEX"}),
         {{"VERTEY", 0}}, 0,
         "Line %0: \"VERTEY\" and 1 more entity in the POLYLINE of line 5, where only VERTEX and SEQEND belong. " +
             skippedPolyline},
        {"a polygon mesh whole", polyline(16, 2, 2, 64, {"VERTEX", "VERTEX", "VERTEX", "VERTEX"}), {}, 0,
         skippedPolyline},
        {"a polygon mesh's VERTEX misspelt", polyline(16, 2, 2, 64, {"VERTEX", "VERTEX", "VERTEX", "VERTEY"}),
         {{"VERTEY", 0}}, 0,
         "The POLYLINE of line 5 announces 2 by 2 vertices (groups 71 and 72) and holds 3. Line %0: \"VERTEY\" in "
         "the POLYLINE of line 5, where only VERTEX and SEQEND belong. Skipped entities that give no meshes: 1 "
         "POLYLINE, 1 VERTEY."},
        {"an INSERT without attributes", BlockAndEntities(InsertWithRecords({}, 0)), {}, 1, ""},
        {"an INSERT with its attributes", BlockAndEntities(InsertWithRecords({"ATTRIB", "ATTRIB", "SEQEND"})), {}, 1,
         "Skipped entities that give no meshes: 2 ATTRIB."},
        {"an INSERT's first ATTRIB misspelt", BlockAndEntities(InsertWithRecords({"ATTRIX", "ATTRIB", "SEQEND"})),
         {{"ATTRIX", 0}, {"INSERT", 0}}, 1,
         "Line %0: \"ATTRIX\" " + inInsert + " Skipped entities that give no meshes: 1 ATTRIB."},
        {"an INSERT's last ATTRIB misspelt", BlockAndEntities(InsertWithRecords({"ATTRIB", "ATTRIX", "SEQEND"})),
         {{"ATTRIX", 0}, {"INSERT", 0}}, 1,
         "Line %0: \"ATTRIX\" " + inInsert + " Skipped entities that give no meshes: 1 ATTRIB, 1 ATTRIX."},
        {"an INSERT's SEQEND lost before a 3DFACE",
         BlockAndEntities(InsertWithRecords({"ATTRIB", "ATTRIB", "3DFACE"})), {{"3DFACE", 1}, {"INSERT", 0}}, 2,
         "Line %0: \"3DFACE\" " + inInsert + " Skipped entities that give no meshes: 2 ATTRIB."},
        {"an INSERT's SEQEND misspelt", BlockAndEntities(InsertWithRecords({"ATTRIB", "SEQENF"})),
         {{"SEQENF", 0}, {"INSERT", 0}}, 1,
         "Line %0: \"SEQENF\" " + inInsert + " Skipped entities that give no meshes: 1 ATTRIB, 1 SEQENF."},
        // The code 0 of the entity after the SEQEND turned into 1: that
        // entity is read as the SEQEND's groups (the INSERT's 2 and 10 as
        // well).
        {"the code 0 after an INSERT's SEQEND made 1",
         Replaced(BlockAndEntities(InsertWithRecords({"ATTRIB", "SEQEND"})
                                       .Group(0, "INSERT").Group(8, "0").Group(2, "B").Group(10, 5.0)),
                  "SEQEND\n8\n0\n0\nINSERT", "SEQEND\n8\n0\n1\nINSERT"),
         {{"INSERT", 1}, {"INSERT", 0}}, 1,
         "Line %0: group 1 and 2 more groups in the SEQEND of the INSERT of line %1, codes no SEQEND holds. Skipped "
         "entities that give no meshes: 1 ATTRIB."},
        {"the code 0 after a polyline's SEQEND made 1",
         Replaced(polyline(8, 0, 0, 32, {"VERTEX", "VERTEX"}), "SEQEND\n0\nENDSEC", "SEQEND\n1\nLINE\n8\n0\n0\nENDSEC"),
         {{"LINE", 0}}, 0, "Line %0: group 1 in the SEQEND of the POLYLINE of line 5, a code no SEQEND holds. " +
                               skippedPolyline},
    };
    ExpectSaidInEveryMode(cases);
}

// The code-0 line of a POLYLINE damaged into another code: its groups join
// the entity before, and its VERTEX records and SEQEND stand without it.
// What the entity before says of them is said, and so is the polyline lost
// with them, at the line that held its name.
TEST(DxfSequenceDamage, APolylineWhoseCodeZeroIsLostIsSaidWithItsLine)
{
    // A polyface of four points and one face; before it the entity given.
    const auto drawing = [](const std::string& before, const std::string& code) {
        DxfText text;
        text.Section("ENTITIES");
        if (before == "POLYLINE") {
            text.Group(0, "POLYLINE").Group(8, "0").Group(66, 1).Group(70, 8);
            for (int k = 0; k < 2; ++k)
                text.Group(0, "VERTEX").Group(8, "0").Group(10, k).Group(20, 0.0).Group(30, 0.0).Group(70, 32);
            text.Group(0, "SEQEND").Group(8, "0");
        } else if (before == "LINE") {
            text.Group(0, "LINE").Group(8, "0").Group(11, 1.0).Group(21, 1.0).Group(31, 0.0);
        } else {
            text.Face({{0, 0, 2}, {1, 0, 2}, {1, 1, 2}});
        }
        text.Group(0, "POLYLINE").Group(8, "0").Group(66, 1).Group(70, 64).Group(71, 4).Group(72, 1);
        for (int k = 0; k < 4; ++k)
            text.Group(0, "VERTEX").Group(8, "0").Group(10, k % 2).Group(20, k / 2).Group(30, 0.0).Group(70, 192);
        text.Group(0, "VERTEX").Group(8, "0").Group(70, 128).Group(71, 1).Group(72, 2).Group(73, 4).Group(74, 3);
        text.Group(0, "SEQEND").Group(8, "0").End();
        const std::string whole = text.Text();
        return Replaced(whole, "0\nPOLYLINE\n8\n0\n66\n1\n70\n64", code + "\nPOLYLINE\n8\n0\n66\n1\n70\n64");
    };
    const std::string lost =
        "Line %0: group 10 holds \"POLYLINE\" where a POLYLINE's code 0 belongs: the POLYLINE and its 5 VERTEX "
        "records are left out.";
    const std::vector<SaidCase> cases = {
        {"the code 0 of a polyface after a polyline made 10", drawing("POLYLINE", "10"), {{"POLYLINE", 1}, {"POLYLINE", 0}},
         0,
         "Line %0: group 10 and 4 more groups in the SEQEND of the POLYLINE of line %1, codes no SEQEND holds. " +
             lost + " Skipped entities that give no meshes: 1 POLYLINE."},
        {"the code 0 of a polyface after a line made 10", drawing("LINE", "10"), {{"POLYLINE", 0}}, 0,
         lost + " Skipped entities that give no meshes: 1 LINE."},
        {"the code 0 of a polyface after a line made 3", drawing("LINE", "3"), {{"POLYLINE", 0}}, 0,
         "Line %0: group 3 holds \"POLYLINE\" where a POLYLINE's code 0 belongs: the POLYLINE and its 5 VERTEX "
         "records are left out. Skipped entities that give no meshes: 1 LINE."},
        {"the polyface whole after a line", drawing("LINE", "0"), {}, 1,
         "Skipped entities that give no meshes: 1 LINE."},
        {"the POLYLINE record of a polyface after a 3D face dropped",
         Replaced(drawing("3DFACE", "0"), "0\nPOLYLINE\n8\n0\n66\n1\n70\n64\n71\n4\n72\n1\n", ""),
         {{"VERTEX", 0}}, 1, "Line %0: 5 VERTEX records stand outside any POLYLINE: they are left out."},
    };
    ExpectSaidInEveryMode(cases);
}

// A block is read again for each INSERT: what an INSERT inside it lost is
// said once.
TEST(DxfSequenceDamage, AnInsertsDamageInABlockIsSaidOnce)
{
    DxfText text;
    text.Section("BLOCKS").Group(0, "BLOCK").Group(8, "0").Group(2, "B").Group(70, 0);
    text.Group(10, 0.0).Group(20, 0.0).Group(30, 0.0);
    text.Face({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0}}).Group(0, "ENDBLK");
    text.Group(0, "BLOCK").Group(8, "0").Group(2, "OUTER").Group(70, 0);
    text.Group(10, 0.0).Group(20, 0.0).Group(30, 0.0);
    text.Group(0, "INSERT").Group(8, "0").Group(2, "B").Group(66, 1);
    text.Group(0, "ATTRIX").Group(1, "a").Group(0, "ATTRIB").Group(1, "b").Group(0, "SEQEND");
    text.Group(0, "ENDBLK").End();
    text.Section("ENTITIES");
    for (int k = 0; k < 3; ++k)
        text.Group(0, "INSERT").Group(8, "0").Group(2, "OUTER").Group(10, 2.0 * k);
    text.End();
    const std::string drawing = text.Text();
    const long long insert = LineHolding(drawing, "INSERT") - 1;
    const std::string said = "Line " + std::to_string(LineHolding(drawing, "ATTRIX") - 1) +
                             ": \"ATTRIX\" in the INSERT of line " + std::to_string(insert) +
                             ", where only ATTRIB and SEQEND belong. Skipped entities that give no meshes: 3 ATTRIB.";
    for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE("mode " + std::to_string(mode));
        DxfReadFixture f;
        ASSERT_TRUE(f.ReadText(drawing, mode)) << f.status.GetErrorText();
        EXPECT_EQ(std::string(f.status.GetErrorText()), said);
        EXPECT_EQ(PolygonsBelow(*f.scene->GetRootNode()), 3);
    }
}

} // namespace
