// Blend-shape targets rebuilt through a weighted control-point mapping,
// and alternate geometries attached to a node with their mapping.

#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_deformer.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_geometry_weighted_map.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_shape.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/converter/zev_deformer_transfer.h"
#include "scene/processing/converter/zev_geometry_converter.h"
#include "scene/processing/zev_weighted_mapping.h"

namespace {

// A clone of the target with one point per destination control point, each
// the mapping's weighted sum of the target's points, and unit normals'
// fourth components.
ZevShape* MapTargetShape(const ZevShape& target, int destinationCount, const ZevWeightedMapping& mapping)
{
    // The target stays untouched; the clone's points are laid out anew for the destination's count
    // and then written below.
    ZevShape* clone = ZevShape::Cast(target.Clone(0));
    if (!clone)
        return nullptr;
    clone->InitControlPoints(destinationCount);
    clone->InitNormals();
    // The cast is there to call the non-const getter; the points are only read.
    const ZevVector4* points = const_cast<ZevShape&>(target).GetControlPoints();
    const int pointCount = target.GetControlPointsCount();
    ZevVector4* mapped = clone->GetControlPoints();
    for (int d = 0; d < destinationCount && mapped; ++d) {
        // Weights are used as the mapping holds them, without dividing by their sum. Weights 0.25
        // and 0.75 on points at x = 4 and x = 8 give x = 7. A point without usable relations ends
        // up at the origin.
        double sum[3] = {0.0, 0.0, 0.0};
        const int relations = mapping.GetRelationCount(ZevWeightedMapping::eDestination, d);
        for (int r = 0; r < relations; ++r) {
            const ZevWeightedMapping::Element& relation = mapping.GetRelation(ZevWeightedMapping::eDestination, d, r);
            // The mapping is indexed by the source geometry's points, and a target may hold fewer
            // of them.
            if (relation.mIndex < 0 || relation.mIndex >= pointCount)
                continue;
            for (int k = 0; k < 3; ++k)
                sum[k] += relation.mWeight * points[relation.mIndex][k];
        }
        mapped[d] = ZevVector4(sum[0], sum[1], sum[2], 1.0);
    }
    ZevLayer* layer = clone->GetLayer(0);
    ZevLayerElementNormal* normals = layer ? layer->GetNormals() : nullptr;
    if (normals) {
        ZevLayerElementArrayTemplate<ZevVector4>& values = normals->GetDirectArray();
        for (int i = 0; i < values.GetCount(); ++i) {
            ZevVector4 normal = values.GetAt(i);
            normal[3] = 1.0;
            values.SetAt(i, normal);
        }
    }
    return clone;
}

} // namespace

// Rebuilds each target of the source's channels for the destination, whose control points must
// already exist because their count sizes the new targets.
void ZevGeometryConverter::TransferShapes(ZevGeometry* source, ZevGeometry* destination, ZevWeightedMapping* mapping)
{
    if (!source || !destination || !mapping)
        return;
    const int destinationCount = destination->GetControlPointsCount();
    ForEachBlendShapeChannel(*source, [&](int b, int c, ZevBlendShape& blendShape, ZevBlendShapeChannel& channel) {
        // Makes sure the channel exists before AddShape addresses it by the same indices. On
        // failure this channel is skipped and the walk goes on.
        if (!FindOrAddBlendShapeChannel(mManager, destination, b, c, blendShape, channel))
            return true;
        for (int t = 0; t < channel.GetTargetShapeCount(); ++t) {
            const ZevShape* target = channel.GetTargetShape(t);
            ZevShape* mapped = target ? MapTargetShape(*target, destinationCount, *mapping) : nullptr;
            if (!mapped)
                continue;
            // A target beyond the list of full weights gets 100. With two targets and the single
            // full weight 50, the first gets 50 and the second 100.
            const double fullWeight = t < channel.GetFullWeightsCount() ? channel.GetTargetShapeFullWeights()[t] : 100.0;
            // A shape the destination did not take belongs to nobody, so it is destroyed here.
            if (!destination->AddShape(b, c, mapped, fullWeight))
                mapped->Destroy();
        }
        return true;
    });
}

// Connects source, weighted map and alternate in a chain, which ConvertDeformersToAlternate
// follows back later. The source must already be an attribute of the node and the alternate must
// not be. Without a mapping, attaching the alternate is the whole job.
bool ZevGeometryConverter::AttachAlternateGeometry(ZevNode* node, ZevGeometry* source, ZevGeometry* alternate,
                                                   const ZevWeightedMapping* mapping, bool convertDeformers)
{
    if (!node || !source || !alternate || node->GetNodeAttributeIndex(source) < 0 ||
        node->GetNodeAttributeIndex(alternate) >= 0)
        return false;
    if (!node->AddNodeAttribute(alternate))
        return false;
    if (!mapping)
        return true;
    ZevGeometryWeightedMap* weightedMap = ZevGeometryWeightedMap::Create(mManager, "");
    if (!weightedMap)
        return false;
    weightedMap->SetValues(mapping);
    bool result = weightedMap->GetRootProperty().ConnectSrcObject(source);
    // The call stands before the && so that the second connection is made even when the first one
    // failed; the result still needs both.
    result = alternate->GetRootProperty().ConnectSrcObject(weightedMap) && result;
    if (result && convertDeformers)
        result = ConvertDeformersToAlternate(node, source, alternate);
    return result;
}

// Repeats the deformer transfer from the mapping stored with the alternate. It refuses when that
// map leads to a different source, since the indices would then refer to another geometry's
// points.
bool ZevGeometryConverter::ConvertDeformersToAlternate(ZevNode* node, ZevGeometry* source, ZevGeometry* alternate)
{
    if (!node || !source || !alternate || node->GetNodeAttributeIndex(source) < 0 ||
        node->GetNodeAttributeIndex(alternate) < 0)
        return false;
    ZevGeometryWeightedMap* weightedMap = alternate->GetSourceGeometryWeightedMap();
    if (!weightedMap || weightedMap->GetSourceGeometry() != source || !weightedMap->GetValues())
        return false;
    TransferSkin(source, alternate, weightedMap->GetValues());
    TransferShapes(source, alternate, weightedMap->GetValues());
    // Comes last, so the channels it looks up have been set up by TransferShapes. Without a scene
    // it returns at once, and the answer is still true.
    CopyDeformPercentAnimation(ZevScene::Cast(node->GetScene()), source, alternate);
    return true;
}
