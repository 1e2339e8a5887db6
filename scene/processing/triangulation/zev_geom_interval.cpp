/*
 * Grows, combines and measures closed ranges in which the unset state stands for everything. Apart
 * from IsWithin, the members settle that state first, since the shared axis rules they hand over
 * to work on plain ends.
 */
#include "scene/processing/triangulation/zev_geom_interval.h"

#include "scene/processing/triangulation/zev_geom_axis_rules.h"

#include <cmath>

void ZevGeomInterval::Extend(double value)
{
    if (IsUnset())
        return;
    if (value < low)
        low = value;
    if (value > high)
        high = value;
}

void ZevGeomInterval::Union(const ZevGeomInterval& other)
{
    if (other.IsUnset()) {
        *this = ZevGeomInterval();
        return;
    }
    // An unset interval already covers everything and must not shrink to the other one.
    if (IsUnset())
        return;
    low = std::min(low, other.low);
    high = std::max(high, other.high);
}

bool ZevGeomInterval::Contains(double value, double tolerance) const
{
    return IsUnset() || ZevGeomAxisContains(low, high, value, tolerance);
}

bool ZevGeomInterval::Contains(const ZevGeomInterval& other, double tolerance) const
{
    // This test has to come first: an unset interval contains even another unset one.
    if (IsUnset())
        return true;
    if (other.IsUnset())
        return false;
    return ZevGeomAxisContainsRange(low, high, other.low, other.high, tolerance);
}

bool ZevGeomInterval::Overlaps(const ZevGeomInterval& other, double tolerance) const
{
    if (IsUnset() || other.IsUnset())
        return true;
    return !ZevGeomAxisSeparated(low, high, other.low, other.high, tolerance);
}

bool ZevGeomInterval::IsWithin(const ZevGeomInterval& other, double tolerance) const
{
    // Raw ends are compared, so two default unset intervals agree for a positive tolerance.
    return std::fabs(low - other.low) < tolerance && std::fabs(high - other.high) < tolerance;
}

double ZevGeomInterval::Distance(double value) const
{
    return IsUnset() ? 0.0 : ZevGeomAxisDistance(low, high, value);
}

double ZevGeomInterval::Gap(const ZevGeomInterval& other) const
{
    if (IsUnset() || other.IsUnset())
        return 0.0;
    return ZevGeomAxisGap(low, high, other.low, other.high);
}
