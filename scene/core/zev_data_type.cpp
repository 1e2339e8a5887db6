/*
 * Holds the built-in data types and answers lookups on them. Constant rows give the name and value
 * type of each, and a parallel array holds the type objects, which are empty until someone assigns
 * them through the reference from ZevGetBuiltInDataType. Lookups by enumerator, by value type and
 * by legacy file name all read that array, so their answers depend on which slots have been
 * filled.
 */
#include "scene/core/zev_data_type.h"

#include "scene/core/zev_property_types.h"

namespace {

using B = ZevBuiltInDataType;

// Several rows may share a value type: Vector, Color and Lcl Translation all have 14. A value type
// alone therefore does not identify a built-in.
struct BuiltIn {
    const char* name;
    int valueType;
};

// The array takes its size from the enum. A surplus row fails to compile, but a missing one leaves
// a null name and value type 0 at the end, and swapped rows go unnoticed.
constexpr int kBuiltInCount = static_cast<int>(B::Count);

// Registry order; the enum follows it row by row.
constexpr BuiltIn kBuiltIns[kBuiltInCount] = {
    {"Byte", 1}, {"UByte", 2}, {"Short", 3}, {"UShort", 4}, {"UInteger", 5}, {"LongLong", 6},
    {"ULongLong", 7}, {"HalfFloat", 8}, {"Bool", 9}, {"Integer", 10}, {"Float", 11}, {"Number", 12},
    {"Vector2", 13}, {"Vector", 14}, {"Vector4", 15}, {"Matrix", 16}, {"Enum", 17}, {"stringlist", -17},
    {"Time", 19}, {"TimeCode", 14}, {"Reference", 20}, {"KString", 18}, {"charptr", 18}, {"Action", 9},
    {"event", 0}, {"Compound", 0}, {"Blob", 21}, {"Distance", 22}, {"DateTime", 23}, {"Color", 14},
    {"ColorAndAlpha", 15}, {"object", 20}, {"ReferenceProperty", 20}, {"Real", 12}, {"Translation", 14},
    {"Rotation", 14}, {"Scaling", 14}, {"Quaternion", 15}, {"Lcl Translation", 14}, {"Lcl Rotation", 14},
    {"Lcl Scaling", 14}, {"Lcl Quaternion", 15}, {"Matrix Transformation", 16}, {"Matrix Translation", 16},
    {"Matrix Rotation", 16}, {"Matrix Scaling", 16}, {"Emissive", 14}, {"EmissiveFactor", 12},
    {"Ambient", 14}, {"AmbientFactor", 12}, {"Diffuse", 14}, {"DiffuseFactor", 12}, {"NormalMap", 14},
    {"Bump", 12}, {"Transparent", 14}, {"TransparencyFactor", 12}, {"Specular", 14}, {"SpecularFactor", 12},
    {"Shininess", 12}, {"Reflection", 14}, {"ReflectionFactor", 12}, {"Displacement", 14},
    {"VectorDisplacement", 14}, {"Unknown Factor", 12}, {"Unknown texture", 14}, {"Url", 18},
    {"XRefUrl", 18}, {"LayerElementUndefined", 0}, {"LayerElementNormal", 15}, {"LayerElementBinormal", 15},
    {"LayerElementTangent", 15}, {"LayerElementMaterial", 20}, {"LayerElementTexture", 20},
    {"LayerElementPolygonGroup", 10}, {"LayerElementUV", 13}, {"LayerElementVertexColor", 15},
    {"LayerElementSmoothing", 10}, {"LayerElementCrease", 12}, {"LayerElementHole", 9},
    {"LayerElementUserData", 20}, {"LayerElementVisibility", 9}, {"Intensity", 12}, {"Cone angle", 12},
    {"Fog", 12}, {"Shape", 12}, {"FieldOfView", 12}, {"FieldOfViewX", 12}, {"FieldOfViewY", 12},
    {"OpticalCenterX", 12}, {"OpticalCenterY", 12}, {"Roll", 12}, {"Camera Index", 10}, {"TimeWarp", 12},
    {"Visibility", 12}, {"Visibility Inheritance", 9}, {"Translation UV", 14}, {"Scaling UV", 14},
    {"TextureRotation", 14}, {"HSB", 14}, {"Orientation", 14}, {"Look at", 14}, {"Occlusion", 12},
    {"Weight", 12}, {"IK Reach Translation", 12}, {"IK Reach Rotation", 12}, {"Presets", 17},
    {"Statistics", 18}, {"Units", 18}, {"Warning", 18}, {"Web", 18}, {"TextLine", 18}, {"Dader", 17},
};

// Indexed like kBuiltIns. The reference from ZevGetBuiltInDataType is the only writable way in;
// the other lookups return const references or names.
ZevDataType gBuiltIns[kBuiltInCount];

// The legacy name may differ from the registry name: Integer is "Integer" in kBuiltIns and "int"
// here.
struct LegacyName {
    B type;
    const char* name;
};

// Searched in this order: first by identity, then by value type.
constexpr LegacyName kLegacyNames[] = {
    {B::Byte, "Byte"},
    {B::UByte, "UByte"},
    {B::Short, "Short"},
    {B::UShort, "UShort"},
    {B::UInteger, "UInteger"},
    {B::LongLong, "LongLong"},
    {B::ULongLong, "ULongLong"},
    {B::HalfFloat, "HalfFloat"},
    {B::Action, "Action"},
    {B::Bool, "bool"},
    {B::Integer, "int"},
    {B::Color, "ColorRGB"},
    {B::ColorAndAlpha, "ColorRGBA"},
    {B::Time, "KTime"},
    {B::TimeCode, "KTimeCode"},
    {B::Enum, "enum"},
    {B::Number, "double"},
    {B::Vector2, "Vector2D"},
    {B::Vector, "Vector3D"},
    {B::Vector4, "Vector4D"},
    {B::ReferenceProperty, "ReferenceProperty"},
    {B::KString, "KString"},
    {B::Object, "object"},
    {B::Event, "event"},
    {B::StringList, "stringlist"},
    {B::Float, "float"},
    {B::CharPtr, "charptr"},
    {B::Blob, "Blob"},
    {B::Matrix, "matrix4x4"},
    {B::Compound, "Compound"},
    {B::Distance, "Distance"},
    {B::Presets, "Presets"},
    {B::Statistics, "Statistics"},
    {B::Units, "Units"},
    {B::Warning, "Warning"},
    {B::DateTime, "DateTime"},
    {B::Web, "Web"},
    {B::TextLine, "TextLine"},
    {B::Dader, "Dader"},
    {B::VisibilityInheritance, "Visibility Inheritance"},
};

// The lower bound catches negative numbers cast to the enum, and Count itself is already out of
// range.
bool InRange(B which) { return static_cast<int>(which) >= 0 && static_cast<int>(which) < kBuiltInCount; }

}  // namespace

