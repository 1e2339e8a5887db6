/*
 * Checks the start values of a light, its enumerations and limits, and how it finds its shadow
 * texture. Settings are typed properties on the light object, read with Get and changed with Set,
 * and their flags say whether they may be animated. The shadow texture is held as a connection
 * instead of a property value.
 */
#include "shading_test_world.h"

#include "scene/geometry/zev_light.h"
#include "scene/geometry/zev_texture.h"

#include <cstring>

namespace {

using LightTest = ShadingTest;

// Compares the three channels exactly, with no tolerance, so the level must be the very value that
// was stored.
void ExpectGrey(const ZevDouble3& colour, double level)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(colour[i], level);
}

TEST_F(LightTest, ANewLightIsAWhitePointLightOfIntensityHundred)
{
    ZevLight* light = Make<ZevLight>("lamp");
    EXPECT_EQ(light->GetAttributeType(), 10);
    EXPECT_STREQ(light->GetTypeFlags().GetStringAt(0), "Light");
    EXPECT_EQ(light->LightType.Get(), ZevLight::ePoint);
    EXPECT_EQ(light->Intensity.Get(), 100.0);
    ExpectGrey(light->Color.Get(), 1.0);
    EXPECT_TRUE(light->Color.GetFlag(ZevPropertyFlags::kAnimatable));
    EXPECT_TRUE(light->CastLightOnObject.Get());
    EXPECT_TRUE(light->DrawVolumetricLight.Get());
    EXPECT_TRUE(light->DrawGroundProjection.Get());
    // These switches start off, in contrast to the three above. Pointers are listed so that the
    // light's own properties are read.
    for (const ZevTypedProperty<bool>* off :
         {&light->DrawFrontFacingVolumetricLight, &light->EnableNearAttenuation, &light->EnableFarAttenuation,
          &light->CastShadows, &light->EnableBarnDoor})
        EXPECT_FALSE(off->Get());
    EXPECT_EQ(light->OuterAngle.Get(), 45.0);
    EXPECT_EQ(light->Fog.Get(), 50.0);
    EXPECT_EQ(light->LeftBarnDoor.Get(), 20.0f);
    // Being animatable is set property by property: the light type is fixed over time, while even
    // a plain switch such as the barn doors can be animated.
    EXPECT_FALSE(light->LightType.GetFlag(ZevPropertyFlags::kAnimatable));
    EXPECT_TRUE(light->EnableBarnDoor.GetFlag(ZevPropertyFlags::kAnimatable));
    EXPECT_TRUE(light->Intensity.GetFlag(ZevPropertyFlags::kStatic));
}

TEST_F(LightTest, OnlyTheLightTurnsTheAttributeColourWhite)
{
    ZevLight* light = Make<ZevLight>("lamp");
    ZevNodeAttribute* plain = Make<ZevNodeAttribute>("plain");
    // The light changes the start value of the colour it inherits, 0.8 on a plain attribute, to
    // 1.0. It must do so on the inherited property, since a second one with the same name would
    // make lookups by name ambiguous.
    ExpectGrey(light->Color.Get(), 1.0);
    ExpectGrey(plain->Color.Get(), 0.8);
    // Only one "Color" on the light.
    int colours = 0;
    for (ZevProperty p = light->GetFirstProperty(); p.IsValid(); p = light->GetNextProperty(p))
        colours += (strcmp(p.GetName(), "Color") == 0);
    EXPECT_EQ(colours, 1);
}

TEST_F(LightTest, EnumerationsAndBarnDoorLimits)
{
    ZevLight* light = Make<ZevLight>("lamp");
    ASSERT_EQ(light->LightType.GetEnumCount(), 5);
    // The value is the item's zero-based position, so 3 selects the fourth of the five light
    // types.
    light->LightType.Set(3);
    EXPECT_STREQ(light->LightType.GetEnumValue(light->LightType.Get()), "Area Light");
    EXPECT_EQ(light->DecayType.GetEnumCount(), 4);
    EXPECT_STREQ(light->DecayType.GetEnumValue(2), "Quadratic");
    EXPECT_EQ(light->AreaLightShape.GetEnumCount(), 2);
    // The limits are stored on each door's property and are the same for the four of them.
    for (const ZevTypedProperty<float>* door :
         {&light->LeftBarnDoor, &light->RightBarnDoor, &light->TopBarnDoor, &light->BottomBarnDoor}) {
        EXPECT_EQ(door->GetMinLimit(), -90.0);
        EXPECT_EQ(door->GetMaxLimit(), 90.0);
    }
    // A second light shares the class table without doubling the items.
    ZevLight* other = Make<ZevLight>("lamp2");
    EXPECT_EQ(other->LightType.GetEnumCount(), 5);
}

TEST_F(LightTest, ShadowTextureIsTheFirstConnectedTexture)
{
    ZevLight* light = Make<ZevLight>("lamp");
    EXPECT_EQ(light->GetShadowTexture(), nullptr);
    ZevTexture* first = Make<ZevTexture>("first");
    ZevTexture* second = Make<ZevTexture>("second");
    EXPECT_TRUE(light->SetShadowTexture(first));
    // The second call succeeds but does not replace the first texture. It adds another connection,
    // and the getter returns the earliest one.
    EXPECT_TRUE(light->SetShadowTexture(second));
    EXPECT_EQ(light->GetShadowTexture(), first);
}

} // namespace
