/*
 * Serves fixed lookup data: tables indexed by enum value or channel number, and function-local
 * statics that are built on first call and handed out by reference. The animation channel types
 * take more steps: a definition list is copied into a registry, sorted by name, linked to its
 * bases and then searched by bisection. Texture channel types are the only state that changes;
 * they hold registered data types from a refresh until the next clear. Out-of-range arguments
 * yield null, zeros, an empty string or a default entry.
 */
#include "scene/core/zev_static_tables.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

using B = ZevBuiltInDataType;

// ---- texture channels

struct TextureChannel {
    const char* propertyName;
    B dataType;
};

// Row order is the channel number, and gTextureChannelTypes uses the same index, so moving a row
// would renumber the channel for callers.
constexpr TextureChannel kTextureChannels[kZevTextureChannelCount] = {
    {"DiffuseColor", B::Diffuse},
    {"DiffuseFactor", B::DiffuseFactor},
    {"EmissiveColor", B::Emissive},
    {"EmissiveFactor", B::EmissiveFactor},
    {"AmbientColor", B::Ambient},
    {"AmbientFactor", B::AmbientFactor},
    {"SpecularColor", B::Specular},
    {"SpecularFactor", B::SpecularFactor},
    {"ShininessExponent", B::Shininess},
    {"NormalMap", B::NormalMap},
    {"Bump", B::Bump},
    {"TransparentColor", B::Transparent},
    {"TransparencyFactor", B::TransparencyFactor},
    {"ReflectionColor", B::Reflection},
    {"ReflectionFactor", B::ReflectionFactor},
    {"DisplacementColor", B::Displacement},
    {"VectorDisplacementColor", B::VectorDisplacement},
};

// Refresh and clear assign to the entries in place, so a pointer to one stays valid and sees the
// new value.
ZevDataType gTextureChannelTypes[kZevTextureChannelCount];

bool IsChannel(int channel) { return channel >= 0 && channel < kZevTextureChannelCount; }

// ---- channel data types

struct ChannelDefinition {
    const char* name;
    ZevChannelRoutines routines;
    int size;
    // Sizes are 8 bytes per component, such as 3 * 8 = 24 for a vector, except for Time, which has
    // 8 bytes and a component count of 0.
    int components;
    // Names another row, or the row itself for the roots Number, Vector, Vector4, Matrix and Time.
    // It has to match a row exactly, since the registry turns it into a pointer.
    const char* base;
};

using R = ZevChannelRoutines;

