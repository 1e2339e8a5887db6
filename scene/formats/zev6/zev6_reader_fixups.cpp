// The fix-ups the ZEV 6 read driver runs over the scene once every section
// is read: trimmed-surface regions, subdivision levels, old shape weights
// and layered-texture alphas. The scene-wide passes are the ZEV 7 reader's;
// ZEV 6 files store whole shapes, so only the weight move of its shape
// completion applies, and every ZEV 6 file keeps alphas on the textures.

#include "scene/core/zev_connection_criteria.h"
#include "scene/formats/zev6/zev6_file_reader.h"
#include "scene/formats/zev7/zev7_reader_fixups.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_shape.h"
#include "scene/geometry/zev_subdiv.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

void Zev6FileReader::RebuildTrimSurfaceRegions(ZevScene* scene)
{
    if (scene)
        Zev7RebuildTrimSurfaceRegionsOf(*scene);
}

void Zev6FileReader::ConnectSubdivLevels(ZevScene* scene)
{
    if (!scene)
        return;
    for (int i = 0; i < scene->GetSrcObjectCount<ZevSubDiv>(); ++i) {
        ZevSubDiv* subdiv = scene->GetSrcObject<ZevSubDiv>(i);
        ZevNode* node = subdiv->GetNode(0);
        if (!node)
            continue;
        if (ZevMesh* base = ZevMesh::Cast(node->GetNodeAttributeByIndex(1)))
            subdiv->SetBaseMesh(base);
        const int count = node->GetNodeAttributeCount();
        if (count > 2) {
            if (ZevMesh* finest = ZevMesh::Cast(node->GetNodeAttributeByIndex(count - 1)))
                subdiv->SetFinestMesh(finest);
        }
    }
}

void Zev6FileReader::MoveShapeWeightProperties(ZevScene* scene)
{
    if (!scene)
        return;
    const ZevCriteria geometries = ZevCriteria::ObjectType(ZevGeometry::ClassId);
    const ZevProperty& members = scene->GetRootProperty();
    for (int g = 0; g < members.GetSrcObjectCount(geometries); ++g) {
        ZevGeometry* geometry = static_cast<ZevGeometry*>(members.GetSrcObject(geometries, g));
        for (int d = 0; d < geometry->GetDeformerCount(ZevDeformer::eBlendShape); ++d) {
            auto* blendShape = static_cast<ZevBlendShape*>(geometry->GetDeformer(d, ZevDeformer::eBlendShape));
            for (int c = 0; blendShape && c < blendShape->GetBlendShapeChannelCount(); ++c) {
                ZevBlendShapeChannel* channel = blendShape->GetBlendShapeChannel(c);
                ZevShape* shape = channel ? channel->GetTargetShape(0) : nullptr;
                if (shape)
                    Zev7MoveOldShapeWeight(*scene, *shape, *geometry, *channel);
            }
        }
    }
}

void Zev6FileReader::ApplyLayeredTextureAlphas(ZevScene* scene)
{
    if (scene)
        Zev7TakeLayeredTextureAlphasOf(*scene);
}
