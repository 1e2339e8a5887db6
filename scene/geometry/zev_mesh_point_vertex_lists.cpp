/*
 * Builds one list per control point holding the polygon vertices that use it. Fill first calls
 * Allocate, which drops earlier lists, then walks the polygon vertices in order, so each list
 * comes out ascending. The class owns the lists: they are constructed in memory from ZevMalloc, so
 * Clear has to run each destructor by hand before ZevFree. A failed allocation part way frees the
 * lists already made.
 */
#include "scene/geometry/zev_mesh_point_vertex_lists.h"

#include "scene/core/zev_alloc.h"
#include "scene/geometry/zev_mesh.h"

#include <new>

bool ZevControlPointPolygonVertexLists::Allocate(int count)
{
    Clear();
    if (count <= 0 || !mLists.Reserve(count))
        return false;
    for (int i = 0; i < count; ++i) {
        void* memory = ZevMalloc(sizeof(ZevArray<int>));
        if (!memory) {
            Clear();
            return false;
        }
        mLists.Add(new (memory) ZevArray<int>());
    }
    return true;
}

bool ZevControlPointPolygonVertexLists::Fill(const ZevMesh& mesh)
{
    const int points = const_cast<ZevMesh&>(mesh).GetControlPointsCount();
    if (!Allocate(points))
        return false;
    const int* vertices = mesh.GetPolygonVertices();
    for (int v = 0; v < mesh.GetPolygonVertexCount(); ++v) {
        const int point = vertices[v];
        if (point >= 0 && point < points)
            mLists[point]->Add(v);
    }
    for (ZevArray<int>* list : mLists)
        list->Resize(list->GetCount());
    mLists.Resize(mLists.GetCount());
    return true;
}

const ZevArray<int>* ZevControlPointPolygonVertexLists::GetList(int index) const
{
    ZevArray<int>* const* list = mLists.GetAt(index);
    return list ? *list : nullptr;
}

void ZevControlPointPolygonVertexLists::Clear()
{
    for (ZevArray<int>* list : mLists) {
        list->~ZevArray<int>();
        ZevFree(list);
    }
    mLists.Clear();
}
