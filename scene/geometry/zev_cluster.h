#pragma once

// One link of a skin: the node (usually a bone) that moves the listed
// control points with their weights, the bind-time matrices the deformation
// works from, and an optional associate model.

#include "scene/core/zev_array.h"
#include "scene/core/zev_matrix.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_string.h"
#include "scene/geometry/zev_deformer.h"

class ZevNode;

class ZevCluster : public ZevRegisteredClass<ZevCluster, ZevSubDeformer> {
public:
    enum ELinkMode { eNormalize = 0, eAdditive = 1, eTotalOne = 2 };

    using ZevRegisteredClass::ZevRegisteredClass;
    int GetSubDeformerType() const override { return eCluster; }
    // Shares the other's link and associate model.
    ZevObject& Copy(const ZevObject& other) override;
    void Construct(const ZevObject* cloneSource) override;
    void ConstructProperties(bool forceSet) override;

    void SetLinkMode(int mode) { mLinkMode = mode; }
    int GetLinkMode() const { return mLinkMode; }

    // Replaces the link; null does nothing.
    void SetLink(const ZevNode* node);
    ZevNode* GetLink() const;
    const ZevString& GetLinkName() const { return mLinkName; }
    // The names a reader keeps until it resolves them to nodes.
    void SetLinkName(const char* name) { mLinkName = name ? name : ""; }

    void SetAssociateModel(ZevNode* node);
    ZevNode* GetAssociateModel() const;
    const ZevString& GetAssociateModelName() const { return mAssociateModelName; }
    void SetAssociateModelName(const char* name) { mAssociateModelName = name ? name : ""; }

    // Negative indices are ignored; weights are kept as given.
    void AddControlPointIndex(int index, double weight);
    int GetControlPointIndicesCount() const { return mControlPointIndices.GetCount(); }
    int* GetControlPointIndices() const { return const_cast<int*>(mControlPointIndices.GetArray()); }
    double* GetControlPointWeights() const { return const_cast<double*>(mWeights.GetArray()); }
    void SetControlPointCount(int count);

    // Stored as general matrices; read back as translation, rotation and
    // scaling only.
    void SetTransformMatrix(const ZevAffineMatrix& matrix) { mTransform = matrix; }
    void SetTransformLinkMatrix(const ZevAffineMatrix& matrix) { mTransformLink = matrix; }
    void SetTransformAssociateModelMatrix(const ZevAffineMatrix& matrix) { mTransformAssociateModel = matrix; }
    void SetTransformParentMatrix(const ZevAffineMatrix& matrix)
    {
        mTransformParent = matrix;
        mTransformParentSet = true;
    }
    ZevAffineMatrix& GetTransformMatrix(ZevAffineMatrix& matrix) const;
    ZevAffineMatrix& GetTransformLinkMatrix(ZevAffineMatrix& matrix) const;
    ZevAffineMatrix& GetTransformAssociateModelMatrix(ZevAffineMatrix& matrix) const;
    ZevAffineMatrix& GetTransformParentMatrix(ZevAffineMatrix& matrix) const;
    bool IsTransformParentSet() const { return mTransformParentSet; }

    void SetUserData(const char* id, const char* data);
    const ZevString& GetUserDataID() const { return mUserDataId; }
    const ZevString& GetUserData() const { return mUserData; }
    // The data when the id matches ignoring case, else "".
    ZevString GetUserData(const char* id) const;

    void Reset();

    ZevProperty SrcModelReference;

private:
    ZevString mLinkName;
    ZevString mAssociateModelName;
    int mLinkMode = eAdditive;
    ZevString mUserDataId;
    ZevString mUserData;
    ZevArray<int> mControlPointIndices;
    ZevArray<double> mWeights;
    ZevMatrix mTransform;
    ZevMatrix mTransformLink;
    ZevMatrix mTransformAssociateModel;
    ZevMatrix mTransformParent;
    bool mTransformParentSet = false;
};
