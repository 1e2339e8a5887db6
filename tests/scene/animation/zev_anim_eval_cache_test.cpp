// Evaluation caches for properties: records per time, curve nodes per
// layer, and flushing when curve nodes are connected or disconnected.

#include "tests/scene/startup/manager_test_support.h"

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_evaluator.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/core/zev_property_flags.h"
#include "scene/model/zev_scene.h"

namespace {

// Counts the evaluations the front end asks for.
class CountingEvaluator : public ZevAnimEvaluator {
public:
    using ZevAnimEvaluator::ZevAnimEvaluator;
    // The base class still does the work after the count goes up, so the results are those of the
    // plain evaluator.
    void EvaluatePropertyValue(ZevPropertyEvalState& record, const ZevProperty& property,
                               const ZevTime& time) override
    {
        ++evaluations;
        ZevAnimEvaluator::EvaluatePropertyValue(record, property, time);
    }
    int evaluations = 0;
};

// The property starts out animatable but with no curve node on the layer. Tests that need one
// create it through GetCurveNode or GetCurve.
class AnimEvalCacheTest : public ManagerTest {
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        scene = ZevScene::Create(manager, "scene");
        layer = ZevAnimLayer::Create(scene, "layer");
        holder = ZevObject::Create(scene, "holder");
        property = ZevProperty::Create(holder, ZevGetBuiltInDataType(ZevBuiltInDataType::Number), "Size");
        property.ModifyFlag(ZevPropertyFlags::kAnimatable, true);
    }

    ZevScene* scene = nullptr;
    ZevAnimLayer* layer = nullptr;
    ZevObject* holder = nullptr;
    ZevProperty property;
};

} // namespace

TEST_F(AnimEvalCacheTest, PropertyRecordsEvaluateOncePerTime)
{
    // This evaluator is made directly from the manager and is not the scene's own, so the test
    // destroys it at the end.
    CountingEvaluator* evaluator = ZevNewObject<CountingEvaluator>(manager, "counting", nullptr);
    ASSERT_NE(evaluator->GetPropertyValue(property, ZevTime(5)), nullptr);
    evaluator->GetPropertyValue(property, ZevTime(5));
    // The second call for time 5 was answered from the record kept by the first.
    EXPECT_EQ(evaluator->evaluations, 1);
    evaluator->GetPropertyValue(property, ZevTime(6));
    EXPECT_EQ(evaluator->evaluations, 2);
    // The last argument forces a new evaluation although time 6 is already recorded.
    evaluator->GetPropertyValue(property, ZevTime(6), true);
    EXPECT_EQ(evaluator->evaluations, 3);
    // Flushing drops the property's record, so the next call for the same time has to evaluate
    // again, bringing the count to 4.
    evaluator->Flush(property);
    evaluator->GetPropertyValue(property, ZevTime(6));
    EXPECT_EQ(evaluator->evaluations, 4);
    EXPECT_EQ(evaluator->GetPropertyValue(ZevProperty(), ZevTime(6)), nullptr);

    evaluator->GetEvalState()->Reset();
    EXPECT_EQ(evaluator->GetEvalState()->GetPropertyRecordCount(), 0);
    // After a reset the state belongs to no time, which an infinite time marks.
    EXPECT_TRUE(evaluator->GetEvalState()->GetTime().IsInfinite());
    evaluator->Destroy();
}

TEST_F(AnimEvalCacheTest, CurveNodesAreFoundThroughTheLayerAndFlushedOnDisconnection)
{
    ZevAnimEvaluator* evaluator = scene->GetAnimationEvaluator();
    ASSERT_NE(evaluator, nullptr);
    // This miss comes first on purpose: it must not be remembered in a way that hides the node
    // created next.
    EXPECT_EQ(property.GetCurveNode(layer), nullptr);
    ZevAnimCurveNode* node = property.GetCurveNode(layer, true);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(property.GetCurveNode(layer), node);
    EXPECT_EQ(evaluator->GetPropertyCurveNode(property, layer), node);

    // A curve node of another layer does not count.
    ZevAnimLayer* other = ZevAnimLayer::Create(scene, "other");
    EXPECT_EQ(property.FindCurveNodeInLayer(other), nullptr);

    property.DisconnectSrcObject(node);
    EXPECT_EQ(evaluator->GetPropertyCurveNode(property, layer), nullptr);
    // Only the link to the property was cut, and the node stayed in its layer, so reconnecting is
    // enough to find it again.
    property.ConnectSrcObject(node);
    EXPECT_EQ(evaluator->GetPropertyCurveNode(property, layer), node);
}

TEST_F(AnimEvalCacheTest, PropertyCurvesAreMadeOnTheirChannel)
{
    EXPECT_EQ(property.GetCurve(layer, nullptr, nullptr), nullptr);
    // The layer has no curve node for the property yet, so this call creates the node as well as
    // the curve.
    ZevAnimCurve* curve = property.GetCurve(layer, nullptr, nullptr, true);
    ASSERT_NE(curve, nullptr);
    // Null names stand for the defaults. For this property with one value, both the node and its
    // channel are called Size, so spelling them out finds the same curve.
    EXPECT_EQ(property.GetCurve(layer, "Size", "Size"), curve);
    EXPECT_EQ(property.GetCurve(layer, "Size", "Other"), nullptr);
}
