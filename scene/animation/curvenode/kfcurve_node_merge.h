#pragma once

// The records the layer merge of KFCurveNode takes (options, and a span
// with its sampling period), its flag bits, and the steps that follow a
// merge when ZEV 5 and 6 animation is converted.

#include "scene/core/zev_time.h"

#include <cstdint>

class KFCurveNode;

// What MergeLayers does with the sampled result and the other layers.
struct KFCurveNodeMergeFlag {
    // Remove the listed layers (the base's keys are cleared instead).
    static constexpr uint32_t RemoveLayers = 2;
    // Give the other layers their neutral value over the span.
    static constexpr uint32_t NeutralizeLayers = 4;
    // Replace the target layer's keys over the span by the result's.
    static constexpr uint32_t MergeIntoTarget = 8;
    // Replace the target layer's curves by the result curves.
    static constexpr uint32_t ReplaceTarget = 16;
};

struct KFCurveNodeMergeOptions {
    KFCurveNodeMergeOptions();

    // Also sample at every key time of the layers and just before and
    // after it, giving curves keyed only where the layers are.
    bool keyBased = false;
    // Make the key-time curve's tangents follow the sampled curve.
    bool fixTangents = true;
    // Derivative tolerance of the tangent fix and the refinement.
    double tolerance = 1.0;
    // Distance of the extra samples around a key time.
    ZevTime offset;
    // Insert keys where the key-time curve strays from the sampled one.
    bool refine = true;
    // Value difference that makes the refinement insert a key.
    double valueTolerance = 0.25;
    // The refinement fixes the tangents of the keys it inserts.
    int fixTangentsOnInsert = 1;
    // Sub-intervals per refinement step.
    int subdivisions = 2;
    // With key-based sampling, deliver the regularly sampled curves.
    bool keepSamples = true;
};

// A merge's span, its sampling period and its options.
struct KFCurveNodeMergeSpan {
    KFCurveNodeMergeSpan();

    ZevTime start;
    ZevTime stop;
    ZevTime period;
    KFCurveNodeMergeOptions options;
};

// After a merge, the rotation filter the merge settings name (1 gimbal
// killer, 2 unroll, anything else none) over [start, stop], applied to
// the node recursively.
void KFCurveNodeFilterRotationAfterMerge(KFCurveNode* node, ZevTime start, ZevTime stop);
// After a merge, the constant key reducer with the merge settings' keep
// one key and tolerances over [start, stop], applied recursively.
void KFCurveNodeReduceKeysAfterMerge(KFCurveNode* node, ZevTime start, ZevTime stop);
