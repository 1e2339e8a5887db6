#pragma once

// Morphs a geometry towards target shapes. Its channels are its sources;
// the geometry it deforms is its destination.

#include "scene/geometry/zev_deformer.h"

class ZevBlendShapeChannel;
class ZevGeometry;

class ZevBlendShape : public ZevRegisteredClass<ZevBlendShape, ZevDeformer> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
    int GetDeformerType() const override { return eBlendShape; }
    // Replaces the channels by copies of the other's.
    ZevObject& Copy(const ZevObject& other) override;
    // Clone type 0 clones the channels into the same container and set.
    ZevObject* Clone(int cloneType, ZevObject* container = nullptr, void* cloneSet = nullptr) const override;

    bool SetGeometry(ZevGeometry* geometry);
    ZevGeometry* GetGeometry() const;

    bool AddBlendShapeChannel(ZevBlendShapeChannel* channel);
    ZevBlendShapeChannel* RemoveBlendShapeChannel(ZevBlendShapeChannel* channel);
    int GetBlendShapeChannelCount() const;
    ZevBlendShapeChannel* GetBlendShapeChannel(int index) const;
    void RemoveAllChannels();
};
