// Geometry records on reading: meshes, NURBS, NURBS surfaces, patches,
// NURBS curves, trimmed surfaces, boundaries and lines.

#include "scene/core/zev_status.h"
#include "scene/formats/zev7/zev7_array_run_reader.h"
#include "scene/formats/zev7/zev7_file_reader.h"
#include "scene/formats/zev7/zev7_geometry_fields.h"
#include "scene/formats/zev7/zev7_reader_state.h"
#include "scene/geometry/zev_boundary.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_line.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_nurbs_curve.h"
#include "scene/geometry/zev_nurbs_surface.h"
#include "scene/geometry/zev_patch.h"
#include "scene/geometry/zev_trim_nurbs_surface.h"
#include "scene/io/zevfile/zev_stream_field_file.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <strings.h>
#include <type_traits>
#include <vector>

namespace {

// Orders past this are no curve a file means; they would only size knot
// vectors without bound.
constexpr int kZev7MaximumOrder = 1024;
// Patches pad missing points, so their size is not bounded by the file.
constexpr int64_t kZev7MaximumPatchPoints = int64_t(1) << 20;

// The last vertex of a polygon is stored as -(index + 1), which keeps index 0 distinguishable: 0,
// 1, -3 means vertices 0, 1, 2, and -1 means vertex 0. Adding 1 before negating also keeps the
// lowest int32 from overflowing.
int Zev7DecodeIndex(int32_t value)
{
    return value < 0 ? -(value + 1) : value;
}

// Polygons built from the encoded polygon vertices as they come, a batch
// at a time through AddPolygons, their vertices written in place; the
// vertices of a polygon still open at the end of a run wait for its end.
class Zev7PolygonRuns {
public:
    explicit Zev7PolygonRuns(ZevMesh& mesh) : mMesh(mesh) {}

    // Takes one run of values; a polygon may start in one run and end in another. From 0, 1, -3, 4
    // the first polygon is added as 0, 1, 2, while 4 waits in mOpen with mSize at 1. A next run of
    // 5, -7 closes a polygon of size 3, written as 4 from mOpen, then 5 and 6.
    bool Take(const int32_t* values, int64_t count)
    {
        // from: the batch's first vertex in the run; ended: past the last
        // polygon ended in it.
        int64_t from = 0;
        int64_t ended = 0;
        for (int64_t i = 0; i < count; ++i) {
            ++mSize;
            if (values[i] >= 0)
                continue;
            // There is room for this entry because a full batch is added at once, which sets
            // mBatch back to 0.
            mSizes[mBatch++] = mSize;
            mSize = 0;
            ended = i + 1;
            if (mBatch == kBatch) {
                AddBatch(values, from, ended);
                // The next batch starts right after the last polygon written. The values past it
                // in this run have not been used yet.
                from = ended;
            }
        }
        // Adds what is left of the last batch. It has to come before the line below, since
        // AddBatch writes and empties mOpen, and the new tail belongs to the next polygon.
        AddBatch(values, from, ended);
        // Keeps the values after the last ended polygon, still encoded. When no polygon ended in
        // this run, ended is 0 and the whole run joins what was already waiting.
        mOpen.insert(mOpen.end(), values + ended, values + count);
        return true;
    }

    // Call once after the last run. The vertices of a polygon still open are all in mOpen by then,
    // so the batch is added with an empty range and the null pointer is not read.
    void Finish()
    {
        if (mSize > 0)
            mSizes[mBatch++] = mSize;
        mSize = 0;
        AddBatch(nullptr, 0, 0);
    }

private:
    static constexpr int kBatch = 4096;

