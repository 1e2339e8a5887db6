// Geometry records field by field: polygon and line index encoding, pivots,
// surface forms by version, the counts a record must hold, and what a
// record that breaks them leaves behind.

#include "tests/scene/formats/zev7/zev7_crafted_file_support.h"

#include "scene/geometry/zev_line.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_nurbs_surface.h"
#include "scene/geometry/zev_patch.h"

#include <vector>

namespace {

// Checks how geometry records are written and read, and what remains of a shape when its record is
// malformed. Tests either build a scene through the API and write it, or let CraftGeometry place
// hand-written fields in a file, and most then read the result with ReadBack and look up the
// object named "shape". A read can report an error in lastStatus and still return a scene, so the
// refusal tests check both the status and the emptied shape. Each scene read is destroyed by the
// test that asked for it.
class Zev7GeometryRecordsTest : public Zev7CraftedFileTest {
protected:
    static void Two(ZevStreamFieldFile& file, const char* name, int first, int second)
    {
        file.FieldWriteBegin(name);
        file.FieldWriteInt(first);
        file.FieldWriteInt(second);
        file.FieldWriteEnd();
    }

    static void Names(ZevStreamFieldFile& file, const char* name, const char* first, const char* second)
    {
        file.FieldWriteBegin(name);
        file.FieldWriteString(first);
        file.FieldWriteString(second);
        file.FieldWriteEnd();
    }

    // A 2 x 3 grid of order 2 whose "Points" holds the given number of values.
    static void NurbsGrid(ZevStreamFieldFile& file, const char* orderField, int pointValues)
    {
        // Two by three control points of four values each make 24, the pointValues that fits;
        // another number gives a record that contradicts its own dimensions.
        Two(file, orderField, 2, 2);
        Two(file, "Dimensions", 2, 3);
        Doubles(file, "Points", std::vector<double>(pointValues, 1.0));
    }

    ZevScene* ReadBack(const std::string& path)
    {
        // EXPECT is used because ASSERT cannot return from a function with a result. Callers must
        // therefore test for null themselves before using the scene, and they own it afterwards.
        ZevScene* read = ReadScene(path);
        EXPECT_NE(read, nullptr) << lastStatus.GetErrorText();
        return read;
    }

