// Weighted control-point mappings between a geometry and the mesh that
// replaces it: a NURBS surface (or a patch or NURBS through one) through
// the mesh's UVs, a mesh through rays along the new mesh's normals.

#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_nurbs_surface.h"
#include "scene/geometry/zev_patch.h"
#include "scene/processing/converter/zev_geometry_converter.h"
#include "scene/processing/converter/zev_layer_element_transfer.h"
#include "scene/processing/converter/zev_ray_routines.h"
#include "scene/processing/converter/zev_spline_routines.h"
#include "scene/processing/zev_weighted_mapping.h"

#include <cmath>

// Picks the mapping builder by the source's type, then uses the finished mapping to carry skin and
// blend shapes over. The destination has to be a mesh; for another geometry the result is false
// and no deformers are touched.
bool ZevGeometryConverter::BuildControlPointMapping(ZevGeometry* source, ZevGeometry* destination,
                                                    ZevWeightedMapping* mapping, bool scaleUVs)
{
    if (!source || !destination || !mapping)
        return false;
    ZevMesh* mesh = ZevMesh::Cast(destination);
    ZevGeometry* deformerSource = source;
    ZevNurbsSurface* intermediate = nullptr;
    bool result = false;
    switch (source->GetAttributeType()) {
    case ZevNodeAttribute::eMesh:
        result = mesh && BuildMeshToMeshMapping(ZevMesh::Cast(source), mesh, mapping);
        break;
    case ZevNodeAttribute::ePatch:
        result = mesh && BuildPatchToMeshMapping(ZevPatch::Cast(source), mesh, mapping, scaleUVs);
        break;
    case ZevNodeAttribute::eNurbs:
        // The older class maps through a surface that carries its deformers.
        intermediate = MakeNurbsSurfaceFromNurbs(ZevNurbs::Cast(source));
        deformerSource = intermediate;
        result = mesh && intermediate && BuildSurfaceToMeshMapping(intermediate, mesh, mapping, scaleUVs, false);
        break;
    case ZevNodeAttribute::eNurbsSurface:
        result = mesh && BuildSurfaceToMeshMapping(ZevNurbsSurface::Cast(source), mesh, mapping, scaleUVs, false);
        break;
    default:
        return false;
    }
    if (result) {
        // The order matters: when the skin has clusters, TransferSkin normalises the mapping in
        // place, so TransferShapes then works with the normalised weights.
        TransferSkin(deformerSource, destination, mapping);
        TransferShapes(deformerSource, destination, mapping);
    }
    // Not earlier, because deformerSource may point to this surface and the transfers read their
    // deformers from it.
    if (intermediate)
        intermediate->Destroy();
    return result;
}

// Maps through a temporary surface. The mapping stores indices and weights, so it outlives that
// surface. BuildControlPointMapping later applies these indices to the patch's own deformers, so
// the surface has to number its control points as the patch does.
bool ZevGeometryConverter::BuildPatchToMeshMapping(ZevPatch* patch, ZevMesh* mesh, ZevWeightedMapping* mapping,
                                                   bool scaleUVs)
{
    if (!patch || !mesh || !mapping || patch->GetControlPointsCount() <= 0 || mesh->GetControlPointsCount() <= 0)
        return false;
    ZevNurbsSurface* intermediate = BuildNurbsSurfaceFromPatch(patch);
    if (!intermediate)
        return false;
    const bool result = BuildSurfaceToMeshMapping(intermediate, mesh, mapping, scaleUVs, false);
    intermediate->Destroy();
    return result;
}

namespace {

// Knot count of a direction's form: 0 periodic, 1 closed, 2 open.
int SurfaceKnotCount(int count, int order, int form)
{
    // With 8 control points of order 4 the three forms need 15 knots (periodic), 13 (closed) and
    // 12 (open).
    if (form == 0)
        return count + 2 * order - 1;
    if (form == 1)
        return count + order + 1;
    return count + order;
}

// One parameter direction of a surface, with the parameter range its knots cover. The knots are
// borrowed from the surface, which must outlive this struct.
struct SurfaceDirection {
    int count;
    int order;
    int form;
    const double* knots;
    double start;
    double end;