    // The batch's polygons: the waiting vertices, then values from .. to
    // - 1 of the run, to ending the batch's last polygon.
    void AddBatch(const int32_t* values, int64_t from, int64_t to)
    {
        if (mBatch == 0)
            return;
        // The result is used as the position of the first new vertex in the mesh's polygon
        // vertices; a negative one means the polygons were not added.
        const int first = mMesh.AddPolygons(mSizes, mBatch);
        mBatch = 0;
        if (first < 0) {
            // The waiting vertices belonged to the first polygon of the failed batch. Left in
            // place, they would be written in front of a later polygon's vertices.
            mOpen.clear();
            return;
        }
        int* vertices = mMesh.GetPolygonVertices() + first;
        // The waiting vertices come first, because they open the first polygon of the batch. The
        // sizes passed to AddPolygons add up to exactly these and the values from the run.
        for (int32_t value : mOpen)
            *vertices++ = Zev7DecodeIndex(value);
        mOpen.clear();
        for (int64_t i = from; i < to; ++i)
            *vertices++ = Zev7DecodeIndex(values[i]);
    }

    ZevMesh& mMesh;
    int mSizes[kBatch];
    // Polygons ended but not yet added to the mesh; below kBatch whenever Take returns.
    int mBatch = 0;
    // Vertices of the polygon open so far.
    int mSize = 0;
    // Encoded values of the open polygon from earlier runs. Between runs it holds mSize values.
    std::vector<int32_t> mOpen;
};

// Compares without regard to case; neither text may be null.
bool Zev7SameText(const char* a, const char* b)
{
    return strcasecmp(a, b) == 0;
}

} // namespace

// Without the field both outputs keep what the caller put in them, so callers set the defaults
// beforehand.
void Zev7ReadTwoInts(ZevFieldFile& file, const char* name, int& first, int& second)
{
    if (!file.FieldReadBegin(name))
        return;
    first = file.FieldReadInt();
    second = file.FieldReadInt();
    file.FieldReadEnd();
}

// "Smoothness" decides for the whole group: without it none of the other fields is read and the
// mesh keeps its settings. With it, each missing field falls back on the mesh's current value.
void Zev7ReadMeshSmoothingFields(ZevFieldFile& file, ZevMesh& mesh)
{
    if (!file.FieldReadBegin("Smoothness"))
        return;
    mesh.SetMeshSmoothness(file.FieldReadInt());
    file.FieldReadEnd();
    mesh.SetMeshPreviewDivisionLevels(file.FieldReadNamedInt("PreviewDivisionLevels", mesh.GetMeshPreviewDivisionLevels()));
    mesh.SetMeshRenderDivisionLevels(file.FieldReadNamedInt("RenderDivisionLevels", mesh.GetMeshRenderDivisionLevels()));
    mesh.SetDisplaySubdivisions(file.FieldReadNamedBool("DisplaySubdivisions", mesh.GetDisplaySubdivisions()));
    mesh.SetBoundaryRule(file.FieldReadNamedInt("BoundaryRule", mesh.GetBoundaryRule()));
    mesh.SetPreserveBorders(file.FieldReadNamedBool("PreserveBorders", mesh.GetPreserveBorders()));
    mesh.SetPreserveHardEdges(file.FieldReadNamedBool("PreserveHardEdges", mesh.GetPreserveHardEdges()));
    mesh.SetPropagateEdgeHardness(file.FieldReadNamedBool("PropagateEdgeHardness", mesh.GetPropagateEdgeHardness()));
}

void Zev7ReadPatchFlagFields(ZevFieldFile& file, ZevPatch& patch)
{
    int first = 0;
    int second = 0;
    Zev7ReadTwoInts(file, "Closed", first, second);
    patch.SetClosed(first != 0, second != 0);
    // Reset before each pair because Zev7ReadTwoInts leaves both alone when the field is missing.
    // Otherwise a patch with "Closed" 1, 0 and no "UCapped" would take 1, 0 for its caps too.
    first = second = 0;
    Zev7ReadTwoInts(file, "UCapped", first, second);
    patch.SetUCapped(first != 0, second != 0);
    first = second = 0;
    Zev7ReadTwoInts(file, "VCapped", first, second);
    patch.SetVCapped(first != 0, second != 0);
}

// Only records the error in the status. It does not stop the read, so the caller still has to
// return its own result.
void Zev7FileReader::ReportDataError(const char* message)
{
    mStatus->SetCodeText(ZevStatus::kUnknownError, message);
}

void Zev7FileReader::ReportInvalidParameter(const char* field)
{
    mStatus->SetCodeText(ZevStatus::kInvalidParameter, (std::string("Invalid parameter while reading ") + field).c_str());
}

