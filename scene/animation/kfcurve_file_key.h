#pragma once

// One key as the curve readers gather it before the keys are committed.

#include "scene/animation/kfcurve.h"
#include "scene/core/zev_field_file.h"
#include "scene/core/zev_status.h"

struct KFCurveFileKey {
    int64_t time;
    float value;
    uint32_t flags;
    uint32_t data[4];
    // The interpolation letter read (older files convert by it).
    char letter;
};

// Reported for every damaged key or count.
inline constexpr const char* kKFCurveCorruptText = "Corrupted animation data.";

inline void KFCurveReportCorrupt(ZevFieldFile* file) { file->GetStatus().SetCode(ZevStatus::kUnknownError, "%s", kKFCurveCorruptText); }

// The file forms test the cubic bit alone, whatever the other interpolation bits.
inline bool KFCurveHasCubicBit(uint32_t flags) { return (flags & KFCurveKeyFlag::Cubic) != 0; }
