#pragma once

// Removes the bad polygons (fewer than three corners, a corner without a
// control point, a control point twice) of every mesh in a node tree.

#include "scene/core/zev_array.h"

class ZevNode;

// Depth first from the node, children in order. A mesh that lost polygons
// is destroyed when none is left or one still has fewer than three
// corners, and its node is listed (when a list is given) either way.
// Meshes without bad polygons are left alone. Each node is visited once,
// so a graph that loops ends. Answers the node's child count.
int RemoveBadPolygonsInTree(ZevNode* node, ZevArray<ZevNode*>* nodes = nullptr);
