// The gimbal-flip filter and the key synchroniser on animation curves:
// both run the older model's walks on the curves' key storage.

#include "tests/scene/animation/curve_filter_test_support.h"

#include "scene/animation/filters/zev_anim_curve_filter_gimble_killer.h"
#include "scene/animation/zev_anim_curve_filter_key_synchronizer.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_rotation_order.h"
#include "scene/core/zev_status.h"

#include <string>

namespace {

// Runs the gimbal filter through its node, array and single-curve forms, and the key synchroniser
// on curve arrays, comparing the keys they leave and the texts they put in the status. The fixture
// builds a rotation node whose three channels share the same key times, so a test only has to
// choose the Z values. The refusal test breaks one precondition at a time and reads the reason
// back. The synchroniser test needs no node and therefore uses the plain curve fixture.
class GimbleKillerTest : public CurveFilterTest {
protected:
    // An "Lcl Rotation" curve node whose channels hold the given keys
    // (X and Y zero, Z the values) at the given seconds.
    ZevAnimCurveNode* RotationCurveNode(const std::vector<double>& seconds, const std::vector<float>& z)
    {
        ZevObject* holder = ZevObject::Create(scene, "holder");
        ZevProperty rotation =
            ZevProperty::Create(holder, ZevGetBuiltInDataType(ZevBuiltInDataType::LclRotation), "Lcl Rotation");
        ZevAnimCurveNode* node = ZevAnimCurveNode::CreateTypedCurveNode(rotation, scene);
        for (unsigned int c = 0; c < 3; ++c) {
            ZevAnimCurve* curve = node->CreateCurve(node->GetName(), c);
            // The Z list is indexed by the same k as the times, so it must hold at least as many
            // entries as the list of seconds. X and Y get a zero key at each of those times.
            for (size_t k = 0; k < seconds.size(); ++k)
                curve->KeySet(static_cast<int>(k), Seconds(seconds[k]), c == 2 ? z[k] : 0.0f,
                              KFCurveKeyFlag::Linear, 0, 0.0f, 0.0f, 0, kKFCurveOneThird, kKFCurveOneThird, 0.0f,
                              0.0f);
        }
        return node;
    }
};

} // namespace

TEST_F(GimbleKillerTest, CurveNodeFormInsertsTheSameKeysAsTheOlderFilter)
{
    ZevAnimCurveNode* node = RotationCurveNode({0.0, 1.0}, {0.0f, 170.0f});
    ZevAnimCurveFilterGimbleKiller filter;
    EXPECT_STREQ(filter.GetName(), "Gimble Killer");
    ZevStatus status;
    EXPECT_TRUE(filter.NeedApply(node, &status)) << status.GetErrorText();
    ASSERT_TRUE(filter.Apply(node, &status)) << status.GetErrorText();
    EXPECT_EQ(filter.GetLayerType(), 2);
    ZevAnimCurve* z = node->GetCurve(2, 0);
    ASSERT_GT(z->KeyGetCount(), 2);
    // The straight line from 0 to 170 passes 10.625 at 1/16 s. The expected 7.556 therefore pins
    // the value the filter computes itself, which a plain linear read of Z would miss.
    EXPECT_NEAR(z->KeyGetTime(1).GetSeconds(), 1.0 / 16.0, 1e-9);
    EXPECT_NEAR(z->KeyGetValue(1), 7.556, 0.01);
    EXPECT_NEAR(z->KeyGetValue(z->KeyGetCount() - 1), 170.0f, 1e-3);
    // X was zero throughout, yet it must gain the same number of keys as Z: the filter inserts
    // keys into the channels together.
    EXPECT_EQ(node->GetCurve(0, 0)->KeyGetCount(), z->KeyGetCount());
}

