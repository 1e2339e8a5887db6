#pragma once

// Comparisons of the camera manipulator: four components each within a
// tolerance, as its target state compares.

#include "scene/core/zev_vector.h"

#include <cmath>

inline bool ZevCameraVectorsWithin(const ZevVector4& a, const ZevVector4& b, double tolerance = 1e-6)
{
    for (int i = 0; i < 4; ++i) {
        if (!(std::fabs(a[i] - b[i]) <= tolerance))
            return false;
    }
    return true;
}

inline bool ZevCameraVectorIsZero(const ZevVector4& v) { return ZevCameraVectorsWithin(v, ZevVector4()); }

// No direction: x, y and z within 1e-6 of zero, whatever w holds.
inline bool ZevCameraDirectionIsZero(const ZevVector4& v)
{
    return ZevCameraVectorsWithin(ZevVector4(v[0], v[1], v[2], 0.0), ZevVector4());
}

// The same vector with w = 1, as positions are kept.
inline ZevVector4 ZevCameraPoint(ZevVector4 v)
{
    v[3] = 1.0;
    return v;
}
