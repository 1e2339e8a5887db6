#pragma once

// The process-wide settings of the curve-node layer merge and of the steps
// after it. Nothing in the system changes the defaults; readers and
// writers may from any thread, so each value is read and written whole.
// The unroll quality and path test are the unroll filters' defaults
// (kfcurve_unroll_defaults.h) and the TCB switch is KFCurve's
// (KFCurveTCBLeftFromRight): one value each.

#include "scene/core/zev_time.h"

class KFCurveNodeMergeSettings {
public:
    // The rotation filters the post-merge step can run.
    static constexpr int kNoRotationFilter = 0;
    static constexpr int kGimbleKiller = 1;
    static constexpr int kUnroll = 2;
    // The switches kept for nothing in particular.
    static constexpr int kFurtherSwitchCount = 4;

    // 1/30 s.
    static ZevTime GetMergePeriod();
    static void SetMergePeriod(ZevTime period);
    // 2: unroll.
    static int GetRotationFilterAfterMerge();
    static void SetRotationFilterAfterMerge(int filter);
    // true.
    static bool GetReduceKeysAfterMerge();
    static void SetReduceKeysAfterMerge(bool reduce);
    // 0.25.
    static double GetUnrollQuality();
    static void SetUnrollQuality(double quality);
    // false.
    static bool GetUnrollPathTest();
    static void SetUnrollPathTest(bool test);
    // true.
    static bool GetKeepOneKey();
    static void SetKeepOneKey(bool keep);
    // 5e-13, 0.0005, 5e-13, 5e-13.
    static double GetTranslationTolerance();
    static void SetTranslationTolerance(double tolerance);
    static double GetRotationTolerance();
    static void SetRotationTolerance(double tolerance);
    static double GetScalingTolerance();
    static void SetScalingTolerance(double tolerance);
    static double GetOtherTolerance();
    static void SetOtherTolerance(double tolerance);
    // false.
    static bool GetTCBDerivativeSwitch();
    static void SetTCBDerivativeSwitch(bool on);
    // Index 0..3: true, true, false, false; false outside.
    static bool GetFurtherSwitch(int index);
    static void SetFurtherSwitch(int index, bool on);
};
