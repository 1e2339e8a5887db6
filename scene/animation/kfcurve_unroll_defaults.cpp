#include "scene/animation/kfcurve_unroll_defaults.h"

namespace {

double gPathThreshold = 0.25;
bool gTestPath = false;

} // namespace

double KFCurveGetUnrollPathThreshold()
{
    return gPathThreshold;
}

void KFCurveSetUnrollPathThreshold(double threshold)
{
    gPathThreshold = threshold;
}

bool KFCurveGetUnrollTestPath()
{
    return gTestPath;
}

void KFCurveSetUnrollTestPath(bool testPath)
{
    gTestPath = testPath;
}
