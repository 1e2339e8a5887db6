// Moving animation between older curve nodes and the scene's stacks:
// handles, curve references, animation tests, time warps, takes.

#include "tests/scene/animation/kfcurve_test_support.h"
#include "tests/scene/animation/layered_scene.h"

#include "scene/animation/curvenode/kfcurve_node.h"
#include "scene/animation/curvenode/kfcurve_node_conversion.h"
#include "scene/animation/kfcurve.h"
#include "scene/core/zev_sorted_map.h"

namespace {

// Checks the links between scene animation (layers, curve nodes, curves) and the KFCurveNode trees
// that stand beside it, on a fixture holding one stack, one layer and one node. Many checks
// compare pointers rather than values, because the point is which side keeps a curve alive and
// whether both sides look at the same one. Keys go in through Key or AddKey, then a conversion,
// link or merge runs, and the result is read back from the scene objects. Times are whole or half
// multiples of this one-second constant.
constexpr int64_t kConversionSecond = ZevTime::kTicksPerSecond;

class KFCurveNodeConversionTest : public LayeredSceneTest {
protected:
    void SetUp() override
    {
        // The base fixture goes first, since the lines after it already use the scene and the
        // stack helpers.
        LayeredSceneTest::SetUp();
        base = AddLayer("base");
        node = ZevNode::Create(scene, "node");
    }

    ZevAnimLayer* base = nullptr;
    ZevNode* node = nullptr;
};

} // namespace

TEST_F(KFCurveNodeConversionTest, HandleAddressesChildrenAndOwnCurve)
{
    // A handle on no node has to answer queries quietly: null curve even for its own index, no
    // children, null name, and a failed Store.
    KFCurveNodeHandle empty;
    EXPECT_EQ(nullptr, empty.GetCurve(-1));
    EXPECT_EQ(0, empty.GetChildCount());
    EXPECT_EQ(nullptr, empty.GetUserName());
    EXPECT_FALSE(empty.Store(nullptr));

    KFCurveNodeHandle handle = KFCurveNodeHandle::CreateNode("parent");
    KFCurve* own = KFCurve::Create();
    // Index -1 means the handle's own node and 0 upwards its children. With one child,
    // GetCurve(-1) gives own, GetCurve(0) gives childCurve and GetCurve(1) is past the end and
    // gives null.
    handle.SetCurve(own, -1);
    KFCurveNode* child = KFCurveNode::Create("X", KFCurveNodeTypes::Number);
    KFCurve* childCurve = KFCurve::Create();
    child->SetCurve(childCurve, true);
    handle.Get()->AddChild(child);

    // GetChild does not share the -1 convention of GetCurve: here -1 is simply out of range and
    // yields an empty handle.
    EXPECT_EQ(nullptr, handle.GetChild(-1).Get());
    EXPECT_EQ(nullptr, handle.GetChild(1).Get());
    EXPECT_EQ(child, handle.GetChild(0).Get());
    EXPECT_EQ(own, handle.GetCurve(-1));
    EXPECT_EQ(childCurve, handle.GetCurve(0));
    EXPECT_EQ(nullptr, handle.GetCurve(1));
    EXPECT_EQ(nullptr, handle.FindChild(nullptr).Get());
    // The child was created as "X", so finding it as "x" shows that the lookup ignores case.
    EXPECT_EQ(child, handle.FindChild("x").Get());
    // An inner node's curves go with it.
    handle.Destroy();
    EXPECT_EQ(nullptr, handle.Get());
}