constexpr ChannelDefinition kChannelDefinitions[kZevChannelDataTypeCount] = {
    {"Number", R::Scalar, 8, 1, "Number"},
    {"Action", R::Scalar, 8, 1, "Number"},
    {"Bool", R::Scalar, 8, 1, "Number"},
    {"Camera Index", R::Scalar, 8, 1, "Number"},
    {"Cone angle", R::Scalar, 8, 1, "Number"},
    {"Enum", R::Scalar, 8, 1, "Number"},
    {"FieldOfView", R::Scalar, 8, 1, "Number"},
    {"FieldOfViewX", R::Scalar, 8, 1, "Number"},
    {"FieldOfViewY", R::Scalar, 8, 1, "Number"},
    {"Float", R::Scalar, 8, 1, "Number"},
    {"Fog", R::Scalar, 8, 1, "Number"},
    {"IK Reach Rotation", R::Scalar, 8, 1, "Number"},
    {"IK Reach Translation", R::Scalar, 8, 1, "Number"},
    {"Integer", R::Scalar, 8, 1, "Number"},
    {"Intensity", R::Scalar, 8, 1, "Number"},
    {"Occlusion", R::Scalar, 8, 1, "Number"},
    {"OpticalCenterX", R::Scalar, 8, 1, "Number"},
    {"OpticalCenterY", R::Scalar, 8, 1, "Number"},
    {"Real", R::Scalar, 8, 1, "Number"},
    {"Roll", R::Scalar, 8, 1, "Number"},
    {"Shape", R::Scalar, 8, 1, "Number"},
    {"TimeWarp", R::Scalar, 8, 1, "Number"},
    {"Visibility", R::Scalar, 8, 1, "Number"},
    {"Weight", R::Scalar, 8, 1, "Number"},
    {"Vector", R::Vector, 24, 3, "Vector"},
    {"Lcl Rotation", R::Vector, 24, 3, "Vector"},
    {"Lcl Scaling", R::Vector, 24, 3, "Vector"},
    {"Lcl Translation", R::Vector, 24, 3, "Vector"},
    {"Look at", R::Vector, 24, 3, "Vector"},
    {"Orientation", R::Vector, 24, 3, "Vector"},
    {"Rotation", R::Vector, 24, 3, "Vector"},
    {"Scaling", R::Vector, 24, 3, "Vector"},
    {"Translation", R::Vector, 24, 3, "Vector"},
    {"Color", R::Color, 24, 3, "Vector"},
    {"HSB", R::HSB, 24, 3, "Vector"},
    {"Scaling UV", R::ScalingUV, 24, 3, "Vector"},
    {"Translation UV", R::TranslationUV, 24, 3, "Vector"},
    {"Vector4", R::Vector4, 32, 4, "Vector4"},
    {"Lcl Quaternion", R::Vector4, 32, 4, "Vector4"},
    {"Quaternion", R::Vector4, 32, 4, "Vector4"},
    {"ColorAndAlpha", R::ColorAndAlpha, 32, 4, "Vector4"},
    {"Matrix", R::Matrix, 128, 16, "Matrix"},
    {"Matrix Rotation", R::Matrix, 128, 16, "Matrix"},
    {"Matrix Scaling", R::Matrix, 128, 16, "Matrix"},
    {"Matrix Transformation", R::Matrix, 128, 16, "Matrix"},
    {"Matrix Translation", R::Matrix, 128, 16, "Matrix"},
    {"Time", R::Time, 8, 0, "Time"},
};

// Byte order of the names, used by both the sort and the search; if the two differed, bisection
// could miss entries that exist.
int CompareChannelNames(const void* a, const void* b)
{
    return std::strcmp(static_cast<const ZevChannelDataType*>(a)->name,
                       static_cast<const ZevChannelDataType*>(b)->name);
}

// Bases point into this object's own entries, so a copy would still refer to the original. The
// single instance is therefore passed by reference.
struct ChannelRegistry {
    ZevChannelDataType entries[kZevChannelDataTypeCount];

    ChannelRegistry()
    {
        for (int i = 0; i < kZevChannelDataTypeCount; ++i) {
            const ChannelDefinition& definition = kChannelDefinitions[i];
            entries[i] = {definition.routines, definition.size, definition.components, definition.name, nullptr};
        }
        std::qsort(entries, kZevChannelDataTypeCount, sizeof(ZevChannelDataType), CompareChannelNames);
        // Bases are linked after sorting, since sorting moves the entries.
        for (ZevChannelDataType& entry : entries) {
            // Sorting has broken the link between position and definition, so the row is found
            // again by name. The entry took its name from this same table, so a match exists
            // before the dereference below.
            const ChannelDefinition* definition = nullptr;
            for (const ChannelDefinition& candidate : kChannelDefinitions) {
                if (std::strcmp(candidate.name, entry.name) == 0)
                    definition = &candidate;
            }
            // Find already works here: it needs sorted names, not the bases being filled in.
            // "Color", for example, is linked to the "Vector" entry, and "Vector" to itself.
            entry.base = Find(definition->base);
        }
    }

    const ZevChannelDataType* Find(const char* name) const
    {
        // The comparison reads only the name of the key; the other fields are fillers.
        ZevChannelDataType key{R::Scalar, 0, 0, name, nullptr};
        return static_cast<const ZevChannelDataType*>(
            std::bsearch(&key, entries, kZevChannelDataTypeCount, sizeof(ZevChannelDataType), CompareChannelNames));
    }
};

