// Curves on curve-node channels: order of connection, lookup through
// composite nodes, the animated test, intervals, evaluation and collection.

#include "tests/scene/startup/manager_test_support.h"

#include "scene/animation/kfcurve.h"
#include "scene/animation/zev_anim_curve_kfcurve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_property_flags.h"
#include "scene/core/zev_time_span.h"
#include "scene/core/zev_vector.h"
#include "scene/model/zev_scene.h"

namespace {

// Each test starts with a curve node for a translation property, whose channels X, Y and Z hold 1,
// 2 and 3. The node is neither connected to the property nor a member of a layer; tests that need
// those links make them.
class AnimCurveNodeCurvesTest : public ManagerTest {
protected:
    void SetUp() override
    {
        ManagerTest::SetUp();
        scene = ZevScene::Create(manager, "scene");
        holder = ZevObject::Create(scene, "holder");
        position = ZevProperty::Create(holder, ZevGetBuiltInDataType(ZevBuiltInDataType::LclTranslation),
                                       "Lcl Translation");
        // The value has to be set before the curve node is created, because the channels take
        // their starting values from the property at that moment.
        position.Set(ZevDouble3(1.0, 2.0, 3.0));
        node = ZevAnimCurveNode::CreateTypedCurveNode(position, scene);
        // A fatal failure in SetUp keeps the test body from running, so the tests use node without
        // checking it again.
        ASSERT_NE(node, nullptr);
    }

    // Keys are placed at 10, 20, 30 and so on with values 5, 6, 7 and so on: keys = 2 gives 5 at
    // time 10 and 6 at time 20. With keys = 0 the curve is left without any.
    ZevAnimCurve* KeyedCurve(const char* name, int keys)
    {
        ZevAnimCurve* curve = ZevAnimCurve::Create(scene, name);
        for (int i = 0; i < keys; ++i) {
            const int index = curve->KeyAdd(ZevTime(10 * (i + 1)));
            curve->KeySetValue(index, static_cast<float>(i + 5));
        }
        return curve;
    }

    ZevScene* scene = nullptr;
    ZevObject* holder = nullptr;
    ZevProperty position;
    ZevAnimCurveNode* node = nullptr;
};

} // namespace

TEST_F(AnimCurveNodeCurvesTest, ConnectingInFrontPutsTheNewCurveFirst)
{
    ZevAnimCurve* a = KeyedCurve("A", 0);
    ZevAnimCurve* b = KeyedCurve("B", 0);
    ZevAnimCurve* added = KeyedCurve("new", 0);
    ASSERT_TRUE(node->ConnectToChannel(a, 0u));
    ASSERT_TRUE(node->ConnectToChannel(b, "X"));
    // The third argument puts the curve ahead of those already there. Without it curves are
    // appended, which leaves a before b. Channel 0 and "X" are the same channel.
    ASSERT_TRUE(node->ConnectToChannel(added, 0u, true));
    ASSERT_EQ(node->GetCurveCount(0), 3);
    EXPECT_EQ(node->GetCurve(0, 0), added);
    EXPECT_EQ(node->GetCurve(0, 1), a);
    EXPECT_EQ(node->GetCurve(0, 2), b);
    EXPECT_EQ(node->GetCurve(0, 3), nullptr);

    EXPECT_FALSE(node->ConnectToChannel(nullptr, 0u));
    // The channels run from 0 to 2, so 3 is the first index to be refused.
    EXPECT_FALSE(node->ConnectToChannel(a, 3u));
    EXPECT_FALSE(node->DisconnectFromChannel(a, 3u));
    EXPECT_TRUE(node->DisconnectFromChannel(a, 0u));
    EXPECT_EQ(node->GetCurveCount(0), 2);
}

TEST_F(AnimCurveNodeCurvesTest, ChannelsAreFoundByNameAndIndex)
{
    EXPECT_EQ(node->GetChannelIndex("Z"), 2);
    // The two lookups treat an empty name differently: the index falls back to 0, while GetChannel
    // gives an invalid property.
    EXPECT_EQ(node->GetChannelIndex(""), 0);
    EXPECT_EQ(node->GetChannelIndex("Q"), -1);
    EXPECT_FALSE(node->GetChannel("").IsValid());
    // The second argument is the answer for a channel that is not found. Y exists and gives its
    // own 2, index 7 does not and gives -1.
    EXPECT_EQ(node->GetChannelValue("Y", -1.0f), 2.0f);
    EXPECT_EQ(node->GetChannelValue(7, -1.0f), -1.0f);
    ZevString name = node->GetChannelName(1);
    EXPECT_STREQ(name.Buffer(), "Y");
    EXPECT_TRUE(node->GetChannelName(3).IsEmpty());

    EXPECT_TRUE(node->SetChannelValue(1, 9.5));
    EXPECT_EQ(node->GetChannel(1).Get<double>(), 9.5);
    EXPECT_FALSE(node->SetChannelValue(3, 1.0));
    // 4 is still accepted and 5 is refused.
    EXPECT_FALSE(node->SetQuaternionInterpolation(5));
    EXPECT_TRUE(node->SetQuaternionInterpolation(4));
    EXPECT_EQ(node->GetQuaternionInterpolation(), 4);
}

