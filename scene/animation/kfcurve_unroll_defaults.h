#pragma once

// Process-wide defaults of the unroll filters (this model's and the older
// curve-node model's): the path threshold (0.25 at start) and whether the
// path is tested (false at start). Filters read them when constructed or
// reset; the curve-node merge settings name the same two values (unroll
// quality and path test). Each value is read and written whole.

double KFCurveGetUnrollPathThreshold();
void KFCurveSetUnrollPathThreshold(double threshold);
bool KFCurveGetUnrollTestPath();
void KFCurveSetUnrollTestPath(bool testPath);
