// A node's evaluation entry points: they ask the scene's evaluator (or the
// manager's default one) and hand back copies of its cached results.

#include "scene/animation/zev_anim_evaluator.h"
#include "scene/core/zev_manager.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_property_evaluation.h"
#include "scene/model/zev_scene.h"

ZevAnimEvaluator* ZevNode::GetAnimationEvaluator() const
{
    ZevObject* scene = GetScene();
    // A node in a scene uses that scene's evaluator and does not fall back to the manager's, even
    // if the scene returns null. The manager is asked only when there is no scene, and the result
    // is null when there is no manager either.
    if (scene)
        return static_cast<ZevScene*>(scene)->GetAnimationEvaluator();
    ZevManager* manager = GetZevManager();
    return manager ? static_cast<ZevAnimEvaluator*>(manager->GetDefaultAnimationEvaluator()) : nullptr;
}

ZevAffineMatrix ZevNode::EvaluateGlobalTransform(const ZevTime& time, int pivotSet, bool applyTarget, bool forceEval)
{
    // The evaluator is looked up on each call, so a node that has moved into a scene uses that
    // scene's evaluator from then on. Without an evaluator the result is a default-constructed
    // matrix, which a caller cannot tell from an evaluated one.
    ZevAnimEvaluator* evaluator = GetAnimationEvaluator();
    return evaluator ? evaluator->GetNodeGlobalTransform(this, time, pivotSet, applyTarget, forceEval)
                     : ZevAffineMatrix();
}

ZevAffineMatrix ZevNode::EvaluateLocalTransform(const ZevTime& time, int pivotSet, bool applyTarget, bool forceEval)
{
    ZevAnimEvaluator* evaluator = GetAnimationEvaluator();
    return evaluator ? evaluator->GetNodeLocalTransform(this, time, pivotSet, applyTarget, forceEval)
                     : ZevAffineMatrix();
}

ZevVector4 ZevNode::EvaluateLocalTranslation(const ZevTime& time, int pivotSet, bool applyTarget, bool forceEval)
{
    // Without an evaluator this and the two methods below return a default-constructed vector,
    // with no sign of failure.
    ZevAnimEvaluator* evaluator = GetAnimationEvaluator();
    return evaluator ? evaluator->GetNodeLocalTranslation(this, time, pivotSet, applyTarget, forceEval)
                     : ZevVector4();
}

ZevVector4 ZevNode::EvaluateLocalRotation(const ZevTime& time, int pivotSet, bool applyTarget, bool forceEval)
{
    ZevAnimEvaluator* evaluator = GetAnimationEvaluator();
    return evaluator ? evaluator->GetNodeLocalRotation(this, time, pivotSet, applyTarget, forceEval) : ZevVector4();
}

ZevVector4 ZevNode::EvaluateLocalScaling(const ZevTime& time, int pivotSet, bool applyTarget, bool forceEval)
{
    ZevAnimEvaluator* evaluator = GetAnimationEvaluator();
    return evaluator ? evaluator->GetNodeLocalScaling(this, time, pivotSet, applyTarget, forceEval) : ZevVector4();
}

namespace {

// Only evaluators that exist: asking the manager for its default one would
// create it.
template <typename Visit>
void ForExistingEvaluators(const ZevObject& object, Visit visit)
{
    // Both evaluators are looked at because either may hold results: a node evaluated before it
    // joined a scene went through the manager's default one, and later calls go through the
    // scene's.
    ZevObject* scene = object.GetScene();
    ZevAnimEvaluator* own = scene ? static_cast<ZevScene*>(scene)->GetAnimationEvaluator() : nullptr;
    ZevManager* manager = object.GetZevManager();
    ZevAnimEvaluator* fallback =
        manager ? static_cast<ZevAnimEvaluator*>(manager->PeekDefaultAnimationEvaluator()) : nullptr;
    if (own)
        visit(*own);
    // The scene may use the manager's default evaluator as its own; the comparison avoids flushing
    // it twice.
    if (fallback && fallback != own)
        visit(*fallback);
}

} // namespace

void ZevNode::InvalidateEvaluation(bool moved)
{
    // The moved flag only selects which flush is called; either one is given this node as the top
    // of the subtree. The lambda runs before this method returns, so holding the bare pointer is
    // enough.
    ForExistingEvaluators(*this, [this, moved](ZevAnimEvaluator& evaluator) {
        if (moved)
            evaluator.FlushMovedSubtree(this);
        else
            evaluator.FlushSubtree(this);
    });
}

void ZevFlushPropertyEvaluation(const ZevProperty& property)
{
    // The validity test must come first, as the owner is asked for only on a valid property. An
    // invalid property or one without an owner flushes nothing.
    const ZevObject* owner = property.IsValid() ? property.GetZevObject() : nullptr;
    // Flushes just this property, not the owner's subtree. ZevNodeAttribute::PropertyNotify gets
    // here after a value is set.
    if (owner)
        ForExistingEvaluators(*owner, [&property](ZevAnimEvaluator& evaluator) { evaluator.Flush(property); });
}
