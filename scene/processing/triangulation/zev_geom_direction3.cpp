/*
 * Brings directions and points to unit length. The 3D types share ZevGeomNormalizeComponents,
 * which works in double and zeroes the components on failure, while the planar points keep their
 * value on failure. For a direction the outcome is stored in its valid flag; for a point it is
 * only returned.
 */
#include "scene/processing/triangulation/zev_geom_direction3.h"

#include "scene/processing/triangulation/zev_geom_tolerance.h"

#include <algorithm>
#include <cmath>

bool ZevGeomNormalizeComponents(double& x, double& y, double& z)
{
    double squared = x * x + y * y + z * z;
    if (std::isinf(squared) && std::isfinite(x) && std::isfinite(y) && std::isfinite(z)) {
        // Large but finite: bring the components near 1 before squaring.
        const double largest = std::max({std::fabs(x), std::fabs(y), std::fabs(z)});
        // Dividing by the largest magnitude leaves the squared length between 1 and 3. For (3e200,
        // 4e200, 0) this gives (0.75, 1, 0), length 1.25, and finally (0.6, 0.8, 0).
        x /= largest;
        y /= largest;
        z /= largest;
        squared = x * x + y * y + z * z;
    }
    // A NaN fails the first test and an infinite component the second, so both end as zero.
    if (squared > ZevGeomTolerance::SquaredLengthFloor() && std::isfinite(squared)) {
        const double length = std::sqrt(squared);
        x /= length;
        y /= length;
        z /= length;
        return true;
    }
    x = y = z = 0.0;
    return false;
}

void ZevGeomDirection3::Make(double xValue, double yValue, double zValue)
{
    x = xValue;
    y = yValue;
    z = zValue;
    valid = ZevGeomNormalizeComponents(x, y, z);
}

bool ZevGeomDirection3::Normalize()
{
    valid = ZevGeomNormalizeComponents(x, y, z);
    return valid;
}

ZevGeomDirection3 ZevGeomDirection3::Reversed() const
{
    // Filled field by field, as the constructor from components would normalise again and
    // recompute the flag.
    ZevGeomDirection3 reversed;
    reversed.x = -x;
    reversed.y = -y;
    reversed.z = -z;
    reversed.valid = valid;
    return reversed;
}

template <typename Scalar>
bool ZevGeomSpatialPoint<Scalar>::Normalize()
{
    double wideX = x;
    double wideY = y;
    double wideZ = z;
    const bool valid = ZevGeomNormalizeComponents(wideX, wideY, wideZ);
    Set(static_cast<Scalar>(wideX), static_cast<Scalar>(wideY), static_cast<Scalar>(wideZ));
    return valid;
}

// The 2D rule: below the length 1e-12 (or not finite) nothing changes.
template <typename Scalar>
bool ZevGeomPlanarPoint<Scalar>::Normalize()
{
    // Widened before multiplying, so large float components do not overflow when squared.
    const double length = std::sqrt(static_cast<double>(x) * x + static_cast<double>(y) * y);
    if (!(length >= ZevGeomTolerance::Zero()) || !std::isfinite(length))
        return false;
    x = static_cast<Scalar>(x / length);
    y = static_cast<Scalar>(y / length);
    return true;
}

// Normalize is defined only in this source file, so each scalar type in use needs its
// instantiation here, after the definitions.
template struct ZevGeomSpatialPoint<double>;
template struct ZevGeomSpatialPoint<float>;
template struct ZevGeomPlanarPoint<double>;
template struct ZevGeomPlanarPoint<float>;
