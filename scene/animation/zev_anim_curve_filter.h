#pragma once

// The common base of the curve filters: objects that rewrite the keys of
// animation curves inside a time interval. A filter takes one curve, an
// array of curves, a curve node, an object within a stack or a whole
// stack; the larger inputs are broken down into an array of curves.
// Filters live on the caller's stack and hold no curve between calls.

#include "scene/core/zev_array.h"
#include "scene/core/zev_time.h"

class KFCurve;
class ZevAnimCurve;
class ZevAnimCurveNode;
class ZevAnimStack;
class ZevObject;
class ZevStatus;

class ZevAnimCurveFilter {
public:
    ZevAnimCurveFilter();
    virtual ~ZevAnimCurveFilter() = default;
    ZevAnimCurveFilter(const ZevAnimCurveFilter&) = default;
    ZevAnimCurveFilter& operator=(const ZevAnimCurveFilter&) = default;

    // The display name; null for the base.
    virtual const char* GetName() const;

    virtual bool NeedApply(ZevAnimCurve* curve, ZevStatus* status = nullptr);
    // True whatever the curve form answers; the status keeps the first
    // failure reported.
    virtual bool NeedApply(ZevAnimCurve** curves, int count, ZevStatus* status = nullptr);
    // False for a node that is not animated.
    virtual bool NeedApply(ZevAnimCurveNode* node, ZevStatus* status = nullptr);
    virtual bool NeedApply(ZevObject* object, ZevAnimStack* stack, ZevStatus* status = nullptr);
    virtual bool NeedApply(ZevAnimStack* stack, ZevStatus* status = nullptr);

    virtual bool Apply(ZevAnimCurve* curve, ZevStatus* status = nullptr) = 0;
    // True whatever the curve form answers; the status keeps the first
    // failure reported.
    virtual bool Apply(ZevAnimCurve** curves, int count, ZevStatus* status = nullptr);
    virtual bool Apply(ZevAnimCurveNode* node, ZevStatus* status = nullptr);
    virtual bool Apply(ZevObject* object, ZevAnimStack* stack, ZevStatus* status = nullptr);
    virtual bool Apply(ZevAnimStack* stack, ZevStatus* status = nullptr);

    // The whole time line again.
    virtual void Reset();

    ZevTime GetStartTime() const { return mStart; }
    void SetStartTime(ZevTime start) { mStart = start; }
    ZevTime GetStopTime() const { return mStop; }
    void SetStopTime(ZevTime stop) { mStop = stop; }

    // The first key at or before the interval's start (at least 0), -1
    // without keys.
    int GetStartKey(ZevAnimCurve& curve) const;
    // The first key at or after the interval's stop (at most the last),
    // -1 without keys.
    int GetStopKey(ZevAnimCurve& curve) const;
    // The key storages of the non-null curves; nothing when an array is null.
    static void GetKFCurves(ZevAnimCurve** curves, int count, KFCurve** out, int& outCount);

protected:
    // Sets a given status to code 1 with the message; answers false.
    static bool Fail(ZevStatus* status, const char* message);

    // The curves of every channel of the node, in channel order; false
    // (nothing collected) when it is not animated.
    static bool CollectNodeCurves(ZevAnimCurveNode* node, ZevArray<ZevAnimCurve*>& curves);
    // The curves animating the object in the stack, or every curve of the
    // stack without an object; false for a null stack.
    static bool CollectStackCurves(ZevObject* object, ZevAnimStack* stack, ZevArray<ZevAnimCurve*>& curves);

    ZevTime mStart;
    ZevTime mStop;
};
