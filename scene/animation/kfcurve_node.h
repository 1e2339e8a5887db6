#pragma once

// KFCurveNode: a node of the older curve-node tree that ZEV 5 and 6 files
// store and the curve-node bridge mirrors. This is its core: a name, a
// parent and children, a layer type and rotation order, an attached
// KFCurve, a counted reference to another node, and evaluation of one
// value per channel. Store, retrieve and the tree filters build on it.

#include "scene/animation/kfcurve.h"
#include "scene/core/zev_array.h"
#include "scene/core/zev_data_type.h"
#include "scene/core/zev_string.h"

class KFCurveNode {
public:
    // Layer type of a node holding Euler rotation channels.
    static constexpr int kEulerRotationLayer = 2;

    // Null when allocation fails; Destroy is its counterpart.
    static KFCurveNode* Create(const char* name, const ZevDataType& dataType, int kind = 0, int reserved = 0);
    // Destroys the children and the attached curve too.
    void Destroy();
    KFCurveNode(const KFCurveNode&) = delete;
    KFCurveNode& operator=(const KFCurveNode&) = delete;

    const char* GetName() const { return mName.Buffer(); }
    const ZevDataType& GetDataType() const { return mDataType; }
    int GetKind() const { return mKind; }
    KFCurveNode* GetParent() const { return mParent; }

    int GetCount() const { return mChildren.GetCount(); }
    // Null out of range.
    KFCurveNode* Get(int index) const;
    // The node takes the child (which must have no parent); its index, or
    // -1 when refused.
    int Add(KFCurveNode* child);

    int GetLayerType() const { return mLayerType; }
    void SetLayerType(int type) { mLayerType = type; }
    int GetRotationOrder() const { return mRotationOrder; }
    // This node and every node chained after it.
    void SetRotationOrder(int order);
    KFCurveNode* GetNext() const { return mNext; }
    void SetNext(KFCurveNode* next) { mNext = next; }

    KFCurve* FCurveGet() const { return mCurve; }
    // Attaches curve (null detaches). Gives the previous curve, or null when
    // it was unchanged or destroyed (destroyOld).
    KFCurve* FCurveSet(KFCurve* curve, bool destroyOld);
    // The attached curve's tag and colour, read together; false without one.
    bool GetCurveTagAndColor(int& tag, float* color) const;
    // Removes and destroys the children and the node's own curve.
    void Clear();

    // A counted link to another node: setting it adds a use, replacing or
    // clearing it drops one, and a node whose uses reach zero is destroyed.
    void SetReference(KFCurveNode* reference);
    KFCurveNode* GetReference() const { return mReference; }
    int GetUseCount() const { return mUseCount; }

    // Mode 0..4, stored on the node and its children; the node is marked changed.
    void SetQuaternionInterpolation(int mode);
    int GetQuaternionInterpolation() const { return mQuaternionInterpolation; }
    bool IsChanged() const { return mChanged; }
    void ClearChanged() { mChanged = false; }

    // True when the node and its children (recursively; with
    // includeChained, the nodes chained after it too) hold at least one key
    // and every key's interpolation has a bit of mask.
    bool AllKeysMatchInterpolation(uint32_t mask, bool includeChained = false) const;

    // One value per channel: each child in turn (recursively), or the
    // node's own curve for a leaf (its default value when it has no keys;
    // 0 without a curve). Gives the number of values written.
    int Evaluate(double* values, ZevTime time, int* lastIndex = nullptr, int flags = 1);
    // Values Evaluate writes.
    int GetChannelCount() const;

private:
    KFCurveNode(const char* name, const ZevDataType& dataType, int kind);
    ~KFCurveNode();
    int EvaluateInto(double* values, ZevTime time);

    ZevString mName;
    ZevDataType mDataType;
    int mKind;
    KFCurveNode* mParent = nullptr;
    KFCurveNode* mNext = nullptr;
    ZevArray<KFCurveNode*> mChildren;
    KFCurve* mCurve = nullptr;
    KFCurveNode* mReference = nullptr;
    int mUseCount = 1;
    int mLayerType = 0;
    int mRotationOrder = 0;
    int mQuaternionInterpolation = 0;
    bool mChanged = false;
};
