#pragma once

// Helpers the deformer transfers share.

class ZevBlendShape;
class ZevBlendShapeChannel;
class ZevGeometry;
class ZevManager;

// The destination's channel at (blend shape b, channel c), creating the
// blend shape (named like the source's, added to the destination) and the
// channel (named like the source channel) when missing; null when they
// cannot be made.
ZevBlendShapeChannel* FindOrAddBlendShapeChannel(ZevManager* manager, ZevGeometry* destination, int blendShapeIndex,
                                                 int channelIndex, const ZevBlendShape& sourceBlendShape,
                                                 const ZevBlendShapeChannel& sourceChannel);
