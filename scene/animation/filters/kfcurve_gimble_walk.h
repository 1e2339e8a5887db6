#pragma once

// The walk both gimbal-flip filters share (the older one on a rotation
// KFCurveNode, the newer one on the KFCurves behind its animation curves),
// and the write-back of its result curves into the input curves.

#include "scene/core/zev_time.h"

class KFCurve;

struct KFCurveGimbleWalk {
    // Squared Euclidean distance of two Euler triples (degrees) from which
    // keys are inserted between them: about 8.66 degrees.
    static constexpr double kThreshold = 75.0;
    // No key is inserted closer than this to the key before (seconds).
    static constexpr double kShortestStep = 1.0 / 1200.0;
    // Result key buffers grow by this many keys.
    static constexpr int kKeyBufferGrowth = 250;

    // The span, Euler order and whether the curves are synchronised first.
    ZevTime start;
    ZevTime stop;
    int rotationOrder = 0;
    bool synchronizeFirst = true;
    // The stop key is the key at or after the stop (newer model) instead
    // of the key at or before it.
    bool stopKeyAtOrAfter = false;

    // From the start key of curve X on, every key's Euler triple becomes the
    // equivalent closest to the key before, and keys interpolated in
    // quaternion space are inserted where consecutive triples are still far
    // apart. curves are X, Y, Z and, for count 4, a fourth curve that
    // follows with its own values. results receive count new curves (the
    // caller destroys them); false, none made, when X has no keys.
    bool Run(KFCurve* const* curves, int count, KFCurve** results) const;
    // Run, then the results replace the curves' keys inside [start, stop]
    // (KFCurveReplaceRotationKeys with the layer type). False when X has
    // no keys.
    bool Apply(KFCurve* const* curves, int count, int layerType) const;
};

// Replaces the keys of the targets inside [start, stop] by the sources':
// layer type 2 keeps Euler continuity at the span's ends (three curves),
// layer type 4 keeps the quaternion norms (four curves), any other type
// replaces each curve plainly.
void KFCurveReplaceRotationKeys(KFCurve* const* targets, KFCurve* const* sources, int count, int layerType,
                                int rotationOrder, ZevTime start, ZevTime stop);
