// Geometry records as value lists: what the writer leaves in the field
// file, read back value by value (ZEV 6 field files hold no arrays).

#include "tests/scene/formats/zev6/zev6_test_support.h"

#include "scene/geometry/zev_boundary.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_nurbs.h"
#include "scene/geometry/zev_nurbs_curve.h"
#include "scene/geometry/zev_subdiv.h"
#include "scene/geometry/zev_trim_nurbs_surface.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// Hands hand-built geometries to single writer routines inside a "Geometry" record opened by the
// fixture, then checks the resulting fields one by one without the scene reader. WriteRecord
// creates the file, lets the test's call fill the block, closes it and leaves the shared field
// file standing inside that block. The lookup helpers then find fields by name there, so they need
// a WriteRecord first. They also tell a field without values from a missing one, a difference
// several tests rest on.
class Zev6GeometryTest : public Zev6Test {
protected:
    // Writes one "Geometry" record whose body the writer call fills; ASCII
    // and binary alike.
    void WriteRecord(const std::string& name, int form, const std::function<void(Zev6FileWriter&)>& body)
    {
        // The status outlives one record, so an error from an earlier write must not be carried
        // into this one.
        writeStatus.Clear();
        Zev6FileWriter writer(*manager, nullptr, 0, writeStatus);
        writer.SetIOSettings(settings);
        writer.SetFileFormat(form);
        ASSERT_TRUE(writer.FileCreate(Path(name).c_str()));
        ZevStreamFieldFile& file = *writer.GetFieldFile();
        file.FieldWriteBegin("Geometry");
        file.FieldWriteString("Geometry::shape");
        file.FieldWriteBlockBegin();
        body(writer);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
        file.CloseSection();
        // The writer object lives until the end of this method, so the pieces have to be closed
        // here, before the same file is opened for reading.
        ASSERT_TRUE(Zev6ClosePieces(writer));
        read = OpenWritten(name);
        ASSERT_NE(read, nullptr);
        ASSERT_TRUE(Zev6EnterField(*read, "Geometry"));
    }

    // The field's values as doubles; false when the field is absent.
    bool Doubles(const char* field, std::vector<double>& values)
    {
        // Emptied before the lookup, so a missing field leaves no values of an earlier call
        // behind; only the return value then tells missing from empty.
        values.clear();
        if (!read->FieldReadBegin(field))
            return false;
        // Each read below takes the next value of the field, so the count is fetched once and sets
        // how many reads follow.
        const int count = read->FieldReadGetValueCount();
        for (int i = 0; i < count; ++i)
            values.push_back(read->FieldReadDouble());
        read->FieldReadEnd();
        return true;
    }

    // The same walk as Doubles with whole numbers, for index lists whose negative entries have a
    // meaning; false when the field is absent.
    bool Ints(const char* field, std::vector<int>& values)
    {
        values.clear();
        if (!read->FieldReadBegin(field))
            return false;
        const int count = read->FieldReadGetValueCount();
        for (int i = 0; i < count; ++i)
            values.push_back(read->FieldReadInt());
        read->FieldReadEnd();
        return true;
    }

    // Counts the instances without entering the field, so the reading position inside the record
    // stays where it was.
    bool Has(const char* field) { return read->FieldGetInstanceCount(field) > 0; }

    // The field file's memory is the toolkit's, counted at tear-down.
    void TearDown() override
    {
        read.reset();
        Zev6Test::TearDown();
    }

    // A member because the ASSERT macros in WriteRecord need a void function, which cannot return
    // the opened file.
    std::unique_ptr<ZevStreamFieldFile> read;
};

// Five points, a quad 0 1 2 3 and a triangle 2 3 4 that share the edge between 2 and 3: seven
// polygon vertices and 4 + 3 - 1 = 6 distinct edges. The caller destroys the mesh.
ZevMesh* Zev6TestQuadAndTriangle(ZevManager* manager)
{
    ZevMesh* mesh = ZevMesh::Create(manager, "mesh");
    mesh->InitControlPoints(5);
    // Point i lies at (i, 2i, -i), so a swapped axis or a shifted index shows in the values.
    for (int i = 0; i < 5; ++i)
        mesh->SetControlPointAt(ZevVector4(i, i * 2.0, -i, 1), i);
    mesh->BeginPolygon();
    for (int v : {0, 1, 2, 3})
        mesh->AddPolygon(v);
    mesh->EndPolygon();
    mesh->BeginPolygon();
    for (int v : {2, 3, 4})
        mesh->AddPolygon(v);
    mesh->EndPolygon();
    // The edges are derived from the polygons, so this comes after the last EndPolygon.
    mesh->BuildMeshEdgeArray();
    return mesh;
}

} // namespace

