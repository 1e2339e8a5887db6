#pragma once

// Gives KFCurves the same key times: wherever one of them has a key inside
// the span, every one gets a key there holding its own value. Rotation
// filters need it before they treat X, Y and Z keys as one Euler triple.
// At most 20 curves at a time.

#include "scene/animation/filters/kfcurve_filter.h"

class KFCurveFilterKeySynchronizer : public KFCurveFilter {
public:
    static constexpr int kMaxCurves = 20;

    KFCurveFilterKeySynchronizer();

    // A single curve is always in step with itself.
    bool NeedsFiltering(KFCurve* curve) override;
    // True when the key counts or key times differ (null curves count as
    // keyless); more than 20 curves are refused.
    bool NeedsFiltering(KFCurve** curves, int count) override;
    // The children's curves (null for a child without one).
    bool NeedsFiltering(KFCurveNode* node, bool recursive) override;
    // Nothing to synchronise: "No keys were changed by filter".
    bool Apply(KFCurve* curve) override;
    bool Apply(KFCurve** curves, int count) override;
    bool Apply(KFCurveNode* node, bool recursive) override;

private:
    // False, with the refusal in the status, above 20 curves.
    bool CheckCurveCount(int count);
    // The children's curves in child order (none for a null node); false
    // above 20 children.
    bool ChildCurves(KFCurveNode* node, KFCurve** curves, int& count);
};
