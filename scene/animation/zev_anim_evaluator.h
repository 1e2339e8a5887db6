#pragma once

// Evaluators compute animated values at a time and keep the results of the
// current time in an evaluation state, so repeated questions at one time
// cost a lookup. The base cannot be created; the classic evaluator is what
// scenes and the manager make.

#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_array.h"
#include "scene/core/zev_object.h"
#include "scene/core/zev_object_ref.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_property_value.h"
#include "scene/core/zev_registered_class.h"
#include "scene/core/zev_time.h"
#include "scene/core/zev_vector.h"

#include <map>
#include <memory>
#include <unordered_map>

class ZevAnimCurveNode;
class ZevAnimLayer;
class ZevAnimStack;
class ZevNode;
class ZevTransform;

// The cached evaluation of one node at the state's time.
struct ZevNodeEvalState {
    // The node the record was made for: null once it is destroyed, so a
    // node made later at the same address never finds its record.
    ZevObjectRef<ZevNode> node;
    bool upToDate = false;
    ZevVector4 localTranslation;
    ZevVector4 localRotation;
    ZevVector4 localScaling;
    ZevAffineMatrix localMatrix;
    ZevAffineMatrix globalMatrix;
    ZevTransform* transformData = nullptr;
};

struct ZevPropertyValueRelease {
    void operator()(ZevPropertyValue* value) const { ZevPropertyValue::Destroy(value); }
};

// The cached value of one property at the state's time; no value for an
// invalid property.
struct ZevPropertyEvalState {
    // The property's object: null once it is destroyed.
    ZevObjectRef<ZevObject> owner;
    bool upToDate = false;
    std::unique_ptr<ZevPropertyValue, ZevPropertyValueRelease> value;
};

class ZevAnimEvalState {
public:
    ZevAnimEvalState() = default;
    ZevAnimEvalState(const ZevAnimEvalState&) = delete;
    ZevAnimEvalState& operator=(const ZevAnimEvalState&) = delete;
    virtual ~ZevAnimEvalState() = default;

    // Infinite when new and after Reset.
    ZevTime GetTime() const { return mTime; }
    // Another time makes every record stale; the records stay.
    void SetTime(const ZevTime& time);
    // Time infinite, every record and cached curve node freed.
    void Reset();

    // Created on first request.
    ZevNodeEvalState& GetNodeTransform(ZevNode* node);
    // Null when the node has no record.
    ZevNodeEvalState* FindNodeTransform(const ZevNode* node);
    int GetNodeRecordCount() const { return static_cast<int>(mNodes.size()); }

    // Created on first request, with an empty value of the property's type.
    ZevPropertyEvalState& GetPropertyValue(const ZevProperty& property);
    int GetPropertyRecordCount() const { return static_cast<int>(mProperties.size()); }
    // Cached when found; a missing one is searched again each time. A
    // cached curve node counts only while it lives, is in the layer and
    // animates the property: destroyed, disconnected or moved to another
    // layer it is searched again, whichever evaluator cached it.
    ZevAnimCurveNode* GetLayerCurveNode(const ZevProperty& property, ZevAnimLayer* layer);
    // The property's record becomes stale and its cached curve nodes go.
    void Invalidate(const ZevProperty& property);

private:
    ZevTime mTime{ZevTime::kInfinite};
    // Hashed: the lookup is all a cached query costs, at any scene size.
    std::unordered_map<const ZevNode*, ZevNodeEvalState> mNodes;
    std::map<ZevProperty, ZevPropertyEvalState> mProperties;
    std::map<ZevProperty, std::map<const ZevAnimLayer*, ZevObjectRef<ZevAnimCurveNode>>> mCurveNodes;
};

