#pragma once

// One key as the curve readers gather it before the keys are committed.

#include "scene/animation/kfcurve.h"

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
