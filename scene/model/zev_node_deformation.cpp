/*
 * Finds out what deforms a mesh, lets the installed hook move a buffer of its points, and settles
 * which space the points end up in. The bounds query works on a copy of its own and reports the
 * deformers as flags, so that the caller can pick the matching transform. The points query writes
 * into the caller's buffer and applies the global transform itself where it is still needed. Both
 * rely on the same hook, which has to be set before a deformation can take effect.
 */
#include "scene/model/zev_node_deformation.h"

#include "scene/geometry/zev_deformer.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/model/zev_bounds.h"
#include "scene/model/zev_node.h"

#include <cfloat>

namespace {

// One hook serves all callers. While it is null, Deform answers false and the points stay
// undeformed.
ZevGeometryDeformationHook gDeformationHook = nullptr;

struct DeformerKinds {
    bool skin = false;
    bool shapes = false;
    bool vertexCache = false;
};

DeformerKinds KindsOf(const ZevMesh& mesh)
{
    DeformerKinds kinds;
    kinds.skin = mesh.GetDeformerCount(ZevDeformer::eSkin) > 0;
    kinds.shapes = mesh.GetShapeCount() > 0;
    kinds.vertexCache = mesh.GetDeformerCount(ZevDeformer::eVertexCache) > 0;
    return kinds;
}

bool Deform(ZevNode& node, ZevMesh& mesh, ZevVector4* points, int count, const ZevTime& time,
            const DeformerKinds& kinds)
{
    // The vertex cache flag is not passed on: the hook handles only shapes and skin, and callers
    // must deal with a cache themselves.
    return gDeformationHook && gDeformationHook(node, mesh, points, count, time, kinds.shapes, kinds.skin);
}

} // namespace

void ZevSetGeometryDeformationHook(ZevGeometryDeformationHook hook) { gDeformationHook = hook; }

ZevGeometryDeformationHook ZevGetGeometryDeformationHook() { return gDeformationHook; }

ZevAffineMatrix ZevGeometricGlobalTransform(ZevNode& node, const ZevTime& time)
{
    ZevAffineMatrix translation;
    translation.SetTranslationOnly(node.GetGeometricTranslation(ZevNode::kSourcePivot));
    ZevAffineMatrix rotation;
    rotation.SetRotationOnly(node.GetGeometricRotation(ZevNode::kSourcePivot));
    ZevAffineMatrix scaling;
    scaling.SetScaling(node.GetGeometricScaling(ZevNode::kSourcePivot));
    // The evaluated transform does not stand alone here; the geometric offset is multiplied onto
    // it. Matrix products do not commute, so swapping two factors would put the points elsewhere.
    return node.EvaluateGlobalTransform(time, ZevNode::kSourcePivot, false, false) * translation * rotation * scaling;
}

int ZevEvaluateDeformedBounds(ZevNode& node, ZevMesh& mesh, const ZevTime& time, ZevVector4& min, ZevVector4& max)
{
    const int count = mesh.GetControlPointsCount();
    const ZevVector4* source = mesh.GetControlPoints();
    if (count <= 0 || !source)
        return 0;
    // The fourth component keeps the caller's value. From here on the outputs are overwritten even
    // if the result is 0, so they count only when a flag is returned.
    min.Set(DBL_MAX, DBL_MAX, DBL_MAX, min[3]);
    max.Set(-DBL_MAX, -DBL_MAX, -DBL_MAX, max[3]);
    const DeformerKinds kinds = KindsOf(mesh);
    // A vertex cache alone does not count as a deformation here, and the caller falls back to the
    // stored box.
    if (!kinds.skin && !kinds.shapes)
        return 0;
    // The hook writes in place, so it gets a copy and the mesh keeps its control points.
    ZevArray<ZevVector4> points;
    if (!points.Resize(count))
        return 0;
    for (int i = 0; i < count; ++i)
        points[i] = source[i];
    // Undeformed points would be in the mesh's space, not what a caller
    // told "skinned" expects: they count as not deformed.
    if (!Deform(node, mesh, points.GetArray(), count, time, kinds))
        return 0;
    for (const ZevVector4& point : points)
        ZevGrowBounds(min, max, point);
    // An axis still at its starting value was not reached by a point and is set to 0 instead of
    // being returned inside out.
    for (int axis = 0; axis < 3; ++axis) {
        if (min[axis] == DBL_MAX)
            min[axis] = 0.0;
        if (max[axis] == -DBL_MAX)
            max[axis] = 0.0;
    }
    // Skin and shapes together give 3. Callers test the skin bit, since that one decides whether
    // the bounds are global already.
    return (kinds.skin ? eZevMeshDeformedBySkin : 0) | (kinds.shapes ? eZevMeshDeformedByShapes : 0);
}

void ZevEvaluateDeformedPoints(ZevVector4* points, ZevNode* node, ZevMesh* mesh, const ZevTime& time)
{
    if (!points || !node || !mesh || mesh->GetControlPointsCount() <= 0)
        return;
    // The buffer must have room for this many points, all of which may be rewritten.
    const int count = mesh->GetControlPointsCount();
    const DeformerKinds kinds = KindsOf(*mesh);
    const bool deformed = kinds.skin || kinds.shapes || kinds.vertexCache;
    if (deformed && !time.IsInfinite()) {
        // A vertex cache takes precedence: even a mesh that also has a skin or shapes leaves the
        // buffer as it came, with no global transform applied.
        if (kinds.vertexCache || (!kinds.skin && !kinds.shapes))
            return;
        // Skinned points come out global; shaped ones, and points the
        // evaluator could not deform, are still the mesh's.
        if (Deform(*node, *mesh, points, count, time, kinds) && kinds.skin)
            return;
    }
    // Reached with no deformer, at an infinite time, with shapes only, or when the hook answered
    // false. A skinned mesh whose deformation failed is therefore placed like a rigid one.
    const ZevAffineMatrix global = ZevGeometricGlobalTransform(*node, time);
    for (int i = 0; i < count; ++i)
        points[i] = global.TransformPoint(points[i]);
}
