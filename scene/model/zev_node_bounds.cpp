// The global bounding box of a node's meshes at a time.

#include "scene/geometry/zev_mesh.h"
#include "scene/model/zev_bounds.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_node_attribute.h"
#include "scene/model/zev_node_deformation.h"

#include <cfloat>

// Both the type code and the class id must agree before the cast to a mesh.
ZevMesh* ZevQueriedMesh(ZevNodeAttribute* attribute)
{
    if (!attribute || attribute->GetAttributeType() != ZevNodeAttribute::eMesh ||
        !attribute->GetClassId().Is(ZevMesh::ClassId))
        return nullptr;
    ZevMesh* mesh = static_cast<ZevMesh*>(attribute);
    // Zero points rule a mesh out only when its content is loaded; before that the count says
    // nothing about its real size, so the mesh is kept.
    if (mesh->IsContentLoaded() && mesh->GetControlPointsCount() == 0)
        return nullptr;
    return mesh;
}

namespace {

// All eight corners: under a rotation two opposite corners do not bound
// the turned box.
void GrowByBox(ZevVector4& min, ZevVector4& max, const ZevVector4& low, const ZevVector4& high,
               const ZevAffineMatrix& transform)
{
    // The three low bits of the counter choose the low or high side for x, y and z. Corner 5,
    // binary 101, takes high x, low y and high z.
    for (int corner = 0; corner < 8; ++corner) {
        const ZevVector4 point((corner & 1) ? high[0] : low[0], (corner & 2) ? high[1] : low[1],
                               (corner & 4) ? high[2] : low[2], 1.0);
        ZevGrowBounds(min, max, transform.TransformPoint(point));
    }
}

ZevVector4 Corner(const ZevDouble3& value) { return ZevVector4(value[0], value[1], value[2], 1.0); }

} // namespace

bool ZevNode::EvaluateGlobalBoundingBoxMinMaxCenter(ZevVector4& min, ZevVector4& max, ZevVector4& center,
                                                    const ZevTime& time)
{
    center.Set(0.0, 0.0, 0.0, 0.0);
    // The bounds start inside out, so the first point replaces both ends. When no mesh is found
    // they are left like this, and callers must heed the false result.
    min.Set(DBL_MAX, DBL_MAX, DBL_MAX, 0.0);
    max.Set(-DBL_MAX, -DBL_MAX, -DBL_MAX, 0.0);
    bool found = false;
    bool haveTransform = false;
    ZevAffineMatrix transform;
    for (int i = 0; i < GetNodeAttributeCount(); ++i) {
        ZevMesh* mesh = ZevQueriedMesh(GetNodeAttributeByIndex(i));
        if (!mesh)
            continue;
        mesh->ComputeBBox();
        ZevVector4 low = Corner(mesh->BBoxMin.Get());
        ZevVector4 high = Corner(mesh->BBoxMax.Get());
        // The transform is the same for all the node's meshes, so it is evaluated once, and only
        // when a mesh turns up.
        if (!haveTransform) {
            transform = ZevGeometricGlobalTransform(*this, time);
            haveTransform = true;
        }
        const ZevAffineMatrix identity;
        // Chosen anew for each mesh, so a skinned one does not affect the next.
        const ZevAffineMatrix* boxTransform = &transform;
        // At an infinite time the mesh's stored box is used and no deformation is tried.
        if (!time.IsInfinite()) {
            ZevVector4 deformedLow;
            ZevVector4 deformedHigh;
            const int deformed = ZevEvaluateDeformedBounds(*this, *mesh, time, deformedLow, deformedHigh);
            // On 0 the deformed corners hold no usable box, so the stored one stays. A result of
            // 2, shapes only, replaces the corners but keeps the node's transform, as those points
            // are still in the mesh's space; 1 or 3 includes the skin.
            if (deformed != 0) {
                low = deformedLow;
                high = deformedHigh;
                // Skinned points are global already.
                if (deformed & eZevMeshDeformedBySkin)
                    boxTransform = &identity;
            }
        }
        GrowByBox(min, max, low, high, *boxTransform);
        found = true;
    }
    if (!found)
        return false;
    center = ZevBoundsCenter(min, max);
    return true;
}
