/*
 * Keeps one map pointer per thread and answers lookups both ways, id to node by key and node to id
 * by scanning.
 */
#include "scene/animation/curvenode/kfcurve_node_time_warp_registry.h"

#include "scene/core/zev_sorted_map.h"

namespace {

// Per thread: readers converting files on two threads each keep their own.
thread_local ZevSortedPointerMap* tTimeWarpMap = nullptr;

} // namespace

void KFCurveNodeTimeWarpRegistry::SetMap(ZevSortedPointerMap* map) { tTimeWarpMap = map; }

ZevSortedPointerMap* KFCurveNodeTimeWarpRegistry::GetMap() { return tTimeWarpMap; }

KFCurveNode* KFCurveNodeTimeWarpRegistry::FindNode(int32_t id)
{
    if (!tTimeWarpMap)
        return nullptr;
    return static_cast<KFCurveNode*>(tTimeWarpMap->Find(KeyOf(id)));
}

bool KFCurveNodeTimeWarpRegistry::FindId(const KFCurveNode* node, int32_t& id)
{
    if (!tTimeWarpMap || !node)
        return false;
    // A linear scan: the first entry holding the node wins, and id stays untouched when none does.
    for (int i = 0; i < tTimeWarpMap->GetCount(); ++i) {
        uint64_t key = 0;
        if (tTimeWarpMap->GetAt(i, &key) == node) {
            // Undoes KeyOf: key 0xFFFFFFFF gives back id -1.
            id = static_cast<int32_t>(static_cast<uint32_t>(key));
            return true;
        }
    }
    return false;
}
