/*
 * Defines the property names and default values of the surface materials and builds their
 * properties in layers: the base material first, then the Lambert set, then the Phong additions.
 * Each layer creates its own properties and leaves the earlier ones to the layer below. The
 * shading model starts from a neutral default and is overwritten by the class being built, so its
 * final value depends on the order of these steps.
 */
#include "scene/geometry/zev_surface_material.h"

#include "scene/core/zev_property_flags.h"
#include "scene/geometry/zev_layer_element_reference_storage.h"
#include "scene/model/zev_class_property.h"

namespace {

using Type = ZevBuiltInDataType;

} // namespace

// These strings are the names under which the properties are created below. Changing one renames
// the property, and code that looks it up by the old text will no longer find it.
const char* const ZevSurfaceMaterial::sShadingModel = "ShadingModel";
const char* const ZevSurfaceMaterial::sMultiLayer = "MultiLayer";
const char* const ZevSurfaceMaterial::sEmissive = "EmissiveColor";
const char* const ZevSurfaceMaterial::sEmissiveFactor = "EmissiveFactor";
const char* const ZevSurfaceMaterial::sAmbient = "AmbientColor";
const char* const ZevSurfaceMaterial::sAmbientFactor = "AmbientFactor";
const char* const ZevSurfaceMaterial::sDiffuse = "DiffuseColor";
const char* const ZevSurfaceMaterial::sDiffuseFactor = "DiffuseFactor";
const char* const ZevSurfaceMaterial::sBump = "Bump";
const char* const ZevSurfaceMaterial::sNormalMap = "NormalMap";
const char* const ZevSurfaceMaterial::sBumpFactor = "BumpFactor";
const char* const ZevSurfaceMaterial::sTransparentColor = "TransparentColor";
const char* const ZevSurfaceMaterial::sTransparencyFactor = "TransparencyFactor";
const char* const ZevSurfaceMaterial::sDisplacementColor = "DisplacementColor";
const char* const ZevSurfaceMaterial::sDisplacementFactor = "DisplacementFactor";
const char* const ZevSurfaceMaterial::sVectorDisplacementColor = "VectorDisplacementColor";
const char* const ZevSurfaceMaterial::sVectorDisplacementFactor = "VectorDisplacementFactor";
const char* const ZevSurfaceMaterial::sSpecular = "SpecularColor";
const char* const ZevSurfaceMaterial::sSpecularFactor = "SpecularFactor";
const char* const ZevSurfaceMaterial::sShininess = "ShininessExponent";
const char* const ZevSurfaceMaterial::sReflection = "ReflectionColor";
const char* const ZevSurfaceMaterial::sReflectionFactor = "ReflectionFactor";
// A value rather than a property name, unlike the strings above: it is what ShadingModel holds
// until a derived class writes its own.
const char* const ZevSurfaceMaterial::sShadingModelDefault = "Unknown";

// Defaults of the color properties. The remaining colors, such as the transparent and displacement
// ones, start from a local zero vector instead.
const ZevDouble3 ZevSurfaceLambert::sEmissiveDefault(0.0, 0.0, 0.0);
const ZevDouble3 ZevSurfaceLambert::sAmbientDefault(0.2, 0.2, 0.2);
const ZevDouble3 ZevSurfaceLambert::sDiffuseDefault(0.8, 0.8, 0.8);
const ZevDouble3 ZevSurfacePhong::sSpecularDefault(0.2, 0.2, 0.2);
const ZevDouble3 ZevSurfacePhong::sReflectionDefault(0.0, 0.0, 0.0);

void ZevSurfaceMaterial::ConstructProperties(bool forceSet)
{
    ZevObject::ConstructProperties(forceSet);
    ShadingModel = ZevInitClassProperty(*this, Type::KString, sShadingModel, forceSet, ZevString(sShadingModelDefault));
    MultiLayer = ZevInitClassProperty(*this, Type::Bool, sMultiLayer, forceSet, false);
}

// The name is written after the rows are built, because building them runs the base step that
// initialises ShadingModel with its default. The write happens whatever forceSet is.
void ZevSurfaceLambert::ConstructProperties(bool forceSet)
{
    ConstructLambertRows(forceSet);
    ShadingModel.Set(ZevString("Lambert"));
}

