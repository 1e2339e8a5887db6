/*
 * Places a texture on a surface through two kinds of state: properties, declared in
 * ConstructProperties, and plain members, started in Reset. Copy and operator== have to handle
 * both. The mapping type lives on both sides: the setters write the member and then
 * "CurrentMappingType", and PropertyNotify carries a written property value back into the members.
 * Texture use has no member; it is translated to and from the property's own numbering on each
 * access.
 */
#include "scene/geometry/zev_texture.h"

#include "scene/core/zev_property_flags.h"
#include "scene/geometry/zev_layer_element_reference_storage.h"
#include "scene/model/zev_class_property.h"

#include <cctype>
#include <cstring>

namespace {

using Type = ZevBuiltInDataType;

const char* const kUseItems[] = {"Color", "Spherical Reflection Map", "Sphere Map", "Shadow Map", "Light Map",
                                 "Bump Map (NormalMap)"};
const char* const kMappingItems[] = {"None",        "UV",         "Z",         "X",   "Y",   "Spherical",
                                     "Cylindrical", "Environment", "Projection", "Box", "Face"};
const char* const kWrapItems[] = {"Repeat", "Clamp"};
const char* const kBlendItems[] = {"Translucent", "Additive", "Modulate", "Modulate2"};

// Texture use -> "TextureTypeUse" value, by use.
constexpr int kUseToProperty[] = {0, 3, 4, 1, 2, 5};

// N is deduced from the table, so a label added to a table is counted without a second edit.
template <int N>
void AddItems(ZevProperty& property, const char* const (&items)[N])
{
    ZevAddEnumValues(property, items, N);
}

// "CurrentMappingType" value of a planar normal; -1 for none.
int PlanarValue(int normal)
{
    // A normal outside the enum yields -1, which WriteMappingProperty takes as "leave the property
    // alone".
    switch (normal) {
    case ZevTexture::ePlanarNormalX: return 2;
    case ZevTexture::ePlanarNormalY: return 3;
    case ZevTexture::ePlanarNormalZ: return 1;
    default: return -1;
    }
}

// The name without its trailing run of digits and white space.
ZevString StemOf(const char* name)
{
    // "Wood 01" gives "Wood", and a name made of digits alone gives an empty stem, so "12" and "7"
    // compare as equal names. The casts to unsigned char are needed because isdigit and isspace
    // are undefined for negative char values.
    size_t length = std::strlen(name);
    while (length > 0 &&
           (std::isdigit(static_cast<unsigned char>(name[length - 1])) ||
            std::isspace(static_cast<unsigned char>(name[length - 1]))))
        --length;
    return ZevString(name, length);
}

} // namespace

void ZevTexture::ConstructTextureUse(bool forceSet)
{
    TextureTypeUse = ZevInitClassProperty(*this, Type::Enum, "TextureTypeUse", forceSet, 0);
    AddItems(TextureTypeUse, kUseItems);
}

void ZevTexture::ConstructProperties(bool forceSet)
{
    ZevObject::ConstructProperties(forceSet);
    const ZevDouble3 zero(0.0, 0.0, 0.0);
    ConstructTextureUse(forceSet);
    TextureAlpha = ZevInitClassProperty(*this, Type::Number, "Texture alpha", forceSet, 1.0, ZevPropertyFlags::kAnimatable);
    // PropertyNotify reads 0 as eUV, the same start value Reset gives mMappingType; change one and
    // the other must follow.
    CurrentMappingType = ZevInitClassProperty(*this, Type::Enum, "CurrentMappingType", forceSet, 0);
    AddItems(CurrentMappingType, kMappingItems);
    WrapModeU = ZevInitClassProperty(*this, Type::Enum, "WrapModeU", forceSet, 0);
    AddItems(WrapModeU, kWrapItems);
    WrapModeV = ZevInitClassProperty(*this, Type::Enum, "WrapModeV", forceSet, 0);
    AddItems(WrapModeV, kWrapItems);
    UVSwap = ZevInitClassProperty(*this, Type::Bool, "UVSwap", forceSet, false);
    PremultiplyAlpha = ZevInitClassProperty(*this, Type::Bool, "PremultiplyAlpha", forceSet, true);
    Translation = ZevInitClassProperty(*this, Type::Vector, "Translation", forceSet, zero, ZevPropertyFlags::kAnimatable);
    Rotation = ZevInitClassProperty(*this, Type::Vector, "Rotation", forceSet, zero, ZevPropertyFlags::kAnimatable);
    Scaling = ZevInitClassProperty(*this, Type::Vector, "Scaling", forceSet, ZevDouble3(1.0, 1.0, 1.0), ZevPropertyFlags::kAnimatable);
    RotationPivot = ZevInitClassProperty(*this, Type::Vector, "TextureRotationPivot", forceSet, zero);
    ScalingPivot = ZevInitClassProperty(*this, Type::Vector, "TextureScalingPivot", forceSet, zero);
    CurrentTextureBlendMode = ZevInitClassProperty(*this, Type::Enum, "CurrentTextureBlendMode", forceSet, 1);
    AddItems(CurrentTextureBlendMode, kBlendItems);
    UVSet = ZevInitClassProperty(*this, Type::KString, "UVSet", forceSet, ZevString("default"));
}

