/*
 * Turns meshes, NURBS surfaces and curves, and patches into the fields of a geometry record.
 * Arrays go through a Zev7GeometryFieldSink, which writes them either value by value or as one
 * array, while small fixed fields go straight to the sink's file, so the order of the calls is the
 * order of the fields. Control points first pass through the geometry's pivot, and polygon
 * vertices through a source that marks the polygon ends while they are gathered. The mesh and
 * surface objects are only read; where a changed value is needed, it is made in a copy.
 */
#include "scene/formats/zev7/zev7_geometry_fields.h"

#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_nurbs.h"
#include "scene/geometry/zev_nurbs_curve.h"
#include "scene/geometry/zev_nurbs_surface.h"
#include "scene/geometry/zev_patch.h"
#include "scene/io/zevfile/zev_array_item_source.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/processing/converter/zev_geometry_converter.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Indexed by the surface form number, 0 to 2, so the order of the names is fixed by those values.
const char* const kZevGeometrySurfaceFormNames[] = {"Periodic", "Closed", "Open"};
const char* const kZevGeometryPatchTypeNames[] = {"Bezier", "BezierQuadric", "Cardinal", "BSpline", "Linear"};

// The tolerance is absolute and applies to each of the 16 entries: a pivot that only moves points
// by 0.0000005 counts as identity, and the points are then written unmoved.
bool ZevGeometryPivotIsIdentity(const ZevAffineMatrix& matrix)
{
    const ZevAffineMatrix identity;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            if (std::fabs(matrix.Get(row, column) - identity.Get(row, column)) > 1e-6)
                return false;
    return true;
}

// A form outside 0 to 2 falls back to the first name, so 7 gives "Periodic". Curves choose their
// form name separately and fall back to "Open".
const char* ZevGeometrySurfaceFormName(int form)
{
    return form >= 0 && form <= 2 ? kZevGeometrySurfaceFormNames[form] : kZevGeometrySurfaceFormNames[0];
}

void ZevGeometryWriteTwoInts(ZevFieldFile& file, const char* name, int first, int second)
{
    file.FieldWriteBegin(name);
    file.FieldWriteInt(first);
    file.FieldWriteInt(second);
    file.FieldWriteEnd();
}

// Shared by ZevNurbs and ZevNurbsSurface, which offer the same getters; the order field's name is
// left to the caller. The u value comes before the v value in every pair. The steps are written
// twice, inside "SurfaceDisplay" and again as "Step".
template <typename Surface>
void ZevGeometryWriteSurfaceGrid(Zev7GeometryFieldSink& sink, Surface* surface, const char* orderField)
{
    ZevFieldFile& file = sink.File();
    file.FieldWriteBegin("SurfaceDisplay");
    file.FieldWriteInt(surface->GetSurfaceMode());
    file.FieldWriteInt(surface->GetUStep());
    file.FieldWriteInt(surface->GetVStep());
    file.FieldWriteEnd();
    ZevGeometryWriteTwoInts(file, orderField, surface->GetUOrder(), surface->GetVOrder());
    ZevGeometryWriteTwoInts(file, "Dimensions", surface->GetUCount(), surface->GetVCount());
    ZevGeometryWriteTwoInts(file, "Step", surface->GetUStep(), surface->GetVStep());
    file.FieldWriteBegin("Form");
    file.FieldWriteString(ZevGeometrySurfaceFormName(surface->GetNurbsUType()));
    file.FieldWriteString(ZevGeometrySurfaceFormName(surface->GetNurbsVType()));
    file.FieldWriteEnd();
    // Four components, so the weight w follows x, y and z.
    Zev7WriteControlPointsField(sink, surface, "Points", 4);
}

