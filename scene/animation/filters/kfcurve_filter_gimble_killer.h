#pragma once

// "Gimble Killer" on the older curve model: the X, Y, Z curves of a
// rotation node lose their gimbal flips. Each key's Euler triple becomes
// the equivalent closest to the key before, and keys interpolated in
// quaternion space are inserted where consecutive triples are still far
// apart (kfcurve_gimble_walk.h).

#include "scene/animation/filters/kfcurve_filter.h"

class KFCurveFilterGimbleKiller : public KFCurveFilter {
public:
    KFCurveFilterGimbleKiller();

    // "Need 3 KFCurve to apply a gimble killer filter".
    bool Apply(KFCurve* curve) override;
    // Curves X, Y, Z, read in rotation order XYZ.
    bool Apply(KFCurve** curves, int count) override;
    // A rotation node (layer type 2) with three children; its children
    // named "X", "Y" and "Z" are the curves and its rotation order is used.
    bool Apply(KFCurveNode* node, bool recursive) override;
    void Reset() override;

    bool GetSynchronizeFirst() const { return mSynchronizeFirst; }
    void SetSynchronizeFirst(bool synchronize) { mSynchronizeFirst = synchronize; }

private:
    bool mSynchronizeFirst = true;
};