void ZevTexture::Construct(const ZevObject* cloneSource)
{
    ZevObject::Construct(cloneSource);
    // The qualified name bypasses virtual dispatch, so this step resets the base members and does
    // not enter a derived class's Reset.
    ZevTexture::Reset();
}

void ZevTexture::Reset()
{
    for (int& value : mCropping)
        value = 0;
    mAlphaSource = eNone;
    mMappingType = eUV;
    mPlanarMappingNormal = ePlanarNormalX;
    mUVScaling = ZevVector2(1.0, 1.0);
    mUVTranslation = ZevVector2(0.0, 0.0);
}

ZevObject& ZevTexture::Copy(const ZevObject& other)
{
    // A refused source leaves the target untouched. The check also has to come before the
    // static_cast below, which relies on the source being a texture.
    if (!CanCopyFrom(other))
        return *this;
    ZevObject::Copy(other);
    const ZevTexture& source = static_cast<const ZevTexture&>(other);
    // The property copy above has already moved the mapping members through
    // PropertyNotify; the source's members are the ones that count.
    for (int i = 0; i < 4; ++i)
        mCropping[i] = source.mCropping[i];
    mAlphaSource = source.mAlphaSource;
    mMappingType = source.mMappingType;
    mPlanarMappingNormal = source.mPlanarMappingNormal;
    mUVScaling = source.mUVScaling;
    mUVTranslation = source.mUVTranslation;
    return *this;
}

// ---- use and placement

void ZevTexture::SetTextureUse(int use)
{
    // The range test guards the table index; a use outside the enum is stored as 0, the value of
    // eStandard.
    const bool known = use >= 0 && use < static_cast<int>(sizeof(kUseToProperty) / sizeof(kUseToProperty[0]));
    TextureTypeUse.Set(known ? kUseToProperty[use] : 0);
}

// Searches the table backwards from value to use: a stored 4 is found at index 2, eLightMap. A
// property value the table lacks reads as eStandard.
int ZevTexture::GetTextureUse() const
{
    const int value = TextureTypeUse.Get();
    for (int use = 0; use < static_cast<int>(sizeof(kUseToProperty) / sizeof(kUseToProperty[0])); ++use) {
        if (kUseToProperty[use] == value)
            return use;
    }
    return eStandard;
}

void ZevTexture::SetWrapMode(int u, int v)
{
    WrapModeU.Set(u);
    WrapModeV.Set(v);
}

// The third component is overwritten with 0 here, and with 1 in SetScale, so a value written there
// directly through the property is lost.
void ZevTexture::SetTranslation(double u, double v) { Translation.Set(ZevDouble3(u, v, 0.0)); }

void ZevTexture::SetRotation(double u, double v, double w) { Rotation.Set(ZevDouble3(u, v, w)); }

void ZevTexture::SetScale(double u, double v) { Scaling.Set(ZevDouble3(u, v, 1.0)); }

ZevVector4 ZevTexture::GetDefaultT() const { return ZevVector4(Translation.Get()); }

ZevVector4 ZevTexture::GetDefaultR() const { return ZevVector4(Rotation.Get()); }

ZevVector4 ZevTexture::GetDefaultS() const { return ZevVector4(Scaling.Get()); }

void ZevTexture::SetCropping(int p1, int p2, int p3, int p4)
{
    // SetCropping(10, 20, 30, 40) stores {10, 30, 20, 40}; GetCroppingSecond then reads slot 2 and
    // returns 20. The getters depend on this swap, so change them together.
    mCropping[0] = p1;
    mCropping[1] = p3;
    mCropping[2] = p2;
    mCropping[3] = p4;
}

// ---- mapping type, kept in step with "CurrentMappingType"

void ZevTexture::WriteMappingProperty(int value)
{
    // A negative value means there is no matching property value; the property then keeps what it
    // had while the caller's member change stands.
    if (value >= 0)
        CurrentMappingType.Set(value);
}