// A knot vector whose stored values fall short of its count is written as
// none.
template <typename Surface>
void ZevGeometryWriteKnotVectors(Zev7GeometryFieldSink& sink, Surface* surface)
{
    // With a count of 10 but only 8 values stored, 0 is passed on, which keeps the sink from
    // reading past the stored values. The field is then empty when the sink writes value lists and
    // absent otherwise. Each direction is judged by itself.
    const int uKnots = surface->GetUKnotCount() > 0 && surface->GetUKnotStoredCount() >= surface->GetUKnotCount()
                           ? surface->GetUKnotCount()
                           : 0;
    const int vKnots = surface->GetVKnotCount() > 0 && surface->GetVKnotStoredCount() >= surface->GetVKnotCount()
                           ? surface->GetVKnotCount()
                           : 0;
    sink.WriteDoubles("KnotVectorU", uKnots, surface->GetUKnotVector());
    sink.WriteDoubles("KnotVectorV", vKnots, surface->GetVKnotVector());
}

// The polygon vertices with the last one of every polygon complemented,
// gathered from the mesh's own arrays run by run: the ends of the polygons
// are visited once, in order. As the whole array has always been written,
// an end marked twice (an empty polygon's) is complemented back.
class ZevGeometryPolygonVertexSource : public ZevArrayItemSource {
public:
    // Keeps a pointer to the vertices and a reference to the mesh, so the mesh must outlive the
    // source and stay unchanged while it is gathered from.
    explicit ZevGeometryPolygonVertexSource(const ZevMesh& mesh)
        : mVertices(mesh.GetPolygonVertices()), mVertexCount(mesh.GetPolygonVertexCount()), mMesh(mesh)
    {
    }

    // Whether the polygons begin in order, as runs after the first need;
    // else the array is to be gathered in one run.
    bool PolygonsInOrder() const
    {
        // Reads polygon 0 without a check, so the mesh needs at least one polygon. Equal starts,
        // as an empty polygon gives, still count as in order. The gathering position is not
        // touched, so this can be asked before Gather.
        int previous = mMesh.GetPolygonVertexIndex(0);
        for (int polygon = 1; polygon < mMesh.GetPolygonCount(); ++polygon) {
            const int start = mMesh.GetPolygonVertexIndex(polygon);
            if (start < previous)
                return false;
            previous = start;
        }
        return true;
    }

    // Copies the run, then complements the polygon ends that lie in it. With vertices 0 1 2 2 1 3
    // 4 and polygons starting at 0 and 3, the ends are at 2 and 6, and the result is 0 1 -3 2 1 3
    // -5. The position in the polygons carries over between calls, so runs must be asked for in
    // ascending order without gaps, and one source serves a single pass.
    void Gather(void* to, int64_t first, int64_t count) override
    {
        auto* bytes = static_cast<uint8_t*>(to);
        std::memcpy(bytes, mVertices + first, sizeof(int32_t) * static_cast<size_t>(count));
        const int polygons = mMesh.GetPolygonCount();
        // Polygon p > 0 ends the one before at its start - 1; the array's
        // last vertex ends the last polygon.
        for (; mNextEnd <= polygons; ++mNextEnd) {
            int64_t end = mVertexCount - 1;
            if (mNextEnd < polygons) {
                const int start = mMesh.GetPolygonVertexIndex(mNextEnd);
                // A start of 0 has no vertex before it to mark, and one beyond the array would put
                // the end outside it; such a polygon is passed over.
                if (start <= 0 || start > mVertexCount)
                    continue;
                end = start - 1;
            }
            // The end belongs to a later run. Leaving the loop before the increment keeps this
            // polygon for the next call. With starts out of order, a far end would stop the loop
            // here and hide nearer ones behind it, which is why runs need PolygonsInOrder.
            if (end >= first + count)
                break;
            if (end >= first)
                ComplementAt(bytes + (end - first) * sizeof(int32_t));
        }
    }

private:
    static void ComplementAt(uint8_t* at)
    {
        // The complement keeps vertex 0 recognisable as an end, since ~0 is -1 where a negated 0
        // would stay 0. The copies through memcpy ask no alignment of the byte pointer.
        int32_t value;
        std::memcpy(&value, at, sizeof(value));
        value = ~value;
        std::memcpy(at, &value, sizeof(value));
    }

    const int* mVertices;
    int64_t mVertexCount;
    const ZevMesh& mMesh;
    // The next polygon whose start ends another; the polygon count stands
    // for the array's end.
    int mNextEnd = 1;
};

} // namespace

