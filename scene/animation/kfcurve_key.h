#pragma once

// The vocabulary of an animation-curve key: the shared attribute with its
// flags word and four data words, the flag bits, the 9999 encoding of
// weights and velocities, and the records keys and tangents travel in.

#include "scene/core/zev_time.h"

#include <cstdint>
#include <cstring>

// Flag bits of a key attribute (names as ZEV files store them).
struct KFCurveKeyFlag {
    static constexpr uint32_t Constant = 0x2;
    static constexpr uint32_t Linear = 0x4;
    static constexpr uint32_t Cubic = 0x8;
    static constexpr uint32_t InterpolationMask = 0xE;
    static constexpr uint32_t ConstantStandard = 0x0;
    static constexpr uint32_t ConstantNext = 0x100;
    static constexpr uint32_t TangeantAuto = 0x100;
    static constexpr uint32_t TangeantTCB = 0x200;
    static constexpr uint32_t TangeantUser = 0x400;
    static constexpr uint32_t GenericBreak = 0x800;
    static constexpr uint32_t TangeantAutoBreak = 0x900;
    static constexpr uint32_t TangeantUserBreak = 0xC00;
    static constexpr uint32_t GenericClamp = 0x1000;
    static constexpr uint32_t GenericTimeIndependent = 0x2000;
    static constexpr uint32_t GenericClampProgressive = 0x6000;
    static constexpr uint32_t TangentModeMask = 0xF00;
    static constexpr uint32_t TangentModeOverridesMask = 0x7F00;
    static constexpr uint32_t Selected = 0x10000;
    static constexpr uint32_t SelectLeft = 0x20000;
    static constexpr uint32_t SelectRight = 0x40000;
    static constexpr uint32_t Marked4Manipulation = 0x80000;
    static constexpr uint32_t TangeantShowLeft = 0x100000;
    static constexpr uint32_t TangeantShowRight = 0x200000;
    static constexpr uint32_t TangentVisibilityMask = 0x300000;
    static constexpr uint32_t WeightedRight = 0x1000000;
    static constexpr uint32_t WeightedNextLeft = 0x2000000;
    static constexpr uint32_t WeightedMask = 0x3000000;
    static constexpr uint32_t VelocityRight = 0x10000000;
    static constexpr uint32_t VelocityNextLeft = 0x20000000;
    static constexpr uint32_t VelocityMask = 0x30000000;
};

// The interpolation and tangent-mode parts of a flags word.
inline uint32_t KFCurveInterpolationOf(uint32_t flags) { return flags & KFCurveKeyFlag::InterpolationMask; }
inline uint32_t KFCurveTangentModeOf(uint32_t flags) { return flags & KFCurveKeyFlag::TangentModeMask; }
inline bool KFCurveIsCubic(uint32_t flags) { return KFCurveInterpolationOf(flags) == KFCurveKeyFlag::Cubic; }

// Words of the 9999 encoding.
constexpr int16_t kKFCurveDefaultWeight = 3333;
constexpr float kKFCurveMinWeight = 0.00010001f;
constexpr float kKFCurveMaxWeight = 0.99f;
constexpr float kKFCurveOneThird = 0.33333334f;
constexpr uint32_t kKFCurveDefaultFlags = 0x2108;

// Float view of a data word.
inline float KFCurveWordFloat(uint32_t word)
{
    float value;
    std::memcpy(&value, &word, sizeof(value));
    return value;
}

inline uint32_t KFCurveFloatWord(float value)
{
    uint32_t word;
    std::memcpy(&word, &value, sizeof(word));
    return word;
}

inline int16_t KFCurveWordHalf(uint32_t word, bool high)
{
    return static_cast<int16_t>(static_cast<uint16_t>(high ? word >> 16 : word & 0xFFFF));
}

inline uint32_t KFCurveHalvesWord(int16_t low, int16_t high)
{
    return static_cast<uint32_t>(static_cast<uint16_t>(low)) | (static_cast<uint32_t>(static_cast<uint16_t>(high)) << 16);
}

