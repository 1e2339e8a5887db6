#pragma once

// "Unroll Filter" on the older curve model: every key of the X, Y, Z curves
// of a rotation node takes the Euler equivalent closest to the key before
// it, so interpolation between keys takes the short way. Keys with a value
// that is not finite are left as they are and do not steer the others.

#include "scene/animation/filters/kfcurve_filter.h"

class ZevVector4;

class KFCurveFilterUnroll : public KFCurveFilter {
public:
    KFCurveFilterUnroll();

    // "Works only on rotation CurveNodes".
    bool Apply(KFCurve* curve) override;
    // Curves X, Y, Z in the filter's rotation order.
    bool Apply(KFCurve** curves, int count) override;
    // A rotation node (layer type 2) of three children with curves; its
    // rotation order becomes the filter's.
    bool Apply(KFCurveNode* node, bool recursive) override;
    // Quality and path test from the unroll defaults, all time, order XYZ.
    void Reset() override;

    double GetQuality() const { return mQuality; }
    void SetQuality(double quality) { mQuality = quality; }
    bool GetTestForPath() const { return mTestForPath; }
    void SetTestForPath(bool test) { mTestForPath = test; }
    int GetRotationOrder() const { return mRotationOrder; }
    void SetRotationOrder(int order) { mRotationOrder = order; }

    // The squared angle (degrees) of the rotation from a to b over their
    // squared Euler distance; 100 when the triples are (nearly) equal. With
    // the path test, a key whose cost is below the quality does not become
    // the reference of the next.
    double GetPathCost(const ZevVector4& a, const ZevVector4& b) const;

private:
    bool Unroll(KFCurveNode& node);
    // The keys of the node's X, Y, Z curves; over all time in the curves
    // themselves, where no node is needed.
    bool UnrollKeys(KFCurve* const* curves, KFCurveNode* node);

    double mQuality;
    bool mTestForPath;
    int mRotationOrder = 0;
};
