// Windings kept through every grouping and through the writer, faces with
// a repeated corner, blocks found by name, bounded block expansion and the
// count of entities that give no meshes.
#include "dxf_test_support.h"
#include "tests/scene/core/polygons_below.h"
#include "tests/scene/formats/closed_box_mesh.h"

#include "scene/formats/dxf/dxf_file_writer.h"
#include "scene/geometry/zev_surface_material.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace {

using Point = std::array<double, 3>;

// The three ObjectDerivation values that DxfReadFixture::Read takes: by layer, by entity, by
// block.
constexpr int kModes[] = {0, 1, 2};

// Goes from the polygon's corner to its control point index and then through the node's global
// transform, so points placed by a block insertion or a parent node compare directly with the
// drawing's coordinates.
Point GlobalCorner(ZevNode& node, int polygon, int corner)
{
    ZevMesh& mesh = *node.GetMesh();
    const ZevVector4 p = node.EvaluateGlobalTransform().TransformPoint(
        mesh.GetControlPoints()[mesh.GetPolygonVertex(polygon, corner)]);
    return {p[0], p[1], p[2]};
}

// Every polygon below node, as global corners in the polygon's order.
void CollectPolygons(ZevNode& node, std::vector<std::vector<Point>>& polygons)
{
    // The node's own polygons come before those of its children, and children follow in order.
    // Tests that index into the list rely on this fixed order.
    if (ZevMesh* mesh = node.GetMesh()) {
        for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
            std::vector<Point> corners;
            for (int k = 0; k < mesh->GetPolygonSize(p); ++k)
                corners.push_back(GlobalCorner(node, p, k));
            polygons.push_back(corners);
        }
    }
    for (int i = 0; i < node.GetChildCount(); ++i)
        CollectPolygons(*node.GetChild(i), polygons);
}

// Cross product of the edges from corner 0 to corners 1 and 2, not scaled to length one, as
// callers use only its sign. For the square (0,0,0), (2,0,0), (2,2,0) it gives (0,0,4); the
// reverse order gives a negative z. It needs at least three corners.
Point Normal(const std::vector<Point>& c)
{
    const Point a{c[1][0] - c[0][0], c[1][1] - c[0][1], c[1][2] - c[0][2]};
    const Point b{c[2][0] - c[0][0], c[2][1] - c[0][1], c[2][2] - c[0][2]};
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// The same corners in the same turning order, from any starting corner.
bool SameCycle(const std::vector<Point>& a, const std::vector<Point>& b)
{
    if (a.size() != b.size())
        return false;
    // Tries each corner of b as the partner of a[0] and walks both lists forward, wrapping round
    // in b. With b = p,q,r,s the list q,r,s,p matches at start 1, while s,r,q,p matches at no
    // start when the corners differ. Two empty lists count as different, since no start is tried.
    for (size_t start = 0; start < b.size(); ++start) {
        bool same = true;
        for (size_t k = 0; k < a.size() && same; ++k) {
            // The tolerance is wide enough for coordinates that went through a drawing written
            // with six decimals.
            for (int i = 0; i < 3; ++i)
                same = same && std::abs(a[k][i] - b[(start + k) % b.size()][i]) < 1e-5;
        }
        if (same)
            return true;
    }
    return false;
}

// The same corners in the same order, each within 1e-9.
bool SameCorners(const std::vector<Point>& a, const std::vector<Point>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t k = 0; k < a.size(); ++k) {
        for (int i = 0; i < 3; ++i) {
            if (std::abs(a[k][i] - b[k][i]) > 1e-9)
                return false;
        }
    }
    return true;
}

// Appends one polyface POLYLINE to a copy of the text, so the caller's own text stays as it was.
// Faces name points by one-based number in the order given, and a negative number names the same
// point as its positive.
DxfText Polyface(DxfText text, const std::vector<Point>& points, const std::vector<std::vector<int>>& faces)
{
    // Flag 64 marks the POLYLINE as a polyface. Its VERTEX records then come in two kinds told
    // apart by their own flag: 192 (128 + 64) carries a position, 128 alone is a face record. The
    // positions go first, so the numbers in the faces refer to points already listed.
    text.Group(0, "POLYLINE").Group(8, "0").Group(66, 1).Group(70, 64);
    for (const Point& p : points)
        text.Group(0, "VERTEX").Group(8, "0").Group(10, p[0]).Group(20, p[1]).Group(30, p[2]).Group(70, 192);
    for (const auto& face : faces) {
        text.Group(0, "VERTEX").Group(8, "0").Group(70, 128);
        // The corner numbers take codes 71, 72, 73 and 74, so a face has room for four.
        for (size_t k = 0; k < face.size(); ++k)
            text.Group(71 + static_cast<int>(k), face[k]);
    }
    return text.Group(0, "SEQEND");
}