const ChannelRegistry& GetChannelRegistry()
{
    // Built by the first caller, with the thread-safe initialisation C++ gives local statics; the
    // entry addresses then stay fixed.
    static const ChannelRegistry registry;
    return registry;
}

// Kept apart from the sorted registry and found by its exact name only.
const ZevChannelDataType kTriggerChannel{R::Trigger, 0, 0, "Trigger", &kTriggerChannel};

// ---- chunk tags

constexpr const char* kChunkCodes[kZevCacheChunkCount] = {
    "BOOL", "CACH", "CHNM", "MYCH", "DBLA", "DVCA", "ETIM", "FBCA", "FVCA", "INT3", "INTA", "SIZE", "STIM", "TIME", "VRSN",
};

// Rejects Count as well as values cast from outside the enum, since the result guards an array
// index.
bool IsChunk(ZevCacheChunk which) { return static_cast<int>(which) >= 0 && which < ZevCacheChunk::Count; }

// ---- axes

// Signed axis a x b for two different axes of 1..3.
int CrossAxes(int a, int b)
{
    const int sign = (a < 0 ? -1 : 1) * (b < 0 ? -1 : 1);
    const int x = std::abs(a);
    const int y = std::abs(b);
    // 1 + 2 + 3 is 6, so subtracting the two used axes leaves the third.
    const int z = 6 - x - y;
    // True for 1 to 2, 2 to 3 and 3 to 1, where the product of positive axes is positive. For a =
    // 3 and b = -1 the sign is -1, z is 2 and the pair is cyclic, giving -2.
    const bool cyclic = (x % 3) + 1 == y;
    return sign * (cyclic ? z : -z);
}

} // namespace

// ---- texture channels

const char* ZevGetTextureChannelPropertyName(int channel)
{
    return IsChannel(channel) ? kTextureChannels[channel].propertyName : nullptr;
}

const char* ZevGetTextureChannelDataTypeName(int channel)
{
    // Goes through the built-in type id and not the refreshable table, so clearing that table does
    // not affect the name.
    return IsChannel(channel) ? ZevGetBuiltInDataTypeName(kTextureChannels[channel].dataType) : nullptr;
}

const ZevDataType& ZevGetTextureChannelDataType(int channel)
{
    return IsChannel(channel) ? gTextureChannelTypes[channel] : ZevGetUndefinedDataType();
}

void ZevRefreshTextureChannelDataTypes()
{
    for (int i = 0; i < kZevTextureChannelCount; ++i)
        gTextureChannelTypes[i] = ZevGetBuiltInDataType(kTextureChannels[i].dataType);
}

void ZevClearTextureChannelDataTypes()
{
    for (ZevDataType& type : gTextureChannelTypes)
        type = ZevDataType();
}

// ---- constant vectors and matrices

const ZevVector4& ZevZeroVector4()
{
    // A local static is constructed on the first call, so static initialisers in other source
    // files can use it too.
    static const ZevVector4 zero(0.0, 0.0, 0.0, 0.0);
    return zero;
}

const ZevVector4& ZevDefaultPivotVector4()
{
    static const ZevVector4 pivot(0.0, 0.0, 0.0, 1.0);
    return pivot;
}

const ZevVector4& ZevDefaultScalingVector4()
{
    static const ZevVector4 scaling(1.0, 1.0, 1.0, 1.0);
    return scaling;
}

const ZevAffineMatrix& ZevIdentityAffineMatrix()
{
    static const ZevAffineMatrix identity;
    return identity;
}

const ZevMatrix& ZevIdentityMatrix()
{
    static const ZevMatrix identity;
    return identity;
}

// ---- length units