TEST_F(KFCurveNodeConversionTest, DestroyingALeafKeepsTheAnimationCurvesKeys)
{
    ZevAnimCurve* curve = ZevAnimCurve::Create(scene, "warp");
    const int index = curve->KeyAdd(ZevTime(kConversionSecond));
    curve->KeySetValue(index, 2.0f);

    KFCurveNodeHandle warp = KFCurveNodeHandle::MakeTimeWarp(curve, "fallback");
    ASSERT_TRUE(warp.Get());
    // The curve's own name wins over the fallback passed in.
    EXPECT_STREQ("warp", warp.GetUserName());
    EXPECT_STREQ("TimeWarp", warp.Get()->GetTypeName());
    EXPECT_EQ(curve->GetKFCurve(), warp.GetCurve(-1));
    EXPECT_EQ(1, warp.Get()->GetLinkCount());
    warp.Destroy();
    // The node only borrowed the key curve of the ZevAnimCurve, so destroying the handle must
    // leave both the KFCurve and its key at one second readable through the scene curve.
    ASSERT_TRUE(curve->GetKFCurve());
    EXPECT_EQ(1, curve->KeyGetCount());
    EXPECT_FLOAT_EQ(2.0f, curve->Evaluate(ZevTime(kConversionSecond)));

    // A layer is no animation curve, so the result is an empty handle in spite of the fallback
    // name.
    EXPECT_EQ(nullptr, KFCurveNodeHandle::MakeTimeWarp(base, "fallback").Get());
}

TEST_F(KFCurveNodeConversionTest, CurveReferenceOfOtherObjectsIsEmpty)
{
    AnimCurveRef empty = AnimCurveRef::FromObject(base);
    EXPECT_EQ(nullptr, empty.curve);
    EXPECT_FALSE(empty.isAnimCurve);
    EXPECT_FLOAT_EQ(0.0f, empty.GetDefaultValue());
    EXPECT_EQ(0, empty.GetKeyCount());
    // Without a curve the extrapolation reads as 1, not 0; a repeating curve reads as 2 further
    // down.
    EXPECT_EQ(1, empty.GetPreExtrapolation());
    EXPECT_EQ(0, empty.GetPreExtrapolationCount());
    EXPECT_EQ(1, empty.GetPostExtrapolation());
    EXPECT_EQ(0, empty.GetPostExtrapolationCount());

    ZevAnimCurve* curve = ZevAnimCurve::Create(scene, "curve");
    curve->SetPostExtrapolationType(ZevAnimCurveBase::eRepetition);
    curve->KeyAdd(ZevTime(0));
    AnimCurveRef wrapped = AnimCurveRef::FromObject(curve);
    EXPECT_TRUE(wrapped.isAnimCurve);
    EXPECT_EQ(1, wrapped.GetKeyCount());
    EXPECT_EQ(2, wrapped.GetPostExtrapolation());

    KFCurve* bare = KFCurve::Create();
    bare->SetValue(4.0f);
    for (int k = 0; k < 3; ++k)
        bare->KeyAppendFast(ZevTime(k * kConversionSecond), float(k));
    AnimCurveRef reference = AnimCurveRef::FromKFCurve(bare);
    EXPECT_FLOAT_EQ(4.0f, reference.GetDefaultValue());
    // The target already has a key at time 0 and the source has keys at 0, 1 and 2 seconds, so a
    // count of 3 shows that the key at 0 is not doubled.
    CopyCurveInto(curve, reference);
    EXPECT_EQ(3, curve->KeyGetCount());
    reference.Destroy();
    EXPECT_EQ(nullptr, reference.curve);
}

TEST_F(KFCurveNodeConversionTest, AnimationTestsLookAtKeysOfTheNamedChannel)
{
    EXPECT_FALSE(IsObjectAnimated(node));
    ZevAnimCurveNode* curveNode = Animate(node->LclTranslation, base, 0.0, 0.0, 0.0);
    ASSERT_TRUE(curveNode);
    // A curve node without keys does not count as animation; one key on one channel is enough to
    // change the answer.
    EXPECT_FALSE(IsObjectAnimated(node));
    Key(curveNode, 1, {{0, 1.0f}});
    EXPECT_TRUE(IsObjectAnimated(node));
    EXPECT_TRUE(IsPropertyAnimated(node, "Lcl Translation", "Y"));
    EXPECT_FALSE(IsPropertyAnimated(node, "Lcl Translation", "X"));
    EXPECT_FALSE(IsPropertyAnimated(node, "Lcl Translation", "NoSuchChannel"));
    EXPECT_FALSE(IsPropertyAnimated(node, nullptr, "Y"));
    EXPECT_FALSE(IsObjectAnimated(nullptr));

    EXPECT_EQ(base, GetAnimLayerOf(curveNode, 0));
    EXPECT_EQ(nullptr, GetAnimLayerOf(curveNode, 1));
    EXPECT_EQ(stack, GetAnimStackOf(base, 0));
}

