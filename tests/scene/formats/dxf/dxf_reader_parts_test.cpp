// The reader's block and line operations called on their own, outside a
// whole read.
#include "dxf_test_support.h"

#include "scene/formats/dxf/dxf_accumulator.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

const std::vector<std::vector<double>> kDxfPartsTriangle = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 1, 0}};

// A reader over the drawing, for operations called one by one.
class DxfPartsFixture : public DxfReadFixture {
public:
    // Only opens the drawing, so the reader stands before its first group: a test then either runs
    // Read or steps on with SkipTo. A failed open is recorded without ending the test. The fixture
    // owns the reader, and a second call would destroy the one returned before.
    DxfFileReader& Open(const std::string& text)
    {
        const std::string path = folder.Sub("parts.dxf");
        ScratchFolder::WriteFile(path, text);
        reader = std::make_unique<DxfFileReader>(*manager, 0, status);
        reader->SetIOSettings(settings);
        EXPECT_TRUE(reader->FileOpen(path.c_str()));
        return *reader;
    }
    // Reads groups up to and including the code-0 group named entity.
    bool SkipTo(const char* entity)
    {
        int code = 0;
        char value[DxfGroupReader::kLineSize];
        while (reader->ReadGroup(code, value)) {
            // The text counts only under code 0, since a name or a layer in another group may hold
            // the same word. On a match the reader stands just behind the entity's name, where
            // ReadLine is called.
            if (code == 0 && std::strcmp(value, entity) == 0)
                return true;
        }
        return false;
    }
    // Takes the group off the reader and gives it as code, space and value, such as "0 3DFACE", or
    // "none" when no group can be read.
    std::string NextGroup()
    {
        int code = 0;
        char value[DxfGroupReader::kLineSize];
        return reader->ReadGroup(code, value) ? std::to_string(code) + " " + value : "none";
    }

    // A derived class's members are destroyed before its base's, so the reader goes before the
    // status it was made with.
    std::unique_ptr<DxfFileReader> reader;
};

std::vector<double> DxfPartsPoint(const ZevVector4& p) { return {p[0], p[1], p[2]}; }

} // namespace

TEST(DxfReaderParts, ReadBlockNodeBuildsTheBlockWithAnIdentityTransform)
{
    DxfPartsFixture f;
    DxfText text;
    // The base point and the insert's placement play no part here.
    text.Section("BLOCKS").Group(0, "BLOCK").Group(2, "Chair").Group(10, 5.0).Group(20, 6.0).Group(30, 7.0);
    text.Face(kDxfPartsTriangle).Group(0, "ENDBLK").End();
    text.Section("ENTITIES").Group(0, "INSERT").Group(2, "Chair").Group(10, 1.0).Group(50, 30.0).End();
    DxfFileReader& reader = f.Open(text.Text());
    ASSERT_TRUE(reader.Read(f.scene));
    // A holder of its own keeps what this call builds apart from what the whole read has already
    // placed under the root.
    ZevNode* holder = ZevNode::Create(f.scene, "holder");
    f.scene->GetRootNode()->AddChild(holder);

    ASSERT_TRUE(reader.ReadBlockNode(holder, "Chair"));
    ASSERT_EQ(f.ChildNames(holder), std::vector<std::string>{"Chair"});
    ZevNode* block = holder->GetChild(0);
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(block->LclTranslation.Get()[axis], 0.0) << axis;
        EXPECT_EQ(block->LclRotation.Get()[axis], 0.0) << axis;
        EXPECT_EQ(block->LclScaling.Get()[axis], 1.0) << axis;
    }
    ZevMesh* mesh = block->GetMesh();
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetControlPointsCount(), 3);
    EXPECT_EQ(mesh->GetPolygonCount(), 1);
    // The face's corners in the drawing's order.
    EXPECT_EQ(DxfPartsPoint(mesh->GetControlPoints()[0]), (std::vector<double>{0, 0, 0}));
    // The drawing's corner (1, 1, 0) is stored as (x, z, -y), which gives (1, 0, -1).
    EXPECT_EQ(DxfPartsPoint(mesh->GetControlPoints()[2]), (std::vector<double>{1, 0, -1}));
}

