#pragma once

// The target geometry of a blend-shape channel. Its control points hold the
// shape's positions; when it covers only some of the base geometry's
// points, entry i of the index list names the base point of its point i.

#include "scene/core/zev_array.h"
#include "scene/core/zev_registered_class.h"
#include "scene/core/zev_string_list.h"
#include "scene/geometry/zev_geometry_base.h"

class ZevBlendShapeChannel;
class ZevGeometry;

class ZevShape : public ZevRegisteredClass<ZevShape, ZevGeometryBase> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;

    int GetAttributeType() const override { return eShape; }
    ZevStringList GetTypeFlags() const override;
    // A copy joins the other's channel unless it is being filled as a clone.
    ZevObject& Copy(const ZevObject& other) override;
    // Clone type 0 leaves the clone without a channel.
    ZevObject* Clone(int cloneType, ZevObject* container = nullptr, void* cloneSet = nullptr) const override;
    void Compact() override;

    // Replaces the current channel; null only disconnects it.
    bool SetBlendShapeChannel(ZevBlendShapeChannel* channel);
    ZevBlendShapeChannel* GetBlendShapeChannel() const;
    // The geometry of the channel's blend shape, null when a link is missing.
    ZevGeometry* GetBaseGeometry() const;

    int GetControlPointIndicesCount() const { return mControlPointIndices.GetCount(); }
    int* GetControlPointIndices() const { return const_cast<int*>(mControlPointIndices.GetArray()); }
    void SetControlPointIndicesCount(int count) { mControlPointIndices.Resize(count); }
    // Negative indices are ignored.
    void AddControlPointIndex(int index);
    // Drops the indices; the channel stays.
    void Reset() { mControlPointIndices.Clear(); }

private:
    ZevArray<int> mControlPointIndices;
};
