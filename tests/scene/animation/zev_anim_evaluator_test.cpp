// The evaluator's cache: one evaluation per node and time, forced and
// flushed re-evaluation, resets, and time validation against the stack.

#include "tests/scene/startup/manager_test_support.h"

#include "scene/animation/zev_anim_evaluator.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

namespace {

// Counts evaluations.
class CountingEvaluator : public ZevAnimEvaluator {
public:
    using ZevAnimEvaluator::ZevAnimEvaluator;
    // Counts and then hands over to the real evaluation, so the counter rises when a query is not
    // answered from the cache. Leaving out the base call would keep the records from being filled.
    void EvaluateNodeTransform(ZevNodeEvalState& record, ZevNode* node, const ZevTime& time, int pivotSet,
                               bool applyTarget) override
    {
        ++evaluations;
        ZevAnimEvaluator::EvaluateNodeTransform(record, node, time, pivotSet, applyTarget);
    }
    int evaluations = 0;
};

} // namespace

using AnimEvaluatorTest = ManagerTest;

TEST_F(AnimEvaluatorTest, EvaluatesOncePerNodeAndTimeUnlessForcedOrFlushed)
{
    // Made directly under the manager, without a scene, so the test destroys it itself at the end.
    CountingEvaluator* evaluator = ZevNewObject<CountingEvaluator>(manager, "counting", nullptr);
    ZevNode* a = ZevNode::Create(manager, "a");
    ZevNode* b = ZevNode::Create(manager, "b");
    evaluator->GetNodeGlobalTransform(a, ZevTime(1));
    evaluator->GetNodeGlobalTransform(a, ZevTime(1));
    EXPECT_EQ(evaluator->evaluations, 1);
    evaluator->GetNodeGlobalTransform(a, ZevTime(2));
    EXPECT_EQ(evaluator->evaluations, 2);
    evaluator->GetNodeGlobalTransform(a, ZevTime(2), 0, false, true);
    EXPECT_EQ(evaluator->evaluations, 3);
    evaluator->GetNodeGlobalTransform(b, ZevTime(2));
    evaluator->Flush(a);
    evaluator->GetNodeGlobalTransform(a, ZevTime(2));
    evaluator->GetNodeGlobalTransform(b, ZevTime(2));
    // After the 3 above, the first query of b makes 4, and a, once flushed, makes 5. The second
    // query of b adds nothing, because flushing one node leaves the other's record alone.
    EXPECT_EQ(evaluator->evaluations, 5);
    // The record points at the node's own transform data rather than holding a copy.
    EXPECT_EQ(evaluator->GetEvalState()->GetNodeTransform(a).transformData, &a->GetTransformData());

    evaluator->Reset();
    EXPECT_TRUE(evaluator->GetEvalState()->GetTime().IsInfinite());
    EXPECT_EQ(evaluator->GetEvalState()->GetNodeRecordCount(), 0);
    evaluator->Destroy();
}

TEST_F(AnimEvaluatorTest, TimesAreClampedToTheCurrentStack)
{
    ZevScene* scene = ZevScene::Create(manager, "scene");
    ZevAnimEvaluator* evaluator = scene->GetAnimationEvaluator();
    // Without a stack there is no span to clamp to, and the time becomes 0 whatever was asked.
    EXPECT_EQ(evaluator->ValidateTime(ZevTime(50)), ZevTime(0));
    ZevAnimStack* stack = ZevAnimStack::Create(scene, "take");
    stack->SetLocalTimeSpan(ZevTimeSpan(ZevTime(10), ZevTime(20)));
    // The span applies as soon as the stack exists, with no call here to make it current. Times
    // outside go to the nearer end, 5 to 10 and 25 to 20.
    EXPECT_EQ(evaluator->ValidateTime(ZevTime(5)), ZevTime(10));
    EXPECT_EQ(evaluator->ValidateTime(ZevTime(15)), ZevTime(15));
    EXPECT_EQ(evaluator->ValidateTime(ZevTime(25)), ZevTime(20));
}

TEST_F(AnimEvaluatorTest, DestroyingTheSceneEvaluatorLeavesTheSceneWithout)
{
    ZevScene* scene = ZevScene::Create(manager, "scene");
    scene->GetAnimationEvaluator()->Destroy();
    // The getter does not create a replacement, so callers have to allow for null after the
    // evaluator is destroyed.
    EXPECT_EQ(scene->GetAnimationEvaluator(), nullptr);
}