TEST_F(GimbleKillerTest, RefusalsNameWhatIsMissing)
{
    ZevAnimCurveFilterGimbleKiller filter;
    ZevStatus status;
    // The node does have its three curves here. They only lack keys, which is enough for the
    // channels to count as not animated.
    ZevAnimCurveNode* empty = RotationCurveNode({}, {});
    EXPECT_FALSE(filter.Apply(empty, &status));
    EXPECT_EQ(std::string(status.GetErrorText()), "Not all channels are animated");

    ZevObject* holder = ZevObject::Create(scene, "other");
    // This node holds a key, so the refusal is about the kind of property it drives, not about a
    // lack of animation.
    ZevProperty offset = ZevProperty::Create(holder, ZevGetBuiltInDataType(ZevBuiltInDataType::Vector), "Offset");
    ZevAnimCurveNode* vector = ZevAnimCurveNode::CreateTypedCurveNode(offset, scene);
    vector->CreateCurve(vector->GetName(), 0u)->KeyAdd(Seconds(0.0));
    EXPECT_FALSE(filter.NeedApply(vector, &status));
    EXPECT_EQ(std::string(status.GetErrorText()), "Not a Rotation node");

    // Both curves have a key, so the number of curves is the only thing wrong.
    ZevAnimCurve* two[2] = {NewCurve({0.0f}), NewCurve({0.0f})};
    EXPECT_FALSE(filter.Apply(two, 2, &status));
    EXPECT_EQ(std::string(status.GetErrorText()), "Not enough animation curves");
    EXPECT_FALSE(filter.NeedApply(two, 2));
    // One curve without keys among three is enough for a refusal.
    ZevAnimCurve* keyless[3] = {NewCurve({}), NewCurve({0.0f}), NewCurve({0.0f})};
    EXPECT_FALSE(filter.Apply(keyless, 3, &status));
    EXPECT_EQ(std::string(status.GetErrorText()), "No keys");
    // The filter needs three channels at once, so the single-curve forms refuse even a curve that
    // has keys.
    EXPECT_FALSE(filter.Apply(two[0], &status));
    EXPECT_FALSE(filter.NeedApply(two[0], &status));
}

TEST_F(CurveFilterTest, NewerSynchronizerRunsTheSharedWalkAndReportsWhy)
{
    // The key times 0, 0.5 and 1 are merged, so both curves end with three keys. X runs from 2 to
    // 6, and its new key at 0.5 s must read 2 + 4 * 0.5 = 4.
    ZevAnimCurve* x = NewCurve({2.0f, 6.0f}, KFCurveKeyFlag::Linear, 0, {0.0, 1.0});
    ZevAnimCurve* y = NewCurve({3.0f}, KFCurveKeyFlag::Linear, 0, {0.5});
    ZevAnimCurve* curves[2] = {x, y};
    ZevAnimCurveFilterKeySynchronizer synchronizer;
    ZevStatus status;
    ASSERT_TRUE(synchronizer.Apply(curves, 2, &status));
    for (ZevAnimCurve* curve : curves) {
        ASSERT_EQ(curve->KeyGetCount(), 3);
        EXPECT_EQ(curve->KeyGetTime(1), Seconds(0.5));
    }
    EXPECT_FLOAT_EQ(x->KeyGetValue(1), 4.0f);
    // Synchronised curves: false and the status cleared.
    status.SetCode(ZevStatus::kUnknownError, "stale");
    EXPECT_FALSE(synchronizer.NeedApply(curves, 2, &status));
    EXPECT_FALSE(status.IsError());

    // With three keys against four, the difference in count is the reason reported, rather than a
    // difference in key times.
    ZevAnimCurve* uneven[2] = {NewCurve({0, 0, 0}), NewCurve({0, 0, 0, 0})};
    EXPECT_TRUE(synchronizer.NeedApply(uneven, 2, &status));
    EXPECT_EQ(std::string(status.GetErrorText()), "Key count is different in the Curves to be filtered");

    // One curve: nothing to do, and that is no failure.
    EXPECT_FALSE(synchronizer.NeedApply(x, &status));
    // The single-curve form succeeds without adding keys. The array form given a count of one
    // behaves differently and returns false.
    EXPECT_TRUE(synchronizer.Apply(x, &status));
    EXPECT_FALSE(status.IsError());
    EXPECT_EQ(x->KeyGetCount(), 3);
}