    // False for a layout the knots cannot carry.
    bool Read(int countIn, int orderIn, int formIn, const double* knotsIn, int knotCount)
    {
        // The fields are filled before the checks, so after a false answer the values must not be
        // used.
        count = countIn;
        order = orderIn;
        form = formIn;
        knots = knotsIn;
        // At least as many control points as the order, so that the range's first knot never lies
        // beyond its last.
        if (!knots || order < 1 || count < order)
            return false;
        const int needed = SurfaceKnotCount(count, order, form);
        if (knotCount < needed)
            return false;
        // The usable range begins order - 1 knots in and ends as far before the other end. For 8
        // control points of order 4 it runs from knot 3 to knot 8 when open, to knot 9 when closed
        // and to knot 11 when periodic.
        start = knots[order - 1];
        end = knots[form == 2 ? count : needed - order];
        return std::isfinite(start) && std::isfinite(end);
    }
    // Stretches a 0 to 1 parameter over the knot range: with a range from 2 to 6, 0.25 becomes 3.
    double Scale(double parameter) const { return start + parameter * (end - start); }
    double Clamp(double parameter) const
    {
        // Written as a negated comparison so that a NaN, which fails every comparison, also lands
        // on the start.
        if (!(parameter >= start))
            return start;
        return parameter <= end ? parameter : end;
    }
    // The control point of a window index; -1 to skip it.
    int Wrap(int index) const
    {
        // With 8 control points, index 9 wraps to 1 on a closed or periodic direction and gives -1
        // on an open one. A negative index passes through unchanged, and the caller skips it as
        // well.
        if (index < count)
            return index;
        return form == 2 ? -1 : index % count;
    }
};

} // namespace

// Treats a mesh point's UV as a parameter position on the surface. The basis weights of the
// surface control points around that position become the point's relations. UVs come from the
// diffuse set of layer 0, and without one there is no mapping.
bool ZevGeometryConverter::BuildSurfaceToMeshMapping(ZevNurbsSurface* surface, ZevMesh* mesh,
                                                     ZevWeightedMapping* mapping, bool scaleUVs, bool swapUVs)
{
    if (!surface || !mesh || !mapping || surface->GetControlPointsCount() <= 0 || mesh->GetControlPointsCount() <= 0)
        return false;
    ZevLayer* layer = mesh->GetLayer(0);
    ZevLayerElementUV* uvs = layer ? layer->GetUVs(ZevLayerElement::TextureDiffuse) : nullptr;
    if (!uvs)
        return false;
    SurfaceDirection u{}, v{};
    // The last condition keeps column + u.count * row, the index written to the mapping, inside
    // the surface's control points.
    if (!u.Read(surface->GetUCount(), surface->GetUOrder(), surface->GetNurbsUType(), surface->GetUKnotVector(),
                surface->GetUKnotCount()) ||
        !v.Read(surface->GetVCount(), surface->GetVOrder(), surface->GetNurbsVType(), surface->GetVKnotVector(),
                surface->GetVKnotCount()) ||
        u.count * v.count > surface->GetControlPointsCount())
        return false;

    ZevLockedElementArray<ZevVector2> uvValues(&uvs->GetDirectArray(), ZevLayerElementArray::LockRead);
    const int pointCount = mesh->GetControlPointsCount();
    // Sized on demand, because the highest UV index is not known before the corners are read.
    ZevArray<char> usedUV;
    ZevArray<char> visitedPoint;
    ZevArray<double> uScratch, vScratch, weights;
    if (!visitedPoint.Resize(pointCount) || !uScratch.Resize(u.order) || !vScratch.Resize(v.order) ||
        !weights.Resize(u.order * v.order))
        return false;
    for (char& flag : visitedPoint)
        flag = 0;
    const int* polygonVertices = mesh->GetPolygonVertices();
    for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
        const int first = mesh->GetPolygonVertexIndex(p);
        const int size = mesh->GetPolygonSize(p);
        for (int c = 0; c < size; ++c) {
            // A corner past the end of the vertex array becomes -1 and is skipped by the next
            // test. That test checks the range before it reads visitedPoint, so its order must
            // stay.
            const int point = first + c < mesh->GetPolygonVertexCount() ? polygonVertices[first + c] : -1;
            int uvIndex = -1;
            if (point < 0 || point >= pointCount || visitedPoint[point] ||
                !mesh->GetPolygonVertexElementIndex(uvs, p, c, uvIndex) || uvIndex < 0)
                continue;
            // Only the added flags are cleared. Index 5 on an empty array clears 0 to 5; a later
            // index 9 clears 6 to 9 and keeps the earlier marks.
            if (uvIndex >= usedUV.GetCount()) {
                const int old = usedUV.GetCount();
                if (!usedUV.Resize(uvIndex + 1))
                    return false;
                for (int i = old; i < usedUV.GetCount(); ++i)
                    usedUV[i] = 0;
            }
            // A UV entry serves the first point that reaches it. Another point with the same entry
            // is passed over but not marked visited, so a later corner with a different entry can
            // still map it.
            if (usedUV[uvIndex])
                continue;
            usedUV[uvIndex] = 1;
            visitedPoint[point] = 1;
            const ZevVector2 uv = uvValues.Read(uvIndex);
            double s = swapUVs ? uv[1] : uv[0];
            double t = swapUVs ? uv[0] : uv[1];
            // Unscaled UVs are taken as knot values directly. Either way they are clamped below,
            // so a UV outside the range is evaluated at the nearest border.
            if (scaleUVs) {
                s = u.Scale(s);
                t = v.Scale(t);
            }
            int firstColumn = 0, firstRow = 0;
            ComputeSurfaceBasisWeights(u.Clamp(s), v.Clamp(t), u.count, v.count, u.order, v.order, u.knots, v.knots,
                                       uScratch.GetArray(), vScratch.GetArray(), weights.GetArray(), firstColumn,
                                       firstRow);
            // The weights lie in rows of u.order: with order 4, j = 1 and i = 2 read entry 6.
            // Source points are numbered the same way by u.count: column 2 of row 3 with 10
            // columns is point 32.
            for (int j = 0; j < v.order; ++j) {
                const int row = v.Wrap(firstRow + j);
                for (int i = 0; i < u.order; ++i) {
                    const int column = u.Wrap(firstColumn + i);
                    const double w = weights[j * u.order + i];
                    if (row < 0 || column < 0 || w == 0.0)
                        continue;
                    mapping->Add(column + u.count * row, point, w);
                }
            }
        }
    }
    return mapping->GetElementCount(ZevWeightedMapping::eDestination) == pointCount;
}

