#pragma once

// The one-dimensional rules that intervals and boxes share, on one axis
// given as (lo, hi). They do not look at the unset state: an interval or a
// box decides that first, as a whole, and then applies these per axis.

#include <algorithm>

// lo - t <= value <= hi + t.
inline bool ZevGeomAxisContains(double lo, double hi, double value, double tolerance)
{
    return lo - tolerance <= value && value <= hi + tolerance;
}

// [otherLo, otherHi] inside [lo - t, hi + t].
inline bool ZevGeomAxisContainsRange(double lo, double hi, double otherLo, double otherHi, double tolerance)
{
    return otherLo >= lo - tolerance && otherHi <= hi + tolerance;
}

// The other range ends at or before lo - t, or starts at or after hi + t.
inline bool ZevGeomAxisSeparated(double lo, double hi, double otherLo, double otherHi, double tolerance)
{
    return otherHi <= lo - tolerance || otherLo >= hi + tolerance;
}

// How far the value lies outside [lo, hi]; 0 inside.
inline double ZevGeomAxisDistance(double lo, double hi, double value)
{
    if (value < lo)
        return lo - value;
    if (value > hi)
        return value - hi;
    return 0.0;
}

// The empty stretch between two ranges; 0 when they overlap or touch.
inline double ZevGeomAxisGap(double lo, double hi, double otherLo, double otherHi)
{
    const double gap = lo < otherLo ? otherLo - hi : lo - otherHi;
    return gap > 0.0 ? gap : 0.0;
}

// Intersection that tolerates a small gap: the overlap when the ranges
// overlap, the gap itself (low end first) when it is narrower than the
// tolerance, (0, 0) when it is wider.
inline void ZevGeomAxisIntersectWithin(double lo, double hi, double otherLo, double otherHi, double tolerance,
                                       double& resultLo, double& resultHi)
{
    const double low = std::max(lo, otherLo);
    const double high = std::min(hi, otherHi);
    if (low <= high) {
        resultLo = low;
        resultHi = high;
    } else if (low - high < tolerance) {
        resultLo = high;
        resultHi = low;
    } else {
        resultLo = resultHi = 0.0;
    }
}