// States one square in three ways, as a 3DFACE, as a polyface and as a face inside an inserted
// block, and expects the same single polygon from each in all three modes. The order of the
// corners is what decides which side is the front.
TEST(DxfWinding, FacesAndPolyfacesTurnAsTheDrawingSaysInEveryGrouping)
{
    // Counter-clockwise seen from +Z of the drawing: the face looks up,
    // and the scene below the reference node sees the drawing's axes.
    const std::vector<Point> square = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}};
    DxfText face;
    face.Section("ENTITIES").Face({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}).End();
    DxfText polyface = Polyface(DxfText().Section("ENTITIES"), square, {{1, 2, 3, 4}}).End();
    DxfText block;
    block.Section("BLOCKS").Group(0, "BLOCK").Group(2, "Q").Group(10, 0.0).Group(20, 0.0).Group(30, 0.0);
    block.Face({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}).Group(0, "ENDBLK").End();
    // The INSERT gives no position, scale or rotation, so the block's corners must arrive with the
    // coordinates they have in the block.
    block.Section("ENTITIES").Group(0, "INSERT").Group(2, "Q").End();
    const std::pair<const char*, std::string> drawings[] = {
        {"3DFACE", face.Text()}, {"polyface", polyface.Text()}, {"block", block.Text()}};
    for (const auto& [what, text] : drawings) {
        for (const int mode : kModes) {
            DxfReadFixture f;
            ASSERT_TRUE(f.ReadText(text, mode)) << what << " mode " << mode;
            std::vector<std::vector<Point>> polygons;
            CollectPolygons(*f.scene->GetRootNode(), polygons);
            ASSERT_EQ(polygons.size(), 1u) << what << " mode " << mode;
            // The starting corner may differ here; only the corners and their turning order count.
            // The normal below then checks the direction on its own: it must look along +Z.
            EXPECT_TRUE(SameCycle(polygons[0], square)) << what << " mode " << mode;
            const Point n = Normal(polygons[0]);
            EXPECT_GT(n[2], 0.0) << what << " mode " << mode;
        }
    }
}

// Holds the scene that is written out. Reading back happens in a separate DxfReadFixture with its
// own manager, so nothing of the source scene can leak into the result.
class DxfRoundTrip : public ::testing::Test {
protected:
    DxfRoundTrip()
    {
        manager = ZevManager::Create();
        scene = ZevScene::Create(manager, "scene");
    }
    ~DxfRoundTrip() override { manager->Destroy(); }

    // The closed box with one red material.
    ZevNode* Box()
    {
        ZevNode* node = AddClosedBoxNode(scene, "box");
        ZevMesh* mesh = node->GetMesh();
        ZevSurfaceLambert* red = ZevSurfaceLambert::Create(scene, "red");
        red->Diffuse.Set(ZevDouble3(1, 0, 0));
        // One material for the whole mesh: all polygons share the entry that AddMaterial fills
        // next.
        mesh->InitMaterialIndices(ZevLayerElement::AllSame);
        mesh->AddMaterial(red, 0, node, false);
        return node;
    }

    ZevManager* manager;
    ZevScene* scene;
    ZevStatus status;
    ScratchFolder folder;
};