void Zev7GeometryFieldSink::WriteInts(const char* field, int count, const int32_t* values)
{
    // A negative count, or a positive one without values, is treated as empty, so callers may pass
    // a null array.
    if (count < 0 || (count > 0 && !values))
        count = 0;
    // Only the array form drops an empty field; value lists still write the field with nothing in
    // it.
    if (!mValueLists && count == 0)
        return;
    mFile.FieldWriteBegin(field);
    if (mValueLists) {
        for (int i = 0; i < count; ++i)
            mFile.FieldWriteInt(values[i]);
    } else {
        mFile.FieldWriteArrayInt(count, values);
    }
    mFile.FieldWriteEnd();
}

// Unlike WriteInts, this checks neither the count nor for an empty field, so the caller must pass
// a positive count.
void Zev7GeometryFieldSink::WriteGatheredInts(const char* field, int count, ZevArrayItemSource& values)
{
    mFile.FieldWriteBegin(field);
    if (mValueLists) {
        // Value lists need no buffer for the whole array: 2500 values are gathered as runs of
        // 1024, 1024 and 452, in the ascending order the source relies on.
        int32_t run[1024];
        for (int first = 0; first < count; first += 1024) {
            const int length = count - first < 1024 ? count - first : 1024;
            values.Gather(run, first, length);
            for (int i = 0; i < length; ++i)
                mFile.FieldWriteInt(run[i]);
        }
    } else {
        mFile.FieldWriteArrayIntGathered(count, values);
    }
    mFile.FieldWriteEnd();
}

// The count is in elements of the given number of components, not in doubles. The stride is the
// distance in bytes from one element to the next.
void Zev7GeometryFieldSink::WriteDoubles(const char* field, int count, const double* values, int components,
                                         int stride)
{
    if (count < 0 || (count > 0 && !values))
        count = 0;
    if (!mValueLists && count == 0)
        return;
    mFile.FieldWriteBegin(field);
    if (mValueLists) {
        // Without a positive stride the elements are taken as packed. With three components and a
        // stride of 32 bytes, doubles 0 to 2 are written, then 4 to 6.
        const size_t step = stride > 0 ? size_t(stride) : sizeof(double) * size_t(components);
        const char* element = reinterpret_cast<const char*>(values);
        for (int i = 0; i < count; ++i, element += step) {
            const double* first = reinterpret_cast<const double*>(element);
            for (int component = 0; component < components; ++component)
                mFile.FieldWriteDouble(first[component]);
        }
    } else {
        mFile.FieldWriteArrayDouble(count, values, components, stride);
    }
    mFile.FieldWriteEnd();
}

// Writes no field at all for a geometry without points, even when the sink writes value lists.
// Each point is read as consecutive doubles, so components can be 4 at most.
void Zev7WriteControlPointsField(Zev7GeometryFieldSink& sink, ZevGeometryBase* geometry, const char* field,
                                 int components)
{
    const int count = geometry->GetControlPointsCount();
    const ZevVector4* points = geometry->GetControlPoints();
    if (count <= 0 || !points)
        return;
    // Stays the identity for a geometry base that is not a ZevGeometry and so has no pivot to ask
    // for.
    ZevAffineMatrix pivot;
    if (ZevGeometry* withPivot = ZevGeometry::Cast(geometry))
        withPivot->GetPivot(pivot);
    if (ZevGeometryPivotIsIdentity(pivot)) {
        // Straight from the points: the stride skips w for three components.
        sink.WriteDoubles(field, count, reinterpret_cast<const double*>(points), components, sizeof(ZevVector4));
        return;
    }
    // The moved points go into a copy, as the geometry must keep its own points and pivot. It has
    // the same layout, so the same stride applies.
    std::vector<ZevVector4> moved(count);
    for (int i = 0; i < count; ++i)
        moved[i] = pivot.TransformPoint(points[i]);
    sink.WriteDoubles(field, count, reinterpret_cast<const double*>(moved.data()), components, sizeof(ZevVector4));
}

