#pragma once

// Toolkit-wide settings the skeleton readers apply to imported rotation
// curves, and the continuity step they use while keying Euler rotations.

#include "scene/core/zev_vector.h"

// 2: unroll filter, 1: gimbal killer, other values: no filter. Always 2.
int ZevGetRotationFilterMode();
// Whether readers run the constant-key reducer on imported curves. Always on.
bool ZevGetConstantKeyReduction();

// Replaces an Euler XYZ rotation (degrees) by the equivalent triple closest
// to the previous one, each angle moved by whole turns toward it; at the
// gimbal lock the first and last angles share the way to the previous ones.
void ZevGetContinuousRotation(ZevVector4& rotation, const ZevVector4& previous);
