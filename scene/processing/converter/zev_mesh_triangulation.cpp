// Triangulation of a scene's node attributes and of one attribute, with
// the result put on the attribute's nodes.

#include "scene/core/zev_manager.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_nurbs_surface.h"
#include "scene/geometry/zev_patch.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_node_attribute.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/converter/zev_geometry_converter.h"

// Triangulates geometry attributes across a scene or one at a time and makes each new mesh the
// default attribute of the nodes that held the source. The scene pass first gathers the
// attributes, then hands them one by one to the single-attribute method, carrying on after a
// failure but returning false. Meshes are cut directly, while NURBS and patches are tessellated.
// With replace set, a converted source is destroyed, so its pointer must not be used afterwards.
bool ZevGeometryConverter::TriangulateScene(ZevScene* scene, bool replace, bool legacy)
{
    if (!scene)
        return false;
    const ZevCriteria attributes = ZevCriteria::ObjectType(ZevNodeAttribute::ClassId);
    ZevArray<ZevNodeAttribute*> collected;
    ZevArray<int> destinationCounts;
    const int count = scene->GetRootProperty().GetSrcObjectCount(attributes);
    for (int i = 0; i < count; ++i) {
        ZevNodeAttribute* attribute = static_cast<ZevNodeAttribute*>(scene->GetRootProperty().GetSrcObject(attributes, i));
        collected.Add(attribute);
        // Destination counts are taken before any conversion, so the second loop can tell which
        // attributes lost a connection during this pass.
        destinationCounts.Add(attribute ? attribute->GetRootProperty().GetDstObjectCount() : 0);
    }
    bool result = true;
    for (int i = 0; i < collected.GetCount(); ++i) {
        ZevNodeAttribute* attribute = collected[i];
        ZevNodeAttribute* triangulated = TriangulateAttribute(attribute, replace, legacy);
        if (!triangulated) {
            result = false;
            continue;
        }
        // The attribute came back unchanged. It is destroyed only if it has no sources, at most
        // one destination and fewer than at the start: going from 2 to 1 qualifies, staying at 1
        // does not.
        if (replace && triangulated == attribute) {
            const ZevProperty& root = attribute->GetRootProperty();
            const int destinations = root.GetDstObjectCount();
            if (root.GetSrcObjectCount() == 0 && destinations <= 1 && destinations < destinationCounts[i])
                attribute->Destroy();
        }
    }
    return result;
}

// Returns the attribute itself when there is nothing to cut, a new object after a conversion, or
// null on failure, which leaves the nodes as they were.
ZevNodeAttribute* ZevGeometryConverter::TriangulateAttribute(ZevNodeAttribute* attribute, bool replace, bool legacy)
{
    if (!attribute)
        return nullptr;
    ZevNodeAttribute* result = nullptr;
    switch (attribute->GetAttributeType()) {
    case ZevNodeAttribute::eMesh: {
        ZevMesh* mesh = ZevMesh::Cast(attribute);
        if (!mesh)
            return nullptr;
        if (mesh->IsTriangleMesh())
            return attribute;
        if (mesh->HasBadPolygons() || mesh->GetControlPointsCount() <= 0)
            return nullptr;
        result = legacy ? TriangulateMeshByStrip(mesh) : TriangulateMeshByProjection(mesh);
        break;
    }
    case ZevNodeAttribute::eNurbs:
        result = TessellateNurbs(ZevNurbs::Cast(attribute));
        break;
    case ZevNodeAttribute::ePatch:
        result = TessellatePatch(ZevPatch::Cast(attribute));
        break;
    case ZevNodeAttribute::eNurbsSurface: {
        ZevNurbs* intermediate = MakeNurbsFromNurbsSurface(ZevNurbsSurface::Cast(attribute));
        result = TessellateNurbs(intermediate);
        // The intermediate surface serves only as tessellation input and is never attached to a
        // node.
        if (intermediate)
            intermediate->Destroy();
        break;
    }
    default:
        return attribute;
    }

    ZevScene* scene = ZevScene::Cast(attribute->GetScene());
    // Must run before the replace branch below removes the source's blend shapes and destroys it.
    if (scene)
        CopyDeformPercentAnimation(scene, ZevGeometry::Cast(attribute), ZevGeometry::Cast(result));
    if (!result)
        return nullptr;

    // The node list is copied first because removing the attribute from a node changes the list
    // being indexed.
    ZevArray<ZevNode*> nodes;
    for (int i = 0; i < attribute->GetNodeCount(); ++i)
        nodes.Add(attribute->GetNode(i));
    for (ZevNode* node : nodes) {
        if (!node)
            continue;
        if (replace)
            node->RemoveNodeAttribute(attribute);
        node->AddNodeAttribute(result);
        // Selects the attribute just added as the last one: a node with two attributes ends at
        // index 1 with replace, 2 without.
        node->DefaultAttributeIndex.Set(node->GetNodeAttributeCount() - 1);
    }
    if (replace) {
        RemoveBlendShapes(ZevGeometry::Cast(attribute), true);
        attribute->Destroy();
    }
    return result;
}
