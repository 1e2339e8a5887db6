#pragma once

// The map from 32-bit time-warp ids to the curve nodes that warp time, set
// by the ZEV 5/6 take conversion before curve nodes are stored or read.
// The pointer is held per thread: two threads reading files at once each
// see only the map they set.

#include <cstdint>

class KFCurveNode;
class ZevSortedPointerMap;

class KFCurveNodeTimeWarpRegistry {
public:
    // The map's key of an id: the id's 32 bits, unsigned.
    static uint64_t KeyOf(int32_t id) { return static_cast<uint64_t>(static_cast<uint32_t>(id)); }

    // Not owned; null unsets it.
    static void SetMap(ZevSortedPointerMap* map);
    static ZevSortedPointerMap* GetMap();
    // Null when no map is set or the id is absent.
    static KFCurveNode* FindNode(int32_t id);
    // False when no map is set or the node is absent.
    static bool FindId(const KFCurveNode* node, int32_t& id);
};