void Zev7WriteMeshSubdivisionFields(ZevFieldFile& file, ZevMesh* mesh)
{
    // A smoothness of 0 or 1 leaves out the whole group, including the division levels and the
    // border settings.
    if (mesh->GetMeshSmoothness() <= 1)
        return;
    file.FieldWriteNamedInt("Smoothness", mesh->GetMeshSmoothness());
    file.FieldWriteNamedInt("PreviewDivisionLevels", mesh->GetMeshPreviewDivisionLevels());
    file.FieldWriteNamedInt("RenderDivisionLevels", mesh->GetMeshRenderDivisionLevels());
    file.FieldWriteNamedBool("DisplaySubdivisions", mesh->GetDisplaySubdivisions());
    file.FieldWriteNamedInt("BoundaryRule", mesh->GetBoundaryRule());
    file.FieldWriteNamedBool("PreserveBorders", mesh->GetPreserveBorders());
    file.FieldWriteNamedBool("PreserveHardEdges", mesh->GetPreserveHardEdges());
    file.FieldWriteNamedBool("PropagateEdgeHardness", mesh->GetPropagateEdgeHardness());
}

void Zev7WriteMeshPolygonFields(Zev7GeometryFieldSink& sink, ZevMesh* mesh)
{
    const int polygons = mesh->GetPolygonCount();
    const int vertices = mesh->GetPolygonVertexCount();
    if (polygons <= 0)
        return;
    // Polygons without any vertices go through WriteInts with a count of 0: an empty field in
    // value lists, none in the array form. This also keeps a null array away from the source.
    if (vertices <= 0 || !mesh->GetPolygonVertices()) {
        sink.WriteInts("PolygonVertexIndex", 0, nullptr);
        return;
    }
    ZevGeometryPolygonVertexSource source(*mesh);
    if (source.PolygonsInOrder()) {
        sink.WriteGatheredInts("PolygonVertexIndex", vertices, source);
        return;
    }
    // With starts out of order the whole array is gathered in one run, so no end can lie beyond
    // the run and stop the search early. This costs a full copy, which the ordered case avoids.
    std::vector<int32_t> encoded(static_cast<size_t>(vertices));
    source.Gather(encoded.data(), 0, vertices);
    sink.WriteInts("PolygonVertexIndex", vertices, encoded.data());
}

void Zev7WriteMeshEdgeFields(Zev7GeometryFieldSink& sink, ZevMesh* mesh)
{
    const int count = mesh->GetMeshEdgeCount();
    // Without edges no field is written in either form, whereas WriteInts alone would leave an
    // empty one in value lists.
    if (count > 0)
        sink.WriteInts("Edges", count, mesh->GetMeshEdgeArray());
}

void Zev7WriteSurfaceGridFields(Zev7GeometryFieldSink& sink, ZevNurbs* surface, const char* orderField)
{
    ZevGeometryWriteSurfaceGrid(sink, surface, orderField);
}

void Zev7WriteSurfaceGridFields(Zev7GeometryFieldSink& sink, ZevNurbsSurface* surface, const char* orderField)
{
    ZevGeometryWriteSurfaceGrid(sink, surface, orderField);
}

void Zev7WriteKnotVectorFields(Zev7GeometryFieldSink& sink, ZevNurbs* surface)
{
    ZevGeometryWriteKnotVectors(sink, surface);
}

void Zev7WriteKnotVectorFields(Zev7GeometryFieldSink& sink, ZevNurbsSurface* surface)
{
    ZevGeometryWriteKnotVectors(sink, surface);
}

void Zev7WriteMultiplicityFields(Zev7GeometryFieldSink& sink, ZevNurbs* nurbs)
{
    // One multiplicity per control point in each direction, so the point counts serve as the array
    // lengths.
    sink.WriteInts("MultiplicityU", nurbs->GetUCount() > 0 ? nurbs->GetUCount() : 0, nurbs->GetUMultiplicityVector());
    sink.WriteInts("MultiplicityV", nurbs->GetVCount() > 0 ? nurbs->GetVCount() : 0, nurbs->GetVMultiplicityVector());
}

