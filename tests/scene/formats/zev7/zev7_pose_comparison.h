/*
 * Compares the poses, selection nodes and selection sets of two scenes and appends one line of
 * text for each difference it finds, so an unchanged list means a match. Objects are paired by
 * their position among the sources of each scene's root property, one class after another, and
 * each pair goes to the comparison for its class. Where a count or a name differs, the rest of
 * that class or pair is skipped, as later indices would no longer belong together. Objects
 * referred to are compared by name, because the two scenes hold separate objects.
 */
#pragma once

// The pose and selection part of a ZEV 7 round trip's scene comparison:
// bind and rest poses (kind, entries with node names, matrices and local
// flags), selection nodes (selected object, in-set flag, index lists) and
// selection sets (members by name), each in connection order.

#include "scene/core/zev_connection_criteria.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_pose.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_selection.h"

#include <string>
#include <vector>

// A missing object gets a text of its own, so two missing references compare as equal and the
// messages need no null check.
inline std::string Zev7PoseObjectName(const ZevObject* object) { return object ? object->GetName() : "(none)"; }

inline void Zev7ComparePose(ZevPose& a, ZevPose& b, std::vector<std::string>& differences)
{
    const std::string path = std::string("pose ") + a.GetName();
    // The loop below runs over the entries of the first pose and uses the same index on the
    // second, so it may start only when both counts agree.
    if (a.GetPoseType() != b.GetPoseType() || a.GetCount() != b.GetCount()) {
        differences.push_back(path + ": kind or entry count " + std::to_string(b.GetCount()));
        return;
    }
    for (int i = 0; i < a.GetCount(); ++i) {
        const std::string at = path + " entry " + std::to_string(i);
        if (Zev7PoseObjectName(a.GetNode(i)) != Zev7PoseObjectName(b.GetNode(i)))
            differences.push_back(at + ": node " + Zev7PoseObjectName(b.GetNode(i)));
        if (a.IsLocalMatrix(i) != b.IsLocalMatrix(i))
            differences.push_back(at + ": local");
        // The sixteen cells are visited row by row: v = 6 is row 1, column 2. The values must
        // match exactly, without a tolerance, and the loop stops at the first mismatch so that a
        // matrix is reported once.
        for (int v = 0; v < 16; ++v) {
            if (a.GetMatrix(i).Get(v / 4, v % 4) != b.GetMatrix(i).Get(v / 4, v % 4)) {
                differences.push_back(at + ": matrix");
                break;
            }
        }
    }
}

inline void Zev7CompareSelectionNode(const ZevSelectionNode& a, const ZevSelectionNode& b,
                                     std::vector<std::string>& differences)
{
    const std::string path = std::string("selection node ") + a.GetName();
    if (Zev7PoseObjectName(a.GetSelected()) != Zev7PoseObjectName(b.GetSelected()))
        differences.push_back(path + ": selects " + Zev7PoseObjectName(b.GetSelected()));
    if (a.mIsTheNodeInSet != b.mIsTheNodeInSet)
        differences.push_back(path + ": in set");
    for (int list = 0; list < ZevSelectionNode::kIndexListCount; ++list) {
        const auto which = static_cast<ZevSelectionNode::IndexList>(list);
        const ZevArray<int>& ours = a.GetIndices(which);
        const ZevArray<int>& theirs = b.GetIndices(which);
        // Different lengths leave the flag false, which keeps the loop from starting and from
        // indexing past the shorter list. Order counts: 3, 1 does not match 1, 3.
        bool same = ours.GetCount() == theirs.GetCount();
        for (int i = 0; same && i < ours.GetCount(); ++i)
            same = ours[i] == theirs[i];
        if (!same)
            differences.push_back(path + ": index list " + std::to_string(list));
    }
}

inline void Zev7ComparePosesAndSelections(const ZevScene& expected, const ZevScene& actual,
                                          std::vector<std::string>& differences)
{
    const ZevProperty& ours = expected.GetRootProperty();
    const ZevProperty& theirs = actual.GetRootProperty();
    for (const ZevClassId& classId : {ZevPose::ClassId, ZevSelectionNode::ClassId, ZevSelectionSet::ClassId}) {
        const ZevCriteria criteria = ZevCriteria::ObjectType(classId);
        const int count = ours.GetSrcObjectCount(criteria);
        // With different counts the positions no longer pair up, and an index valid in one scene
        // could be past the end in the other.
        if (count != theirs.GetSrcObjectCount(criteria)) {
            differences.push_back(std::string(classId.GetName()) + " count " +
                                  std::to_string(theirs.GetSrcObjectCount(criteria)));
            continue;
        }
        for (int i = 0; i < count; ++i) {
            ZevObject* a = ours.GetSrcObject(criteria, i);
            ZevObject* b = theirs.GetSrcObject(criteria, i);
            if (std::string(a->GetName()) != b->GetName()) {
                differences.push_back(std::string(classId.GetName()) + " " + a->GetName() + ": name " + b->GetName());
                continue;
            }
            if (ZevPose* pose = ZevPose::Cast(a)) {
                // Both objects were fetched with the same class criterion, so the second one is
                // cast to the class found for the first and used without a check.
                Zev7ComparePose(*pose, *ZevPose::Cast(b), differences);
            } else if (const ZevSelectionNode* node = ZevSelectionNode::Cast(a)) {
                Zev7CompareSelectionNode(*node, *ZevSelectionNode::Cast(b), differences);
            } else {
                const ZevSelectionSet* set = ZevSelectionSet::Cast(a);
                const ZevSelectionSet* other = ZevSelectionSet::Cast(b);
                // Members must agree in number, order and name. The count is compared first, for
                // the same reason as with the index lists.
                bool same = set->GetMemberCount() == other->GetMemberCount();
                for (int m = 0; same && m < set->GetMemberCount(); ++m)
                    same = std::string(set->GetMember(m)->GetName()) == other->GetMember(m)->GetName();
                if (!same)
                    differences.push_back(std::string("selection set ") + a->GetName() + ": members");
            }
        }
    }
}
