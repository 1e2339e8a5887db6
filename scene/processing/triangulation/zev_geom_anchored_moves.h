#pragma once

// The translate and reverse families of the values that hang on an anchor
// point and a direction (lines, planes, frames), one rule each: the anchor
// moves while the other fields are copied; the direction turns round with
// its validity kept.

#include "scene/processing/triangulation/zev_geom_direction3.h"

template <typename Value, ZevGeomPoint3 Value::*Anchor>
Value ZevGeomMovedAnchor(const Value& value, const ZevGeomPoint3& offset)
{
    Value moved = value;
    moved.*Anchor = value.*Anchor + offset;
    return moved;
}

template <typename Value, ZevGeomDirection3 Value::*Direction>
Value ZevGeomReversedDirection(const Value& value)
{
    Value reversed = value;
    reversed.*Direction = (value.*Direction).Reversed();
    return reversed;
}
