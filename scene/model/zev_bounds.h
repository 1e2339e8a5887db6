#pragma once

// Axis-aligned boxes: grown point by point (x, y and z; w is left), and
// their centre.

#include "scene/core/zev_vector.h"

inline void ZevGrowBounds(ZevVector4& min, ZevVector4& max, const ZevVector4& point)
{
    for (int axis = 0; axis < 3; ++axis) {
        if (point[axis] < min[axis])
            min[axis] = point[axis];
        if (point[axis] > max[axis])
            max[axis] = point[axis];
    }
}

// Halfway between the corners, all four components.
inline ZevVector4 ZevBoundsCenter(const ZevVector4& min, const ZevVector4& max)
{
    return ZevVector4((min[0] + max[0]) / 2.0, (min[1] + max[1]) / 2.0, (min[2] + max[2]) / 2.0,
                      (min[3] + max[3]) / 2.0);
}