// The order matters: the polygons are checked against the number of control points, and the edges
// against the number of polygon vertices. The result is true even when a step rejects its data;
// such errors are found in the status.
bool Zev7FileReader::ReadMesh(ZevMesh* mesh)
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    file.FieldReadNamedInt("GeometryVersion", 0);
    ReadObjectProperties(mesh);
    ReadMeshSubdivision(mesh);
    ReadMeshVertices(mesh);
    ReadMeshPolygons(mesh);
    ReadMeshEdges(mesh);
    ReadLayers(mesh);
    ReadEmbeddedLinks(mesh);
    ReadEmbeddedShapes(mesh);
    return true;
}

bool Zev7FileReader::ReadMeshSubdivision(ZevMesh* mesh)
{
    Zev7ReadMeshSmoothingFields(*mImpl->fieldFile, *mesh);
    return true;
}

bool Zev7FileReader::ReadMeshVertices(ZevMesh* mesh)
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    if (!file.FieldReadBegin("Vertices"))
        return true;
    // Points the mesh held keep their w; new ones are written whole, not
    // zeroed first, as the file is read.
    const int held = mesh->GetControlPointsCount();
    ZevVector4* target = nullptr;
    int points = 0;
    auto begin = [&](int64_t count) {
        // Three values make a point and a remainder is dropped: 7 values give 2 points.
        points = static_cast<int>(count / 3);
        if (held == 0)
            mesh->InitControlPointsForOverwrite(points);
        else
            mesh->SetControlPointCount(points);
        // If the mesh did not end up with the number asked for, the target stays null and begin
        // refuses, so take has nowhere wrong to write.
        target = mesh->GetControlPointsCount() == points ? mesh->GetControlPoints() : nullptr;
        return target != nullptr;
    };
    auto take = [&](const double* values, int64_t first, int64_t count) {
        // Relies on each run starting at a multiple of 3, in step with the 3 passed to
        // Zev7ReadArrayRuns.
        const int64_t firstPoint = first / 3;
        // Cut to the points made, so a leftover value or two at the end of the array cannot write
        // past the last point.
        const int64_t runPoints = count / 3 < points - firstPoint ? count / 3 : points - firstPoint;
        for (int64_t p = 0; p < runPoints; ++p) {
            const int64_t i = firstPoint + p;
            // With held at 4 and 6 points read, points 0 to 3 keep their w and points 4 and 5 get
            // 0. Every component is written here, which points made for overwriting need.
            target[i] = ZevVector4(values[3 * p], values[3 * p + 1], values[3 * p + 2], i < held ? target[i][3] : 0.0);
        }
        return true;
    };
    // A read that fails midway can leave points that were not written, so the mesh is emptied
    // rather than left with them. When begin refused, target is null and nothing is cleared.
    if (!Zev7ReadArrayRuns<double>(file, 3, begin, take) && target)
        mesh->SetControlPointCount(0);
    file.FieldReadEnd();
    return true;
}

bool Zev7FileReader::ReadMeshPolygons(ZevMesh* mesh)
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    if (!file.FieldReadBegin("PolygonVertexIndex"))
        return true;
    // Two passes over the values as the file gives them: checked and
    // counted, then the polygons built.
    const int points = mesh->GetControlPointsCount();
    int64_t count = 0;
    int polygons = 0;
    bool fit = true;
    auto begin = [&](int64_t elements) {
        count = elements;
        return true;
    };
    auto check = [&](const int32_t* values, int64_t, int64_t run) {
        // Without branches, a run at a time. The converter indexes control
        // points with these.
        int tooBig = 0;
        int ends = 0;
        for (int64_t i = 0; i < run; ++i) {
            // Both tests add a 0 or 1 instead of branching. With 8 points the value -9 decodes to
            // 8 and is too big, while -8 decodes to 7 and fits; both count as a polygon's end.
            tooBig |= Zev7DecodeIndex(values[i]) >= points ? 1 : 0;
            ends += values[i] < 0 ? 1 : 0;
        }
        polygons += ends;
        // Once false it stays false, so a later good run cannot hide an earlier bad one.
        fit = fit && tooBig == 0;
        return fit;
    };
    Zev7ReadArrayRuns<int32_t>(file, 1, begin, check);
    // One bad index rejects the whole field. ClearPolygons has not run yet, so the polygons the
    // mesh had stay as they were.
    if (!fit) {
        ReportInvalidParameter("PolygonVertexIndex");
        file.FieldReadEnd();
        return true;
    }
    // The extra polygon allows for a last one without its negative end: 0, 1, -3, 4, 5 has one end
    // but gives two polygons, the second added by Finish.
    mesh->ClearPolygons(polygons + 1, static_cast<int>(count));
    // The same field from its first value again.
    file.FieldReadBegin("PolygonVertexIndex");
    Zev7PolygonRuns builder(*mesh);
    Zev7ReadArrayRuns<int32_t>(
        file, 1, [](int64_t) { return true; },
        [&](const int32_t* values, int64_t, int64_t run) { return builder.Take(values, run); });
    // A last polygon without its negative end is ended all the same.
    builder.Finish();
    file.FieldReadEnd();
    return true;
}

