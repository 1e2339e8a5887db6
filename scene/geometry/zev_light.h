#pragma once

// A light source attached to a node. Everything it knows is a property so
// readers, writers and animation reach it by name; the shadow texture is a
// source object of the root property.

#include "scene/core/zev_property.h"
#include "scene/core/zev_registered_class.h"
#include "scene/core/zev_string.h"
#include "scene/core/zev_vector.h"
#include "scene/model/zev_node_attribute.h"

class ZevTexture;

class ZevLight : public ZevRegisteredClass<ZevLight, ZevNodeAttribute> {
public:
    // Item index equals the stored integer.
    enum EType { ePoint, eDirectional, eSpot, eArea, eVolume };
    enum EDecayType { eNone, eLinear, eQuadratic, eCubic };
    enum EAreaLightShape { eRectangle, eSphere };

    using ZevRegisteredClass::ZevRegisteredClass;
    int GetAttributeType() const override { return eLight; }
    void ConstructProperties(bool forceSet) override;
    ZevStringList GetTypeFlags() const override;

    bool SetShadowTexture(ZevTexture* texture);
    // The first connected texture; null when none is.
    ZevTexture* GetShadowTexture() const;

    ZevTypedProperty<int> LightType;
    ZevTypedProperty<bool> CastLightOnObject;
    ZevTypedProperty<bool> DrawVolumetricLight;
    ZevTypedProperty<bool> DrawGroundProjection;
    ZevTypedProperty<bool> DrawFrontFacingVolumetricLight;
    ZevTypedProperty<double> Intensity;
    ZevTypedProperty<double> InnerAngle;
    ZevTypedProperty<double> OuterAngle;
    ZevTypedProperty<double> Fog;
    ZevTypedProperty<int> DecayType;
    ZevTypedProperty<double> DecayStart;
    // The light's image file; a video connected to the light writes its
    // path here.
    ZevTypedProperty<ZevString> FileName;
    ZevTypedProperty<bool> EnableNearAttenuation;
    ZevTypedProperty<double> NearAttenuationStart;
    ZevTypedProperty<double> NearAttenuationEnd;
    ZevTypedProperty<bool> EnableFarAttenuation;
    ZevTypedProperty<double> FarAttenuationStart;
    ZevTypedProperty<double> FarAttenuationEnd;
    ZevTypedProperty<bool> CastShadows;
    ZevTypedProperty<ZevDouble3> ShadowColor;
    ZevTypedProperty<int> AreaLightShape;
    ZevTypedProperty<float> LeftBarnDoor;
    ZevTypedProperty<float> RightBarnDoor;
    ZevTypedProperty<float> TopBarnDoor;
    ZevTypedProperty<float> BottomBarnDoor;
    ZevTypedProperty<bool> EnableBarnDoor;
};