// trunc(clamp(w) x 9999), computed in single precision.
int16_t KFCurveEncodeWeight(double weight);
// trunc(v x 9999); values past the 16-bit range saturate instead of wrapping.
int16_t KFCurveEncodeVelocity(double velocity);
inline float KFCurveDecodeHalf(int16_t half) { return static_cast<float>(half) / 9999.0f; }

// Flags and data words shared by the attribute and the key record.
// data[2] and data[3] hold 16-bit halves except data[2] of a TCB key (bias).
struct KFCurveKeyWords {
    uint32_t flags;
    uint32_t data[4];
};

// Column c of the 16-bit halves: 2 RightWeight, 3 NextLeftWeight, 4
// RightVelocity, 5 NextLeftVelocity.
inline int16_t KFCurveGetHalfColumn(const uint32_t* data, int column)
{
    return KFCurveWordHalf(data[column / 2 + 1], (column & 1) != 0);
}

inline void KFCurveSetHalfColumn(uint32_t* data, int column, int16_t value)
{
    uint32_t& word = data[column / 2 + 1];
    const bool high = (column & 1) != 0;
    word = high ? KFCurveHalvesWord(KFCurveWordHalf(word, false), value)
                : KFCurveHalvesWord(value, KFCurveWordHalf(word, true));
}

// Equal flags and the four words equal as floats. Inline: merging and
// sharing records ask it for every pair of neighbouring keys.
inline bool KFCurveWordsEqual(uint32_t flagsA, const uint32_t* dataA, uint32_t flagsB, const uint32_t* dataB)
{
    if (flagsA != flagsB)
        return false;
    for (int i = 0; i < 4; ++i) {
        if (KFCurveWordFloat(dataA[i]) != KFCurveWordFloat(dataB[i]))
            return false;
    }
    return true;
}

// Stores a weight in half column 2 or 3 (at least 1, at most 0.99 x 9999);
// a weight below 0.010001 scales the slope of the same side (data[0] or
// data[1]) so the handle keeps its length after truncation.
void KFCurveAdjustWeight(uint32_t* data, int column, double weight);

// Default words: cubic auto time-independent, data 0 and 0, weights
// 3333/3333, velocities 0/0.
void KFCurveSetDefaultWords(uint32_t& flags, uint32_t* data);

// Clears the weighted and velocity bits and resets weights and velocities;
// run when a key that was not cubic becomes cubic.
void KFCurveNotCubicReset(uint32_t& flags, uint32_t* data);

// The attribute of one or more keys, drawn from the process-wide pool.
struct KFCurveKeyAttr {
    uint32_t flags;
    uint32_t data[4];
    int32_t refCount;
};

// One stored key; 42 fit one 1024-byte key block.
struct KFCurveKey {
    ZevTime time;
    KFCurveKeyAttr* attr;
    float value;
};

// A key passed by value to add and set operations and read back by queries.
struct KFCurveKeyData {
    ZevTime time;
    float value = 0.0f;
    uint32_t flags = kKFCurveDefaultFlags;
    uint32_t data[4] = {0, 0, KFCurveHalvesWord(kKFCurveDefaultWeight, kKFCurveDefaultWeight), 0};
};

// One side of a key's tangent.
struct KFCurveTangentInfo {
    float derivative = 0.0f;
    float weight = kKFCurveOneThird;
    float velocity = 0.0f;
    float autoValue = 0.0f;
    bool weighted = false;
    bool hasVelocity = false;
};

// What KFCurve::KeySetFull takes besides the index, time and value.
struct KFCurveKeySettings {
    uint32_t interpolation = KFCurveKeyFlag::Cubic;
    uint32_t tangentMode = KFCurveKeyFlag::TangeantAuto;
    float data0 = 0.0f;
    float data1 = 0.0f;
    uint32_t weightedMode = 0;
    float rightWeight = kKFCurveOneThird;
    float nextLeftWeight = kKFCurveOneThird;
    float rightVelocity = 0.0f;
    float nextLeftVelocity = 0.0f;
};