namespace {

// Destination normals: through the index array when it has one entry per
// control point, else normal i of control point i.
struct DestinationNormals {
    ZevLayerElementNormal* element;
    bool throughIndices;

    // The point number itself serves as the index, so the normals have to be laid out by control
    // point, not by polygon corner.
    ZevVector4 Of(int point)
    {
        if (throughIndices)
            return element->GetDirectArray().GetAt(element->GetIndexArray().GetAt(point));
        return element->GetDirectArray().GetAt(point);
    }
};

// Polygons using each control point, compressed.
void ListPolygonsOfPoints(ZevMesh& mesh, ZevArray<int>& offsets, ZevArray<int>& polygons)
{
    const int pointCount = mesh.GetControlPointsCount();
    // One entry more than there are points: the polygons of point p lie from offsets[p] up to, but
    // not including, offsets[p + 1].
    offsets.Resize(pointCount + 1);
    for (int& o : offsets)
        o = 0;
    const int* vertices = mesh.GetPolygonVertices();
    for (int i = 0; i < mesh.GetPolygonVertexCount(); ++i)
        if (vertices[i] >= 0 && vertices[i] < pointCount)
            ++offsets[vertices[i] + 1];
    // Turns counts into start positions. Three points used 2, 1 and 3 times give 0, 2, 1, 3 after
    // counting and 0, 2, 3, 6 after this sum.
    for (int p = 0; p < pointCount; ++p)
        offsets[p + 1] += offsets[p];
    polygons.Resize(offsets[pointCount]);
    ZevArray<int> fill;
    fill.Resize(pointCount);
    for (int& f : fill)
        f = 0;
    // The second pass must skip the same vertices as the counting pass, or a point would write
    // into its neighbour's slots. fill holds how many slots of a point are taken.
    for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
        const int first = mesh.GetPolygonVertexIndex(p);
        for (int c = 0; c < mesh.GetPolygonSize(p); ++c) {
            const int point = vertices[first + c];
            if (point >= 0 && point < pointCount)
                polygons[offsets[point] + fill[point]++] = p;
        }
    }
}

