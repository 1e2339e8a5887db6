/*
 * Tests and combines time spans that may run forward or backward. The direction is worked out from
 * the two ends on each call, so a span with equal ends counts as forward.
 */
#include "scene/core/zev_time_span.h"

#include <algorithm>

bool ZevTimeSpan::IsInside(const ZevTime& time) const
{
    if (IsBackward())
        return mStop <= time && time < mStart;
    return mStart <= time && time < mStop;
}

ZevTimeSpan ZevTimeSpan::Intersect(const ZevTimeSpan& other) const
{
    if (IsBackward() != other.IsBackward())
        return ZevTimeSpan();
    if (!IsBackward()) {
        const ZevTime start = std::max(mStart, other.mStart);
        const ZevTime stop = std::min(mStop, other.mStop);
        // Spans that only touch keep their common point: 0..10 and 10..20 give (10, 10).
        return start > stop ? ZevTimeSpan() : ZevTimeSpan(start, stop);
    }
    // Backward, the start is the upper end: (10, 2) and (8, 0) give (8, 2).
    const ZevTime start = std::min(mStart, other.mStart);
    const ZevTime stop = std::max(mStop, other.mStop);
    return start < stop ? ZevTimeSpan() : ZevTimeSpan(start, stop);
}

void ZevTimeSpan::UnionAssignment(const ZevTimeSpan& other, int direction)
{
    if (direction == 1) {
        mStart = std::min(mStart, other.mStart);
        mStop = std::max(mStop, other.mStop);
    } else {
        // Forward spans that do not meet come out backward: (0, 4) and (6, 9) give (6, 4).
        mStart = std::max(mStart, other.mStart);
        mStop = std::min(mStop, other.mStop);
    }
}