// Writes the box once and reads the same file in each mode, comparing global corners so that the
// different node trees of the three groupings do not matter.
TEST_F(DxfRoundTrip, AMeshWrittenAndReadBackKeepsItsGlobalCornersWindingAndMaterialInEveryGrouping)
{
    Box();
    const std::string path = folder.Sub("box.dxf");
    {
        // The inner scope ends the writer before a reader opens the file.
        DxfFileWriter writer(*manager, 0, status);
        ASSERT_TRUE(writer.FileCreate(path.c_str()));
        ASSERT_TRUE(writer.Write(scene));
        ASSERT_TRUE(writer.FileClose());
    }
    std::vector<std::vector<Point>> written;
    CollectPolygons(*scene->GetRootNode(), written);
    // Twelve triangles, two for each side of the box. The centre computed further down relies on
    // polygons of three corners.
    ASSERT_EQ(written.size(), 12u);
    for (const int mode : kModes) {
        DxfReadFixture f;
        ASSERT_TRUE(f.Read(path, mode)) << mode;
        std::vector<std::vector<Point>> read;
        CollectPolygons(*f.scene->GetRootNode(), read);
        ASSERT_EQ(read.size(), written.size()) << mode;
        // Polygon p is compared with polygon p, so the order of the polygons has to survive as
        // well as their windings.
        for (size_t p = 0; p < read.size(); ++p)
            EXPECT_TRUE(SameCycle(read[p], written[p])) << "mode " << mode << " polygon " << p;
        // The box still faces out: the normal of every face points away
        // from the centre of its corners.
        Point centre{0, 0, 0};
        // Each of the 12 * 3 = 36 corners adds 1/36 of itself. Corners shared by more triangles
        // weigh more, which does no harm: a weighted average of a box's corners still lies inside
        // the box.
        for (const auto& polygon : read) {
            for (const Point& q : polygon) {
                for (int i = 0; i < 3; ++i)
                    centre[i] += q[i] / (3.0 * read.size());
            }
        }
        for (const auto& polygon : read) {
            const Point n = Normal(polygon);
            double outward = 0.0;
            // The dot product of the normal with the way from the centre to corner 0. It is
            // positive when the face looks outward, and another corner of the same triangle would
            // give the same value, as it lies in the same plane.
            for (int i = 0; i < 3; ++i)
                outward += n[i] * (polygon[0][i] - centre[i]);
            EXPECT_GT(outward, 0.0) << mode;
        }
        ZevNode* node = f.Reference()->GetChild(0);
        ASSERT_EQ(node->GetMaterialCount(), 1) << mode;
        // The drawing carries a colour index rather than the colour itself. Pure red is index 1
        // and comes back exactly, which allows the comparison without a tolerance.
        const ZevDouble3 diffuse = static_cast<ZevSurfaceLambert*>(node->GetMaterial(0))->Diffuse.Get();
        EXPECT_EQ((std::vector<double>{diffuse[0], diffuse[1], diffuse[2]}), (std::vector<double>{1, 0, 0})) << mode;
    }
}

// Covers 3DFACE corners and polyface numbers alike: repeats are dropped, the first of equal
// corners keeps its place, and what is left with fewer than three is no polygon but is mentioned
// in the status text.
TEST(DxfFaces, AFaceWithOneCornerRepeatedKeepsItsDistinctCornersInOrder)
{
    const Point a{0, 0, 0}, b{1, 0, 0}, c{1, 1, 0}, d{0, 1, 0};
    struct Case {
        std::vector<Point> corners;
        std::vector<Point> kept;
    };
    // Each case gives the corners written and those expected. In a,b,c,a the closing repeat goes
    // and a stays first; a,a,b,b leaves only two distinct corners and so no polygon.
    const Case cases[] = {
        {{a, a, b, c}, {a, b, c}}, {{a, b, b, c}, {a, b, c}}, {{a, b, c, c}, {a, b, c}},
        {{a, b, c, a}, {a, b, c}}, {{a, b, c, d}, {a, b, c, d}}, {{a, a, b, b}, {}}, {{a, a, a, a}, {}},
    };
    for (const Case& test : cases) {
        std::vector<std::vector<double>> corners;
        for (const Point& p : test.corners)
            corners.push_back({p[0], p[1], p[2]});
        for (const int mode : kModes) {
            DxfReadFixture f;
            ASSERT_TRUE(f.ReadText(DxfText().Section("ENTITIES").Face(corners).End().Text(), mode));
            std::vector<std::vector<Point>> polygons;
            CollectPolygons(*f.scene->GetRootNode(), polygons);
            if (test.kept.empty()) {
                // A face of fewer than three distinct corners is no polygon:
                // left out, and said.
                EXPECT_TRUE(polygons.empty()) << "mode " << mode;
                EXPECT_EQ(std::string(f.status.GetErrorText()),
                          "Line 5: a 3DFACE of fewer than three distinct corners, left out.")
                    << "mode " << mode;
                continue;
            }
            EXPECT_EQ(std::string(f.status.GetErrorText()), "") << "mode " << mode;
            ASSERT_EQ(polygons.size(), 1u) << "mode " << mode << " corners " << test.kept.size();
            // SameCorners and not SameCycle: the starting corner must be kept too.
            EXPECT_TRUE(SameCorners(polygons[0], test.kept)) << "mode " << mode << " corners " << test.kept.size();
        }
    }
    // Several such faces are said once, the first with its line.
    for (const int mode : kModes) {
        // Two distinct corners, each given twice.
        const std::vector<std::vector<double>> line = {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, 0}};
        const std::vector<std::vector<double>> square = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        DxfReadFixture f;
        ASSERT_TRUE(f.ReadText(DxfText().Section("ENTITIES").Face(square).Face(line).Face(line).Face(line).End().Text(),
                               mode));
        EXPECT_EQ(PolygonsBelow(*f.scene->GetRootNode()), 1) << "mode " << mode;
        EXPECT_EQ(std::string(f.status.GetErrorText()),
                  "Line 33: a 3DFACE and 2 more of fewer than three distinct corners, left out.")
            << "mode " << mode;
    }
    // A polyface record naming one point twice keeps its three points too;
    // one naming two (a corner number damaged into its neighbour's) is left
    // out and said, the first with its numbers.
    DxfText text = Polyface(DxfText().Section("ENTITIES"), {a, b, c}, {{1, 1, 2, 3}, {1, 2, 2, 2}, {-3, 3, 1}}).End();
    // The records are 1,1,2,3, which keeps a,b,c; then 1,2,2,2 and -3,3,1, which name two points
    // each, as -3 and 3 are the same point.
    for (const int mode : kModes) {
        DxfReadFixture f;
        ASSERT_TRUE(f.ReadText(text.Text(), mode));
        std::vector<std::vector<Point>> polygons;
        CollectPolygons(*f.scene->GetRootNode(), polygons);
        ASSERT_EQ(polygons.size(), 1u) << mode;
        EXPECT_TRUE(SameCorners(polygons[0], {a, b, c})) << mode;
        EXPECT_EQ(std::string(f.status.GetErrorText()),
                  "Line 63: a face VERTEX and 1 more of the POLYLINE of line 5 name fewer than three distinct points "
                  "(1, 2, 2, 2 the first), left out.")
            << mode;
    }
}