// Each edge value is a position in the mesh's polygon vertices, not a control point, so the
// polygons must be in place before this runs.
bool Zev7FileReader::ReadMeshEdges(ZevMesh* mesh)
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    if (!file.FieldReadBegin("Edges"))
        return true;
    int count = 0;
    const int32_t* values = file.FieldReadArrayInt(count);
    const int vertices = mesh->GetPolygonVertexCount();
    bool fit = true;
    for (int i = 0; i < count && fit; ++i)
        fit = values[i] >= 0 && values[i] < vertices;
    // One value out of range drops the whole list. A bad or empty list leaves the edges the mesh
    // had.
    if (!fit) {
        ReportInvalidParameter("Edges");
    } else if (count > 0) {
        // Sized first, so that the copy below has count entries to fill.
        mesh->SetMeshEdgeCount(count);
        std::memcpy(mesh->GetMeshEdgeArray(), values, sizeof(int32_t) * count);
    }
    file.FieldReadEnd();
    return true;
}

// "Points" of a NURBS grid: exactly 4 x U x V values, checked before the
// grid is made; false (nothing made) on a mismatch.
template <typename Surface>
static bool Zev7ReadNurbsGrid(Zev7FileReader& reader, ZevFieldFile& file, Surface* surface, int uCount, int uType,
                              int vCount, int vType)
{
    // Widened before multiplying, as the product of two int counts may not fit an int: 70000 x
    // 70000 is 4,900,000,000.
    const int64_t points = int64_t(uCount) * vCount;
    // The signs are tested on their own, since two negative counts give a positive product: -2 x
    // -2 would pass as 4 points. The orders must be set on the surface before this call.
    const bool directionsFit = uCount >= 0 && vCount >= 0 && surface->GetUOrder() >= 0 &&
                               surface->GetUOrder() <= kZev7MaximumOrder && surface->GetVOrder() >= 0 &&
                               surface->GetVOrder() <= kZev7MaximumOrder;
    int count = 0;
    const double* values = nullptr;
    const bool hasPoints = file.FieldReadBegin("Points");
    if (hasPoints)
        values = file.FieldReadArrayDouble(count);
    // A 4 x 3 grid needs exactly 48 values. A missing field counts as 0 values, so it is a
    // mismatch for any grid that has points.
    if (!directionsFit || points * 4 != count) {
        if (hasPoints)
            file.FieldReadEnd();
        reader.ReportDataError("Control point definition error (wrong number of data)");
        return false;
    }
    surface->InitControlPoints(uCount, static_cast<typename Surface::EType>(uType), vCount,
                               static_cast<typename Surface::EType>(vType));
    bool weightsFit = true;
    ZevVector4* target = surface->GetControlPoints();
    for (int64_t i = 0; target && i < points; ++i) {
        target[i] = ZevVector4(values[4 * i], values[4 * i + 1], values[4 * i + 2], values[4 * i + 3]);
        // The point is stored all the same and the loop goes on. The grid is then complete, but
        // the result is false and the caller stops there.
        if (values[4 * i + 3] <= 1e-5) {
            reader.ReportDataError("Weight must be greater than 0 (invalid data)");
            weightsFit = false;
        }
    }
    file.FieldReadEnd();
    return weightsFit;
}

