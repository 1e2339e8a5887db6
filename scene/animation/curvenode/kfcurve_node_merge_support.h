#pragma once

// What the layer merge and its refinement share: the channel nodes of a
// curve node and the cursors that find the layers' key times in order.

#include "scene/core/zev_array.h"
#include "scene/core/zev_time.h"

class KFCurve;
class KFCurveNode;

// The nodes that hold a node's channels in leaf order: the node itself
// when it has no children; otherwise the node (when it has a curve of its
// own) and then each child's channel nodes.
void KFCurveNodeCollectChannels(KFCurveNode* node, ZevArray<KFCurveNode*>& channels);

// The next key of one channel curve of one layer node.
struct KFCurveNodeKeyCursor {
    KFCurve* curve = nullptr;
    int next = 0;
    int channel = 0;
};

// A cursor for every channel of every node of the chain from base; a layer
// node of more than 4 channels gets none.
void KFCurveNodeMakeKeyCursors(KFCurveNode* base, ZevArray<KFCurveNodeKeyCursor>& cursors);

// The earliest key time after t over the cursors (plus infinity when none
// is left); channels, when given, become the channels keyed then, in
// channel order without repeats. Cursors only move forward.
ZevTime KFCurveNodeNextKeyTime(ZevTime t, ZevArray<KFCurveNodeKeyCursor>& cursors, ZevArray<int>* channels);
