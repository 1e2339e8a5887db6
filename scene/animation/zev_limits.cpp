/*
 * Moves the bound bits in and out in groups of three through the inline accessors, and clamps a
 * vector by the same mask.
 */
#include "scene/animation/zev_limits.h"

void ZevLimits::GetMinActive(bool& x, bool& y, bool& z) const
{
    x = GetMinXActive();
    y = GetMinYActive();
    z = GetMinZActive();
}

void ZevLimits::SetMinActive(bool x, bool y, bool z)
{
    SetMinXActive(x);
    SetMinYActive(y);
    SetMinZActive(z);
}

void ZevLimits::GetMaxActive(bool& x, bool& y, bool& z) const
{
    x = GetMaxXActive();
    y = GetMaxYActive();
    z = GetMaxZActive();
}

void ZevLimits::SetMaxActive(bool x, bool y, bool z)
{
    SetMaxXActive(x);
    SetMaxYActive(y);
    SetMaxZActive(z);
}

ZevDouble3 ZevLimits::Apply(const ZevDouble3& value) const
{
    ZevDouble3 result = value;
    if (!GetAnyMinMaxActive())
        return result;
    // Shifting by the axis picks its bit: for Z, 0x2 << 2 is 0x8 and 0x10 << 2 is 0x40. The
    // maximum is tested on the raised value, so it wins over a larger minimum: 1 with minimum 5
    // and maximum 3 becomes 5, then 3.
    for (int axis = 0; axis < 3; ++axis) {
        if ((mMask & (kMinX << axis)) && mMin[axis] > result[axis])
            result[axis] = mMin[axis];
        if ((mMask & (kMaxX << axis)) && result[axis] > mMax[axis])
            result[axis] = mMax[axis];
    }
    return result;
}
