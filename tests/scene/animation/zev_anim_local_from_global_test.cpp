// Local translation, rotation and scaling found from a wanted global
// matrix under the parent's evaluated global matrix.

#include "tests/scene/startup/manager_test_support.h"

#include "scene/animation/zev_anim_evaluator.h"
#include "scene/model/zev_node.h"

namespace {

// Places every node's global matrix at a fixed translation.
class PlacingEvaluator : public ZevAnimEvaluator {
public:
    using ZevAnimEvaluator::ZevAnimEvaluator;
    void EvaluateNodeTransform(ZevNodeEvalState& record, ZevNode* node, const ZevTime& time, int pivotSet,
                               bool applyTarget) override
    {
        record.globalMatrix.SetIdentity();
        record.globalMatrix.SetTranslation(placement);
        ZevAnimEvaluator::EvaluateNodeTransform(record, node, time, pivotSet, applyTarget);
    }
    ZevVector4 placement;
};

void ExpectNear(const ZevVector4& actual, double x, double y, double z)
{
    EXPECT_NEAR(actual[0], x, 1e-9);
    EXPECT_NEAR(actual[1], y, 1e-9);
    EXPECT_NEAR(actual[2], z, 1e-9);
}

} // namespace

using AnimLocalFromGlobalTest = ManagerTest;

TEST_F(AnimLocalFromGlobalTest, ParentGlobalIsTakenOutOfTheWantedMatrix)
{
    PlacingEvaluator* evaluator = ZevNewObject<PlacingEvaluator>(manager, "placing", nullptr);
    evaluator->placement = ZevVector4(10.0, 0.0, -4.0);
    ZevNode* parent = ZevNode::Create(manager, "parent");
    ZevNode* child = ZevNode::Create(manager, "child");
    parent->AddChild(child);

    ZevAffineMatrix wanted;
    wanted.SetTransform(ZevVector4(1.0, 2.0, 3.0), ZevVector4(10.0, 20.0, 30.0), ZevVector4(2.0, 3.0, 4.0));
    ZevVector4 t, r, s;
    evaluator->ComputeLocalTRSFromGlobal(t, r, s, child, wanted, ZevTime(0));
    ExpectNear(t, -9.0, 2.0, 7.0);
    ExpectNear(r, 10.0, 20.0, 30.0);
    ExpectNear(s, 2.0, 3.0, 4.0);

    // Without a parent the wanted matrix is the local one.
    evaluator->ComputeLocalTRSFromGlobal(t, r, s, parent, wanted, ZevTime(0));
    ExpectNear(t, 1.0, 2.0, 3.0);
    ExpectNear(r, 10.0, 20.0, 30.0);
    evaluator->Destroy();
}