// A double array field that must hold exactly count values.
static bool Zev7ReadExactDoubles(Zev7FileReader& reader, ZevFieldFile& file, const char* name, int count,
                                 double* target, const char* message)
{
    // A missing field is no error: the target keeps its values and the result is true.
    if (!file.FieldReadBegin(name))
        return true;
    int present = 0;
    const double* values = file.FieldReadArrayDouble(present);
    const bool fit = present == count;
    // Copies only on an exact match, so a wrong count leaves the target whole instead of partly
    // overwritten.
    if (fit && target && count > 0)
        std::memcpy(target, values, sizeof(double) * count);
    file.FieldReadEnd();
    if (!fit)
        reader.ReportDataError(message);
    return fit;
}

// NURBS form names: the surface reads "Closed" always as closed, the
// NURBS only from version 101 on.
static int Zev7NurbsFormFromName(Zev7FileReader& reader, const char* name, bool closedMeansClosed, bool& ok)
{
    if (Zev7SameText(name, "Periodic"))
        return 0;
    if (Zev7SameText(name, "Open"))
        return 2;
    if (Zev7SameText(name, "Closed"))
        return closedMeansClosed ? 1 : 0;
    reader.ReportDataError("Type of nurb unknown (invalid data)");
    // ok is only ever cleared here, so one flag can serve both directions: a good V name does not
    // undo a bad U name. The 0 returned lets the read go on to the other fields.
    ok = false;
    return 0;
}

// Reads what both NURBS kinds share, in an order the steps need: the orders are set before the
// grid is made, and the grid before the multiplicities and knots, whose targets and counts are
// taken from the surface. A failed grid ends the read; later errors only turn the result false.
template <typename Surface>
static bool Zev7ReadNurbsShared(Zev7FileReader& reader, ZevFieldFile& file, Surface* surface, const char* orderField,
                                bool closedMeansClosed)
{
    bool ok = true;
    int uOrder = 0;
    int vOrder = 0;
    // Without the field both orders are set to 0, not left as the surface had them.
    Zev7ReadTwoInts(file, orderField, uOrder, vOrder);
    surface->SetOrder(uOrder, vOrder);
    int uType = 0;
    int vType = 0;
    if (file.FieldReadBegin("Form")) {
        const std::string u = file.FieldReadString();
        const std::string v = file.FieldReadString();
        file.FieldReadEnd();
        // Judged after the field is closed, so an unknown name does not leave "Form" open.
        uType = Zev7NurbsFormFromName(reader, u.c_str(), closedMeansClosed, ok);
        vType = Zev7NurbsFormFromName(reader, v.c_str(), closedMeansClosed, ok);
    }
    if (file.FieldReadBegin("SurfaceDisplay")) {
        surface->SetSurfaceMode(file.FieldReadInt());
        // Read into variables because the order in which C++ evaluates call arguments is not
        // fixed; two reads inside the SetStep call could swap U and V.
        const int uStep = file.FieldReadInt();
        const int vStep = file.FieldReadInt();
        surface->SetStep(uStep, vStep);
        file.FieldReadEnd();
    }
    // Starts from the steps the surface now has, so a separate "Step" field overrides those of
    // "SurfaceDisplay", and a missing one writes the same steps back.
    int uStep = surface->GetUStep();
    int vStep = surface->GetVStep();
    Zev7ReadTwoInts(file, "Step", uStep, vStep);
    surface->SetStep(uStep, vStep);
    int uCount = 0;
    int vCount = 0;
    Zev7ReadTwoInts(file, "Dimensions", uCount, vCount);
    if (!Zev7ReadNurbsGrid(reader, file, surface, uCount, uType, vCount, vType))
        return false;
    // Only ZevNurbs has the multiplicity vectors. For the other surface type the compiler drops
    // this block, so the calls in it need not exist there.
    if constexpr (std::is_same_v<Surface, ZevNurbs>) {
        for (int direction = 0; direction < 2; ++direction) {
            const char* name = direction == 0 ? "MultiplicityU" : "MultiplicityV";
            const int count = direction == 0 ? uCount : vCount;
            if (!file.FieldReadBegin(name))
                continue;
            int present = 0;
            const int32_t* values = file.FieldReadArrayInt(present);
            int* target = direction == 0 ? surface->GetUMultiplicityVector() : surface->GetVMultiplicityVector();
            // Copied only when there is one value for each control point of the direction. A wrong
            // count leaves the vector alone, and the other direction is still read.
            if (present == count && target && count > 0)
                std::memcpy(target, values, sizeof(int32_t) * count);
            file.FieldReadEnd();
            if (present != count) {
                reader.ReportDataError(direction == 0 ? "Multiplicity U definition error (wrong number of data)"
                                                      : "Multiplicity V definition error (wrong number of data)");
                ok = false;
            }
        }
    }
    // The call stands before && ok on purpose: the other way round, an earlier error would skip
    // the read of this vector. The same holds for V below.
    ok = Zev7ReadExactDoubles(reader, file, "KnotVectorU", surface->GetUKnotCount(), surface->GetUKnotVector(),
                              "U knot vector definition error (wrong number of data)") && ok;
    ok = Zev7ReadExactDoubles(reader, file, "KnotVectorV", surface->GetVKnotCount(), surface->GetVKnotVector(),
                              "V knot vector definition error (wrong number of data)") && ok;
    return ok;
}

