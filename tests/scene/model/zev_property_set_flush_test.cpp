// A value set on a node's or an attribute's property reaches the next
// evaluation at a time already cached.

#include "scene_test_world.h"

#include <cmath>

#include "scene/animation/zev_anim_evaluator.h"
#include "scene/model/zev_camera.h"

namespace {

class PropertySetFlushTest : public SceneTest {
protected:
    // Each call asks for the same time, so a second call for a property would get the first answer
    // again unless setting the value had dropped it from the cache.
    double Evaluated(const ZevProperty& property)
    {
        // Stays -1 when the evaluator has no value, which none of the tests expects, so a missing
        // value cannot pass for a real one.
        double value = -1.0;
        const ZevPropertyValue* evaluated = scene->GetAnimationEvaluator()->GetPropertyValue(property, ZevTime(5));
        if (evaluated)
            evaluated->Get(&value, eZevTypeDouble);
        return value;
    }
};

} // namespace

TEST_F(PropertySetFlushTest, AttributeAndNodeValuesAreNotServedStale)
{
    ZevNode* holder = SceneNode("holder");
    ZevCamera* camera = ZevCamera::Create(scene, "camera");
    holder->SetNodeAttribute(camera);

    camera->Roll.Set(10.0);
    EXPECT_EQ(Evaluated(camera->Roll), 10.0);
    camera->Roll.Set(20.0);
    EXPECT_EQ(Evaluated(camera->Roll), 20.0);

    holder->Visibility.Set(1.0);
    EXPECT_EQ(Evaluated(holder->Visibility), 1.0);
    holder->Visibility.Set(0.0);
    EXPECT_EQ(Evaluated(holder->Visibility), 0.0);
}

TEST_F(PropertySetFlushTest, TheCameraUpDirectionFollowsANewRoll)
{
    ZevCamera* camera = ZevCamera::Create(scene, "camera");
    const ZevVector4 position(5, 0, 0, 1);
    const ZevVector4 lookAt(0, 0, 0, 1);
    const ZevTime time(5);
    camera->Roll.Set(0.0);
    // The camera looks along the X axis, so without roll its up direction is +Y.
    EXPECT_NEAR(camera->EvaluateUpDirection(position, lookAt, time)[1], 1.0, 1e-9);
    camera->Roll.Set(90.0);
    const ZevVector4 up = camera->EvaluateUpDirection(position, lookAt, time);
    EXPECT_NEAR(up[1], 0.0, 1e-9);
    // A quarter turn about X takes up from Y onto the Z axis. Either sign is accepted, so the test
    // does not fix the direction of roll.
    EXPECT_NEAR(std::fabs(up[2]), 1.0, 1e-9);
}