TEST_F(AnimCurveNodeCurvesTest, CompositeNodesAnswerForTheirChildren)
{
    ZevAnimCurveNode* parent = ZevAnimCurveNode::Create(scene, "Transform");
    // Connecting a curve node to the root property is what makes the parent composite.
    parent->GetRootProperty().ConnectSrcObject(node);
    ASSERT_TRUE(parent->IsComposite());
    // The child answers to the full property name as well as to its short form T.
    EXPECT_EQ(parent->FindCurveNode("Lcl Translation"), node);
    EXPECT_EQ(parent->FindCurveNode("T"), node);
    EXPECT_EQ(parent->FindCurveNode(""), nullptr);

    // The curve is made through the parent but hangs on the child's channel 2, so both nodes must
    // report the same one.
    ZevAnimCurve* curve = parent->CreateCurve("Lcl Translation", 2u);
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(parent->GetCurve(2, 0, "Lcl Translation"), curve);
    EXPECT_EQ(node->GetCurve(2, 0), curve);
    // The default comes from the node the call was made on, which has no
    // channels here.
    EXPECT_EQ(curve->GetKFCurve()->GetValue(), 0.0f);
    // Null is the answer both when no child has the name (S) and when the child has no such
    // channel (W).
    EXPECT_EQ(parent->CreateCurve("S", 0u), nullptr);
    EXPECT_EQ(parent->CreateCurve("T", "W"), nullptr);

    // The curve is connected but has no keys yet, and that does not count as animated.
    EXPECT_FALSE(parent->IsAnimated(true));
    curve->KeyAdd(ZevTime(0));
    // With false only the node's own channels are looked at, and the parent has none. With true
    // the children count too, and one key is enough.
    EXPECT_FALSE(parent->IsAnimated(false));
    EXPECT_TRUE(parent->IsAnimated(true));
    EXPECT_TRUE(node->IsAnimated(false));
}

TEST_F(AnimCurveNodeCurvesTest, ASearchFindsTheNodeItselfBeforeALikeNamedChild)
{
    ZevAnimCurveNode* child = ZevAnimCurveNode::Create(scene, "T");
    // The node and its child now both answer to T, so the order of the search decides which one is
    // found.
    node->GetRootProperty().ConnectSrcObject(child);
    EXPECT_EQ(node->FindCurveNode("Lcl Translation"), node);
    EXPECT_EQ(node->FindCurveNode("T"), node);
    ZevAnimCurve* curve = node->CreateCurve("T", 1u);
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(node->GetCurve(1, 0), curve);
    // The curve went to the node's own channel, not to the child.
    EXPECT_EQ(child->GetCurveCount(1), 0);
}

// A curve made through a parent node on a child's channel starts from the
// parent's channel of that name or index (0 without one), the child's when
// made on the child itself.
TEST_F(AnimCurveNodeCurvesTest, ACurveStartsFromTheChannelOfTheNodeAskedToMakeIt)
{
    ZevAnimCurveNode* parent = ZevAnimCurveNode::Create(scene, "Transform");
    parent->GetRootProperty().ConnectSrcObject(node);
    // The child's Y and Z hold 2 and 3, but the parent has neither channel, so both curves start
    // from 0.
    ZevAnimCurve* byName = parent->CreateCurve("T", "Y");
    ZevAnimCurve* byIndex = parent->CreateCurve("T", 2u);
    ASSERT_NE(byName, nullptr);
    ASSERT_NE(byIndex, nullptr);
    EXPECT_EQ(byName->GetKFCurve()->GetValue(), 0.0f);
    EXPECT_EQ(byIndex->GetKFCurve()->GetValue(), 0.0f);
    EXPECT_EQ(node->GetCurve(1, 0), byName);
    EXPECT_EQ(node->GetCurve(2, 0), byIndex);
    ZevAnimCurve* own = node->CreateCurve("T", "Z");
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->GetKFCurve()->GetValue(), 3.0f);
    // This is the second curve on channel 2, after byIndex, hence index 1.
    EXPECT_EQ(node->GetCurve(2, 1), own);
}

TEST_F(AnimCurveNodeCurvesTest, ChannelIndicesPastTheLastFindNothing)
{
    // Besides the first index past the end, these are the largest int and two values that turn
    // negative when converted to int. The range check must hold for them too, as a negative index
    // given to GetChannel means the first channel.
    for (unsigned int channel : {3u, 0x7fffffffu, 0x80000000u, 0xffffffffu}) {
        EXPECT_EQ(node->CreateCurve("T", channel), nullptr) << channel;
        EXPECT_EQ(node->GetCurve(channel, 0), nullptr) << channel;
        EXPECT_EQ(node->GetCurveCount(channel), 0) << channel;
    }
    EXPECT_EQ(node->GetCurveCount(0), 0);
}