// The layers, links and shapes are read even when the shared part failed; its result is kept aside
// and returned at the end.
bool Zev7FileReader::ReadNurbs(ZevNurbs* nurbs)
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    const int version = file.FieldReadNamedInt("NurbVersion", 0);
    ReadObjectProperties(nurbs);
    const bool ok = Zev7ReadNurbsShared(*this, file, nurbs, "NurbOrder", version > 100);
    ReadLayers(nurbs);
    ReadEmbeddedLinks(nurbs);
    ReadEmbeddedShapes(nurbs);
    return ok;
}

bool Zev7FileReader::ReadNurbsSurface(ZevNurbsSurface* surface)
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    file.FieldReadNamedInt("NurbsSurfaceVersion", 0);
    ReadObjectProperties(surface);
    const bool ok = Zev7ReadNurbsShared(*this, file, surface, "NurbsSurfaceOrder", true);
    // Without the field the normals are set to not flipped, whatever the surface had before.
    surface->SetFlipNormals(file.FieldReadNamedInt("FlipNormals", 0) != 0);
    ReadLayers(surface);
    ReadEmbeddedLinks(surface);
    ReadEmbeddedShapes(surface);
    // The block is read a second time after the fields, so its values have the last word over
    // those the steps above set.
    ReadObjectProperties(surface);
    return ok;
}

// An unknown name gives a linear patch without an error, unlike the NURBS form names, which report
// one.
int Zev7FileReader::ReadPatchType(const char* name)
{
    if (Zev7SameText(name, "Bezier"))
        return ZevPatch::eBezier;
    if (Zev7SameText(name, "BezierQuadric"))
        return ZevPatch::eBezierQuadric;
    if (Zev7SameText(name, "Cardinal"))
        return ZevPatch::eCardinal;
    if (Zev7SameText(name, "BSpline"))
        return ZevPatch::eBSpline;
    return ZevPatch::eLinear;
}