ZevDataType::ZevDataType(const char* name, int valueType) : mHandle(ZevPropertyHandle::Create(name, valueType)) {}

ZevDataType::ZevDataType(const char* name, const ZevDataType& base)
    : mHandle(ZevPropertyHandle::Create(name, base.mHandle))
{
}

void ZevDataType::Destroy()
{
    // Destruction goes through entry 0 of the table, whichever entry this handle names. A type
    // without a table is merely reset.
    if (mHandle.GetTable())
        ZevPropertyHandle(mHandle.GetTable(), 0).Destroy();
    // Only this object is cleared; other ZevDataType objects made from the same handle are not
    // updated.
    mHandle = ZevPropertyHandle();
}

int ZevDataType::GetType() const { return mHandle.GetValueType(); }

const char* ZevDataType::GetName() const { return mHandle.GetName(); }

const char* ZevDataType::GetLegacyFileTypeName() const
{
    // Only registered types take part: an unregistered entry is invalid,
    // is nobody's handle and has no value type to match.
    for (const LegacyName& entry : kLegacyNames) {
        const ZevDataType& candidate = gBuiltIns[static_cast<int>(entry.type)];
        // The exact match needs a full pass of its own before value types are considered. Vector
        // and Color share value type 14 and Color is listed first, so a single pass on value types
        // would name Vector "ColorRGB".
        if (candidate.IsValid() && candidate == *this)
            return entry.name;
    }
    // Reached by types that have no legacy entry of their own. With the slots registered as in
    // kBuiltIns, Lcl Translation (14) becomes "ColorRGB" and Fog (12) becomes "double", each from
    // the first entry with that value type.
    const int valueType = GetType();
    for (const LegacyName& entry : kLegacyNames) {
        const ZevDataType& candidate = gBuiltIns[static_cast<int>(entry.type)];
        // Skipping empty slots makes the result depend on registration: with Color missing, value
        // type 14 would fall to the next entry that has it, TimeCode, and give "KTimeCode".
        if (candidate.IsValid() && candidate.GetType() == valueType)
            return entry.name;
    }
    return "unknown";
}