const ZevSystemUnit* ZevGetUnitTable()
{
    // Rows follow ZevUnitEntry. The first number is the unit's length in centimetres: a foot is
    // 30.48 and a mile 5280 * 30.48 = 160934.4.
    static const ZevSystemUnit units[kZevUnitCount] = {
        {0.1, 1.0},    {10.0, 1.0},  {1.0, 1.0},      {100.0, 1.0}, {100000.0, 1.0},
        {2.54, 1.0},   {30.48, 1.0}, {160934.4, 1.0}, {91.44, 1.0},
    };
    return units;
}

const ZevSystemUnit& ZevGetUnit(ZevUnitEntry which)
{
    const int index = static_cast<int>(which);
    // Count itself and cast values fall back to the default unit, which keeps the index below
    // within the table.
    const int safe = index >= 0 && index < kZevUnitCount ? index : static_cast<int>(kZevDefaultUnit);
    return ZevGetUnitTable()[safe];
}

// ---- axis presets

ZevResolvedAxes ZevResolveAxisPreset(const ZevAxisPreset& preset)
{
    const int upAxis = std::abs(preset.up);
    const int frontParity = std::abs(preset.front);
    // Checked before CrossAxes is called, whose arithmetic holds only for two different axes of
    // 1..3.
    if (upAxis < 1 || upAxis > 3 || frontParity < 1 || frontParity > 2 ||
        (preset.coordSystem != 0 && preset.coordSystem != 1))
        return {0, 0, 0};

    // The two remaining axes in increasing order: even parity first.
    const int first = upAxis == 1 ? 2 : 1;
    const int second = upAxis == 3 ? 2 : 3;
    // For up = 2 the remaining axes are 1 and 3, so parity 1 picks X and parity 2 picks Z.
    const int frontAxis = frontParity == 1 ? first : second;
    const int up = preset.up;
    const int front = preset.front < 0 ? -frontAxis : frontAxis;
    // Up cross front completes a right-handed system; the left-handed one negates it. The preset
    // (2, 2, 0) gives up 2, front 3 and coord 1, (3, -2, 0) gives 3, -2 and 1, and (2, 2, 1) gives
    // 2, 3 and -1.
    const int rightHanded = CrossAxes(up, front);
    return {up, front, preset.coordSystem == 0 ? rightHanded : -rightHanded};
}

// ---- animation channel data types

const ZevChannelDataType* ZevFindChannelDataType(const char* name)
{
    if (!name)
        return nullptr;
    // Tested first, because a search of the registry cannot find this entry.
    if (std::strcmp(name, "Trigger") == 0)
        return &kTriggerChannel;
    return GetChannelRegistry().Find(name);
}

const ZevChannelDataType* ZevGetChannelDataType(int index)
{
    if (index < 0 || index >= kZevChannelDataTypeCount)
        return nullptr;
    // This is the position in the sorted array, not in the definition list: index 0 is "Action",
    // although "Number" is defined first.
    return &GetChannelRegistry().entries[index];
}

// ---- chunk tags

uint32_t ZevGetCacheChunkTag(ZevCacheChunk which)
{
    if (!IsChunk(which))
        return 0;
    const char* code = kChunkCodes[static_cast<int>(which)];
    // Going through unsigned char keeps a character above 127 from sign-extending into the higher
    // bytes. "BOOL" becomes 0x424F4F4C whatever the machine's byte order.
    return (static_cast<uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(code[3]));
}

const char* ZevGetCacheChunkCode(ZevCacheChunk which) { return IsChunk(which) ? kChunkCodes[static_cast<int>(which)] : ""; }

// ---- triangulation tolerances

const ZevTriangulationTolerances& ZevGetTriangulationTolerances()
{
    static const ZevTriangulationTolerances tolerances = [] {
        // 1e-5 degree is about 1.745e-7 radians. The squared sine is then about 3.05e-14 and the
        // cosine about 1 - 1.52e-14, a gap that a double can still represent.
        const double tinyAngle = 1e-5 * 3.14159265358979323846 / 180.0;
        const double sine = std::sin(tinyAngle);
        return ZevTriangulationTolerances{1e-12, 1e-24, sine * sine, std::cos(tinyAngle)};
    }();
    return tolerances;
}
