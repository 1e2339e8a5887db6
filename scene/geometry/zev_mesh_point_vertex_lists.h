#pragma once

// For each control point of a mesh, the polygon-vertex indices that use it,
// in increasing order.

#include "scene/core/zev_array.h"

class ZevMesh;

class ZevControlPointPolygonVertexLists {
public:
    ZevControlPointPolygonVertexLists() = default;
    ~ZevControlPointPolygonVertexLists() { Clear(); }
    ZevControlPointPolygonVertexLists(const ZevControlPointPolygonVertexLists&) = delete;
    ZevControlPointPolygonVertexLists& operator=(const ZevControlPointPolygonVertexLists&) = delete;

    // count empty lists; false (nothing kept) for count <= 0 or when
    // memory runs out.
    bool Allocate(int count);
    // One list per control point; vertices naming no control point are
    // left out.
    bool Fill(const ZevMesh& mesh);
    int GetCount() const { return mLists.GetCount(); }
    // Null outside the lists.
    const ZevArray<int>* GetList(int index) const;
    bool HasLists() const { return !mLists.IsEmpty(); }
    void Clear();
    void Destroy() { Clear(); }

private:
    ZevArray<ZevArray<int>*> mLists;
};