TEST_F(KFCurveNodeConversionTest, CopiedAnimationSharesTheCurves)
{
    ZevAnimCurveNode* from = Animate(node->LclTranslation, base, 0.0, 0.0, 0.0);
    ZevAnimCurve* curve = Key(from, 2, {{0, 1.0f}, {kConversionSecond, 3.0f}});
    ZevNode* other = ZevNode::Create(scene, "other");
    ZevProperty target = other->LclTranslation;
    target.CopyAnimationFrom(node->LclTranslation, stack);
    ZevAnimCurveNode* to = target.GetCurveNode(base, false);
    ASSERT_TRUE(to);
    // Same pointer, not an equal copy: a later change to the keys of one object would show on the
    // other.
    EXPECT_EQ(curve, to->GetCurve(2));
}

TEST_F(KFCurveNodeConversionTest, TimeWarpLinkedThroughTheTakesSet)
{
    ZevAnimCurveNode* curveNode = Animate(node->LclTranslation, base, 0.0, 0.0, 0.0);
    ZevAnimCurve* warpCurve = ZevAnimCurve::Create(scene, "warp");
    curveNode->GetRootProperty().ConnectSrcObject(warpCurve);
    ZevScene::TimeWarpSet* set = scene->AddTakeTimeWarpSet("take");
    ASSERT_TRUE(set);
    // Id 5 is the join between the two maps: the scene's set leads from it to the warp curve, and
    // the registry below leads from the same id to the node that gets linked.
    set->map.Add(uint64_t(5), warpCurve);

    KFCurveNode* warp = KFCurveNode::Create("", KFCurveNodeTypes::TimeWarp);
    // The test holds a link of its own, so warp outlives the handles and is given back by
    // ReleaseLink at the end.
    warp->AddLink();
    ZevSortedPointerMap registry;
    registry.Add(uint64_t(5), warp);
    KFCurveNodeHandle handle = KFCurveNodeHandle::CreateNode("T");
    LinkTimeWarp(curveNode, handle, &registry);
    EXPECT_EQ(warp, handle.Get()->GetTimeWarp());

    // An id the registry lacks links nothing.
    KFCurveNodeHandle other = KFCurveNodeHandle::CreateNode("R");
    registry.Clear();
    curveNode->LinkTimeWarp(other.Get(), &registry);
    EXPECT_EQ(nullptr, other.Get()->GetTimeWarp());
    handle.Destroy();
    other.Destroy();
    KFCurveNode::ReleaseLink(warp);
}

TEST_F(KFCurveNodeConversionTest, MergingAnObjectsLayersSumsThemIntoItsCurves)
{
    // As after a file read: the mirror of the curve node holds a layer
    // over the base curves, and the merge folds it into the very curves
    // of the scene.
    ZevAnimCurveNode* curveNode = Animate(node->LclTranslation, base, 0.0, 0.0, 0.0);
    const float baseValues[3] = {5.0f, 1.0f, -2.0f};
    // The layers ramp from 0: these are their values half-way.
    const float layerValues[3] = {5.0f, 2.0f, 0.5f};
    ZevAnimCurve* curves[3] = {};
    KFCurve* keys[3] = {};
    for (unsigned int channel = 0; channel < 3; ++channel) {
        const float value = baseValues[channel];
        curves[channel] = Key(curveNode, channel, {{0, value}, {kConversionSecond, value}});
        ASSERT_TRUE(curves[channel]);
        keys[channel] = curves[channel]->GetKFCurve();
    }
    KFCurveNode* mirror = KFCurveNodeHandle::FromAnimCurveNode(curveNode).Get();
    ASSERT_TRUE(mirror);
    mirror->SetLayersEnabled(true);
    mirror->EnsureLayer(1);
    KFCurveNode* layer = mirror->FindLayer(1);
    ASSERT_TRUE(layer);
    layer->SetLayerType(KFCurveNodeLayerType::Additive);
    ASSERT_EQ(3, layer->GetChildCount());
    for (int channel = 0; channel < 3; ++channel) {
        KFCurve* layerCurve = layer->GetChild(channel)->GetCurve();
        ASSERT_TRUE(layerCurve);
        AddKey(*layerCurve, 0.0, 0.0f);
        // The ramp reaches twice the listed value at one second so that it passes the value itself
        // at half a second: for channel 0, from 0 to 10, giving 5 half-way.
        AddKey(*layerCurve, 1.0, 2.0f * layerValues[channel]);
    }

    // The merge finds the very mirror that holds the layer.
    EXPECT_EQ(mirror, KFCurveNodeHandle::FromAnimCurveNode(curveNode).Get());
    MergeObjectLayers(node, base);
    ReleaseAnimCurveNodeKFCurveNode(curveNode);
    for (unsigned int channel = 0; channel < 3; ++channel) {
        ASSERT_EQ(curves[channel], curveNode->GetCurve(channel));
        // The merge must write into the existing KFCurve, since replacing it would leave other
        // holders of the pointer behind.
        EXPECT_EQ(keys[channel], curves[channel]->GetKFCurve());
        EXPECT_GT(curves[channel]->KeyGetCount(), 0);
        // Half-way sums are 5 + 5 = 10, 1 + 2 = 3 and -2 + 0.5 = -1.5.
        EXPECT_NEAR(baseValues[channel] + layerValues[channel],
                    curves[channel]->Evaluate(ZevTime(kConversionSecond / 2)), 1e-4);
    }
}