// Lenient where the NURBS readers are strict: the result is true even when the dimensions are
// refused, and too few points are filled up instead of rejected. The error is then found in the
// status only.
bool Zev7FileReader::ReadPatch(ZevPatch* patch)
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    file.FieldReadNamedInt("PatchVersion", 100);
    ReadObjectProperties(patch);
    int uType = ZevPatch::eLinear;
    int vType = ZevPatch::eLinear;
    if (file.FieldReadBegin("PatchType")) {
        const std::string u = file.FieldReadString();
        const std::string v = file.FieldReadString();
        file.FieldReadEnd();
        uType = ReadPatchType(u.c_str());
        vType = ReadPatchType(v.c_str());
    }
    int uCount = 0;
    int vCount = 0;
    Zev7ReadTwoInts(file, "Dimensions", uCount, vCount);
    const int64_t points = int64_t(uCount) * vCount;
    // The limit is 1048576 points: 1024 x 1024 passes, 1025 x 1024 does not. When refused, the
    // patch keeps the points it had and the code below fills those.
    if (uCount < 0 || vCount < 0 || points > kZev7MaximumPatchPoints) {
        ReportDataError("Control point definition error (wrong number of data)");
    } else {
        patch->InitControlPoints(uCount, static_cast<ZevPatch::EType>(uType), vCount,
                                 static_cast<ZevPatch::EType>(vType));
    }
    // The defaults are the patch's own steps; "SurfaceDisplay" replaces them, and "Step" replaces
    // both.
    int uStep = patch->GetUStep();
    int vStep = patch->GetVStep();
    if (file.FieldReadBegin("SurfaceDisplay")) {
        patch->SetSurfaceMode(file.FieldReadInt());
        uStep = file.FieldReadInt();
        vStep = file.FieldReadInt();
        file.FieldReadEnd();
    }
    Zev7ReadTwoInts(file, "Step", uStep, vStep);
    patch->SetStep(uStep, vStep);
    Zev7ReadPatchFlagFields(file, *patch);
    int count = 0;
    const double* values = nullptr;
    const bool hasPoints = file.FieldReadBegin("Points");
    if (hasPoints)
        values = file.FieldReadArrayDouble(count);
    const int total = patch->GetControlPointsCount();
    // Whole points only, and no more than the patch has. For a 3 x 3 patch 21 values give 7
    // points, and the last two are set to the origin with w 1. Without "Points" given is 0, so the
    // null values pointer is not read.
    const int given = count / 3 < total ? count / 3 : total;
    ZevVector4* target = patch->GetControlPoints();
    for (int i = 0; target && i < total; ++i)
        target[i] = i < given ? ZevVector4(values[3 * i], values[3 * i + 1], values[3 * i + 2], 1.0)
                              : ZevVector4(0.0, 0.0, 0.0, 1.0);
    if (hasPoints)
        file.FieldReadEnd();
    ReadLayers(patch);
    ReadEmbeddedLinks(patch);
    ReadEmbeddedShapes(patch);
    return true;
}

// The order, form, dimension and rational flag are set or known before the control points are
// made, and the knots are read only after that, since their count is asked of the curve. An
// unknown form skips both points and knots.
bool Zev7FileReader::ReadNurbsCurve(ZevNurbsCurve* curve)
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    file.FieldReadNamedInt("NurbsCurveVersion", 0);
    ReadObjectProperties(curve);
    bool ok = true;
    curve->SetOrder(file.FieldReadNamedInt("Order", curve->GetOrder()));
    // Without "Form" the curve keeps its own: -1 is no value of the type.
    int form = curve->GetForm();
    if (file.FieldReadBegin("Form")) {
        const std::string name = file.FieldReadString();
        file.FieldReadEnd();
        if (Zev7SameText(name.c_str(), "Periodic"))
            form = ZevNurbsCurve::ePeriodic;
        else if (Zev7SameText(name.c_str(), "Closed"))
            form = ZevNurbsCurve::eClosed;
        else if (Zev7SameText(name.c_str(), "Open"))
            form = ZevNurbsCurve::eOpen;
        else {
            ReportDataError("Type of nurbs curve unknown (invalid data)");
            ok = false;
        }
    }
    curve->SetDimension(file.FieldReadNamedInt("Dimension", curve->GetDimension()));
    curve->SetRationalFlag(file.FieldReadNamedBool("Rational", curve->GetRationalFlag()));
    if (ok && file.FieldReadBegin("Points")) {
        int count = 0;
        const double* values = file.FieldReadArrayDouble(count);
        // Four values make a point, so 10 values are refused. The order is checked here as well,
        // before InitControlPoints uses it.
        if (count % 4 != 0 || curve->GetOrder() < 0 || curve->GetOrder() > kZev7MaximumOrder) {
            ReportDataError("Control point definition error (wrong number of data)");
            ok = false;
        } else {
            curve->InitControlPoints(count / 4, static_cast<ZevNurbsCurve::EType>(form));
            ZevVector4* target = curve->GetControlPoints();
            for (int i = 0; target && i < count / 4; ++i) {
                target[i] = ZevVector4(values[4 * i], values[4 * i + 1], values[4 * i + 2], values[4 * i + 3]);
                // As with the surfaces, the point is stored and the loop goes on, but the result
                // turns false and the knots are not read.
                if (values[4 * i + 3] <= 1e-5) {
                    ReportDataError("Weight must be greater than 0 (invalid data)");
                    ok = false;
                }
            }
        }
        file.FieldReadEnd();
        // Reached only when "Points" was there and good. A curve without points keeps its knot
        // vector and still returns true.
        if (ok)
            ok = Zev7ReadExactDoubles(*this, file, "KnotVector", curve->GetKnotCount(), curve->GetKnotVector(),
                                      "Knot vector definition error (wrong number of data)");
    }
    ReadObjectProperties(curve);
    return ok;
}

