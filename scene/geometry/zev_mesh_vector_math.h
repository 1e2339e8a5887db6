#pragma once

// The x, y, z arithmetic that normal and tangent generation share.

#include "scene/core/zev_vector.h"

#include <cmath>

namespace zev_mesh_math {

// w is 1, as corner normals need.
inline ZevVector4 Cross(const ZevVector4& a, const ZevVector4& b)
{
    return ZevVector4(a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0], 1.0);
}

inline double Dot(const ZevVector4& a, const ZevVector4& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// x, y, z scaled to unit length (left as they are when zero); w kept.
inline ZevVector4 NormalisedXYZ(const ZevVector4& v)
{
    const double length = std::sqrt(Dot(v, v));
    if (length == 0.0)
        return v;
    return ZevVector4(v[0] / length, v[1] / length, v[2] / length, v[3]);
}

} // namespace zev_mesh_math
