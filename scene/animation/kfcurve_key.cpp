/*
 * Packs key weights and velocities into 16-bit halves as 9999ths and resets a key's flags and
 * words to defaults. Encoding truncates, so KFCurveAdjustWeight makes up the loss in the slope
 * beside a tiny weight.
 */
#include "scene/animation/kfcurve_key.h"

#include <algorithm>
#include <cmath>

int16_t KFCurveEncodeWeight(double weight)
{
    const float clamped = std::clamp(static_cast<float>(weight), kKFCurveMinWeight, kKFCurveMaxWeight);
    return static_cast<int16_t>(clamped * 9999.0f);
}

int16_t KFCurveEncodeVelocity(double velocity)
{
    const float scaled = static_cast<float>(velocity) * 9999.0f;
    // Only NaN differs from itself; it gets 0 because casting it to an integer is undefined.
    if (!(scaled == scaled))
        return 0;
    return static_cast<int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
}

void KFCurveAdjustWeight(uint32_t* data, int column, double weight)
{
    const float w = std::min(static_cast<float>(weight), kKFCurveMaxWeight);
    const int16_t stored = static_cast<int16_t>(std::max(1, static_cast<int>(w * 9999.0f)));
    KFCurveSetHalfColumn(data, column, stored);
    if (w < 0.010001f) {
        // Columns 2 and 3 pair with slopes data[0] and data[1]. Weight 0.005 stores 49 for 49.995,
        // so the slope grows by 49.995/49.
        uint32_t& slopeWord = data[column - 2];
        const double slope = KFCurveWordFloat(slopeWord);
        slopeWord = KFCurveFloatWord(static_cast<float>(slope * w * 9999.0 / stored));
    }
}

void KFCurveSetDefaultWords(uint32_t& flags, uint32_t* data)
{
    flags = kKFCurveDefaultFlags;
    data[0] = KFCurveFloatWord(0.0f);
    data[1] = KFCurveFloatWord(0.0f);
    data[2] = KFCurveHalvesWord(kKFCurveDefaultWeight, kKFCurveDefaultWeight);
    data[3] = 0;
}

void KFCurveNotCubicReset(uint32_t& flags, uint32_t* data)
{
    flags &= ~(KFCurveKeyFlag::WeightedMask | KFCurveKeyFlag::VelocityMask);
    data[2] = KFCurveHalvesWord(kKFCurveDefaultWeight, kKFCurveDefaultWeight);
    data[3] = 0;
}
