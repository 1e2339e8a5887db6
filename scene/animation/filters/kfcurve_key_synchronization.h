#pragma once

// The key synchronisation both synchroniser filters share (the older one on
// KFCurves, the newer one on the KFCurves behind its animation curves).

#include "scene/core/zev_time.h"

class KFCurve;

enum class KFCurveKeySync {
    Synchronized,
    CountsDiffer,
    TimesDiffer,
};

// How the key times of the curves compare with curve 0's; a null curve
// counts as a curve without keys.
KFCurveKeySync KFCurveCompareKeyTimes(KFCurve* const* curves, int count);

// Wherever any curve has a key inside [start, stop], every curve gets a key
// there holding the value it had before (keys already there are kept as
// they are; new keys are cubic with automatic tangents). The search starts
// one tick before start and ends once a key time reaches stop. Null curves
// are passed over. Runs in time linear in the number of keys.
void KFCurveSynchronizeKeys(KFCurve* const* curves, int count, ZevTime start, ZevTime stop);
