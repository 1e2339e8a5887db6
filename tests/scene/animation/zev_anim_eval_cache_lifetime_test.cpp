// The evaluators' curve-node caches follow the curve nodes: destroyed,
// disconnected or moved to another layer, a curve node leaves the cache of
// every evaluator that found it, whichever scene (or none) that evaluator
// belongs to.

#include "tests/scene/animation/layered_scene.h"

#include "scene/core/zev_property_flags.h"

namespace {

const ZevTime kLifetimeTime(1000);

class EvalCacheLifetimeTest : public LayeredSceneTest {
protected:
    // A numeric animatable property on a plain object of the container
    // (or of no scene when the container is null).
    ZevProperty AnimatableNumber(ZevObject* container)
    {
        ZevObject* holder = container ? ZevObject::Create(container, "holder") : ZevObject::Create(manager, "holder");
        ZevProperty size = ZevProperty::Create(holder, ZevGetBuiltInDataType(ZevBuiltInDataType::Number), "Size");
        size.ModifyFlag(ZevPropertyFlags::kAnimatable, true);
        return size;
    }
};

} // namespace

// The property's owner is evaluated by another evaluator than the curve
// node's scene's: its own scene's, or the manager's default one.
TEST_F(EvalCacheLifetimeTest, ADestroyedCurveNodeLeavesTheCacheOfTheOwnersEvaluator)
{
    struct Case {
        const char* where;
        bool ownerInOtherScene;
    };
    for (const Case& c : {Case{"owner in another scene", true}, Case{"owner in no scene", false}}) {
        SCOPED_TRACE(c.where);
        TearDown();
        SetUp();
        ZevAnimLayer* layer = AddLayer("base");
        ZevScene* other = c.ownerInOtherScene ? ZevScene::Create(manager, "other") : nullptr;
        ZevProperty size = AnimatableNumber(other);
        ZevAnimCurveNode* curveNode = ZevAnimCurveNode::CreateTypedCurveNode(size, scene);
        ASSERT_NE(curveNode, nullptr);
        ASSERT_TRUE(layer->ConnectMember(curveNode));
        ASSERT_TRUE(size.ConnectSrcObject(curveNode));
        ASSERT_EQ(size.GetCurveNode(layer), curveNode) << "found and cached";

        curveNode->Destroy();
        EXPECT_EQ(size.GetCurveNode(layer), nullptr);
        EXPECT_FALSE(size.IsAnimated(layer));
    }
}

TEST_F(EvalCacheLifetimeTest, ADisconnectedCurveNodeLeavesTheCacheOfTheOwnersEvaluator)
{
    ZevAnimLayer* layer = AddLayer("base");
    ZevProperty size = AnimatableNumber(nullptr);
    ZevAnimCurveNode* curveNode = ZevAnimCurveNode::CreateTypedCurveNode(size, scene);
    ASSERT_TRUE(layer->ConnectMember(curveNode));
    ASSERT_TRUE(size.ConnectSrcObject(curveNode));
    ASSERT_EQ(size.GetCurveNode(layer), curveNode);

    ASSERT_TRUE(size.DisconnectSrcObject(curveNode));
    EXPECT_EQ(size.GetCurveNode(layer), nullptr);
    ASSERT_TRUE(size.ConnectSrcObject(curveNode));
    ASSERT_TRUE(layer->DisconnectMember(curveNode));
    EXPECT_EQ(size.GetCurveNode(layer), nullptr);
}

TEST_F(EvalCacheLifetimeTest, ACurveNodeMovedToAnotherLayerCountsOnlyThere)
{
    ZevNode* node = ZevNode::Create(scene, "node");
    ZevAnimLayer* first = AddLayer("first");
    ZevAnimLayer* second = AddLayer("second");
    ZevAnimCurveNode* moving = Animate(node->LclTranslation, first, 5.0, 0.0, 0.0);
    ASSERT_NE(moving, nullptr);
    ZevAnimEvaluator* evaluator = scene->GetAnimationEvaluator();
    EXPECT_TRUE(Near(evaluator->GetNodeLocalTranslation(node, kLifetimeTime), 5.0, 0.0, 0.0));

    ASSERT_TRUE(first->DisconnectMember(moving));
    ASSERT_TRUE(second->ConnectMember(moving));
    EXPECT_EQ(node->LclTranslation.GetCurveNode(first), nullptr);
    EXPECT_EQ(node->LclTranslation.GetCurveNode(second), moving);
    EXPECT_TRUE(Near(evaluator->GetNodeLocalTranslation(node, kLifetimeTime), 5.0, 0.0, 0.0));
    evaluator->Reset();
    EXPECT_TRUE(Near(evaluator->GetNodeLocalTranslation(node, kLifetimeTime), 5.0, 0.0, 0.0));
}
