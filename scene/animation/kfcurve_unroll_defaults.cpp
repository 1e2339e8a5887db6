#include "scene/animation/kfcurve_unroll_defaults.h"

#include <atomic>

namespace {

// Constant-initialised, and read whole: readers on several threads may
// construct filters at once.
std::atomic<double> gPathThreshold{0.25};
std::atomic<bool> gTestPath{false};

} // namespace

double KFCurveGetUnrollPathThreshold()
{
    return gPathThreshold.load(std::memory_order_relaxed);
}

void KFCurveSetUnrollPathThreshold(double threshold)
{
    gPathThreshold.store(threshold, std::memory_order_relaxed);
}

bool KFCurveGetUnrollTestPath()
{
    return gTestPath.load(std::memory_order_relaxed);
}

void KFCurveSetUnrollTestPath(bool testPath)
{
    gTestPath.store(testPath, std::memory_order_relaxed);
}