// Null when neither flip flag is set, which tells the caller that there is no copy and the surface
// can be written as it is. Otherwise the converter's result is handed on, and nothing here
// releases it.
ZevNurbs* Zev7FlippedCopy(ZevManager& manager, ZevNurbs* nurbs)
{
    if (!nurbs->GetApplyFlipUV() && !nurbs->GetApplyFlipLinks())
        return nullptr;
    ZevGeometryConverter converter(&manager);
    return converter.FlipNurbs(nurbs, nurbs->GetApplyFlipUV(), nurbs->GetApplyFlipLinks());
}

ZevNurbsSurface* Zev7FlippedCopy(ZevManager& manager, ZevNurbsSurface* surface)
{
    if (!surface->GetApplyFlipUV() && !surface->GetApplyFlipLinks())
        return nullptr;
    ZevGeometryConverter converter(&manager);
    return converter.FlipNurbsSurface(surface, surface->GetApplyFlipUV(), surface->GetApplyFlipLinks());
}

// Adds one string to a field the caller has already begun. A type outside 0 to 4 adds nothing.
void Zev7WritePatchTypeName(ZevFieldFile& file, int type)
{
    if (type >= 0 && type <= 4)
        file.FieldWriteString(kZevGeometryPatchTypeNames[type]);
}

void Zev7WritePatchFields(Zev7GeometryFieldSink& sink, ZevPatch* patch)
{
    ZevFieldFile& file = sink.File();
    file.FieldWriteNamedInt("PatchVersion", 100);
    file.FieldWriteBegin("SurfaceDisplay");
    file.FieldWriteInt(patch->GetSurfaceMode());
    file.FieldWriteInt(patch->GetUStep());
    file.FieldWriteInt(patch->GetVStep());
    file.FieldWriteEnd();
    file.FieldWriteBegin("PatchType");
    Zev7WritePatchTypeName(file, patch->GetPatchUType());
    Zev7WritePatchTypeName(file, patch->GetPatchVType());
    file.FieldWriteEnd();
    ZevGeometryWriteTwoInts(file, "Dimensions", patch->GetUCount(), patch->GetVCount());
    ZevGeometryWriteTwoInts(file, "Step", patch->GetUStep(), patch->GetVStep());
    ZevGeometryWriteTwoInts(file, "Closed", patch->GetUClosed(), patch->GetVClosed());
    ZevGeometryWriteTwoInts(file, "UCapped", patch->GetUCappedBottom(), patch->GetUCappedTop());
    ZevGeometryWriteTwoInts(file, "VCapped", patch->GetVCappedBottom(), patch->GetVCappedTop());
    // Three components: a patch's points are written without w, unlike those of the NURBS surfaces
    // and curves.
    Zev7WriteControlPointsField(sink, patch, "Points", 3);
}

void Zev7WriteNurbsCurveFields(Zev7GeometryFieldSink& sink, ZevNurbsCurve* curve)
{
    ZevFieldFile& file = sink.File();
    file.FieldWriteNamedString("Type", "NurbsCurve");
    file.FieldWriteNamedInt("NurbsCurveVersion", 100);
    file.FieldWriteNamedInt("Order", curve->GetOrder());
    file.FieldWriteNamedInt("Dimension", curve->GetDimension());
    const int form = curve->GetForm();
    // Any form other than periodic or closed is written as "Open".
    file.FieldWriteNamedString("Form", form == ZevNurbsCurve::ePeriodic ? "Periodic"
                                       : form == ZevNurbsCurve::eClosed ? "Closed"
                                                                        : "Open");
    file.FieldWriteNamedBool("Rational", curve->GetRationalFlag());
    // The weights are written whether or not the curve is flagged rational, so each point always
    // takes four values.
    Zev7WriteControlPointsField(sink, curve, "Points", 4);
    sink.WriteDoubles("KnotVector", curve->GetKnotCount() > 0 ? curve->GetKnotCount() : 0, curve->GetKnotVector());
}
