#pragma once

// Evaluators compute animated values at a time and keep the results of the
// current time in an evaluation state, so repeated questions at one time
// cost a lookup. The base cannot be created; the classic evaluator is what
// scenes and the manager make.

#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_object.h"
#include "scene/core/zev_registered_class.h"
#include "scene/core/zev_time.h"
#include "scene/core/zev_vector.h"

#include <map>

class ZevNode;
class ZevTransform;

// The cached evaluation of one node at the state's time.
struct ZevNodeEvalState {
    bool upToDate = false;
    ZevVector4 localTranslation;
    ZevVector4 localRotation;
    ZevVector4 localScaling;
    ZevAffineMatrix localMatrix;
    ZevAffineMatrix globalMatrix;
    ZevTransform* transformData = nullptr;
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
    // Time infinite, every record freed.
    void Reset();

    // Created on first request.
    ZevNodeEvalState& GetNodeTransform(ZevNode* node);
    // Null when the node has no record.
    ZevNodeEvalState* FindNodeTransform(const ZevNode* node);
    int GetNodeRecordCount() const { return static_cast<int>(mNodes.size()); }

private:
    ZevTime mTime{ZevTime::kInfinite};
    std::map<const ZevNode*, ZevNodeEvalState> mNodes;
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
    // 0 without a scene or current stack, else clamped to its local span.
    ZevTime ValidateTime(const ZevTime& time) const;

private:
    ZevAnimEvalState* mState = nullptr;
};

class ZevAnimEvalClassic : public ZevRegisteredClass<ZevAnimEvalClassic, ZevAnimEvaluator> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
};
