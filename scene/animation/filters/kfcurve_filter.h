#pragma once

// The base of the filters on the older curve model: objects that rewrite
// the keys of KFCurves inside a time span, given one curve, an array of
// curves or a curve node. A filter lives on its caller's stack, holds no
// curve between calls and reports the last failure in its status.

#include "scene/core/zev_status.h"
#include "scene/core/zev_time.h"

class KFCurve;
class KFCurveNode;

class KFCurveFilter {
public:
    // The name is not copied: it must outlive the filter.
    explicit KFCurveFilter(const char* name);
    virtual ~KFCurveFilter() = default;
    KFCurveFilter(const KFCurveFilter&) = delete;
    KFCurveFilter& operator=(const KFCurveFilter&) = delete;

    // True: the base asks nothing of the curve.
    virtual bool NeedsFiltering(KFCurve* curve);
    // Asks the one-curve form for every curve; true whatever they answer.
    virtual bool NeedsFiltering(KFCurve** curves, int count);
    // With recursive set, asks every child, then the node's own curve;
    // true whatever they answer.
    virtual bool NeedsFiltering(KFCurveNode* node, bool recursive);
    virtual bool Apply(KFCurve* curve) = 0;
    virtual bool Apply(KFCurve** curves, int count) = 0;
    virtual bool Apply(KFCurveNode* node, bool recursive) = 0;
    // All time again and an empty status; filters add their defaults.
    virtual void Reset();
    // Kept empty; no filter overrides it.
    virtual void ReservedHook() {}

    const char* GetName() const { return mName; }
    ZevTime GetStart() const { return mStart; }
    void SetStart(ZevTime start) { mStart = start; }
    ZevTime GetStop() const { return mStop; }
    void SetStop(ZevTime stop) { mStop = stop; }
    ZevStatus& GetStatus() { return mStatus; }
    const ZevStatus& GetStatus() const { return mStatus; }

    // The key at or before the span's start (never below 0); -1 without keys.
    int GetStartKey(KFCurve& curve) const;
    // The key at or before the span's stop (at most the last); -1 without keys.
    int GetStopKey(KFCurve& curve) const;

    // The open span every filter starts with.
    static ZevTime MinusInfinity() { return ZevTime(-ZevTime::kInfinite); }
    static ZevTime PlusInfinity() { return ZevTime(ZevTime::kInfinite); }

protected:
    // Code 1 with the message; answers false.
    bool Fail(const char* message);
    // The shapes most filters share: every curve of the array in order
    // through the one-curve form; the children (when recursive) and then
    // the node's own curve. Both answer true.
    bool ApplyEachCurve(KFCurve** curves, int count);
    bool ApplyNodeTree(KFCurveNode* node, bool recursive);

    ZevTime mStart;
    ZevTime mStop;

private:
    const char* mName;
    ZevStatus mStatus;
};