// The numbers written here and in PlanarValue must mirror the cases in PropertyNotify, since the
// write comes back through it and sets the members again. For ePlanar with ePlanarNormalY the
// property gets 3, which is read back as the same pair.
void ZevTexture::SetMappingType(int type)
{
    mMappingType = type;
    switch (type) {
    case eUV: WriteMappingProperty(0); break;
    case ePlanar: WriteMappingProperty(PlanarValue(mPlanarMappingNormal)); break;
    case eSpherical: WriteMappingProperty(4); break;
    case eCylindrical: WriteMappingProperty(5); break;
    case eEnvironment: WriteMappingProperty(6); break;
    case eBox: WriteMappingProperty(8); break;
    case eFace: WriteMappingProperty(9); break;
    // eNull and types outside the enum end up here. PropertyNotify has no case for 10, so it reads
    // back as eNull, replacing an unknown type stored above.
    default: WriteMappingProperty(10); break;
    }
}

void ZevTexture::SetPlanarMappingNormal(int normal)
{
    mPlanarMappingNormal = normal;
    // Under another mapping type the normal is just remembered. Setting ePlanarNormalY while the
    // type is eUV leaves the property at 0; a later SetMappingType(ePlanar) then writes 3.
    if (mMappingType == ePlanar)
        WriteMappingProperty(PlanarValue(normal));
}

// Assigns the members directly instead of calling the setters, which would write the property
// again from inside its own notification. The planar values set type and normal together; the
// other values leave the normal as it was. Values without a case, such as 7, become eNull.
bool ZevTexture::PropertyNotify(int type, ZevProperty& property)
{
    if (type == eZevPropertySet && property == CurrentMappingType) {
        switch (CurrentMappingType.Get()) {
        case 0: mMappingType = eUV; break;
        case 1: mMappingType = ePlanar; mPlanarMappingNormal = ePlanarNormalZ; break;
        case 2: mMappingType = ePlanar; mPlanarMappingNormal = ePlanarNormalX; break;
        case 3: mMappingType = ePlanar; mPlanarMappingNormal = ePlanarNormalY; break;
        case 4: mMappingType = eSpherical; break;
        case 5: mMappingType = eCylindrical; break;
        case 6: mMappingType = eEnvironment; break;
        case 8: mMappingType = eBox; break;
        case 9: mMappingType = eFace; break;
        default: mMappingType = eNull; break;
        }
    }
    // The base is told of each event, whether or not it concerned the mapping.
    return ZevObject::PropertyNotify(type, property);
}

// ---- comparison

bool ZevTexture::operator==(const ZevTexture& other) const
{
    if (StemOf(GetName()) != StemOf(other.GetName()))
        return false;
    const ZevDouble3 t = Translation.Get(), ot = other.Translation.Get();
    const ZevDouble3 r = Rotation.Get(), orr = other.Rotation.Get();
    const ZevDouble3 s = Scaling.Get(), os = other.Scaling.Get();
    // Numbers are compared exactly, without a tolerance. The third components of translation and
    // scale are left out; SetTranslation and SetScale fix them at 0 and 1. Wrap modes, blend mode,
    // pivots and "UVSet" take no part in the comparison either.
    if (t[0] != ot[0] || t[1] != ot[1] || r[0] != orr[0] || r[1] != orr[1] || r[2] != orr[2] || s[0] != os[0] ||
        s[1] != os[1] || TextureAlpha.Get() != other.TextureAlpha.Get())
        return false;
    for (int i = 0; i < 4; ++i) {
        if (mCropping[i] != other.mCropping[i])
            return false;
    }
    if (mAlphaSource != other.mAlphaSource || mMappingType != other.mMappingType ||
        mPlanarMappingNormal != other.mPlanarMappingNormal)
        return false;
    if (TextureTypeUse.Get() != other.TextureTypeUse.Get() || UVSwap.Get() != other.UVSwap.Get() ||
        PremultiplyAlpha.Get() != other.PremultiplyAlpha.Get())
        return false;
    return mUVScaling[0] == other.mUVScaling[0] && mUVScaling[1] == other.mUVScaling[1] &&
        mUVTranslation[0] == other.mUVTranslation[0] && mUVTranslation[1] == other.mUVTranslation[1];
}

void ZevTexture::Destruct(bool recursive)
{
    // Done before the base teardown, so that no layer element is left pointing at a texture that
    // is already being taken apart.
    ZevLayerElementReferenceStorage::ForgetReferencesTo(this);
    ZevObject::Destruct(recursive);
}