// The two block sizes tell which definition an INSERT picked: corner 1 lies at x = 5 in the large
// one and at x = 1 in the small one.
TEST(DxfBlocks, BlocksAreFoundByNameWhereverTheyStandAndTheFirstOfANameCounts)
{
    // The last corner is repeated, so each of these faces reads as a triangle.
    const std::vector<std::vector<double>> small = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}};
    const std::vector<std::vector<double>> large = {{0, 0, 0}, {5, 0, 0}, {0, 5, 0}, {0, 5, 0}};
    DxfText before;
    before.Section("BLOCKS").Group(0, "BLOCK").Group(2, "Z").Face(small).Group(0, "ENDBLK");
    before.Group(0, "BLOCK").Group(2, "A").Face(large).Group(0, "ENDBLK");
    // A second block named A, small where the first is large. If it replaced the first, the x = 5
    // below would become 1.
    before.Group(0, "BLOCK").Group(2, "A").Face(small).Group(0, "ENDBLK").End();
    before.Section("ENTITIES").Group(0, "INSERT").Group(2, "A").Group(0, "INSERT").Group(2, "Z").End();
    // A BLOCKS section after the entities is found as well.
    DxfText after;
    after.Section("ENTITIES").Group(0, "INSERT").Group(2, "A").Group(0, "INSERT").Group(2, "Z").End();
    after.Section("BLOCKS").Group(0, "BLOCK").Group(2, "A").Face(large).Group(0, "ENDBLK");
    after.Group(0, "BLOCK").Group(2, "Z").Face(small).Group(0, "ENDBLK").End();
    for (const DxfText* text : {&before, &after}) {
        DxfReadFixture f;
        ASSERT_TRUE(f.ReadText(text->Text(), 2));
        // Nodes follow the order of the INSERTs, not that of the blocks, where Z stands before A
        // in the first drawing.
        ASSERT_EQ(f.ChildNames(), (std::vector<std::string>{"A", "Z"}));
        std::vector<std::vector<Point>> polygons;
        CollectPolygons(*f.scene->GetRootNode(), polygons);
        ASSERT_EQ(polygons.size(), 2u);
        EXPECT_TRUE(SameCorners({polygons[0][1]}, {Point{5, 0, 0}}));
        EXPECT_TRUE(SameCorners({polygons[1][1]}, {Point{1, 0, 0}}));
    }
}

// Counts the node itself too, so a bare root gives 1.
int NodesBelow(ZevNode& node)
{
    int count = 1;
    for (int i = 0; i < node.GetChildCount(); ++i)
        count += NodesBelow(*node.GetChild(i));
    return count;
}

