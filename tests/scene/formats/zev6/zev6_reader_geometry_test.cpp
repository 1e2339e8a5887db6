// Geometry records written by the ZEV 6 writer read back by the ZEV 6
// geometry readers (binary and ASCII); crafted records for the counts the
// readers check and the errors they report.

#include "tests/scene/formats/zev6/zev6_test_support.h"

#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_nurbs.h"
#include "scene/geometry/zev_patch.h"
#include "scene/geometry/zev_subdiv.h"
#include "scene/geometry/zev_trim_nurbs_surface.h"

#include <functional>
#include <string>
#include <vector>

namespace {

// Runs single "Geometry" records through the reader's geometry methods and checks the objects they
// fill. WriteRecord lets the real writer produce the record, while Craft lets a test write fields
// by hand, including counts that don't fit the data. Both close the file, open it again, enter the
// record and call Attach, which leaves a fresh reader at the record with a cleared status. The
// test then calls one Read method on a new object and looks at the return value, the object and
// the error text. The function below flattens control points to four values each, so that vectors
// can be compared whole.
std::vector<double> Zev6GeometryPointValues(ZevGeometryBase& geometry)
{
    std::vector<double> values;
    for (int i = 0; i < geometry.GetControlPointsCount(); ++i)
        for (int c = 0; c < 4; ++c)
            values.push_back(geometry.GetControlPoints()[i][c]);
    return values;
}

// Copies the knots into a vector so that EXPECT_EQ compares their number and values instead of two
// pointers.
std::vector<double> Zev6GeometryKnots(const double* knots, int count) { return std::vector<double>(knots, knots + count); }

// Holds the one open file and the one reader of a test. Each WriteRecord or Craft replaces both,
// so the results of a read must be checked before the next call.
class Zev6ReaderGeometryTest : public Zev6Test {
protected:
    // The file and the reader go before the base fixture is torn down, because the reader was
    // built on the base's manager and status.
    void TearDown() override
    {
        read.reset();
        reader.reset();
        Zev6Test::TearDown();
    }

    // Writes one "Geometry" record whose body the writer call gives, in the
    // form (0 ASCII, 1 binary), and enters it.
    void WriteRecord(int form, const std::function<void(Zev6FileWriter&)>& body)
    {
        {
            // The writer has its own block so that it is gone before Enter opens the file it
            // wrote.
            Zev6FileWriter writer(*manager, nullptr, 0, writeStatus);
            writer.SetIOSettings(settings);
            // Form and version are set before FileCreate, which opens the file in that form.
            writer.SetFileFormat(form);
            writer.SetFileExportVersion(ZevString("ZEV201000"));
            ASSERT_TRUE(writer.FileCreate(Path("geometry.zev").c_str()));
            ZevStreamFieldFile& file = *writer.GetFieldFile();
            file.FieldWriteBegin("Geometry");
            file.FieldWriteBlockBegin();
            // The body runs inside the open block, so whatever the writer method puts out becomes
            // the content of the "Geometry" record.
            body(writer);
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
            file.CloseSection();
            ASSERT_TRUE(Zev6ClosePieces(writer));
        }
        Enter();
    }

    // A crafted "Geometry" record (ASCII) whose fields the test writes.
    void Craft(const std::function<void(ZevStreamFieldFile&)>& body)
    {
        {
            // Uses a plain field file instead of the writer, so the body can leave fields out or
            // give sizes that the data does not match.
            ZevStreamFieldFile file(false, &writeStatus);
            ASSERT_TRUE(CreateFieldFile(file, "crafted.zev", false));
            file.FieldWriteBegin("Geometry");
            file.FieldWriteBlockBegin();
            body(file);
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
            file.CloseSection();
            file.Close();
        }
        read = OpenWritten("crafted.zev");
        ASSERT_NE(read, nullptr);
        // The Read methods look for their fields at the current position, so the record has to be
        // entered before one of them is called.
        ASSERT_TRUE(Zev6EnterField(*read, "Geometry"));
        Attach();
    }

    void Enter()
    {
        read = OpenWritten("geometry.zev");
        ASSERT_NE(read, nullptr);
        ASSERT_TRUE(Zev6EnterField(*read, "Geometry"));
        Attach();
    }

