// Curve base settings: defaults, synchronisation on every set, copying,
// the two creation forms, and the key hooks.

#include "tests/scene/startup/manager_test_support.h"

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_curve_key_hooks.h"
#include "scene/model/zev_scene.h"

#include <vector>

namespace {

// Records the four settings each synchronisation sees, as key storage would.
class RecordingCurve : public ZevAnimCurveBase {
public:
    using ZevAnimCurveBase::ZevAnimCurveBase;
    void ExtrapolationSync() override
    {
        // Reads through the public getters, so a row shows the new value only if the setter stored
        // it before calling this.
        synced.push_back({GetPreExtrapolationType(), GetPreRepetitionCount(), GetPostExtrapolationType(),
                          GetPostRepetitionCount()});
    }
    std::vector<std::vector<int>> synced;
};

// These stand only for their addresses; the hook test compares the pointers and does not call
// them.
ZevAnimCurveKeyImpl* FakeCreate() { return nullptr; }
void FakeDestroy(ZevAnimCurveKeyImpl*) {}

} // namespace

using AnimCurveBaseTest = ManagerTest;

TEST_F(AnimCurveBaseTest, NewCurvesAreConstantWithoutRepetitions)
{
    ZevAnimCurve* curve = ZevAnimCurve::Create(manager, "curve");
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(curve->GetRuntimeClassId(), ZevAnimCurve::ClassId);
    EXPECT_EQ(curve->GetPreExtrapolationType(), 1);
    EXPECT_EQ(curve->GetPostExtrapolationType(), 1);
    EXPECT_EQ(curve->GetPreRepetitionCount(), 0);
    EXPECT_EQ(curve->GetPostRepetitionCount(), 0);
    // The manager form connects the curve to nothing, unlike the scene form tested below.
    EXPECT_EQ(curve->GetRootProperty().GetDstObjectCount(), 0);
    // The base class cannot be created by itself, so its Create returns null.
    EXPECT_EQ(ZevAnimCurveBase::Create(manager, "abstract"), nullptr);
}

TEST_F(AnimCurveBaseTest, EachSetterSynchronisesAtOnce)
{
    RecordingCurve* curve = ZevNewObject<RecordingCurve>(manager, "recording", nullptr);
    curve->SetPreExtrapolationType(2);
    curve->SetPreRepetitionCount(4);
    curve->SetPostExtrapolationType(3);
    curve->SetPostRepetitionCount(3);
    // Starting from 1, 0, 1, 0, each row changes one number. Exactly four rows mean one
    // synchronisation per setter, with none delayed or merged.
    const std::vector<std::vector<int>> expected = {{2, 0, 1, 0}, {2, 4, 1, 0}, {2, 4, 3, 0}, {2, 4, 3, 3}};
    EXPECT_EQ(curve->synced, expected);
    // An explicit call synchronises even though no setting has changed, which adds the fifth row.
    curve->SyncExtrapolation();
    EXPECT_EQ(curve->synced.size(), 5u);

    RecordingCurve* copy = ZevNewObject<RecordingCurve>(manager, "copy", nullptr);
    copy->Copy(*curve);
    EXPECT_EQ(copy->GetPostRepetitionCount(), 3);
    EXPECT_EQ(copy->GetPreExtrapolationType(), 2);
    curve->Destroy();
    copy->Destroy();
}

TEST_F(AnimCurveBaseTest, SceneFormMakesTheCurveAMemberAndNullGivesNull)
{
    ZevScene* scene = ZevScene::Create(manager, "scene");
    // The cast selects the form that takes an object and makes the new curve a member of it.
    ZevAnimCurve* curve = ZevAnimCurve::Create(static_cast<ZevObject*>(scene), "curve");
    ASSERT_NE(curve, nullptr);
    EXPECT_TRUE(scene->GetRootProperty().IsConnectedSrcObject(curve));
    EXPECT_EQ(ZevAnimCurve::Create(static_cast<ZevObject*>(nullptr), "curve"), nullptr);
}

TEST(ZevCurveKeyHooks, EachSetterReplacesOnlyItsHook)
{
    // Other tests in this program may have installed hooks: leave them as found.
    const ZevCurveKeyHooks::CreateHook create = ZevCurveKeyHooks::GetCreate();
    const ZevCurveKeyHooks::CopyHook copy = ZevCurveKeyHooks::GetCopy();
    const ZevCurveKeyHooks::DestroyHook destroy = ZevCurveKeyHooks::GetDestroy();
    ZevCurveKeyHooks::SetCreate(&FakeCreate);
    ZevCurveKeyHooks::SetDestroy(&FakeDestroy);
    // These checks do not abort the test on failure, so the hooks are still restored below. An
    // ASSERT could return early and leave the fakes installed for later tests.
    EXPECT_EQ(ZevCurveKeyHooks::GetCreate(), &FakeCreate);
    EXPECT_EQ(ZevCurveKeyHooks::GetDestroy(), &FakeDestroy);
    // No copy hook was set here, so this one must still be the hook found at the start.
    EXPECT_EQ(ZevCurveKeyHooks::GetCopy(), copy);
    ZevCurveKeyHooks::SetCreate(create);
    ZevCurveKeyHooks::SetDestroy(destroy);
    EXPECT_EQ(ZevCurveKeyHooks::GetCreate(), create);
    EXPECT_EQ(ZevCurveKeyHooks::GetDestroy(), destroy);
}
