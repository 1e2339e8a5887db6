#pragma once

#include "scene/core/zev_time.h"

// A start and a stop time; a stop below the start runs backwards.
class ZevTimeSpan {
public:
    ZevTimeSpan() = default;
    ZevTimeSpan(const ZevTime& start, const ZevTime& stop) : mStart(start), mStop(stop) {}

    void Set(const ZevTime& start, const ZevTime& stop)
    {
        mStart = start;
        mStop = stop;
    }
    void SetStart(const ZevTime& start) { mStart = start; }
    void SetStop(const ZevTime& stop) { mStop = stop; }
    const ZevTime& GetStart() const { return mStart; }
    const ZevTime& GetStop() const { return mStop; }
    // Stop minus start (negative for a backward span).
    ZevTime GetDuration() const { return mStop - mStart; }
    bool IsBackward() const { return mStop < mStart; }

    // Start included, stop excluded, in either direction.
    bool IsInside(const ZevTime& time) const;
    // The common part of two spans running the same way; (0, 0) when they
    // run opposite ways or do not meet.
    ZevTimeSpan Intersect(const ZevTimeSpan& other) const;
    // Direction 1 widens to cover both spans; any other narrows to the
    // common part without checking that it exists.
    void UnionAssignment(const ZevTimeSpan& other, int direction = 1);

    bool operator==(const ZevTimeSpan& other) const { return mStart == other.mStart && mStop == other.mStop; }
    bool operator!=(const ZevTimeSpan& other) const { return !(*this == other); }

private:
    ZevTime mStart;
    ZevTime mStop;
};