// A missed point takes its neighbours' relations, each scaled by its
// distance over the distance sum.
void FillMissedPoint(ZevMesh& mesh, int point, const ZevArray<int>& offsets, const ZevArray<int>& polygons,
                     ZevWeightedMapping& mapping)
{
    const ZevVector4* points = mesh.GetControlPoints();
    const int pointCount = mesh.GetControlPointsCount();
    ZevArray<int> neighbours;
    ZevArray<double> distances;
    double sum = 0.0;
    // Neighbours are the other corners of the polygons around the point, including those not
    // joined to it by an edge. Find keeps a corner shared by several polygons from entering the
    // sum twice.
    for (int k = offsets[point]; k < offsets[point + 1]; ++k) {
        const int polygon = polygons[k];
        const int first = mesh.GetPolygonVertexIndex(polygon);
        for (int c = 0; c < mesh.GetPolygonSize(polygon); ++c) {
            const int other = mesh.GetPolygonVertices()[first + c];
            if (other == point || other < 0 || other >= pointCount || neighbours.Find(other) >= 0)
                continue;
            const ZevVector4 d = points[other] - points[point];
            const double distance = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
            neighbours.Add(other);
            distances.Add(distance);
            sum += distance;
        }
    }
    for (int n = 0; n < neighbours.GetCount(); ++n) {
        // Neighbours all on the point: they share equally.
        const double scale = sum > 0.0 ? 1.0 - (sum - distances[n]) / sum : 1.0 / neighbours.GetCount();
        // A neighbour without relations adds nothing. A missed point filled earlier in the
        // caller's loop does contribute, as its relations are in the same mapping by now.
        const int relations = mapping.GetRelationCount(ZevWeightedMapping::eDestination, neighbours[n]);
        for (int r = 0; r < relations; ++r) {
            // Held as a copy, because the Add that follows changes the mapping being read.
            const ZevWeightedMapping::Element relation =
                mapping.GetRelation(ZevWeightedMapping::eDestination, neighbours[n], r);
            mapping.Add(relation.mIndex, point, relation.mWeight * scale);
        }
    }
}

} // namespace

// Sends a ray from each destination point along its normal and spreads the point over the corners
// of the source triangle it hits. The destination needs normals on layer 0. The first hit in
// polygon order ends the search for that point.
bool ZevGeometryConverter::BuildMeshToMeshMapping(ZevMesh* source, ZevMesh* destination, ZevWeightedMapping* mapping)
{
    if (!source || !destination || !mapping)
        return false;
    const int sourceCount = source->GetControlPointsCount();
    const int destinationCount = destination->GetControlPointsCount();
    ZevLayer* layer = destination->GetLayer(0);
    ZevLayerElementNormal* normalElement = layer ? layer->GetNormals() : nullptr;
    if (sourceCount <= 0 || destinationCount <= 0 || !normalElement)
        return false;
    DestinationNormals normals{normalElement,
                               normalElement->GetIndexArray().GetCount() == destinationCount};
    const ZevVector4* sourcePoints = source->GetControlPoints();
    const ZevVector4* destinationPoints = destination->GetControlPoints();
    const int* sourceVertices = source->GetPolygonVertices();
    ZevArray<int> missed;
    for (int d = 0; d < destinationCount; ++d) {
        const ZevVector4 normal = normals.Of(d);
        const double origin[3] = {destinationPoints[d][0], destinationPoints[d][1], destinationPoints[d][2]};
        const double direction[3] = {normal[0], normal[1], normal[2]};
        bool hit = false;
        for (int p = 0; p < source->GetPolygonCount() && !hit; ++p) {
            // The source must be triangulated. Sizes are checked as polygons are reached, so
            // relations added before a failure remain in the mapping.
            if (source->GetPolygonSize(p) != 3)
                return false;
            const int first = source->GetPolygonVertexIndex(p);
            int corners[3];
            bool inside = true;
            for (int c = 0; c < 3; ++c) {
                corners[c] = sourceVertices[first + c];
                inside = inside && corners[c] >= 0 && corners[c] < sourceCount;
            }
            if (!inside)
                continue;
            double a[3], b[3], c3[3];
            for (int k = 0; k < 3; ++k) {
                a[k] = sourcePoints[corners[0]][k];
                b[k] = sourcePoints[corners[1]][k];
                c3[k] = sourcePoints[corners[2]][k];
            }
            double t = 0.0, u = 0.0, v = 0.0;
            if (!IntersectRayTriangle(origin, direction, a, b, c3, t, u, v))
                continue;
            hit = true;
            // Barycentric weights, where u belongs to the second corner and v to the third: u =
            // 0.2 and v = 0.3 give 0.5, 0.2 and 0.3.
            const double weights[3] = {1.0 - u - v, u, v};
            for (int c = 0; c < 3; ++c) {
                // Rounding noise is cut off at both ends, so a hit right on a corner gives a
                // single relation of weight 1.
                if (weights[c] > 1e-6)
                    mapping->Add(corners[c], d, weights[c] > 0.999999 ? 1.0 : weights[c]);
            }
        }
        if (!hit)
            missed.Add(d);
    }
    // Missed points wait until the rays are done, since they borrow relations from their
    // neighbours, which may have higher indices.
    if (!missed.IsEmpty()) {
        ZevArray<int> offsets, polygons;
        ListPolygonsOfPoints(*destination, offsets, polygons);
        for (int d : missed)
            FillMissedPoint(*destination, d, offsets, polygons, *mapping);
    }
    return mapping->GetElementCount(ZevWeightedMapping::eDestination) == destinationCount;
}
