/*
 * Splits a pose's entries into a kept and a moved group, gives the moved ones new global matrices,
 * then writes both groups back and reconnects "Nodes" to match. With entries A, B, C, D and A and
 * C flagged, the result is B, D, C, A.
 */
#include "scene/model/zev_pose.h"

#include "scene/model/zev_node.h"

void ZevPose::PremultiplyAndMoveToEnd(const ZevArray<bool>& flagged, const ZevMatrix& factor)
{
    // The loop reads mNode straight from the entries, so stale nodes must be replaced first.
    RefreshNodes();
    const int count = mEntries.GetCount();
    ZevArray<ZevPoseInfo*> kept;
    ZevArray<ZevPoseInfo*> moved;
    kept.Reserve(count);
    moved.Reserve(count);
    bool any = false;
    for (int i = 0; i < count; ++i) {
        ZevPoseInfo* entry = mEntries[i];
        // An entry without a node stays where it is: adding it again would
        // lose it.
        const bool move = i < flagged.GetCount() && flagged[i] && entry->mNode;
        if (move)
            any = true;
        (move ? moved : kept).Add(entry);
    }
    if (!any)
        return;
    for (int i = moved.GetCount() - 1; i >= 0; --i) {
        ZevPoseInfo* entry = moved[i];
        entry->mMatrix = factor * entry->mMatrix;
        entry->mMatrixIsLocal = false;
        kept.Add(entry);
    }
    for (int i = 0; i < count; ++i)
        mEntries[i] = kept[i];
    ForgetNodeIndex();
    Nodes.DisconnectAllSrcObject();
    for (ZevPoseInfo* entry : mEntries) {
        if (entry->mNode)
            Nodes.ConnectSrcObject(entry->mNode);
    }
}