// The limit must look at how many blocks the insertions place in the end, not at how many entities
// the file holds: the short nested drawing is refused, while the one with two thousand INSERTs
// passes.
TEST(DxfBlocks, InsertionsThatDoubleEveryLevelAreRefusedWhileManyPlainInsertsRead)
{
    // Sixteen levels, each block inserting the one below twice: 65,535
    // blocks placed from a drawing of a hundred entities.
    DxfText nested;
    nested.Section("BLOCKS");
    const int levels = 16;
    for (int level = 0; level < levels; ++level) {
        nested.Group(0, "BLOCK").Group(2, "L" + std::to_string(level)).Face({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}});
        // The last level inserts nothing, which ends the chain. Level n is placed 2^n times, so
        // L15 alone comes to 32,768 placements and all levels together to 2^16 - 1.
        if (level + 1 < levels) {
            for (int twice = 0; twice < 2; ++twice)
                nested.Group(0, "INSERT").Group(2, "L" + std::to_string(level + 1)).Group(10, twice * 1.0);
        }
        nested.Group(0, "ENDBLK");
    }
    nested.End().Section("ENTITIES").Group(0, "INSERT").Group(2, "L0").End();
    for (const int mode : kModes) {
        DxfReadFixture f;
        EXPECT_FALSE(f.ReadText(nested.Text(), mode)) << mode;
        EXPECT_EQ(f.status.GetCode(), 1) << mode;
        EXPECT_NE(std::string(f.status.GetErrorText()).find("Block insertions place more than"), std::string::npos)
            << f.status.GetErrorText();
        // Refused from the index, before any block is built.
        EXPECT_LT(NodesBelow(*f.scene->GetRootNode()), 10) << mode;
    }
    // One block placed two thousand times is what drawings do: it reads.
    DxfText plain;
    plain.Section("BLOCKS").Group(0, "BLOCK").Group(2, "P").Face({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}});
    plain.Group(0, "ENDBLK").End().Section("ENTITIES");
    // The copies stand 2 apart along X, so the triangles, one unit wide, do not touch.
    for (int i = 0; i < 2000; ++i)
        plain.Group(0, "INSERT").Group(2, "P").Group(10, i * 2.0);
    plain.End();
    DxfReadFixture f;
    ASSERT_TRUE(f.ReadText(plain.Text(), 2)) << f.status.GetErrorText();
    // Grouped by block, each INSERT gives a node of its own below the reference node.
    EXPECT_EQ(f.ChildNames().size(), 2000u);
}

// The reader goes on past entities it cannot turn into meshes and sums them up in one line of
// status text, without setting an error.
TEST(DxfSkipped, EntitiesThatGiveNoMeshesAreCountedByKindOnce)
{
    DxfText text;
    text.Section("ENTITIES");
    for (int i = 0; i < 2; ++i)
        text.Group(0, "LINE").Group(8, "0").Group(10, 0.0).Group(20, 0.0).Group(11, 1.0).Group(21, 1.0);
    // TEXT stands before LWPOLYLINE in the drawing, but the expected message names the kinds in
    // alphabetical order.
    text.Group(0, "TEXT").Group(8, "0").Group(1, "label");
    text.Group(0, "LWPOLYLINE").Group(8, "0").Group(90, 2).Group(10, 0.0).Group(20, 0.0).Group(10, 1.0).Group(20, 0.0);
    // A 2D polyline: its vertices give no faces.
    text.Group(0, "POLYLINE").Group(8, "0").Group(66, 1).Group(70, 1);
    for (int i = 0; i < 3; ++i)
        text.Group(0, "VERTEX").Group(8, "0").Group(10, i * 1.0).Group(20, 0.0).Group(70, 0);
    text.Group(0, "SEQEND").End();
    for (const int mode : kModes) {
        DxfReadFixture f;
        ASSERT_TRUE(f.ReadText(text.Text(), mode)) << mode;
        EXPECT_TRUE(f.ChildNames().empty()) << mode;
        EXPECT_FALSE(f.status.IsError());
        // The POLYLINE counts as one entity; its three VERTEX records and the SEQEND are not
        // listed as kinds of their own.
        EXPECT_STREQ(f.status.GetErrorText(), "Skipped entities that give no meshes: 2 LINE, 1 LWPOLYLINE, 1 POLYLINE, 1 TEXT.");
    }
    // Faces alone leave the status plain.
    DxfReadFixture f;
    ASSERT_TRUE(f.ReadText(DxfText().Section("ENTITIES").Face({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 1, 0}}).End().Text(), 0));
    EXPECT_STREQ(f.status.GetErrorText(), "");
}

} // namespace
