// Node-level surface conversions: the node's default surface converted and
// put in its place on every node that uses it, deform-percent animation
// carried over. Also the scene-wide NURBS-surface conversion.

#include "scene/geometry/zev_nurbs_surface.h"
#include "scene/geometry/zev_patch.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/converter/zev_geometry_converter.h"

namespace {

// The node's default geometry when it is of the given attribute type.
ZevGeometry* DefaultGeometryOfType(ZevNode* node, int type)
{
    ZevGeometry* geometry = node ? node->GetGeometry() : nullptr;
    return geometry && geometry->GetAttributeType() == type ? geometry : nullptr;
}

} // namespace

bool ZevGeometryConverter::ReplaceNodeGeometry(ZevNode* node, ZevGeometry* geometry)
{
    if (!node || !geometry)
        return false;
    CopyDeformPercentAnimation(ZevScene::Cast(node->GetScene()), node->GetGeometry(), geometry);
    SwapAttributeOnNodes(node, geometry);
    return true;
}

bool ZevGeometryConverter::ReplacePatchByNurbs(ZevNode* node)
{
    auto* patch = static_cast<ZevPatch*>(DefaultGeometryOfType(node, ZevNodeAttribute::ePatch));
    ZevNurbs* nurbs = patch ? MakeNurbsFromPatch(patch) : nullptr;
    return nurbs && ReplaceNodeGeometry(node, nurbs);
}

bool ZevGeometryConverter::ReplacePatchByNurbsSurface(ZevNode* node)
{
    auto* patch = static_cast<ZevPatch*>(DefaultGeometryOfType(node, ZevNodeAttribute::ePatch));
    ZevNurbsSurface* surface = patch ? MakeNurbsSurfaceFromPatch(patch) : nullptr;
    return surface && ReplaceNodeGeometry(node, surface);
}

bool ZevGeometryConverter::ReplaceNurbsByNurbsSurface(ZevNode* node)
{
    auto* nurbs = static_cast<ZevNurbs*>(DefaultGeometryOfType(node, ZevNodeAttribute::eNurbs));
    ZevNurbsSurface* surface = nurbs ? MakeNurbsSurfaceFromNurbs(nurbs) : nullptr;
    return surface && ReplaceNodeGeometry(node, surface);
}

bool ZevGeometryConverter::ReplaceNurbsSurfaceByNurbs(ZevNode* node)
{
    auto* surface = static_cast<ZevNurbsSurface*>(DefaultGeometryOfType(node, ZevNodeAttribute::eNurbsSurface));
    ZevNurbs* nurbs = surface ? MakeNurbsFromNurbsSurface(surface) : nullptr;
    return nurbs && ReplaceNodeGeometry(node, nurbs);
}

void ZevScene::ConvertNurbsSurfacesToNurbs()
{
    ZevGeometryConverter converter(GetZevManager());
    ZevArray<ZevNode*> nodes;
    for (int i = 0; i < GetNodeCount(); ++i) {
        ZevNode* node = GetNode(i);
        const ZevNodeAttribute* attribute = node ? node->GetNodeAttribute() : nullptr;
        if (attribute && attribute->GetAttributeType() == ZevNodeAttribute::eNurbsSurface)
            nodes.Add(node);
    }
    for (ZevNode* node : nodes)
        converter.ReplaceNurbsSurfaceByNurbs(node);
}
