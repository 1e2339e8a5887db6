/*
 * Gathers the faces of several groups into one while keeping the order in which they were read.
 * Start records a group and its face count at each switch, so a run stores only its beginning.
 * MergeIntoDefault works out the ends, copies the runs in sequence through CopyObjFace, and only
 * then deletes the source groups.
 */
#include "scene/formats/obj/obj_object_runs.h"

#include "scene/core/zev_sorted_map.h"
#include "scene/formats/obj/obj_file_reader.h"
#include "scene/formats/obj/obj_line_reader.h"

#include <cstdint>
#include <unordered_map>

namespace {

// Appends face `index` of `from`, with its vertices, to `to`.
bool CopyObjFace(ObjGroup& from, int index, ObjGroup& to)
{
    ObjFace face = from.faces[index];
    const int first = face.firstVertex;
    // Taken before the loop below adds vertices, so it is the index of the face's first copied
    // vertex.
    face.firstVertex = to.positions.GetCount();
    for (int v = first; v < first + face.vertexCount; ++v)
        to.AddVertex(from.positions[v], from.UVAt(v), from.NormalAt(v));
    const uint64_t key = static_cast<uint64_t>(static_cast<int64_t>(face.smoothingGroup));
    auto* list = static_cast<ZevArray<int>*>(to.facesBySmoothing.Find(key));
    if (!list) {
        list = new ZevArray<int>();
        if (!to.facesBySmoothing.Add(key, list)) {
            delete list;
            return false;
        }
    }
    // The face is appended only on the next line, so the count here is already its index.
    AppendObjValue(*list, to.faces.GetCount());
    AppendObjValue(to.faces, face);
    to.allUVs = to.allUVs && face.allUVs;
    to.anyTextured = to.anyTextured || face.hasTexture;
    to.allTextured = to.allTextured && face.hasTexture;
    ++to.faceCount;
    return true;
}

} // namespace

void ObjObjectRuns::Start(ObjGroup* group)
{
    // Starting the same group again just continues its last run.
    const int count = mRuns.GetCount();
    if (count > 0 && mRuns[count - 1].group == group)
        return;
    AppendObjValue(mRuns, Run{group, group->faces.GetCount()});
}

bool ObjObjectRuns::MergeIntoDefault(ZevSortedNameMap& groups)
{
    auto* merged = new ObjGroup();
    // A group's normals are kept only while every one of its faces has them.
    for (int i = 0; i < groups.GetCount(); ++i) {
        const auto* group = static_cast<const ObjGroup*>(groups.GetAt(i));
        merged->allNormals = merged->allNormals && (!group || group->allNormals);
    }
    // Each run ends where the next run of its group starts.
    const int count = mRuns.GetCount();
    ZevArray<int> ends;
    ends.SetCount(count);
    std::unordered_map<const ObjGroup*, int> nextStart;
    // Walking backwards, nextStart holds the start of the group's following run. If A takes 2
    // faces, B 3, then A 1, the runs start at 0, 0, 2 and end at 2, 3, 3.
    for (int r = count - 1; r >= 0; --r) {
        const auto next = nextStart.find(mRuns[r].group);
        ends[r] = next != nextStart.end() ? next->second : mRuns[r].group->faces.GetCount();
        nextStart[mRuns[r].group] = mRuns[r].firstFace;
    }
    bool copied = true;
    for (int r = 0; r < count && copied; ++r) {
        for (int face = mRuns[r].firstFace; face < ends[r] && copied; ++face)
            copied = CopyObjFace(*mRuns[r].group, face, *merged);
    }
    // Runs point into the groups deleted next, so they go too, even after a failed copy.
    mRuns.Clear();
    for (int i = 0; i < groups.GetCount(); ++i)
        delete static_cast<ObjGroup*>(groups.GetAt(i));
    groups.Clear();
    if (!copied || merged->faceCount == 0) {
        delete merged;
        return copied;
    }
    if (groups.Add("default", merged))
        return true;
    delete merged;
    return false;
}