TEST_F(KFCurveNodeConversionTest, TakesBecomeStacksWithKeysOfTheirSpan)
{
    ZevArray<ZevAnimStack*> stacks;
    ZevArray<KFCurveTakeSpan> takes;
    // An empty take list returns 1, as do a null scene and a null source stack below; 0 means
    // success.
    EXPECT_EQ(1, TakesToAnimStacks(scene, takes, stack, stacks));
    KFCurveTakeSpan take;
    take.name = "cut";
    take.start = ZevTime(kConversionSecond);
    take.stop = ZevTime(2 * kConversionSecond);
    takes.Add(take);
    EXPECT_EQ(1, TakesToAnimStacks(nullptr, takes, stack, stacks));
    EXPECT_EQ(1, TakesToAnimStacks(scene, takes, nullptr, stacks));

    ZevAnimCurveNode* curveNode = Animate(node->LclTranslation, base, 0.0, 0.0, 0.0);
    Key(curveNode, 0, {{0, 0.0f}, {kConversionSecond, 1.0f}, {2 * kConversionSecond, 2.0f}, {3 * kConversionSecond, 3.0f}});
    ASSERT_EQ(0, TakesToAnimStacks(scene, takes, stack, stacks));
    ASSERT_EQ(1, stacks.GetCount());
    ZevAnimStack* cut = stacks[0];
    EXPECT_STREQ("cut", cut->GetName());
    EXPECT_EQ(take.stop, cut->LocalStop.Get());
    ZevAnimLayer* cutLayer = cut->GetSrcObject<ZevAnimLayer>(0);
    ASSERT_TRUE(cutLayer);
    ZevAnimCurveNode* cutNode = ZevProperty(node->LclTranslation).GetCurveNode(cutLayer, false);
    ASSERT_TRUE(cutNode);
    ZevAnimCurve* cutCurve = cutNode->GetCurve(0);
    ASSERT_TRUE(cutCurve);
    // Of the keys at 0, 1, 2 and 3 seconds, the span from 1 to 2 keeps two, so both ends are
    // included.
    ASSERT_EQ(2, cutCurve->KeyGetCount());
    EXPECT_EQ(take.start, cutCurve->KeyGetTime(0));

    // A curve node grouping curve nodes is skipped and reported.
    ZevAnimCurveNode* composite = ZevAnimCurveNode::Create(scene, "group");
    composite->GetRootProperty().ConnectSrcObject(ZevAnimCurveNode::Create(scene, "inner"));
    ASSERT_TRUE(composite->IsComposite());
    base->ConnectMember(composite);
    // Emptied so that the count of 1 below comes from the second call alone.
    stacks.Clear();
    // The result 3 reports the skipped group, yet the take still gets its stack, so a nonzero
    // result does not mean that nothing was made.
    EXPECT_EQ(3, TakesToAnimStacks(scene, takes, stack, stacks));
    EXPECT_EQ(1, stacks.GetCount());
}