// The result tells whether "FlipNormals" was present and nothing else. The properties and layers
// are read either way.
bool Zev7FileReader::ReadTrimNurbsSurface(ZevTrimNurbsSurface* surface)
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    file.FieldReadNamedInt("TrimmedNurbVersion", 0);
    ReadObjectProperties(surface);
    const bool present = file.FieldReadBegin("FlipNormals");
    if (present) {
        surface->SetFlipNormals(file.FieldReadInt() != 0);
        file.FieldReadEnd();
    }
    ReadLayers(surface);
    return present;
}

bool Zev7FileReader::ReadBoundary(ZevBoundary* boundary)
{
    mImpl->fieldFile->FieldReadNamedInt("BoundaryVersion", 0);
    ReadObjectProperties(boundary);
    return true;
}

// Reads the points first, as the indices are checked against their number, and skips the indices
// when the points were refused. The properties come last and are read in either case.
bool Zev7FileReader::ReadLine(ZevLine* line)
{
    ZevStreamFieldFile& file = *mImpl->fieldFile;
    file.FieldReadNamedInt("LineVersion", 0);
    bool ok = true;
    if (file.FieldReadBegin("Points")) {
        int count = 0;
        const double* values = file.FieldReadArrayDouble(count);
        if (count % 3 != 0) {
            ReportDataError("Control point definition error (wrong number of data)");
            ok = false;
        } else {
            line->SetControlPointCount(count / 3);
            ZevVector4* target = line->GetControlPoints();
            // Only x, y and z come from the file; w stays what the line's point holds after the
            // resize.
            for (int i = 0; target && i < count / 3; ++i)
                target[i] = ZevVector4(values[3 * i], values[3 * i + 1], values[3 * i + 2], target[i][3]);
        }
        file.FieldReadEnd();
    }
    if (ok && file.FieldReadBegin("PointsIndex")) {
        int count = 0;
        const int32_t* values = file.FieldReadArrayInt(count);
        const int points = line->GetControlPointsCount();
        bool fit = true;
        // Values are decoded first, as in polygons: with 3 points, -3 means point 2 and fits,
        // while -4 means point 3 and does not.
        for (int i = 0; i < count && fit; ++i)
            fit = Zev7DecodeIndex(values[i]) < points;
        // Emptied before the check result is used, so a bad or empty list leaves the line without
        // indices rather than with old ones.
        line->SetIndexArraySize(0);
        if (!fit) {
            ReportInvalidParameter("PointsIndex");
        } else if (count > 0) {
            line->SetIndexArraySize(count);
            for (int i = 0; i < count; ++i) {
                // A negative value also ends a segment. From 0, 1, -3, 3, -5 the indices become 0,
                // 1, 2, 3, 4 with end points at 2 and 4. AddEndPoint gets the position in the
                // index array, not the point's index.
                line->SetPointIndexAt(Zev7DecodeIndex(values[i]), i, false);
                if (values[i] < 0)
                    line->AddEndPoint(i);
            }
        }
        file.FieldReadEnd();
    }
    ReadObjectProperties(line);
    return ok;
}
