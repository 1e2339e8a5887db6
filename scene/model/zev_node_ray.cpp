// The nearest intersection of a ray with a node's triangle meshes.

#include "scene/core/zev_new_array.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_node_attribute.h"
#include "scene/model/zev_node_deformation.h"

#include <cfloat>
#include <cmath>

namespace {

// Used twice: as the smallest usable determinant and as the smallest accepted ray parameter.
// Neither is scaled to the size of the triangle or the length of the direction.
constexpr double kRayEpsilon = 1e-6;

// One polygon of another size makes the caller skip the whole mesh, not just that polygon; a mesh
// without polygons passes.
bool AllTriangles(const ZevMesh& mesh)
{
    for (int p = 0; p < mesh.GetPolygonCount(); ++p) {
        if (mesh.GetPolygonSize(p) != 3)
            return false;
    }
    return true;
}

// Möller-Trumbore: the ray parameter of the hit, or a negative value.
double Intersect(const ZevVector4& origin, const ZevVector4& direction, const ZevVector4& a, const ZevVector4& b,
                 const ZevVector4& c, bool cullBackFaces)
{
    const ZevVector4 edge1 = b - a;
    const ZevVector4 edge2 = c - a;
    const ZevVector4 p = direction.CrossProduct(edge2);
    const double det = edge1.DotProduct(p);
    // The sign of the determinant tells which side faces the ray. Culling rejects negative values
    // as well as tiny ones; otherwise only a ray nearly parallel to the triangle is refused, which
    // also keeps the division below away from zero.
    if (cullBackFaces ? det < kRayEpsilon : std::fabs(det) <= kRayEpsilon)
        return -1.0;
    const double inverse = 1.0 / det;
    const ZevVector4 s = origin - a;
    const double u = s.DotProduct(p) * inverse;
    if (u < 0.0 || u > 1.0)
        return -1.0;
    const ZevVector4 q = s.CrossProduct(edge1);
    const double w = direction.DotProduct(q) * inverse;
    // u and w are the weights of b and c. For a (0,0,0), b (1,0,0), c (0,1,0), origin (0.25, 0.25,
    // 1) and direction (0, 0, -1), both are 0.25 and t is 1.
    if (w < 0.0 || u + w > 1.0)
        return -1.0;
    const double t = edge2.DotProduct(q) * inverse;
    return t > kRayEpsilon ? t : -1.0;
}

} // namespace

// Keeps one closest value across all the node's meshes. It counts in lengths of the direction,
// which need not be normalised, and the hit argument is left alone when nothing is found.
bool ZevNode::EvaluateRayIntersection(ZevVector4& hit, const ZevVector4& origin, const ZevVector4& direction,
                                      bool cullBackFaces, const ZevTime& time)
{
    double closest = DBL_MAX;
    bool found = false;
    for (int i = 0; i < GetNodeAttributeCount(); ++i) {
        ZevMesh* mesh = ZevQueriedMesh(GetNodeAttributeByIndex(i));
        if (!mesh || !AllTriangles(*mesh))
            continue;
        const int count = mesh->GetControlPointsCount();
        const ZevVector4* source = mesh->GetControlPoints();
        // The deformation writes into the array it is given, so it works on a copy and the mesh
        // keeps its own points.
        ZevVector4* points = source ? ZevNewArray<ZevVector4>(count) : nullptr;
        if (points) {
            for (int k = 0; k < count; ++k)
                points[k] = source[k];
            ZevEvaluateDeformedPoints(points, this, mesh, time);
            for (int p = 0; p < mesh->GetPolygonCount(); ++p) {
                int corners[3];
                bool valid = true;
                for (int v = 0; v < 3; ++v) {
                    corners[v] = mesh->GetPolygonVertex(p, v);
                    valid = valid && corners[v] >= 0 && corners[v] < count;
                }
                // A file's index past the points names no corner.
                if (!valid)
                    continue;
                const double t = Intersect(origin, direction, points[corners[0]], points[corners[1]],
                                           points[corners[2]], cullBackFaces);
                if (t > 0.0 && t < closest) {
                    closest = t;
                    found = true;
                }
            }
            ZevDeleteArray(points);
        }
        if (found) {
            hit = origin + direction * closest;
            hit[3] = 1.0;
        }
    }
    return found;
}