// Kept apart from ConstructProperties so that the Phong class can build the same properties and
// decide for itself when the shading model is written.
void ZevSurfaceLambert::ConstructLambertRows(bool forceSet)
{
    // Has to come first: it creates ShadingModel, which both callers set once this method returns.
    ZevSurfaceMaterial::ConstructProperties(forceSet);
    const ZevDouble3 zero(0.0, 0.0, 0.0);
    Emissive = ZevInitClassProperty(*this, Type::Color, sEmissive, forceSet, sEmissiveDefault, ZevPropertyFlags::kAnimatable);
    EmissiveFactor = ZevInitClassProperty(*this, Type::Number, sEmissiveFactor, forceSet, 1.0, ZevPropertyFlags::kAnimatable);
    Ambient = ZevInitClassProperty(*this, Type::Color, sAmbient, forceSet, sAmbientDefault, ZevPropertyFlags::kAnimatable);
    AmbientFactor = ZevInitClassProperty(*this, Type::Number, sAmbientFactor, forceSet, 1.0, ZevPropertyFlags::kAnimatable);
    Diffuse = ZevInitClassProperty(*this, Type::Color, sDiffuse, forceSet, sDiffuseDefault, ZevPropertyFlags::kAnimatable);
    DiffuseFactor = ZevInitClassProperty(*this, Type::Number, sDiffuseFactor, forceSet, 1.0, ZevPropertyFlags::kAnimatable);
    // The bump, normal map and displacement properties, with their factors, are created without
    // the animatable flag. The emissive, ambient, diffuse and transparency ones carry it.
    Bump = ZevInitClassProperty(*this, Type::Vector, sBump, forceSet, zero);
    NormalMap = ZevInitClassProperty(*this, Type::Vector, sNormalMap, forceSet, zero);
    BumpFactor = ZevInitClassProperty(*this, Type::Number, sBumpFactor, forceSet, 1.0);
    TransparentColor = ZevInitClassProperty(*this, Type::Color, sTransparentColor, forceSet, zero, ZevPropertyFlags::kAnimatable);
    // The one factor here that starts at 0.0; the others start at 1.0.
    TransparencyFactor = ZevInitClassProperty(*this, Type::Number, sTransparencyFactor, forceSet, 0.0, ZevPropertyFlags::kAnimatable);
    DisplacementColor = ZevInitClassProperty(*this, Type::Color, sDisplacementColor, forceSet, zero);
    DisplacementFactor = ZevInitClassProperty(*this, Type::Number, sDisplacementFactor, forceSet, 1.0);
    VectorDisplacementColor = ZevInitClassProperty(*this, Type::Color, sVectorDisplacementColor, forceSet, zero);
    VectorDisplacementFactor = ZevInitClassProperty(*this, Type::Number, sVectorDisplacementFactor, forceSet, 1.0);
}

void ZevSurfacePhong::ConstructProperties(bool forceSet)
{
    // Calls the shared rows directly rather than the Lambert ConstructProperties, which would
    // write "Lambert" unconditionally. On an object that is already constructed the value still
    // passes through "Lambert" before it ends as "Phong".
    ConstructLambertRows(forceSet);
    // Until the object is constructed nobody hears the passing "Lambert",
    // and writing it would only make a local entry for "Phong" to drop.
    if (GetObjectFlags(eZevObjectConstructed))
        ShadingModel.Set(ZevString("Lambert"));
    Specular = ZevInitClassProperty(*this, Type::Color, sSpecular, forceSet, sSpecularDefault, ZevPropertyFlags::kAnimatable);
    SpecularFactor = ZevInitClassProperty(*this, Type::Number, sSpecularFactor, forceSet, 1.0, ZevPropertyFlags::kAnimatable);
    Shininess = ZevInitClassProperty(*this, Type::Number, sShininess, forceSet, 20.0, ZevPropertyFlags::kAnimatable);
    Reflection = ZevInitClassProperty(*this, Type::Color, sReflection, forceSet, sReflectionDefault, ZevPropertyFlags::kAnimatable);
    ReflectionFactor = ZevInitClassProperty(*this, Type::Number, sReflectionFactor, forceSet, 1.0, ZevPropertyFlags::kAnimatable);
    // Must stay the last write to ShadingModel, since the steps above leave it at the default or
    // at "Lambert".
    ShadingModel.Set(ZevString("Phong"));
}

void ZevSurfaceMaterial::Destruct(bool recursive)
{
    // Runs before the base class takes the object down, so that the storage drops its references
    // while the material still exists. Afterwards they would point to a destroyed object.
    ZevLayerElementReferenceStorage::ForgetReferencesTo(this);
    ZevObject::Destruct(recursive);
}