    void Attach()
    {
        // Clearing the status keeps an error that one case expects from showing up in the next
        // case.
        readStatus.Clear();
        reader = std::make_unique<Zev6FileReader>(*manager, nullptr, 0, readStatus);
        reader->SetIOSettings(settings);
        // The reader gets a bare pointer, and read keeps ownership. Attach therefore has to follow
        // each replacement of read.
        reader->AttachFieldFile(read.get());
    }

    static void Values(ZevStreamFieldFile& file, const char* name, const std::vector<double>& values)
    {
        file.FieldWriteBegin(name);
        for (double value : values)
            file.FieldWriteDouble(value);
        file.FieldWriteEnd();
    }

    static void Ints(ZevStreamFieldFile& file, const char* name, const std::vector<int>& values)
    {
        file.FieldWriteBegin(name);
        for (int value : values)
            file.FieldWriteInt(value);
        file.FieldWriteEnd();
    }

    // A cubic curve of the point values (four per point) and knots.
    static void CurveFields(ZevStreamFieldFile& file, const char* form, int pointValues, int knots)
    {
        // Order 4 is degree 3. With the 4 points of 16 values, an open curve needs 4 + 4 = 8
        // knots.
        file.FieldWriteNamedInt("Order", 4);
        // A null form leaves the field out altogether, which is a different case from an unknown
        // form name.
        if (form)
            file.FieldWriteNamedString("Form", form);
        file.FieldWriteNamedInt("Dimension", 3);
        std::vector<double> points;
        // The fourth value of each point is its weight and stays 1; the others are their own
        // position in the list. Point 1 is therefore (4, 5, 6, 1), which tells a test whether the
        // values were grouped properly.
        for (int i = 0; i < pointValues; ++i)
            points.push_back(i % 4 == 3 ? 1.0 : i);
        Values(file, "Points", points);
        std::vector<double> knotValues;
        for (int i = 0; i < knots; ++i)
            knotValues.push_back(i);
        Values(file, "KnotVector", knotValues);
    }

