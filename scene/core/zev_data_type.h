#pragma once

// A named property type on top of a value type: a handle on a type table
// whose root property carries the name and value type. Copies share the
// table; only Destroy frees it, and it must outlive the properties made with
// it.

#include "scene/core/zev_property_handle.h"

class ZevDataType {
public:
    // Invalid.
    ZevDataType() = default;
    ZevDataType(const char* name, int valueType);
    // Derived type: inherits the base's child properties.
    ZevDataType(const char* name, const ZevDataType& base);
    explicit ZevDataType(const ZevPropertyHandle& handle) : mHandle(handle) {}

    // Destroys the type table and makes this copy invalid.
    void Destroy();

    bool IsValid() const { return mHandle.IsValid(); }
    const ZevPropertyHandle& GetHandle() const { return mHandle; }
    // Value type of the root property (0 when invalid).
    int GetType() const;
    // "" when invalid.
    const char* GetName() const;
    // Name older file versions write for this type; "unknown" when none fits.
    const char* GetLegacyFileTypeName() const;

    bool operator==(const ZevDataType& other) const { return mHandle == other.mHandle; }
    bool operator!=(const ZevDataType& other) const { return mHandle != other.mHandle; }

private:
    ZevPropertyHandle mHandle;
};

// The data types the first manager registers, in registry order. Each has a
// process-wide variable that starts invalid, receives a copy of the
// registered type, and is invalid again once the registry is emptied.
enum class ZevBuiltInDataType : int {
    Byte, UByte, Short, UShort, UInteger, LongLong, ULongLong, HalfFloat, Bool, Integer,
    Float, Number, Vector2, Vector, Vector4, Matrix, Enum, StringList, Time, TimeCode,
    Reference, KString, CharPtr, Action, Event, Compound, Blob, Distance, DateTime, Color,
    ColorAndAlpha, Object, ReferenceProperty, Real, Translation, Rotation, Scaling, Quaternion,
    LclTranslation, LclRotation, LclScaling, LclQuaternion, MatrixTransformation, MatrixTranslation,
    MatrixRotation, MatrixScaling, Emissive, EmissiveFactor, Ambient, AmbientFactor, Diffuse,
    DiffuseFactor, NormalMap, Bump, Transparent, TransparencyFactor, Specular, SpecularFactor,
    Shininess, Reflection, ReflectionFactor, Displacement, VectorDisplacement, UnknownFactor,
    UnknownTexture, Url, XRefUrl, LayerElementUndefined, LayerElementNormal, LayerElementBinormal,
    LayerElementTangent, LayerElementMaterial, LayerElementTexture, LayerElementPolygonGroup,
    LayerElementUV, LayerElementVertexColor, LayerElementSmoothing, LayerElementCrease,
    LayerElementHole, LayerElementUserData, LayerElementVisibility, Intensity, ConeAngle, Fog,
    Shape, FieldOfView, FieldOfViewX, FieldOfViewY, OpticalCenterX, OpticalCenterY, Roll,
    CameraIndex, TimeWarp, Visibility, VisibilityInheritance, TranslationUV, ScalingUV,
    TextureRotation, HSB, Orientation, LookAt, Occlusion, Weight, IKReachTranslation,
    IKReachRotation, Presets, Statistics, Units, Warning, Web, TextLine, Dader,
    Count
};

// The registry's name and value type of a built-in ("" and 0 out of range).
const char* ZevGetBuiltInDataTypeName(ZevBuiltInDataType which);
int ZevGetBuiltInDataTypeValueType(ZevBuiltInDataType which);
// The process-wide variable; out of range gives the undefined data type's
// scratch copy, which is reset on every call.
ZevDataType& ZevGetBuiltInDataType(ZevBuiltInDataType which);

// The never-registered, always invalid data type.
const ZevDataType& ZevGetUndefinedDataType();

// The global data type of a value type (-17 and 17 give "Enum"); the
// undefined data type for 0, 24 and any other code.
const ZevDataType& ZevGetDataTypeFromValueType(int valueType);
