/*
 * Sets up a light's properties with their defaults, limits and enum names, and reaches its shadow
 * texture through a connection. ConstructProperties runs the base class first, then initialises
 * each property by name and keeps the result in a member, passing forceSet on every time. The
 * shadow texture has no member: the setter connects it to the root property, and the getter
 * searches the same place by class.
 */
#include "scene/geometry/zev_light.h"

#include "scene/core/zev_property_flags.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_class_property.h"

#include <iterator>

namespace {

using Type = ZevBuiltInDataType;

// The position is the stored integer, so the order must follow EType: eSpot is 2 and reads "Spot
// Light". An entry inserted in the middle would change the meaning of values already stored.
const char* const kLightTypes[] = {"Point Light", "Infinite Light", "Spot Light", "Area Light", "Volume Light"};
// In the order of EDecayType: eQuadratic is 2 and reads "Quadratic".
const char* const kDecayTypes[] = {"None", "Linear", "Quadratic", "Cubic"};
// In the order of EAreaLightShape, with eRectangle as 0.
const char* const kAreaShapes[] = {"Rectangle", "Sphere"};

// Gives the four doors the same default of 20 and the same limits of -90 to 90. The default is a
// float literal to match the Float type; the Number properties below take doubles.
ZevProperty BarnDoor(ZevObject& light, const char* name, bool forceSet)
{
    ZevProperty door = ZevInitClassProperty(light, Type::Float, name, forceSet, 20.0f, ZevPropertyFlags::kAnimatable);
    door.SetMinLimit(-90.0);
    door.SetMaxLimit(90.0);
    return door;
}

} // namespace

void ZevLight::ConstructProperties(bool forceSet)
{
    // Runs before the rest because Color below is an inherited member, and the light's default for
    // it has to be applied last.
    ZevNodeAttribute::ConstructProperties(forceSet);
    LightType = ZevInitClassProperty(*this, Type::Enum, "LightType", forceSet, 0);
    // The default of 0 above picks the first name, "Point Light". Taking the count from the table
    // keeps the two in step when an entry is added.
    ZevAddEnumValues(LightType, kLightTypes, static_cast<int>(std::size(kLightTypes)));
    CastLightOnObject = ZevInitClassProperty(*this, Type::Bool, "CastLightOnObject", forceSet, true);
    DrawVolumetricLight = ZevInitClassProperty(*this, Type::Bool, "DrawVolumetricLight", forceSet, true);
    DrawGroundProjection = ZevInitClassProperty(*this, Type::Bool, "DrawGroundProjection", forceSet, true);
    DrawFrontFacingVolumetricLight =
        ZevInitClassProperty(*this, Type::Bool, "DrawFrontFacingVolumetricLight", forceSet, false);
    // The attribute's own colour, white and animatable on a light.
    Color = ZevInitClassProperty(*this, Type::Color, "Color", forceSet, ZevDouble3(1.0, 1.0, 1.0), ZevPropertyFlags::kAnimatable);
    Intensity = ZevInitClassProperty(*this, Type::Number, "Intensity", forceSet, 100.0, ZevPropertyFlags::kAnimatable);
    // The two angles are independent properties: nothing here keeps the inner one below the outer
    // one.
    InnerAngle = ZevInitClassProperty(*this, Type::Number, "InnerAngle", forceSet, 0.0, ZevPropertyFlags::kAnimatable);
    OuterAngle = ZevInitClassProperty(*this, Type::Number, "OuterAngle", forceSet, 45.0, ZevPropertyFlags::kAnimatable);
    Fog = ZevInitClassProperty(*this, Type::Number, "Fog", forceSet, 50.0, ZevPropertyFlags::kAnimatable);
    DecayType = ZevInitClassProperty(*this, Type::Enum, "DecayType", forceSet, 0);
    ZevAddEnumValues(DecayType, kDecayTypes, static_cast<int>(std::size(kDecayTypes)));
    DecayStart = ZevInitClassProperty(*this, Type::Number, "DecayStart", forceSet, 0.0, ZevPropertyFlags::kAnimatable);
    FileName = ZevInitClassProperty(*this, Type::KString, "FileName", forceSet, ZevString());
    // Off by default, with start and end both 0, so turning it on alone gives an empty range. The
    // far attenuation below starts out the same way.
    EnableNearAttenuation = ZevInitClassProperty(*this, Type::Bool, "EnableNearAttenuation", forceSet, false);
    NearAttenuationStart =
        ZevInitClassProperty(*this, Type::Number, "NearAttenuationStart", forceSet, 0.0, ZevPropertyFlags::kAnimatable);
    NearAttenuationEnd = ZevInitClassProperty(*this, Type::Number, "NearAttenuationEnd", forceSet, 0.0, ZevPropertyFlags::kAnimatable);
    EnableFarAttenuation = ZevInitClassProperty(*this, Type::Bool, "EnableFarAttenuation", forceSet, false);
    FarAttenuationStart = ZevInitClassProperty(*this, Type::Number, "FarAttenuationStart", forceSet, 0.0, ZevPropertyFlags::kAnimatable);
    FarAttenuationEnd = ZevInitClassProperty(*this, Type::Number, "FarAttenuationEnd", forceSet, 0.0, ZevPropertyFlags::kAnimatable);
    CastShadows = ZevInitClassProperty(*this, Type::Bool, "CastShadows", forceSet, false);
    ShadowColor =
        ZevInitClassProperty(*this, Type::Color, "ShadowColor", forceSet, ZevDouble3(0.0, 0.0, 0.0), ZevPropertyFlags::kAnimatable);
    AreaLightShape = ZevInitClassProperty(*this, Type::Enum, "AreaLightShape", forceSet, 0);
    ZevAddEnumValues(AreaLightShape, kAreaShapes, static_cast<int>(std::size(kAreaShapes)));
    LeftBarnDoor = BarnDoor(*this, "LeftBarnDoor", forceSet);
    RightBarnDoor = BarnDoor(*this, "RightBarnDoor", forceSet);
    TopBarnDoor = BarnDoor(*this, "TopBarnDoor", forceSet);
    BottomBarnDoor = BarnDoor(*this, "BottomBarnDoor", forceSet);
    // The only Bool here that is given the animatable flag; the other switches are initialised
    // without it.
    EnableBarnDoor = ZevInitClassProperty(*this, Type::Bool, "EnableBarnDoor", forceSet, false, ZevPropertyFlags::kAnimatable);
}

// The flag is the same for each light type; the kind of light is told only by LightType.
ZevStringList ZevLight::GetTypeFlags() const
{
    ZevStringList flags;
    flags.Add("Light");
    return flags;
}

bool ZevLight::SetShadowTexture(ZevTexture* texture)
{
    return GetRootProperty().ConnectSrcObject(texture, 0);
}

ZevTexture* ZevLight::GetShadowTexture() const
{
    // Restricting both the count and the lookup to textures means other sources of the root
    // property do not shift index 0, and it is what makes the cast below valid.
    const ZevCriteria textures = ZevCriteria::ObjectType(ZevTexture::ClassId);
    if (GetRootProperty().GetSrcObjectCount(textures) == 0)
        return nullptr;
    return static_cast<ZevTexture*>(GetRootProperty().GetSrcObject(textures, 0));
}