    std::unique_ptr<ZevStreamFieldFile> read;
    std::unique_ptr<Zev6FileReader> reader;
};

TEST_F(Zev6ReaderGeometryTest, WrittenGeometryReadsBackEqualInBothForms)
{
    ZevMesh* mesh = ZevMesh::Create(scene, "mesh");
    mesh->InitControlPoints(4);
    for (int i = 0; i < 4; ++i)
        mesh->SetControlPointAt(ZevVector4(i, i * 0.5, -i, 1.0), i);
    // Two triangles that share the edge between vertices 1 and 2, so the edge array has a shared
    // edge to bring back.
    for (const auto& polygon : {std::vector<int>{0, 1, 2}, std::vector<int>{2, 1, 3}}) {
        mesh->BeginPolygon();
        for (int v : polygon)
            mesh->AddPolygon(v);
        mesh->EndPolygon();
    }
    // The edges are built on the source mesh so that the edge comparison below has something to
    // compare.
    mesh->BuildMeshEdgeArray();
    // The smoothness has to be set for the division levels to come back: the reader ignores the
    // levels in a record without it.
    mesh->SetMeshSmoothness(2);
    mesh->SetMeshPreviewDivisionLevels(3);
    SceneNode("meshNode")->SetNodeAttribute(mesh);

    ZevNurbs* nurbs = ZevNurbs::Create(scene, "nurbs");
    nurbs->SetOrder(2, 2);
    // Different counts, 2 in U and 3 in V, show up a reader that swaps the two directions.
    nurbs->InitControlPoints(2, ZevNurbs::eOpen, 3, ZevNurbs::eOpen);
    // The weights run from 1 to 6 instead of all being 1, so a lost or reordered fourth value is
    // noticed.
    for (int i = 0; i < 6; ++i)
        nurbs->GetControlPoints()[i] = ZevVector4(i, 1.0, 2.0 * i, 1.0 + i);
    SceneNode("nurbsNode")->SetNodeAttribute(nurbs);

    ZevNurbsSurface* surface = ZevNurbsSurface::Create(scene, "surface");
    // The counts are equal here, so it is the orders, 2 and 3, that tell U from V.
    surface->SetOrder(2, 3);
    surface->InitControlPoints(3, ZevNurbsSurface::eOpen, 3, ZevNurbsSurface::eOpen);
    for (int i = 0; i < 9; ++i)
        surface->GetControlPoints()[i] = ZevVector4(i, -i, 0.5, 1.0);
    SceneNode("surfaceNode")->SetNodeAttribute(surface);

    ZevNurbsCurve* curve = ZevNurbsCurve::Create(scene, "curve");
    curve->SetOrder(3);
    curve->SetDimension(3);
    curve->InitControlPoints(5, ZevNurbsCurve::ePeriodic);
    for (int i = 0; i < 5; ++i)
        curve->GetControlPoints()[i] = ZevVector4(i, i * i, 0.0, 1.0);
    // Replaces the knots with 0, 1, 2 and so on, so that the comparison proves the file's values
    // were read and not made up anew for the periodic form.
    for (int i = 0; i < curve->GetKnotCount(); ++i)
        curve->GetKnotVector()[i] = i;
    SceneNode("curveNode")->SetNodeAttribute(curve);

    ZevPatch* patch = ZevPatch::Create(scene, "patch");
    // U and V have different patch types, and below only U is closed, so swapped directions can't
    // pass unseen.
    patch->InitControlPoints(2, ZevPatch::eBezier, 2, ZevPatch::eLinear);
    for (int i = 0; i < 4; ++i)
        patch->GetControlPoints()[i] = ZevVector4(i, 2.0, 3.0, 1.0);
    patch->SetClosed(true, false);
    SceneNode("patchNode")->SetNodeAttribute(patch);

    // Binary first, then text. Both passes read into newly created objects, so nothing is left
    // over from the pass before.
    for (int form : {1, 0}) {
        SCOPED_TRACE(form);
        WriteRecord(form, [&](Zev6FileWriter& writer) { writer.WriteMesh(mesh); });
        ZevMesh* meshBack = ZevMesh::Create(scene, "meshBack");
        EXPECT_TRUE(reader->ReadMesh(meshBack));
        // Four points with four values each give 16.
        EXPECT_EQ(Zev6GeometryPointValues(*meshBack).size(), 16u);
        // Only x, y and z are compared: a mesh record holds three values per point, so the fourth
        // is not taken from the file.
        for (int i = 0; i < 4; ++i)
            for (int c = 0; c < 3; ++c)
                EXPECT_DOUBLE_EQ(meshBack->GetControlPoints()[i][c], mesh->GetControlPoints()[i][c]);
        ASSERT_EQ(meshBack->GetPolygonCount(), 2);
        // The second polygon is {2, 1, 3}, so its last vertex is 3.
        EXPECT_EQ(meshBack->GetPolygonVertex(1, 2), 3);
        // The count is asserted because the next check reads that many edges from both arrays;
        // with fewer edges read back it would run past the end.
        ASSERT_EQ(meshBack->GetMeshEdgeCount(), mesh->GetMeshEdgeCount());
        EXPECT_EQ(std::vector<int>(meshBack->GetMeshEdgeArray(), meshBack->GetMeshEdgeArray() + mesh->GetMeshEdgeCount()),
                  std::vector<int>(mesh->GetMeshEdgeArray(), mesh->GetMeshEdgeArray() + mesh->GetMeshEdgeCount()));
        EXPECT_EQ(meshBack->GetMeshSmoothness(), 2);
        EXPECT_EQ(meshBack->GetMeshPreviewDivisionLevels(), 3);

        WriteRecord(form, [&](Zev6FileWriter& writer) { writer.WriteNurbs(nurbs); });
        ZevNurbs* nurbsBack = ZevNurbs::Create(scene, "nurbsBack");
        EXPECT_TRUE(reader->ReadNurbs(nurbsBack)) << readStatus.GetErrorText();
        EXPECT_EQ(nurbsBack->GetUCount(), 2);
        EXPECT_EQ(nurbsBack->GetVCount(), 3);
        EXPECT_EQ(nurbsBack->GetNurbsUType(), ZevNurbs::eOpen);
        // Exact comparison, weights included, so the text form also has to give back the very same
        // doubles.
        EXPECT_EQ(Zev6GeometryPointValues(*nurbsBack), Zev6GeometryPointValues(*nurbs));
        EXPECT_EQ(Zev6GeometryKnots(nurbsBack->GetVKnotVector(), nurbsBack->GetVKnotCount()),
                  Zev6GeometryKnots(nurbs->GetVKnotVector(), nurbs->GetVKnotCount()));

        WriteRecord(form, [&](Zev6FileWriter& writer) { writer.WriteNurbsSurface(surface); });
        ZevNurbsSurface* surfaceBack = ZevNurbsSurface::Create(scene, "surfaceBack");
        EXPECT_TRUE(reader->ReadNurbsSurface(surfaceBack)) << readStatus.GetErrorText();
        EXPECT_EQ(surfaceBack->GetVOrder(), 3);
        EXPECT_EQ(Zev6GeometryPointValues(*surfaceBack), Zev6GeometryPointValues(*surface));
        EXPECT_EQ(Zev6GeometryKnots(surfaceBack->GetUKnotVector(), surfaceBack->GetUKnotCount()),
                  Zev6GeometryKnots(surface->GetUKnotVector(), surface->GetUKnotCount()));

        WriteRecord(form, [&](Zev6FileWriter& writer) { writer.WriteNurbsCurve(curve); });
        ZevNurbsCurve* curveBack = ZevNurbsCurve::Create(scene, "curveBack");
        EXPECT_TRUE(reader->ReadNurbsCurve(curveBack)) << readStatus.GetErrorText();
        EXPECT_EQ(curveBack->GetForm(), ZevNurbsCurve::ePeriodic);
        EXPECT_EQ(curveBack->GetOrder(), 3);
        EXPECT_EQ(Zev6GeometryPointValues(*curveBack), Zev6GeometryPointValues(*curve));
        EXPECT_EQ(Zev6GeometryKnots(curveBack->GetKnotVector(), curveBack->GetKnotCount()),
                  Zev6GeometryKnots(curve->GetKnotVector(), curve->GetKnotCount()));

        WriteRecord(form, [&](Zev6FileWriter& writer) { writer.WritePatch(patch); });
        ZevPatch* patchBack = ZevPatch::Create(scene, "patchBack");
        EXPECT_TRUE(reader->ReadPatch(patchBack));
        EXPECT_EQ(Zev6GeometryPointValues(*patchBack), Zev6GeometryPointValues(*patch));
        EXPECT_EQ(patchBack->GetPatchUType(), ZevPatch::eBezier);
        EXPECT_TRUE(patchBack->GetUClosed());
        // Attach cleared the status before the patch was read, so this speaks for the patch
        // record; the reads before it are judged by their return values.
        EXPECT_EQ(readStatus.GetCode(), ZevStatus::kSuccess) << readStatus.GetErrorText();
    }
}

TEST_F(Zev6ReaderGeometryTest, CurvesFollowTheirFormAndRefuseBadCounts)
{
    struct Case {
        const char* form;
        int pointValues;
        int knots;
        bool ok;
        // The expected form of a curve that is accepted; 255 is what GetForm gives when the record
        // names no form. In a refused case, 255 instead asks for a curve without control points.
        int type;
        const char* message;
    };
    // All cases have order 4. Four points take 8 knots when open or without a form, and 11 when
    // periodic. 9 knots are one too many, and 10 point values can't be split into groups of four.
    // "open" in lower case counts as "Open".
    const Case cases[] = {
        {"Periodic", 16, 11, true, ZevNurbsCurve::ePeriodic, ""},
        {"open", 16, 8, true, ZevNurbsCurve::eOpen, ""},
        {nullptr, 16, 8, true, 255, ""},
        {"Open", 16, 9, false, ZevNurbsCurve::eOpen, "Knot vector definition error (wrong number of data)"},
        {"Spiral", 16, 8, false, 255, "Type of nurbs curve unknown (invalid data)"},
        {"Open", 10, 8, false, 255, "Control point definition error (wrong number of data)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form ? c.form : "(none)");
        Craft([&](ZevStreamFieldFile& file) { CurveFields(file, c.form, c.pointValues, c.knots); });
        ZevNurbsCurve* curve = ZevNurbsCurve::Create(scene, "curve");
        EXPECT_EQ(reader->ReadNurbsCurve(curve), c.ok);
        // An accepted curve must leave the error text empty, which is why those cases carry an
        // empty message.
        EXPECT_STREQ(readStatus.GetErrorText(), c.message);
        if (c.ok) {
            EXPECT_EQ(curve->GetForm(), c.type);
            EXPECT_EQ(curve->GetControlPointsCount(), 4);
            // The first value of point 1 is the fifth in the list, so it is 4.
            EXPECT_DOUBLE_EQ(curve->GetControlPoints()[1][0], 4.0);
        } else if (c.type == 255) {
            // An unknown form or a bad number of point values is found before the curve is sized.
            // The knot error is found later, so its case makes no claim about the points.
            EXPECT_EQ(curve->GetControlPointsCount(), 0);
        }
    }
}

TEST_F(Zev6ReaderGeometryTest, KnotVectorsTakeOneExtraValueOnlyOnTheOlderNurbs)
{
    // Writes a 2 by 2 grid of order 2, which needs 2 + 2 = 4 knots each way. Only the U knots
    // vary: 1 adds a fifth, -1 leaves three. The name of the order field is passed in because the
    // two surface types use different ones.
    const auto grid = [&](ZevStreamFieldFile& file, const char* order, int extraKnots) {
        Ints(file, order, {2, 2});
        file.FieldWriteBegin("Form");
        file.FieldWriteString("Open");
        file.FieldWriteString("Open");
        file.FieldWriteEnd();
        Ints(file, "Dimensions", {2, 2});
        Values(file, "Points", {0, 0, 0, 1, 1, 0, 0, 1, 0, 1, 0, 1, 1, 1, 0, 1});
        std::vector<double> knots = {0, 0, 1, 1};
        for (int i = 0; i < extraKnots; ++i)
            knots.push_back(2);
        if (extraKnots < 0)
            knots.pop_back();
        Values(file, "KnotVectorU", knots);
        Values(file, "KnotVectorV", {0, 0, 1, 1});
    };
    Craft([&](ZevStreamFieldFile& file) { grid(file, "NurbOrder", 1); });
    ZevNurbs* nurbs = ZevNurbs::Create(scene, "nurbs");
    EXPECT_TRUE(reader->ReadNurbs(nurbs)) << readStatus.GetErrorText();
    // The fifth knot, 2, is dropped and the four that belong to the surface stay.
    EXPECT_EQ(Zev6GeometryKnots(nurbs->GetUKnotVector(), nurbs->GetUKnotCount()), (std::vector<double>{0, 0, 1, 1}));

    // The same five U knots, now for the newer surface type, which insists on the exact number.
    Craft([&](ZevStreamFieldFile& file) { grid(file, "NurbsSurfaceOrder", 1); });
    ZevNurbsSurface* surface = ZevNurbsSurface::Create(scene, "surface");
    EXPECT_FALSE(reader->ReadNurbsSurface(surface));
    EXPECT_STREQ(readStatus.GetErrorText(), "U knot vector definition error (wrong number of data)");

    // Tolerance goes one way only: a missing knot is refused on the older type too.
    Craft([&](ZevStreamFieldFile& file) { grid(file, "NurbOrder", -1); });
    nurbs = ZevNurbs::Create(scene, "short");
    EXPECT_FALSE(reader->ReadNurbs(nurbs));
    EXPECT_STREQ(readStatus.GetErrorText(), "U knot vector definition error (wrong number of data)");
}

TEST_F(Zev6ReaderGeometryTest, CountsBeyondTheValuesPresentAreRefusedBeforeSizing)
{
    // Dimensions asking for far more points than the file holds.
    Craft([&](ZevStreamFieldFile& file) {
        Ints(file, "NurbOrder", {2, 2});
        // The product is 10,000,000,000 points, more than a 32-bit int can hold, against four
        // values in the file. The reader has to refuse this without reserving room for the points.
        Ints(file, "Dimensions", {100000, 100000});
        Values(file, "Points", {0, 0, 0, 1});
    });
    ZevNurbs* nurbs = ZevNurbs::Create(scene, "nurbs");
    EXPECT_FALSE(reader->ReadNurbs(nurbs));
    EXPECT_EQ(nurbs->GetControlPointsCount(), 0);
    EXPECT_STREQ(readStatus.GetErrorText(), "Control point definition error (wrong number of data)");

    // An order that would size a knot vector past anything present.
    Craft([&](ZevStreamFieldFile& file) {
        // One point is present, but the order alone would ask for over a billion knots.
        file.FieldWriteNamedInt("Order", 1 << 30);
        Values(file, "Points", {0, 0, 0, 1});
    });
    ZevNurbsCurve* curve = ZevNurbsCurve::Create(scene, "curve");
    EXPECT_FALSE(reader->ReadNurbsCurve(curve));
    EXPECT_EQ(curve->GetControlPointsCount(), 0);

    Craft([&](ZevStreamFieldFile& file) {
        file.FieldWriteNamedInt("PatchVersion", 100);
        // 25 million points asked for, three values present. Unlike the NURBS readers, ReadPatch
        // still returns true and merely leaves the patch empty.
        Ints(file, "Dimensions", {5000, 5000});
        Values(file, "Points", {1, 2, 3});
    });
    ZevPatch* patch = ZevPatch::Create(scene, "patch");
    EXPECT_TRUE(reader->ReadPatch(patch));
    EXPECT_EQ(patch->GetControlPointsCount(), 0);

    // A level count with no levels behind it. The return value stays true, so the problem can be
    // seen only in the status and in the level count of 0.
    Craft([&](ZevStreamFieldFile& file) { file.FieldWriteNamedInt("LevelCount", 1 << 30); });
    ZevSubDiv* subdiv = ZevSubDiv::Create(scene, "subdiv");
    EXPECT_TRUE(reader->ReadSubdiv(subdiv));
    EXPECT_EQ(subdiv->GetLevelCount(), 0);
    EXPECT_NE(readStatus.GetCode(), ZevStatus::kSuccess);

    // Polygon indices past the points are refused whole.
    Craft([&](ZevStreamFieldFile& file) {
        Values(file, "Vertices", {0, 0, 0, 1, 0, 0, 0, 1, 0});
        // A polygon's last index is stored as its complement, so ~7 (-8) ends the polygon at
        // vertex 7. Nine values make only three points, 0 to 2, so the polygon is refused although
        // 0 and 1 exist; the points are kept.
        Ints(file, "PolygonVertexIndex", {0, 1, ~7});
    });
    ZevMesh* mesh = ZevMesh::Create(scene, "mesh");
    EXPECT_TRUE(reader->ReadMesh(mesh));
    EXPECT_EQ(mesh->GetControlPointsCount(), 3);
    EXPECT_EQ(mesh->GetPolygonCount(), 0);
    EXPECT_NE(readStatus.GetCode(), ZevStatus::kSuccess);
}

TEST_F(Zev6ReaderGeometryTest, MeshSmoothingNeedsSmoothnessAndTrimmedSurfacesNeedFlipNormals)
{
    Craft([&](ZevStreamFieldFile& file) { file.FieldWriteNamedInt("PreviewDivisionLevels", 5); });
    ZevMesh* mesh = ZevMesh::Create(scene, "mesh");
    // The default is taken from the new mesh instead of being written as a number, so the test
    // holds whatever the default is.
    const int before = mesh->GetMeshPreviewDivisionLevels();
    EXPECT_TRUE(reader->ReadMesh(mesh));
    EXPECT_EQ(mesh->GetMeshPreviewDivisionLevels(), before);

    // Without FlipNormals the trimmed surface is refused, even though its version field is there.
    // The next record has only FlipNormals and is accepted.
    Craft([&](ZevStreamFieldFile& file) { file.FieldWriteNamedInt("TrimmedNurbVersion", 100); });
    EXPECT_FALSE(reader->ReadTrimNurbsSurface(ZevTrimNurbsSurface::Create(scene, "trim")));
    Craft([&](ZevStreamFieldFile& file) { file.FieldWriteNamedBool("FlipNormals", true); });
    ZevTrimNurbsSurface* trim = ZevTrimNurbsSurface::Create(scene, "trimmed");
    EXPECT_TRUE(reader->ReadTrimNurbsSurface(trim));
    EXPECT_TRUE(trim->GetFlipNormals());
}

} // namespace
