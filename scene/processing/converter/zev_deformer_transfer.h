#pragma once

// Helpers the deformer transfers share.

#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_deformer.h"
#include "scene/geometry/zev_geometry.h"

class ZevManager;

// Calls visit(blend-shape index, channel index, blend shape, channel) for
// every channel of every blend shape of the geometry, in order; a visit
// answering false ends the walk, and so does the result.
template <typename Visit>
bool ForEachBlendShapeChannel(const ZevGeometry& geometry, Visit visit)
{
    const int blendShapeCount = geometry.GetDeformerCount(ZevDeformer::eBlendShape);
    for (int b = 0; b < blendShapeCount; ++b) {
        ZevBlendShape* blendShape = ZevBlendShape::Cast(geometry.GetDeformer(b, ZevDeformer::eBlendShape));
        for (int c = 0; blendShape && c < blendShape->GetBlendShapeChannelCount(); ++c) {
            ZevBlendShapeChannel* channel = blendShape->GetBlendShapeChannel(c);
            if (channel && !visit(b, c, *blendShape, *channel))
                return false;
        }
    }
    return true;
}

// The destination's channel at (blend shape b, channel c), creating the
// blend shape (named like the source's, added to the destination) and the
// channel (named like the source channel) when missing; null when they
// cannot be made.
ZevBlendShapeChannel* FindOrAddBlendShapeChannel(ZevManager* manager, ZevGeometry* destination, int blendShapeIndex,
                                                 int channelIndex, const ZevBlendShape& sourceBlendShape,
                                                 const ZevBlendShapeChannel& sourceChannel);
