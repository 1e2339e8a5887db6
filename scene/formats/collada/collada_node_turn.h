#pragma once

// Cameras and lights point along other axes in COLLADA than in a scene: a
// turn in the node's post-rotation maps one onto the other. The writer
// turns such nodes for the write and puts them back after it; the reader
// takes the turn off again on what it read.

#include "scene/animation/zev_limits.h"
#include "scene/core/zev_vector.h"

class ZevNode;

// The post-rotation (Euler XYZ, degrees) that turns by turn after post, so
// that a node's local rotation ends by undoing the turn first. A zero post
// gives the turn itself.
ZevVector4 ColladaTurnPostRotation(const ZevVector4& turn, const ZevVector4& post);

// What a turn changes on a node, to put back after the write.
struct ColladaTurnedNode {
    ZevNode* node = nullptr;
    ZevVector4 turn;
    int set = 0;
    ZevVector4 preRotation;
    ZevVector4 postRotation;
    int rotationOrder = 0;
    bool rotationActive = false;
    bool limitsOnly = false;
    ZevLimits rotationLimits;
};

// Turns the node in the given pivot set. Pre- and post-rotation and the
// rotation order count only while rotation is active and not kept for
// limits, so a node whose do not gets a plain rotation space holding just
// the turn; rotation limits that did not apply stay off meanwhile.
ColladaTurnedNode ColladaTurnNode(ZevNode* node, const ZevVector4& turn, int set);

// Puts back everything the turn changed.
void ColladaRestoreTurnedNode(const ColladaTurnedNode& turned);

