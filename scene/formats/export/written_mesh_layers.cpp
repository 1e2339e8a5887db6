/*
 * Tells whether a mesh's layers hold normals, UVs or vertex colours that would be lost if they
 * were dropped. Stored normals are compared, corner by corner, with those recomputed from the
 * shape, and count as the mesh's own only when they match neither the flat nor the shared result.
 * That comparison allows for rounding, while the UV checks are exact. No state is kept between
 * calls.
 */
#include "scene/formats/export/written_mesh_layers.h"

#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_mesh.h"

#include <cmath>

namespace {

using LE = ZevLayerElement;

// Normals read back from text keep about six decimals.
constexpr double kSameDirection = 1e-4;

// Scales to length 1, so (0, 0, 2) gives (0, 0, 1). A zero vector stays zero instead of dividing
// by zero, and callers read it as "no direction".
ZevVector4 UnitOrZero(const ZevVector4& v)
{
    const double length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length == 0.0)
        return ZevVector4(0, 0, 0, 0);
    return ZevVector4(v[0] / length, v[1] / length, v[2] / length, 0);
}

bool IsZero(const ZevVector4& v)
{
    return v[0] == 0.0 && v[1] == 0.0 && v[2] == 0.0;
}

// Compares component by component, so both vectors must already be unit length: 0.5774 matches
// 0.57735, 0.5784 does not. A zero b matches nothing.
bool SameDirection(const ZevVector4& a, const ZevVector4& b)
{
    return !IsZero(b) && std::fabs(a[0] - b[0]) <= kSameDirection && std::fabs(a[1] - b[1]) <= kSameDirection &&
           std::fabs(a[2] - b[2]) <= kSameDirection;
}

// The direct-array entry of a polygon corner, -1 where there is none.
template <typename T>
int EntryOfCorner(ZevMesh& mesh, ZevLayerElementTemplate<T>& element, int polygon, int position)
{
    int at = -1;
    // One entry serves the whole mesh here, so the corner is not looked up: entry 0, or the one
    // the first index names.
    if (element.GetMappingMode() == LE::AllSame) {
        at = 0;
        if (element.GetReferenceMode() != LE::Direct)
            at = element.GetIndexArray().GetCount() > 0 ? element.GetIndexArray().GetAt(0) : -1;
    } else if (!mesh.GetPolygonVertexElementIndex(&element, polygon, position, at)) {
        return -1;
    }
    // An index outside the direct array also becomes -1, so callers may use any result from 0 up
    // without a further check.
    return at >= 0 && at < element.GetDirectArray().GetCount() ? at : -1;
}

// Whether every corner's normal is its polygon's flat one, or every
// corner's normal the one its control point shares.
bool NormalsFollowShape(ZevMesh& mesh, ZevLayerElementNormal& normals,
                        const ZevArray<ZevMesh::NormalAccumulator>& corners,
                        const ZevArray<ZevMesh::NormalAccumulator>& shared)
{
    // Both start true and can only be cleared, so one layer must fit a single pattern throughout:
    // half flat and half smooth fits neither.
    bool flat = true;
    bool smooth = true;
    auto& direct = normals.GetDirectArray();
    for (int p = 0; p < mesh.GetPolygonCount() && (flat || smooth); ++p) {
        const int first = mesh.GetPolygonVertexIndex(p);
        for (int k = 0; k < mesh.GetPolygonSize(p); ++k) {
            const int at = EntryOfCorner(mesh, normals, p, k);
            const ZevVector4 stored = at >= 0 ? UnitOrZero(direct.GetAt(at)) : ZevVector4(0, 0, 0, 0);
            // A missing or zero normal says nothing against either pattern. A layer holding only
            // such normals therefore follows the shape.
            if (IsZero(stored))
                continue;
            const int corner = first + k;
            // Corner results are numbered through the polygons in order, hence first + k, while
            // the shared sums below go by control point.
            flat = flat && corner >= 0 && corner < corners.GetCount() && corners[corner].count > 0 &&
                   SameDirection(stored, UnitOrZero(corners[corner].sum));
            const int point = mesh.GetPolygonVertex(p, k);
            smooth = smooth && point >= 0 && point < shared.GetCount() &&
                     SameDirection(stored, UnitOrZero(shared[point].sum));
        }
    }
    return flat || smooth;
}

} // namespace

bool ZevHasOwnNormals(ZevMesh& mesh)
{
    ZevArray<ZevMesh::NormalAccumulator> corners;
    ZevArray<ZevMesh::NormalAccumulator> shared;
    bool computed = false;
    for (int layer = 0; layer < mesh.GetLayerCount(); ++layer) {
        ZevLayerElementNormal* normals = mesh.GetLayer(layer)->GetNormals();
        if (!normals || normals->GetDirectArray().GetCount() == 0)
            continue;
        // Computed at the first layer that has normals and reused for later ones, since the shape
        // is the same for each.
        if (!computed) {
            mesh.ComputeCornerNormals(corners, false);
            mesh.ComputeControlPointNormalSums(shared, false);
            computed = true;
        }
        if (!NormalsFollowShape(mesh, *normals, corners, shared))
            return true;
    }
    return false;
}

// False for an empty set or one of only (0, 0); a single other value is enough, whether or not a
// corner uses it.
bool ZevUVSetMaps(ZevLayerElementUV& set)
{
    auto& values = set.GetDirectArray();
    for (int i = 0; i < values.GetCount(); ++i) {
        const ZevVector2 uv = values.GetAt(i);
        if (uv[0] != 0.0 || uv[1] != 0.0)
            return true;
    }
    return false;
}

// Compares how the sets are stored, not how they look: the same mapping with its values in another
// order counts as different.
bool ZevSameUVSet(ZevLayerElementUV& a, ZevLayerElementUV& b)
{
    if (&a == &b)
        return true;
    if (a.GetMappingMode() != b.GetMappingMode() || a.GetReferenceMode() != b.GetReferenceMode())
        return false;
    auto& valuesA = a.GetDirectArray();
    auto& valuesB = b.GetDirectArray();
    auto& indicesA = a.GetIndexArray();
    auto& indicesB = b.GetIndexArray();
    const bool indexed = a.GetReferenceMode() != LE::Direct;
    // Equal counts let the loops below read both arrays by one index. Index arrays matter only
    // when the values are not direct.
    if (valuesA.GetCount() != valuesB.GetCount() || (indexed && indicesA.GetCount() != indicesB.GetCount()))
        return false;
    for (int i = 0; i < valuesA.GetCount(); ++i) {
        if (valuesA.GetAt(i) != valuesB.GetAt(i))
            return false;
    }
    for (int i = 0; indexed && i < indicesA.GetCount(); ++i) {
        if (indicesA.GetAt(i) != indicesB.GetAt(i))
            return false;
    }
    return true;
}

// An element with no values does not count, so the search goes on to the next layer.
bool ZevHasVertexColours(ZevLayerContainer& geometry)
{
    for (int layer = 0; layer < geometry.GetLayerCount(); ++layer) {
        ZevLayerElementVertexColor* colours = geometry.GetLayer(layer)->GetVertexColors();
        if (colours && colours->GetDirectArray().GetCount() > 0)
            return true;
    }
    return false;
}
