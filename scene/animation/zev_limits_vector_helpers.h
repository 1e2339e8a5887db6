#pragma once

#include "scene/core/zev_vector.h"

#include <cmath>

// Small helpers the limits code shares: rotation-order codes it tests for and
// the xyz part of a homogeneous vector.
namespace zev_limits_helpers {

inline constexpr int kXyz = 0;
inline constexpr int kSphericXyz = 6;

inline ZevDouble3 Triple(const ZevVector4& value) { return ZevDouble3(value[0], value[1], value[2]); }
inline double Length3(const ZevVector4& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

} // namespace zev_limits_helpers