class ZevAnimEvaluator : public ZevRegisteredClass<ZevAnimEvaluator, ZevObject> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;

    // Makes the state.
    void Construct(const ZevObject* cloneSource) override;
    // Leaves the scene without an evaluator when this was it; frees the state.
    void Destruct(bool recursive) override;

    // Fills the record for the time and marks it up to date.
    virtual void EvaluateNodeTransform(ZevNodeEvalState& record, ZevNode* node, const ZevTime& time, int pivotSet,
                                       bool applyTarget);

    // Fills the record's value for the time and marks it up to date.
    virtual void EvaluatePropertyValue(ZevPropertyEvalState& record, const ZevProperty& property,
                                       const ZevTime& time);

    // The state moved to the time.
    ZevAnimEvalState* GetEvalState(const ZevTime& time);
    ZevAnimEvalState* GetEvalState() const { return mState; }
    // Evaluated when stale or forced; the cache key is node and time only.
    ZevNodeEvalState& GetNodeEvalState(ZevNode* node, const ZevTime& time, int pivotSet = 0,
                                       bool applyTarget = false, bool force = false);
    const ZevAffineMatrix& GetNodeGlobalTransform(ZevNode* node, const ZevTime& time, int pivotSet = 0,
                                                  bool applyTarget = false, bool force = false);
    const ZevAffineMatrix& GetNodeLocalTransform(ZevNode* node, const ZevTime& time, int pivotSet = 0,
                                                 bool applyTarget = false, bool force = false);
    const ZevVector4& GetNodeLocalTranslation(ZevNode* node, const ZevTime& time, int pivotSet = 0,
                                              bool applyTarget = false, bool force = false);
    const ZevVector4& GetNodeLocalRotation(ZevNode* node, const ZevTime& time, int pivotSet = 0,
                                           bool applyTarget = false, bool force = false);
    const ZevVector4& GetNodeLocalScaling(ZevNode* node, const ZevTime& time, int pivotSet = 0,
                                          bool applyTarget = false, bool force = false);

    // The local translation, rotation and scaling that give the node the
    // wanted global matrix under its parent's global matrix at the time.
    void ComputeLocalTRSFromGlobal(ZevVector4& translation, ZevVector4& rotation, ZevVector4& scaling, ZevNode* node,
                                   const ZevAffineMatrix& wantedGlobal, const ZevTime& time, int pivotSet = 0,
                                   bool applyTarget = false, bool force = false);

    // Evaluated when stale or forced.
    ZevPropertyEvalState& GetPropertyEvalState(const ZevProperty& property, const ZevTime& time, bool force = false);
    // Null for an invalid property.
    ZevPropertyValue* GetPropertyValue(const ZevProperty& property, const ZevTime& time, bool force = false);
    ZevAnimCurveNode* GetPropertyCurveNode(const ZevProperty& property, ZevAnimLayer* layer);

    // This state, then the manager's default evaluator's when that is
    // another object.
    void Reset();
    // This state only.
    void ResetState()
    {
        if (mState)
            mState->Reset();
    }
    // The node's record, when there is one, becomes stale.
    void Flush(const ZevNode* node);
    void InvalidateNode(const ZevNode* node) { Flush(node); }
    // The node's record and those of every node below it become stale: a
    // global matrix is only as current as its parent's. Nodes whose record
    // is already stale are not descended (their subtree is stale too).
    void FlushSubtree(const ZevNode* node);
    // After the node moved in the hierarchy: its subtree is walked as far
    // as records exist, whatever their state.
    void FlushMovedSubtree(const ZevNode* node);
    void Flush(const ZevProperty& property);
    // 0 without a scene or current stack, else clamped to its local span.
    ZevTime ValidateTime(const ZevTime& time) const;

private:
    // Stale ancestors of the node, evaluated root first in a loop, so a
    // node's evaluation finds its parent current and never recurses up
    // the chain.
    void EvaluateStaleAncestors(ZevNode* node, const ZevTime& time, int pivotSet, bool applyTarget);
    void FlushRecordsBelow(const ZevNode* node, bool descendStale);

    ZevAnimEvalState* mState = nullptr;
};

// The evaluator scenes and the manager create: local translation, rotation
// and scaling blended over the current stack's layers and limited, then the
// global matrix from the parent's, the pivots, the inherit type and a
// look-at target.
class ZevAnimEvalClassic : public ZevRegisteredClass<ZevAnimEvalClassic, ZevAnimEvaluator> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;

    // Evaluators are never written to files.
    void Construct(const ZevObject* cloneSource) override;
    // Frees the scratch buffers.
    void Destruct(bool recursive) override;

    void EvaluateNodeTransform(ZevNodeEvalState& record, ZevNode* node, const ZevTime& time, int pivotSet,
                               bool applyTarget) override;
    void EvaluatePropertyValue(ZevPropertyEvalState& record, const ZevProperty& property,
                               const ZevTime& time) override;

    // How BlendChannel mixes one layer's values into the accumulator.
    enum BlendRule { eBlendTranslation = 0, eBlendRotation = 1, eBlendScaling = 2 };

private:
    // Null outside a scene or without a current stack.
    ZevAnimStack* CurrentStack() const;
    void ComputeLocalTRS(ZevNodeEvalState& record, ZevNode* node, const ZevTime& time, ZevAnimStack* stack);
    void ApplyLimits(ZevNodeEvalState& record, ZevNode* node);
    void ComputeGlobalTransform(ZevNodeEvalState& record, ZevNode* node, const ZevTime& time, int pivotSet,
                                bool applyTarget);
    ZevAffineMatrix AimAtTarget(ZevNode* node, ZevNode* target, const ZevVector4& translation,
                                const ZevTime& time, int pivotSet);
    // Blends the layer's values of the property into the first count
    // accumulator components; the record (or none) gives the rotation order.
    void BlendChannel(double* accumulator, int count, const ZevProperty& property, const ZevNodeEvalState* record,
                      const ZevTime& time, ZevAnimLayer* layer, BlendRule rule);
    // The layer's weight at the time, in percent.
    double LayerWeight(ZevAnimLayer* layer, const ZevTime& time);
    // Evaluates the curve node into the channel buffer; the channel count,
    // 0 when there is nothing to read.
    int EvaluateIntoChannelBuffer(ZevAnimCurveNode* curveNode, const ZevTime& time);
    // The usable layers of the stack into the layer scratch list.
    void CollectUsableLayers(ZevAnimStack* stack);
    static bool Grow(double*& buffer, int& capacity, int count);

    double* mPropertyBuffer = nullptr;
    int mPropertyBufferCapacity = 0;
    double* mChannelBuffer = nullptr;
    int mChannelBufferCapacity = 0;
    ZevArray<ZevAnimLayer*> mLayers;
};
