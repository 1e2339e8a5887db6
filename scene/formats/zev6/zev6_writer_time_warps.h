#pragma once

// The time warps of the take being written: key in the scene's time-warp
// set to a curve node over the warp's curve. While a take is written this
// is the map curve nodes are stored against, so channels name their warps.

#include "scene/core/zev_sorted_map.h"

#include <cstdint>

class KFCurveNode;

class Zev6WriterTimeWarps {
public:
    Zev6WriterTimeWarps() = default;
    ~Zev6WriterTimeWarps() { Clear(); }
    Zev6WriterTimeWarps(const Zev6WriterTimeWarps&) = delete;
    Zev6WriterTimeWarps& operator=(const Zev6WriterTimeWarps&) = delete;

    // Takes the node; false (the node destroyed) when the key is taken.
    bool Add(uint64_t key, KFCurveNode* node);
    // Stops curve-node storage from using the map, destroys the nodes.
    void Clear();
    // Makes the map the one curve-node storage uses.
    void Activate();
    ZevSortedPointerMap& Map() { return mMap; }

private:
    ZevSortedPointerMap mMap{20};
};