    static std::vector<int> PolygonSizes(const ZevMesh& mesh)
    {
        std::vector<int> sizes;
        for (int p = 0; p < mesh.GetPolygonCount(); ++p)
            sizes.push_back(mesh.GetPolygonSize(p));
        return sizes;
    }
};

TEST_F(Zev7GeometryRecordsTest, PolygonsEndAtTheirComplementedLastVertex)
{
    ZevMesh* mesh = ZevMesh::Create(scene, "shape");
    mesh->InitControlPoints(6);
    // The polygons share vertex 2, once as the last vertex and once as the first, so the same
    // index has to be written in both its forms.
    for (const std::vector<int>& polygon : {std::vector<int>{0, 1, 2}, std::vector<int>{2, 3, 4, 5}}) {
        mesh->BeginPolygon();
        for (int vertex : polygon)
            mesh->AddPolygon(vertex);
        mesh->EndPolygon();
    }
    ZevNode* node = ZevNode::Create(scene, "holder");
    scene->GetRootNode()->AddChild(node);
    node->SetNodeAttribute(mesh);
    const std::string path = (scratch / "polygons.zev").string();
    ASSERT_EQ(WriteScene(scene, path, "ZEV201900", 0), "");
    // The last vertex v of a polygon is written as -v - 1, which marks the end without a separate
    // size list: 0,1,2 becomes 0,1,-3 and 2,3,4,5 becomes 2,3,4,-6. Subtracting one keeps vertex 0
    // distinguishable, as -1.
    EXPECT_NE(test_support::ReadFileBytes(path).find("a: 0,1,-3,2,3,4,-6"), std::string::npos)
        << test_support::ReadFileBytes(path);
    ZevScene* read = ReadBack(path);
    ASSERT_NE(read, nullptr);
    const ZevMesh* back = ZevMesh::Cast(FindIn(read, "shape"));
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(PolygonSizes(*back), (std::vector<int>{3, 4}));
    // The seven entries are the three and four vertices of the two polygons, with the end marks
    // undone.
    EXPECT_EQ(std::vector<int>(back->GetPolygonVertices(), back->GetPolygonVertices() + 7),
              (std::vector<int>{0, 1, 2, 2, 3, 4, 5}));
    read->Destroy();
}

TEST_F(Zev7GeometryRecordsTest, PivotMovesTheWrittenVertices)
{
    ZevMesh* mesh = ZevMesh::Create(scene, "shape");
    mesh->InitControlPoints(1);
    // The point has w 0, yet the pivot's translation must still apply to it, as the sums below
    // show.
    mesh->SetControlPointAt(ZevVector4(1.0, 2.0, 3.0, 0.0), 0);
    ZevAffineMatrix pivot;
    pivot.SetTranslation(ZevVector4(10.0, 20.0, 30.0, 1.0));
    mesh->SetPivot(pivot);
    ZevNode* node = ZevNode::Create(scene, "holder");
    scene->GetRootNode()->AddChild(node);
    node->SetNodeAttribute(mesh);
    const std::string path = (scratch / "pivot.zev").string();
    ASSERT_EQ(WriteScene(scene, path), "");
    ZevScene* read = ReadBack(path);
    ASSERT_NE(read, nullptr);
    const ZevMesh* back = ZevMesh::Cast(FindIn(read, "shape"));
    ASSERT_NE(back, nullptr);
    const ZevVector4 point = back->GetControlPointAt(0);
    // The file holds the moved point, 1 + 10, 2 + 20 and 3 + 30, so the pivot's effect survives in
    // the vertices themselves.
    EXPECT_DOUBLE_EQ(point[0], 11.0);
    EXPECT_DOUBLE_EQ(point[1], 22.0);
    EXPECT_DOUBLE_EQ(point[2], 33.0);
    read->Destroy();
}

struct Zev7FormCase {
    const char* subtype;
    int version;
    int expectedForm;
};

TEST_F(Zev7GeometryRecordsTest, ClosedIsPeriodicOnlyForOldNurbs)
{
    // The same word gives type 0 in a Nurb record of version 100, but type 1 in a Nurb record of
    // version 200 and in a NurbsSurface record of version 100. Both the record's kind and its
    // version therefore decide.
    const Zev7FormCase cases[] = {
        {"Nurb", 100, 0},
        {"Nurb", 200, 1},
        {"NurbsSurface", 100, 1},
    };
    for (const Zev7FormCase& c : cases) {
        const bool surface = std::string(c.subtype) == "NurbsSurface";
        const std::string path = CraftGeometry("form.zev", c.subtype, [&](ZevStreamFieldFile& file) {
            file.FieldWriteNamedInt(surface ? "NurbsSurfaceVersion" : "NurbVersion", c.version);
            // U and V spell the word with different capitals, and both have to come back as the
            // same type.
            Names(file, "Form", "Closed", "closed");
            NurbsGrid(file, surface ? "NurbsSurfaceOrder" : "NurbOrder", 24);
        });
        ZevScene* read = ReadBack(path);
        ASSERT_NE(read, nullptr);
        ZevObject* shape = FindIn(read, "shape");
        if (surface) {
            ASSERT_NE(ZevNurbsSurface::Cast(shape), nullptr);
            EXPECT_EQ(ZevNurbsSurface::Cast(shape)->GetNurbsUType(), c.expectedForm);
            EXPECT_EQ(ZevNurbsSurface::Cast(shape)->GetNurbsVType(), c.expectedForm);
        } else {
            ASSERT_NE(ZevNurbs::Cast(shape), nullptr);
            EXPECT_EQ(ZevNurbs::Cast(shape)->GetNurbsUType(), c.expectedForm) << c.version;
            // 24 values at four a point give the 2 x 3 grid its six points.
            EXPECT_EQ(ZevNurbs::Cast(shape)->GetControlPointsCount(), 6);
        }
        read->Destroy();
    }
}

TEST_F(Zev7GeometryRecordsTest, PointCountsOutOfStepWithTheDimensionsLeaveTheSurfaceEmpty)
{
    struct Case {
        int uCount, vCount, values;
    };
    // Products past 32 bits must not wrap into a small count.
    for (const Case& c : {Case{2, 3, 23}, Case{65536, 65536, 0}, Case{-2, -3, 24}}) {
        const std::string path = CraftGeometry("points.zev", "Nurb", [&](ZevStreamFieldFile& file) {
            file.FieldWriteNamedInt("NurbVersion", 200);
            Two(file, "NurbOrder", 2, 2);
            Two(file, "Dimensions", c.uCount, c.vCount);
            Doubles(file, "Points", std::vector<double>(c.values, 1.0));
        });
        ZevScene* read = ReadBack(path);
        ASSERT_NE(read, nullptr);
        // The text names the line of the Points field, so adding or removing a field before it in
        // the record changes the expected number.
        EXPECT_EQ(std::string(lastStatus.GetErrorText()),
                  "line 35: Control point definition error (wrong number of data)");
        // The surface object itself still exists after the refusal; it merely has no control
        // points.
        const ZevNurbs* nurbs = ZevNurbs::Cast(FindIn(read, "shape"));
        ASSERT_NE(nurbs, nullptr);
        EXPECT_EQ(nurbs->GetControlPointsCount(), 0) << c.uCount;
        read->Destroy();
    }
}

TEST_F(Zev7GeometryRecordsTest, PatchPadsMissingPointsAndRefusesHugeGrids)
{
    const std::string path = CraftGeometry("patch.zev", "Patch", [&](ZevStreamFieldFile& file) {
        // The unrecognised name for V must fall back to linear without disturbing the bezier type
        // of U.
        Names(file, "PatchType", "bezier", "Unknown");
        Two(file, "Dimensions", 2, 2);
        // Patch points are stored as three values each, so seven values make two whole points and
        // one value over. The 7 alone does not form a third point: points 2 and 3 are both filled
        // with 0, 0, 0, 1.
        Doubles(file, "Points", {1, 2, 3, 4, 5, 6, 7});
    });
    ZevScene* read = ReadBack(path);
    ASSERT_NE(read, nullptr);
    const ZevPatch* patch = ZevPatch::Cast(FindIn(read, "shape"));
    ASSERT_NE(patch, nullptr);
    EXPECT_EQ(patch->GetPatchUType(), ZevPatch::eBezier);
    EXPECT_EQ(patch->GetPatchVType(), ZevPatch::eLinear);
    ASSERT_EQ(patch->GetControlPointsCount(), 4);
    const ZevVector4 second = patch->GetControlPointAt(1);
    // Point 1 starts at the fourth value, and its w is supplied as 1 since the record has none.
    EXPECT_DOUBLE_EQ(second[0], 4.0);
    EXPECT_DOUBLE_EQ(second[3], 1.0);
    for (int i : {2, 3}) {
        const ZevVector4 padded = patch->GetControlPointAt(i);
        EXPECT_EQ(std::vector<double>({padded[0], padded[1], padded[2], padded[3]}),
                  (std::vector<double>{0, 0, 0, 1}));
    }
    read->Destroy();

    const std::string huge = CraftGeometry("huge.zev", "Patch", [&](ZevStreamFieldFile& file) {
        // 40000 x 40000 is 1.6 billion, which still fits a signed 32-bit int, so an overflow test
        // on the point count alone would let this grid through.
        Two(file, "Dimensions", 40000, 40000);
    });
    read = ReadBack(huge);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(ZevPatch::Cast(FindIn(read, "shape"))->GetControlPointsCount(), 0);
    read->Destroy();
}

TEST_F(Zev7GeometryRecordsTest, FlippedNurbsIsWrittenFromItsTransposedCopy)
{
    ZevNurbs* nurbs = ZevNurbs::Create(scene, "shape");
    // The two directions differ in order and in size, 2 against 4 points, so that an exchange of U
    // and V can be seen in the file.
    nurbs->SetOrder(2, 3);
    nurbs->InitControlPoints(2, ZevNurbs::eOpen, 4, ZevNurbs::eOpen);
    for (int i = 0; i < 8; ++i)
        nurbs->SetControlPointAt(ZevVector4(i, 0, 0, 1), i);
    for (int i = 0; i < nurbs->GetUKnotCount(); ++i)
        nurbs->GetUKnotVector()[i] = i;
    for (int i = 0; i < nurbs->GetVKnotCount(); ++i)
        nurbs->GetVKnotVector()[i] = i;
    const int uKnots = nurbs->GetUKnotCount();
    const int vKnots = nurbs->GetVKnotCount();
    // With equal knot counts the checks on KnotVectorU and KnotVectorV would pass even without an
    // exchange.
    ASSERT_NE(uKnots, vKnots);
    nurbs->SetApplyFlipUV(true);
    ZevNode* node = ZevNode::Create(scene, "holder");
    scene->GetRootNode()->AddChild(node);
    node->SetNodeAttribute(nurbs);
    // Counted after the scene is complete, so that a change during writing can only come from the
    // writer.
    const int objectsBefore = manager->GetObjectCount();
    const std::string path = (scratch / "flipped.zev").string();
    ASSERT_EQ(WriteScene(scene, path, "ZEV201900", 0), "");
    // The copy is gone again.
    EXPECT_EQ(manager->GetObjectCount(), objectsBefore);
    const std::string text = test_support::ReadFileBytes(path);
    // The surface was set up as 2 x 4 and is written as 4 x 2. Each knot vector changes sides too,
    // so U is expected with the V count taken before.
    EXPECT_NE(text.find("Dimensions: 4,2"), std::string::npos) << text;
    EXPECT_NE(text.find("KnotVectorU: *" + std::to_string(vKnots)), std::string::npos);
    EXPECT_NE(text.find("KnotVectorV: *" + std::to_string(uKnots)), std::string::npos);
}

TEST_F(Zev7GeometryRecordsTest, IndicesPastTheirTargetsAreRefused)
{
    struct Case {
        const char* subtype;
        const char* field;
        std::vector<int32_t> values;
        int line; // the field's in the file
    };
    // The records have three points, so the valid indices are 0 to 2. Decoding -4 gives 3, one too
    // far, and the edge entry 3 also lies past the three polygon vertices. The array before a
    // field takes up three lines of the file, which is why Edges is expected at 38, three after
    // PolygonVertexIndex.
    const Case cases[] = {
        {"Mesh", "PolygonVertexIndex", {0, 1, -4}, 35},
        {"Mesh", "Edges", {0, 3}, 38},
        {"Line", "PointsIndex", {0, -4}, 35},
    };
    for (const Case& c : cases) {
        const bool line = std::string(c.subtype) == "Line";
        const std::string path = CraftGeometry("indices.zev", c.subtype, [&](ZevStreamFieldFile& file) {
            Doubles(file, line ? "Points" : "Vertices", {0, 0, 0, 1, 0, 0, 0, 1, 0});
            // Edges need a valid polygon before them, so that the refusal can be put down to the
            // edge entry alone.
            if (std::string(c.field) == "Edges")
                Ints(file, "PolygonVertexIndex", {0, 1, -3});
            Ints(file, c.field, c.values);
        });
        ZevScene* read = ReadBack(path);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(lastStatus.GetCode(), ZevStatus::kInvalidParameter) << c.field;
        EXPECT_EQ(std::string(lastStatus.GetErrorText()),
                  "line " + std::to_string(c.line) + ": Invalid parameter while reading " + c.field);
        ZevObject* shape = FindIn(read, "shape");
        if (line) {
            EXPECT_EQ(ZevLine::Cast(shape)->GetIndexArraySize(), 0);
        } else if (std::string(c.field) == "Edges") {
            // A refused edge array costs the mesh its edges but not the polygon read earlier.
            EXPECT_EQ(ZevMesh::Cast(shape)->GetMeshEdgeCount(), 0);
            EXPECT_EQ(ZevMesh::Cast(shape)->GetPolygonCount(), 1);
        } else {
            // One bad index discards the polygon array as a whole, including the good indices
            // before it.
            EXPECT_EQ(ZevMesh::Cast(shape)->GetPolygonCount(), 0);
        }
        read->Destroy();
    }
}

TEST_F(Zev7GeometryRecordsTest, LastPolygonWithoutItsEndIsEnded)
{
    const std::string path = CraftGeometry("open.zev", "Mesh", [&](ZevStreamFieldFile& file) {
        Doubles(file, "Vertices", {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0});
        // The first polygon ends at -3, which is vertex 2. The second, 1, 3, 2, has no negative
        // entry; the reader closes it at the end of the array and reports no error.
        Ints(file, "PolygonVertexIndex", {0, 1, -3, 1, 3, 2});
    });
    ZevScene* read = ReadBack(path);
    ASSERT_NE(read, nullptr);
    EXPECT_FALSE(lastStatus.IsError());
    const ZevMesh* mesh = ZevMesh::Cast(FindIn(read, "shape"));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(PolygonSizes(*mesh), (std::vector<int>{3, 3}));
    read->Destroy();
}

// Many more polygons than the reader takes in one step, of sizes 1 to 5,
// the last one left open: every size and vertex comes back in order, and
// the points read have w 0.
TEST_F(Zev7GeometryRecordsTest, ManyPolygonsKeepTheirSizesAndVertices)
{
    constexpr int kPoints = 7;
    std::vector<int32_t> encoded;
    std::vector<int> sizes;
    std::vector<int> vertices;
    for (int p = 0; p < 9001; ++p) {
        // The sizes repeat as 1, 3, 5, 2, 4, so boundaries fall at shifting places instead of at a
        // regular stride.
        const int size = 1 + (p * 7) % 5;
        sizes.push_back(size);
        for (int k = 0; k < size; ++k) {
            const int vertex = (p + k) % kPoints;
            vertices.push_back(vertex);
            // The end mark is left off the very last polygon. That is p = 9000 with size 1, so a
            // single plain vertex has to become a polygon of its own.
            const bool last = k + 1 == size && p + 1 < 9001;
            encoded.push_back(last ? -vertex - 1 : vertex);
        }
    }
    std::vector<double> points;
    for (int i = 0; i < kPoints * 3; ++i)
        points.push_back(i + 0.5);
    const std::string path = CraftGeometry("many.zev", "Mesh", [&](ZevStreamFieldFile& file) {
        Doubles(file, "Vertices", points);
        Ints(file, "PolygonVertexIndex", encoded);
    });
    ZevScene* read = ReadBack(path);
    ASSERT_NE(read, nullptr);
    EXPECT_FALSE(lastStatus.IsError());
    const ZevMesh* mesh = ZevMesh::Cast(FindIn(read, "shape"));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(PolygonSizes(*mesh), sizes);
    ASSERT_EQ(mesh->GetPolygonVertexCount(), static_cast<int>(vertices.size()));
    EXPECT_EQ(std::vector<int>(mesh->GetPolygonVertices(), mesh->GetPolygonVertices() + vertices.size()), vertices);
    // Checks at every thousandth polygon that its start position in the flat list and its first
    // vertex agree.
    for (int p = 0; p < mesh->GetPolygonCount(); p += 1000)
        EXPECT_EQ(mesh->GetPolygonVertex(p, 0), vertices[mesh->GetPolygonVertexIndex(p)]);
    ASSERT_EQ(mesh->GetControlPointsCount(), kPoints);
    for (int i = 0; i < kPoints; ++i) {
        const ZevVector4 point = mesh->GetControlPointAt(i);
        EXPECT_EQ(point, ZevVector4(points[3 * i], points[3 * i + 1], points[3 * i + 2], 0.0)) << i;
    }
    read->Destroy();
}

// The same in a binary record big enough for its arrays to be read from
// the file a window at a time: polygons of one to five vertices and one of
// forty thousand span the windows' edges, the last left open.
TEST_F(Zev7GeometryRecordsTest, PolygonsAcrossReadWindowsKeepTheirSizesAndVertices)
{
    constexpr int kPoints = 200000;
    std::vector<double> points(static_cast<size_t>(kPoints) * 3);
    for (size_t i = 0; i < points.size(); ++i)
        points[i] = static_cast<double>(i);
    std::vector<int32_t> encoded;
    std::vector<int> sizes;
    std::vector<int> vertices;
    // The length is tested before each polygon, so the last one is finished even when it goes past
    // 400000 entries.
    for (int p = 0; encoded.size() < 400000; ++p) {
        const int size = p == 5000 ? 40000 : 1 + (p * 7) % 5;
        sizes.push_back(size);
        for (int k = 0; k < size; ++k) {
            // Starting each polygon 13 further on gives neighbours different vertices, so entries
            // lost or repeated at a window's edge would shift the list visibly. The remainder
            // keeps the index below kPoints.
            const int vertex = (p * 13 + k) % kPoints;
            vertices.push_back(vertex);
            encoded.push_back(k + 1 == size ? -vertex - 1 : vertex);
        }
    }
    // The last polygon stays open.
    encoded.back() = vertices.back();
    const std::string path = CraftGeometry(
        "windows.zev", "Mesh",
        [&](ZevStreamFieldFile& file) {
            Doubles(file, "Vertices", points);
            Ints(file, "PolygonVertexIndex", encoded);
        },
        true);
    ZevScene* read = ReadBack(path);
    ASSERT_NE(read, nullptr);
    EXPECT_FALSE(lastStatus.IsError());
    const ZevMesh* mesh = ZevMesh::Cast(FindIn(read, "shape"));
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(PolygonSizes(*mesh), sizes);
    ASSERT_EQ(mesh->GetPolygonVertexCount(), static_cast<int>(vertices.size()));
    EXPECT_EQ(std::vector<int>(mesh->GetPolygonVertices(), mesh->GetPolygonVertices() + vertices.size()), vertices);
    ASSERT_EQ(mesh->GetControlPointsCount(), kPoints);
    // Value i of the array is i itself, so point n is (3n, 3n + 1, 3n + 2). The last point,
    // 199999, is therefore 599997, 599998, 599999, which shows that the array was read to its end.
    EXPECT_EQ(mesh->GetControlPointAt(kPoints - 1),
              ZevVector4(3.0 * kPoints - 3, 3.0 * kPoints - 2, 3.0 * kPoints - 1, 0.0));
    read->Destroy();
}

TEST_F(Zev7GeometryRecordsTest, LineEndPointsTravelComplemented)
{
    const std::string path = CraftGeometry("line.zev", "Line", [&](ZevStreamFieldFile& file) {
        Doubles(file, "Points", {0, 0, 0, 1, 0, 0, 2, 0, 0});
        // A negative entry closes a segment of the line: -2 stands for point 1 and -1 for point 0,
        // so the line is split into 0, 1 and 2, 0.
        Ints(file, "PointsIndex", {0, -2, 2, -1});
    });
    ZevScene* read = ReadBack(path);
    ASSERT_NE(read, nullptr);
    const ZevLine* line = ZevLine::Cast(FindIn(read, "shape"));
    ASSERT_NE(line, nullptr);
    ASSERT_EQ(line->GetIndexArraySize(), 4);
    EXPECT_EQ(line->GetPointIndexAt(1), 1);
    EXPECT_EQ(line->GetPointIndexAt(3), 0);
    ASSERT_EQ(line->GetEndPointCount(), 2);
    // End points are positions in the index array, not point numbers: the entries at 1 and 3 are
    // ends, although they refer to points 1 and 0.
    EXPECT_EQ(line->GetEndPointAt(0), 1);
    EXPECT_EQ(line->GetEndPointAt(1), 3);
    read->Destroy();
}

} // namespace
