// Stacks: their spans, reset from a take, layers as members, and leaving
// the scene without a current stack when destroyed.

#include "tests/scene/startup/manager_test_support.h"

#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_property_flags.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_take_info.h"

using AnimStackTest = ManagerTest;

// Exercises an animation stack's take data and its connections to a scene. A reset either fills
// the description and both time spans from a take or, without one, clears them. Layers are
// connected as members and keep the order of connection. Destroying the stack clears the scene's
// current stack but leaves the layers alive.
TEST_F(AnimStackTest, ResetTakesTheTakeOrClearsEverything)
{
    ZevAnimStack* stack = ZevAnimStack::Create(manager, "take");
    ASSERT_NE(stack, nullptr);
    EXPECT_TRUE(stack->ReferenceStop.GetFlag(ZevPropertyFlags::kStatic));

    ZevTakeInfo take;
    take.mDescription = "walk";
    // The local and reference spans get different values, so that mixing them up in the reset
    // would be noticed.
    take.mLocalTimeSpan.Set(ZevTime(10), ZevTime(20));
    take.mReferenceTimeSpan.Set(ZevTime(5), ZevTime(25));
    stack->Reset(&take);
    EXPECT_EQ(stack->Description.Get(), ZevString("walk"));
    EXPECT_EQ(stack->GetLocalTimeSpan().GetStart(), ZevTime(10));
    EXPECT_EQ(stack->GetLocalTimeSpan().GetStop(), ZevTime(20));
    EXPECT_EQ(stack->GetReferenceTimeSpan().GetStart(), ZevTime(5));
    EXPECT_EQ(stack->GetReferenceTimeSpan().GetStop(), ZevTime(25));

    // Without a take the values of the previous reset must not survive: the description becomes
    // empty and the four times go to 0.
    stack->Reset();
    EXPECT_EQ(stack->Description.Get(), ZevString(""));
    for (const ZevTime& time : {stack->GetLocalTimeSpan().GetStart(), stack->GetLocalTimeSpan().GetStop(),
                                stack->GetReferenceTimeSpan().GetStart(), stack->GetReferenceTimeSpan().GetStop()})
        EXPECT_EQ(time, ZevTime(0));
}

TEST_F(AnimStackTest, DestroyingTheCurrentStackLeavesTheSceneWithoutAndKeepsTheLayers)
{
    ZevScene* scene = ZevScene::Create(manager, "scene");
    ZevAnimStack* stack = ZevAnimStack::Create(scene, "take");
    ZevAnimLayer* base = ZevAnimLayer::Create(scene, "base");
    ZevAnimLayer* top = ZevAnimLayer::Create(scene, "top");
    stack->ConnectMember(base);
    stack->ConnectMember(top);
    EXPECT_EQ(stack->GetSrcObject<ZevAnimLayer>(0), base);
    EXPECT_EQ(stack->GetSrcObject<ZevAnimLayer>(1), top);
    // The connection can be followed from the layer's side too, which the last check relies on.
    EXPECT_EQ(base->GetDstObject<ZevAnimStack>(), stack);

    scene->SetCurrentAnimationStack(stack);
    stack->Destroy();
    EXPECT_EQ(scene->PeekCurrentAnimationStack(), nullptr);
    // The layers belong to the scene, not to the stack, so both remain and merely lose their link
    // to it.
    EXPECT_EQ(scene->GetSrcObjectCount<ZevAnimLayer>(), 2);
    EXPECT_EQ(base->GetDstObject<ZevAnimStack>(), nullptr);
}
