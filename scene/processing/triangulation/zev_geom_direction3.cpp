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
        x /= largest;
        y /= largest;
        z /= largest;
        squared = x * x + y * y + z * z;
    }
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
    ZevGeomDirection3 reversed;
    reversed.x = -x;
    reversed.y = -y;
    reversed.z = -z;
    reversed.valid = valid;
    return reversed;
}

bool ZevGeomPoint3::Normalize() { return ZevGeomNormalizeComponents(x, y, z); }

bool ZevGeomPoint3f::Normalize()
{
    double wideX = x;
    double wideY = y;
    double wideZ = z;
    const bool valid = ZevGeomNormalizeComponents(wideX, wideY, wideZ);
    Set(static_cast<float>(wideX), static_cast<float>(wideY), static_cast<float>(wideZ));
    return valid;
}

namespace {

// The 2D rule: below the length 1e-12 (or not finite) nothing changes.
template <typename Point2>
bool NormalizePlanarPoint(Point2& point)
{
    const double length = std::sqrt(static_cast<double>(point.x) * point.x + static_cast<double>(point.y) * point.y);
    if (!(length >= ZevGeomTolerance::Zero()) || !std::isfinite(length))
        return false;
    point.x = static_cast<decltype(point.x)>(point.x / length);
    point.y = static_cast<decltype(point.y)>(point.y / length);
    return true;
}

} // namespace

bool ZevGeomPoint2::Normalize() { return NormalizePlanarPoint(*this); }

bool ZevGeomPoint2f::Normalize() { return NormalizePlanarPoint(*this); }