TEST(DxfReaderParts, ReadBlockNodeRefusesUnknownBlocksAndMissingParents)
{
    DxfPartsFixture f;
    DxfText text;
    text.Section("BLOCKS").Group(0, "BLOCK").Group(2, "Chair").Face(kDxfPartsTriangle).Group(0, "ENDBLK").End();
    DxfFileReader& reader = f.Open(text.Text());
    ASSERT_TRUE(reader.Read(f.scene)); // no entities: nothing placed
    ZevNode* root = f.scene->GetRootNode();
    // Counted after the read, so the comparison below sees only what the refused calls would add.
    const int children = root->GetChildCount();
    EXPECT_FALSE(reader.ReadBlockNode(root, "Table"));
    EXPECT_FALSE(reader.ReadBlockNode(nullptr, "Chair"));
    EXPECT_FALSE(reader.ReadBlockNode(root, nullptr));
    EXPECT_EQ(root->GetChildCount(), children);
    // The known block still reads after the refusals.
    EXPECT_TRUE(reader.ReadBlockNode(root, "Chair"));
    EXPECT_EQ(root->GetChildCount(), children + 1);
}

TEST(DxfReaderParts, ReadLineAddsTwoPointsAndAClosedThreeCornerEntryAndStopsAtTheNextEntity)
{
    DxfPartsFixture f;
    DxfText text;
    text.Section("ENTITIES").Group(0, "LINE").Group(8, "0").Group(10, 1.0).Group(20, 2.0).Group(30, 3.0);
    text.Group(11, 1.0).Group(21, 2.0).Group(31, 3.0).Group(62, 5);
    text.Face(kDxfPartsTriangle).End();
    f.Open(text.Text());
    ASSERT_TRUE(f.SkipTo("LINE"));
    DxfAccumulator lines;
    lines.indexed = true;
    ASSERT_TRUE(f.reader->ReadLine(lines));
    // A zero-length line keeps both ends: lines never weld.
    ASSERT_EQ(lines.points.GetCount(), 2);
    EXPECT_EQ(DxfPartsPoint(lines.points[0]), (std::vector<double>{1, 3, -2}));
    EXPECT_EQ(DxfPartsPoint(lines.points[1]), (std::vector<double>{1, 3, -2}));
    // An accumulator's faces start with two integers, as the next test shows, and one line adds
    // five: 2 + 5 = 7. The second integer is 1 after this one entry.
    ASSERT_EQ(lines.faces.GetCount(), 7);
    EXPECT_EQ(lines.faces[1], 1);
    const std::vector<int> entry(lines.faces.begin() + 2, lines.faces.end());
    // Three corners, colour 5 from group 62, then points 0, 1 and back to 0, which closes the
    // line.
    EXPECT_EQ(entry, (std::vector<int>{3, 5, 0, 1, 0}));
    // The group that ended the line is still there to be read, so a caller going through the
    // entities does not lose the next one.
    EXPECT_EQ(f.NextGroup(), "0 3DFACE");
}

TEST(DxfReaderParts, ReadLineAtTheEndOfTheDrawingAddsNothing)
{
    DxfPartsFixture f;
    // The line's groups run to the end of the file: no entity ends it.
    f.Open("0\nLINE\n10\n1\n11\n2\n");
    ASSERT_TRUE(f.SkipTo("LINE"));
    DxfAccumulator lines;
    EXPECT_FALSE(f.reader->ReadLine(lines));
    EXPECT_EQ(lines.points.GetCount(), 0);
    // Just the two integers a fresh accumulator holds: the coordinates read before the file ended
    // leave no half-built entry.
    EXPECT_EQ(lines.faces.GetCount(), 2);
}
