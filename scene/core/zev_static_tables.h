#pragma once

// Process-wide constant tables of the toolkit: texture channels, constant
// vectors and matrices, length units, axis presets, animation channel data
// types, geometry-cache chunk tags and triangulation tolerances. All are
// read-only after start-up except the texture-channel data types, which
// follow the data-type registry (zev_data_type_registry.h).

#include "scene/core/zev_affine_matrix.h"
#include "scene/core/zev_data_type.h"
#include "scene/core/zev_matrix.h"
#include "scene/core/zev_system_unit.h"
#include "scene/core/zev_vector.h"

#include <cstdint>

// ---- texture channels

constexpr int kZevTextureChannelCount = 17;

// Material property carrying the channel's texture ("DiffuseColor" ...);
// null outside 0 .. 16.
const char* ZevGetTextureChannelPropertyName(int channel);
// Registry data type of the channel ("Diffuse" ...); null outside 0 .. 16.
const char* ZevGetTextureChannelDataTypeName(int channel);
// The channel's data type; invalid while no data types are registered, and
// the undefined data type outside 0 .. 16. Texture layer elements keep a
// pointer to their channel's entry, so entries never move.
const ZevDataType& ZevGetTextureChannelDataType(int channel);
// Copies the registered global data types into the table (done by the
// registration), or makes every entry invalid (done when it is emptied).
void ZevRefreshTextureChannelDataTypes();
void ZevClearTextureChannelDataTypes();

// ---- constant vectors and matrices

const ZevVector4& ZevZeroVector4();          // (0, 0, 0, 0)
const ZevVector4& ZevDefaultPivotVector4();  // (0, 0, 0, 1)
const ZevVector4& ZevDefaultScalingVector4(); // (1, 1, 1, 1)
const ZevAffineMatrix& ZevIdentityAffineMatrix();
const ZevMatrix& ZevIdentityMatrix();

// ---- length units

enum class ZevUnitEntry : int {
    Millimeter,
    Decimeter,
    Centimeter,
    Meter,
    Kilometer,
    Inch,
    Foot,
    Mile,
    Yard,
    Count
};
constexpr int kZevUnitCount = static_cast<int>(ZevUnitEntry::Count);
// The unit used when none is given.
constexpr ZevUnitEntry kZevDefaultUnit = ZevUnitEntry::Centimeter;

// First entry of the nine-entry table, in ZevUnitEntry order.
const ZevSystemUnit* ZevGetUnitTable();
// The centimetre outside the table.
const ZevSystemUnit& ZevGetUnit(ZevUnitEntry which);

// ---- axis presets

// Arguments of an axis-system constructor: up is +-1, +-2, +-3 for X, Y, Z;
// front is +-1 or +-2 for the even or odd parity axis of the remaining two;
// coordinate system 0 is right-handed, 1 left-handed.
struct ZevAxisPreset {
    int up;
    int front;
    int coordSystem;
};

// A signed axis: 1, 2, 3 for X, Y, Z, negative for the opposite direction.
struct ZevResolvedAxes {
    int up;
    int front;
    int coord;
};

// The axes a preset stands for; all zero for arguments outside the ranges.
ZevResolvedAxes ZevResolveAxisPreset(const ZevAxisPreset& preset);

// (2, 2, 0): the importer's and the global settings' default.
constexpr ZevAxisPreset kZevAxisYUpRightHanded{2, 2, 0};
// (3, -2, 0): used by the axis-system conversion.
constexpr ZevAxisPreset kZevAxisZUpRightHanded{3, -2, 0};
// (2, 2, 1).
constexpr ZevAxisPreset kZevAxisYUpLeftHanded{2, 2, 1};

// ---- animation channel data types

// Which set of conversion routines an entry uses; the routines themselves
// belong to the animation code.
enum class ZevChannelRoutines : int {
    Scalar,
    Vector,
    Color,
    HSB,
    ScalingUV,
    TranslationUV,
    Vector4,
    ColorAndAlpha,
    Matrix,
    Time,
    Trigger,
};

struct ZevChannelDataType {
    ZevChannelRoutines routines;
    int size;       // bytes of one value
    int components;
    const char* name;
    const ZevChannelDataType* base; // itself for a root entry
};

constexpr int kZevChannelDataTypeCount = 47;

// Exact byte-wise name match; "Trigger" gives the trigger entry, which is
// not among the 47. Null when absent or for a null name.
const ZevChannelDataType* ZevFindChannelDataType(const char* name);
// The registry in name order (strcmp), index 0 .. 46; null outside.
const ZevChannelDataType* ZevGetChannelDataType(int index);

// ---- geometry-cache chunk tags

// Four characters packed first character highest.
constexpr uint32_t ZevPackChunkTag(const char (&code)[5])
{
    return (static_cast<uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(code[3]));
}

enum class ZevCacheChunk : int {
    Bool, Cach, Chnm, Mych, Dbla, Dvca, Etim, Fbca, Fvca, Int3, Inta, Size, Stim, Time, Vrsn,
    Count
};
constexpr int kZevCacheChunkCount = static_cast<int>(ZevCacheChunk::Count);

// 0 outside the table.
uint32_t ZevGetCacheChunkTag(ZevCacheChunk which);
// Its four-character code ("BOOL" ...); "" outside the table.
const char* ZevGetCacheChunkCode(ZevCacheChunk which);

// ---- triangulation tolerances

struct ZevTriangulationTolerances {
    double epsilon;             // 1e-12
    double epsilonSquared;      // 1e-24
    double sinTinyAngleSquared; // (sin 1e-5 degree)^2
    double cosTinyAngle;        // cos 1e-5 degree
};

const ZevTriangulationTolerances& ZevGetTriangulationTolerances();
