#pragma once

// Scoped modification bracket: callbacks see one gathered event for every
// change made while it is open.

#include "scene/animation/kfcurve.h"

class KFCurveBracket {
public:
    explicit KFCurveBracket(KFCurve& curve) : mCurve(curve) { mCurve.KeyModifyBegin(); }
    ~KFCurveBracket() { mCurve.KeyModifyEnd(); }
    KFCurveBracket(const KFCurveBracket&) = delete;
    KFCurveBracket& operator=(const KFCurveBracket&) = delete;

private:
    KFCurve& mCurve;
};