const char* ZevGetBuiltInDataTypeName(ZevBuiltInDataType which)
{
    // Out of range gives an empty string rather than null, so the result can be used as a C string
    // directly.
    return InRange(which) ? kBuiltIns[static_cast<int>(which)].name : "";
}

int ZevGetBuiltInDataTypeValueType(ZevBuiltInDataType which)
{
    // Zero is not proof of a bad enumerator, since event, Compound and LayerElementUndefined have
    // value type 0 as well.
    return InRange(which) ? kBuiltIns[static_cast<int>(which)].valueType : 0;
}

ZevDataType& ZevGetBuiltInDataType(ZevBuiltInDataType which)
{
    // This is the shared slot itself, not a copy: assigning to it changes what every later lookup
    // returns.
    if (InRange(which))
        return gBuiltIns[static_cast<int>(which)];
    static ZevDataType scratch;
    // Emptied on each such call, so a value assigned through an earlier out-of-range reference is
    // gone. All those references name this one object.
    scratch = ZevDataType();
    return scratch;
}

const ZevDataType& ZevGetUndefinedDataType()
{
    // One object for the whole program, so the returned reference stays valid after the call.
    static const ZevDataType undefined;
    return undefined;
}

// Where several built-ins share a value type, the general one is returned: double3 gives Vector,
// not Color or Lcl Translation. This differs from the legacy names, where the list order decides.
// The slot is returned even if it has not been filled yet, so callers should check IsValid.
const ZevDataType& ZevGetDataTypeFromValueType(int valueType)
{
    switch (valueType) {
    case eZevTypeByte: return gBuiltIns[static_cast<int>(B::Byte)];
    case eZevTypeUByte: return gBuiltIns[static_cast<int>(B::UByte)];
    case eZevTypeShort: return gBuiltIns[static_cast<int>(B::Short)];
    case eZevTypeUShort: return gBuiltIns[static_cast<int>(B::UShort)];
    case eZevTypeUInteger: return gBuiltIns[static_cast<int>(B::UInteger)];
    case eZevTypeLongLong: return gBuiltIns[static_cast<int>(B::LongLong)];
    case eZevTypeULongLong: return gBuiltIns[static_cast<int>(B::ULongLong)];
    case eZevTypeHalfFloat: return gBuiltIns[static_cast<int>(B::HalfFloat)];
    case eZevTypeBool: return gBuiltIns[static_cast<int>(B::Bool)];
    case eZevTypeInteger: return gBuiltIns[static_cast<int>(B::Integer)];
    case eZevTypeFloat: return gBuiltIns[static_cast<int>(B::Float)];
    case eZevTypeDouble: return gBuiltIns[static_cast<int>(B::Number)];
    case eZevTypeDouble2: return gBuiltIns[static_cast<int>(B::Vector2)];
    case eZevTypeDouble3: return gBuiltIns[static_cast<int>(B::Vector)];
    case eZevTypeDouble4: return gBuiltIns[static_cast<int>(B::Vector4)];
    case eZevTypeDouble4x4: return gBuiltIns[static_cast<int>(B::Matrix)];
    // Both kinds give Enum, so an enum list cannot be told from a single enum by the returned
    // type.
    case eZevTypeEnum:
    case eZevTypeEnumList: return gBuiltIns[static_cast<int>(B::Enum)];
    case eZevTypeString: return gBuiltIns[static_cast<int>(B::KString)];
    case eZevTypeTime: return gBuiltIns[static_cast<int>(B::Time)];
    case eZevTypeReference: return gBuiltIns[static_cast<int>(B::Reference)];
    case eZevTypeBlob: return gBuiltIns[static_cast<int>(B::Blob)];
    case eZevTypeDistance: return gBuiltIns[static_cast<int>(B::Distance)];
    case eZevTypeDateTime: return gBuiltIns[static_cast<int>(B::DateTime)];
    // Value types without a case, 0 among them, give the shared undefined type, so the caller gets
    // a usable reference for any number.
    default: return ZevGetUndefinedDataType();
    }
}