// Writes one mesh as ASCII and as binary and expects the same values. The pivot only moves: no
// rotation and unit scale, so point 2 at (2, 4, -2) is written as (12, 24, 28).
TEST_F(Zev6GeometryTest, AMeshWritesItsPointsThroughThePivotAndItsPolygonsEncodedAsValues)
{
    for (int form : {0, 1}) {
        SCOPED_TRACE(form);
        ZevMesh* mesh = Zev6TestQuadAndTriangle(manager);
        mesh->SetPivot(ZevAffineMatrix(ZevVector4(10, 20, 30), ZevVector4(), ZevVector4(1, 1, 1)));
        WriteRecord("mesh.zev", form, [&](Zev6FileWriter& writer) { EXPECT_TRUE(writer.WriteMesh(mesh)); });

        std::vector<double> points;
        ASSERT_TRUE(Doubles("Vertices", points));
        // Five points with three values each; the fourth component of the control points is not
        // written.
        ASSERT_EQ(points.size(), 15u);
        for (int i = 0; i < 5; ++i) {
            EXPECT_DOUBLE_EQ(points[3 * i + 0], i + 10.0);
            EXPECT_DOUBLE_EQ(points[3 * i + 1], i * 2.0 + 20.0);
            EXPECT_DOUBLE_EQ(points[3 * i + 2], -i + 30.0);
        }
        std::vector<int> polygons;
        ASSERT_TRUE(Ints("PolygonVertexIndex", polygons));
        // The last vertex of a polygon is stored as its complement, ~3 = -4 and ~4 = -5, which
        // marks where a polygon ends without a separate count.
        EXPECT_EQ(polygons, (std::vector<int>{0, 1, 2, ~3, 2, 3, ~4}));
        std::vector<int> edges;
        ASSERT_TRUE(Ints("Edges", edges));
        EXPECT_EQ(static_cast<int>(edges.size()), mesh->GetMeshEdgeCount());
        // Keeps the comparison above from passing with zero edges on both sides.
        EXPECT_GT(edges.size(), 0u);
        EXPECT_EQ(read->FieldReadNamedInt("GeometryVersion", 0), 124);
        // The next pass writes the same path, so the file is let go first.
        read.reset();
        mesh->Destroy();
    }
}

TEST_F(Zev6GeometryTest, EmptyListsAreWrittenAsFieldsWithoutValues)
{
    // A polygon without vertices, no edges.
    ZevMesh* mesh = ZevMesh::Create(manager, "mesh");
    mesh->InitControlPoints(3);
    // Begun and ended at once, which leaves one polygon with no vertices; the count checked after
    // the write shows it is still there.
    mesh->BeginPolygon();
    mesh->EndPolygon();
    WriteRecord("empty_mesh.zev", 0, [&](Zev6FileWriter& writer) { writer.WriteMesh(mesh); });
    ASSERT_EQ(mesh->GetPolygonCount(), 1);
    std::vector<int> polygons;
    EXPECT_TRUE(Ints("PolygonVertexIndex", polygons));
    EXPECT_TRUE(polygons.empty());
    // Unlike the polygon list, the edge list gets no field at all when the mesh has no edges.
    EXPECT_FALSE(Has("Edges"));
    read.reset();

    // A curve whose knot vector was never made, a NURBS without counts.
    ZevNurbsCurve* curve = ZevNurbsCurve::Create(manager, "curve");
    curve->InitControlPoints(4);
    ZevNurbs* nurbs = ZevNurbs::Create(manager, "nurbs");
    nurbs->InitControlPoints(1);
    // Both geometries share one block; their knot fields have different names, so each can be
    // looked up on its own.
    WriteRecord("curve.zev", 1, [&](Zev6FileWriter& writer) {
        writer.WriteNurbsCurve(curve);
        writer.WriteNurbs(nurbs);
    });
    // Checked after the write, so the empty field comes from a missing knot vector and not from
    // one the writer made on the way.
    ASSERT_EQ(curve->GetKnotVector(), nullptr);
    std::vector<double> values;
    EXPECT_TRUE(Doubles("KnotVector", values));
    EXPECT_TRUE(values.empty());
    for (const char* field : {"MultiplicityU", "MultiplicityV", "KnotVectorU", "KnotVectorV"}) {
        SCOPED_TRACE(field);
        EXPECT_TRUE(Doubles(field, values));
        EXPECT_TRUE(values.empty());
    }
}

// A mesh without control points counts as written, so the call returns true, yet not even the
// version field is left in the record.
TEST_F(Zev6GeometryTest, AMeshWithoutPointsWritesNothing)
{
    ZevMesh* mesh = ZevMesh::Create(manager, "mesh");
    WriteRecord("nothing.zev", 0, [&](Zev6FileWriter& writer) { EXPECT_TRUE(writer.WriteMesh(mesh)); });
    EXPECT_FALSE(Has("Vertices"));
    EXPECT_FALSE(Has("GeometryVersion"));
}

// Nothing is set on either object, so both calls return false. They write into one record, and a
// version or type field left by either would show up in it.
TEST_F(Zev6GeometryTest, IncompleteTrimmedSurfacesAndBoundariesAreRefused)
{
    ZevTrimNurbsSurface* trimmed = ZevTrimNurbsSurface::Create(manager, "trimmed");
    ZevBoundary* boundary = ZevBoundary::Create(manager, "boundary");
    WriteRecord("refused.zev", 0, [&](Zev6FileWriter& writer) {
        EXPECT_FALSE(writer.WriteTrimNurbsSurface(trimmed));
        EXPECT_FALSE(writer.WriteBoundary(boundary));
    });
    EXPECT_FALSE(Has("GeometryVersion"));
    EXPECT_FALSE(Has("Type"));
}

// The three settings 3, 2 and 1 differ, so fields written in each other's place would fail. The
// defaults passed to the reads differ from the expected values too, so a missing field cannot
// pass.
TEST_F(Zev6GeometryTest, ASubdivisionWritesItsLevelsAndSmoothness)
{
    ZevSubDiv* subdiv = ZevSubDiv::Create(manager, "subdiv");
    subdiv->InitSubdivLevel(3);
    subdiv->SetCurrentLevel(2);
    subdiv->SetDisplaySmoothness(1);
    WriteRecord("subdiv.zev", 1, [&](Zev6FileWriter& writer) { EXPECT_TRUE(writer.WriteSubdiv(subdiv)); });
    EXPECT_EQ(read->FieldReadNamedInt("GeometryVersion", 0), 100);
    EXPECT_EQ(read->FieldReadNamedInt("LevelCount", 0), 3);
    EXPECT_EQ(read->FieldReadNamedInt("CurrentLevel", 0), 2);
    EXPECT_EQ(read->FieldReadNamedInt("Smoothness", -1), 1);
}