TEST_F(AnimCurveNodeCurvesTest, CreateCurveStartsFromTheChannelValue)
{
    ZevAnimCurve* curve = node->CreateCurve("T", "Y");
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->GetKFCurve()->GetValue(), 2.0f);
    EXPECT_EQ(node->GetCurve(1, 0), curve);
}

TEST_F(AnimCurveNodeCurvesTest, OnlyTheFirstCurveOfAChannelCounts)
{
    node->ConnectToChannel(KeyedCurve("empty", 0), 0u);
    // The keyed curve comes second on the channel, behind one without keys, so the node counts as
    // not animated and has no interval.
    node->ConnectToChannel(KeyedCurve("keyed", 3), 0u);
    EXPECT_FALSE(node->IsAnimated(false));
    ZevTimeSpan span(ZevTime(0), ZevTime(0));
    EXPECT_FALSE(node->GetAnimationInterval(span));

    node->ConnectToChannel(KeyedCurve("y", 2), 1u);
    node->ConnectToChannel(KeyedCurve("z", 4), 2u);
    EXPECT_TRUE(node->IsAnimated(false));
    ASSERT_TRUE(node->GetAnimationInterval(span));
    // The earliest key lies at 10, yet the expected start is 0. The stop comes from the last of
    // z's four keys, 10 * 4 = 40.
    EXPECT_EQ(span.GetStart(), ZevTime(0));
    EXPECT_EQ(span.GetStop(), ZevTime(40));
}

TEST_F(AnimCurveNodeCurvesTest, EvaluationUsesCurvesOrTheStoredValues)
{
    node->ConnectToChannel(KeyedCurve("x", 2), 0u);
    // The -1 entries show whether a refused call has written anything.
    double out[3] = {-1.0, -1.0, -1.0};
    // The count must match the three channels. With 2 the call fails and leaves the output
    // untouched.
    EXPECT_FALSE(node->EvaluateChannels(out, 2, ZevTime(20)));
    EXPECT_EQ(out[0], -1.0);
    EXPECT_FALSE(node->EvaluateChannels(nullptr, 3, ZevTime(20)));

    ASSERT_TRUE(node->EvaluateChannels(out, 3, ZevTime(20)));
    // Only X has a curve, with 5 at time 10 and 6 at time 20. Y and Z have none and give their
    // stored 2 and 3.
    EXPECT_EQ(out[0], 6.0);
    EXPECT_EQ(out[1], 2.0);
    EXPECT_EQ(out[2], 3.0);
    ASSERT_TRUE(node->EvaluateChannels(out, 3, ZevTime(10)));
    EXPECT_EQ(out[0], 5.0);
}

TEST_F(AnimCurveNodeCurvesTest, CollectCurvesWalksLayersNodesAndChannels)
{
    ZevAnimStack* stack = ZevAnimStack::Create(scene, "take");
    ZevAnimLayer* layer = ZevAnimLayer::Create(scene, "layer");
    stack->ConnectMember(layer);
    ZevAnimCurve* x = KeyedCurve("x", 1);
    ZevAnimCurve* z = KeyedCurve("z", 1);
    node->ConnectToChannel(x, 0u);
    node->ConnectToChannel(z, 2u);
    layer->ConnectMember(node);

    ZevArray<ZevAnimCurve*> curves;
    // The null entry shows that the array is emptied first: otherwise the count would be 3, not 2.
    curves.Add(nullptr);
    ZevAnimCurveNode::CollectCurves(stack, curves);
    ASSERT_EQ(curves.GetCount(), 2);
    EXPECT_EQ(*curves.GetAt(0), x);
    EXPECT_EQ(*curves.GetAt(1), z);
    // The cast gives the null pointer the stack type. A null stack still empties the array.
    ZevAnimCurveNode::CollectCurves(static_cast<ZevAnimStack*>(nullptr), curves);
    EXPECT_EQ(curves.GetCount(), 0);

    // By object: only the curves of its own properties' nodes.
    ZevProperty other = ZevProperty::Create(ZevObject::Create(scene, "other"),
                                            ZevGetBuiltInDataType(ZevBuiltInDataType::Number), "N");
    other.ModifyFlag(ZevPropertyFlags::kAnimatable, true);
    // This curve is on the same layer but belongs to another object, so the collection for holder
    // must leave it out.
    other.GetCurveNode(layer, true)->CreateCurve("N", 0u);
    // Until now the node was tied only to the layer. This connection makes it one of holder's
    // curve nodes.
    position.ConnectSrcObject(node);
    ZevAnimCurveNode::CollectCurves(holder, stack, curves);
    ASSERT_EQ(curves.GetCount(), 2);
    EXPECT_EQ(*curves.GetAt(1), z);
    curves.Add(nullptr);
    ZevAnimCurveNode::CollectCurves(nullptr, stack, curves);
    // A null object returns without emptying the array, unlike the null stack above: the two
    // curves and the added null remain.
    EXPECT_EQ(curves.GetCount(), 3);
}
