#pragma once

// Surface materials: the base names its shading model; Lambert adds the
// diffuse channels, Phong the specular highlight and reflection. Every
// channel is a property so readers, bindings and textures reach it by name.

#include "scene/core/zev_object.h"
#include "scene/core/zev_property.h"
#include "scene/core/zev_registered_class.h"
#include "scene/core/zev_string.h"
#include "scene/core/zev_vector.h"

class ZevSurfaceMaterial : public ZevRegisteredClass<ZevSurfaceMaterial, ZevObject> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
    void ConstructProperties(bool forceSet) override;
    // Leaves every layer element that holds it.
    void Destruct(bool recursive) override;

    // Channel names, shared with the layer model and the file formats.
    static const char* const sShadingModel;
    static const char* const sMultiLayer;
    static const char* const sEmissive;
    static const char* const sEmissiveFactor;
    static const char* const sAmbient;
    static const char* const sAmbientFactor;
    static const char* const sDiffuse;
    static const char* const sDiffuseFactor;
    static const char* const sBump;
    static const char* const sNormalMap;
    static const char* const sBumpFactor;
    static const char* const sTransparentColor;
    static const char* const sTransparencyFactor;
    static const char* const sDisplacementColor;
    static const char* const sDisplacementFactor;
    static const char* const sVectorDisplacementColor;
    static const char* const sVectorDisplacementFactor;
    static const char* const sSpecular;
    static const char* const sSpecularFactor;
    static const char* const sShininess;
    static const char* const sReflection;
    static const char* const sReflectionFactor;
    static const char* const sShadingModelDefault; // "Unknown"

    ZevTypedProperty<ZevString> ShadingModel;
    ZevTypedProperty<bool> MultiLayer;
};

class ZevSurfaceLambert : public ZevRegisteredClass<ZevSurfaceLambert, ZevSurfaceMaterial> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
    // Rewrites "ShadingModel" to "Lambert" every time, forced or not.
    void ConstructProperties(bool forceSet) override;

    static const ZevDouble3 sEmissiveDefault;
    static const ZevDouble3 sAmbientDefault;
    static const ZevDouble3 sDiffuseDefault;

    ZevTypedProperty<ZevDouble3> Emissive;
    ZevTypedProperty<double> EmissiveFactor;
    ZevTypedProperty<ZevDouble3> Ambient;
    ZevTypedProperty<double> AmbientFactor;
    ZevTypedProperty<ZevDouble3> Diffuse;
    ZevTypedProperty<double> DiffuseFactor;
    ZevTypedProperty<ZevDouble3> NormalMap;
    ZevTypedProperty<ZevDouble3> Bump;
    ZevTypedProperty<double> BumpFactor;
    ZevTypedProperty<ZevDouble3> TransparentColor;
    ZevTypedProperty<double> TransparencyFactor;
    ZevTypedProperty<ZevDouble3> DisplacementColor;
    ZevTypedProperty<double> DisplacementFactor;
    ZevTypedProperty<ZevDouble3> VectorDisplacementColor;
    ZevTypedProperty<double> VectorDisplacementFactor;

protected:
    // Everything but the model name.
    void ConstructLambertRows(bool forceSet);
};

class ZevSurfacePhong : public ZevRegisteredClass<ZevSurfacePhong, ZevSurfaceLambert> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
    // Lambert's steps first, then "ShadingModel" becomes "Phong".
    void ConstructProperties(bool forceSet) override;

    static const ZevDouble3 sSpecularDefault;
    static const ZevDouble3 sReflectionDefault;

    ZevTypedProperty<ZevDouble3> Specular;
    ZevTypedProperty<double> SpecularFactor;
    ZevTypedProperty<double> Shininess;
    ZevTypedProperty<ZevDouble3> Reflection;
    ZevTypedProperty<double> ReflectionFactor;
};
