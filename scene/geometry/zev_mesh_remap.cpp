// Layer-element index remapping that needs the owning mesh's polygons.

#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_mesh.h"

// Spreads one index per polygon over that polygon's vertices: indices 5, 9 with polygon sizes 3
// and 4 become 5, 5, 5, 9, 9, 9, 9. Returns 1 when done or when the mapping already matches, 0
// when the index array, owning mesh or memory is lacking, and -1 for Direct elements.
int ZevLayerElement::RemapIndexArray(EMappingMode newMapping)
{
    if (mReferenceMode == Direct)
        return -1;
    if (newMapping == mMappingMode)
        return 1;
    ZevLayerElementArrayTemplate<int>* indices = IndexArrayOrNull();
    if (!indices)
        return 0;
    if (mMappingMode != ByPolygon)
        return mMappingMode >= None && mMappingMode <= AllSame ? -1 : 1;
    auto* owner = dynamic_cast<ZevMesh*>(mOwner);
    if (!owner)
        return 0;
    if (newMapping != ByPolygonVertex)
        return newMapping >= None && newMapping <= AllSame ? -1 : 1;

    const int oldCount = indices->GetCount();
    if (oldCount < 0)
        return 0;
    // The old indices are copied out first because the same array is cleared and refilled.
    ZevArray<int> old;
    if (!old.Resize(oldCount))
        return 0;
    for (int i = 0; i < oldCount; ++i)
        old[i] = indices->GetAt(i);
    indices->Clear();
    // Polygons beyond the old indices get no entries.
    const int polygons = owner->GetPolygonCount() < oldCount ? owner->GetPolygonCount() : oldCount;
    for (int p = 0; p < polygons; ++p) {
        for (int v = 0; v < owner->GetPolygonSize(p); ++v)
            indices->Add(old[p]);
    }
    mMappingMode = ByPolygonVertex;
    return 1;
}
