// Node-level surface conversions: the node's default surface converted and
// put in its place on every node that uses it, deform-percent animation
// carried over. Also the scene-wide NURBS-surface conversion.

#include "scene/geometry/zev_nurbs_surface.h"
#include "scene/geometry/zev_patch.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/converter/zev_geometry_converter.h"

namespace {

// The node's default geometry, when it is of the source class, converted by
// make and put in its place.
template <typename Source, typename Result>
bool ReplaceDefaultGeometry(ZevGeometryConverter& converter, ZevNode* node, int sourceType,
                            Result* (ZevGeometryConverter::*make)(Source*))
{
    ZevGeometry* geometry = node ? node->GetGeometry() : nullptr;
    if (!geometry || geometry->GetAttributeType() != sourceType)
        return false;
    Result* result = (converter.*make)(static_cast<Source*>(geometry));
    return result && converter.ReplaceNodeGeometry(node, result);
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
    return ReplaceDefaultGeometry(*this, node, ZevNodeAttribute::ePatch, &ZevGeometryConverter::MakeNurbsFromPatch);
}

bool ZevGeometryConverter::ReplacePatchByNurbsSurface(ZevNode* node)
{
    return ReplaceDefaultGeometry(*this, node, ZevNodeAttribute::ePatch,
                                  &ZevGeometryConverter::MakeNurbsSurfaceFromPatch);
}

bool ZevGeometryConverter::ReplaceNurbsByNurbsSurface(ZevNode* node)
{
    return ReplaceDefaultGeometry(*this, node, ZevNodeAttribute::eNurbs,
                                  &ZevGeometryConverter::MakeNurbsSurfaceFromNurbs);
}

bool ZevGeometryConverter::ReplaceNurbsSurfaceByNurbs(ZevNode* node)
{
    return ReplaceDefaultGeometry(*this, node, ZevNodeAttribute::eNurbsSurface,
                                  &ZevGeometryConverter::MakeNurbsFromNurbsSurface);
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
