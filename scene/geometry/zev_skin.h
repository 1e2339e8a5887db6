#pragma once

// Binds a geometry's control points to nodes through its clusters (its
// sources). Holds the skinning method, a deform accuracy and, for the
// blended method, one blend weight in 0..1 per listed control point.

#include "scene/core/zev_array.h"
#include "scene/geometry/zev_deformer.h"

class ZevCluster;
class ZevGeometry;

class ZevSkin : public ZevRegisteredClass<ZevSkin, ZevDeformer> {
public:
    enum EType { eRigid = 0, eLinear = 1, eDualQuaternion = 2, eBlend = 3 };

    using ZevRegisteredClass::ZevRegisteredClass;
    int GetDeformerType() const override { return eSkin; }
    // Adds copies of the other's clusters after this skin's own.
    ZevObject& Copy(const ZevObject& other) override;
    ZevObject* Clone(int cloneType, ZevObject* container = nullptr, void* cloneSet = nullptr) const override;
    void Compact() override;
    void Construct(const ZevObject* cloneSource) override;

    void SetDeformAccuracy(double accuracy) { mDeformAccuracy = accuracy; }
    double GetDeformAccuracy() const { return mDeformAccuracy; }
    void SetSkinningType(int type) { mSkinningType = type; }
    int GetSkinningType() const { return mSkinningType; }

    bool SetGeometry(ZevGeometry* geometry);
    ZevGeometry* GetGeometry() const;

    bool AddCluster(ZevCluster* cluster);
    ZevCluster* RemoveCluster(ZevCluster* cluster);
    int GetClusterCount() const;
    ZevCluster* GetCluster(int index) const;

    // Negative indices are ignored; the weight is clamped to 0..1.
    void AddControlPointIndex(int index, double blendWeight);
    int GetControlPointIndicesCount() const { return mControlPointIndices.GetCount(); }
    int* GetControlPointIndices() const { return const_cast<int*>(mControlPointIndices.GetArray()); }
    double* GetControlPointBlendWeights() const { return const_cast<double*>(mBlendWeights.GetArray()); }
    void SetControlPointCount(int count);

private:
    double mDeformAccuracy = 50.0;
    int mSkinningType = eRigid;
    ZevArray<int> mControlPointIndices;
    ZevArray<double> mBlendWeights;
};
