#pragma once

// One channel of a blend shape: an animatable "DeformPercent" and an
// ordered list of target shapes, each with the percentage at which it is
// fully reached (in-betweens come one after the other as it grows).

#include "scene/core/zev_array.h"
#include "scene/core/zev_property_types.h"
#include "scene/geometry/zev_deformer.h"

class ZevBlendShape;
class ZevShape;

class ZevBlendShapeChannel : public ZevRegisteredClass<ZevBlendShapeChannel, ZevSubDeformer> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
    int GetSubDeformerType() const override { return eBlendShapeChannel; }
    // Copies the other's targets as new shapes, with its full weights.
    ZevObject& Copy(const ZevObject& other) override;
    ZevObject* Clone(int cloneType, ZevObject* container = nullptr, void* cloneSet = nullptr) const override;
    void Construct(const ZevObject* cloneSource) override;
    void ConstructProperties(bool forceSet) override;

    bool SetBlendShapeDeformer(ZevBlendShape* blendShape);
    ZevBlendShape* GetBlendShapeDeformer() const;

    // A null shape is refused before its weight is stored.
    bool AddTargetShape(ZevShape* shape, double fullWeight = 100.0);
    ZevShape* RemoveTargetShape(ZevShape* shape);
    int GetTargetShapeCount() const;
    ZevShape* GetTargetShape(int index) const;
    int GetTargetShapeIndex(const ZevShape* shape) const;

    double* GetTargetShapeFullWeights() const { return const_cast<double*>(mFullWeights.GetArray()); }
    int GetFullWeightsCount() const { return mFullWeights.GetCount(); }
    void SetFullWeightsCount(int count) { mFullWeights.Resize(count); }

    // Percent 0, no weights, no targets.
    void Reset();

    ZevTypedProperty<double> DeformPercent;

private:
    ZevArray<double> mFullWeights;
};
