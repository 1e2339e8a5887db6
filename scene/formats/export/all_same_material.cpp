/*
 * Picks one material index for a whole mesh from the first entry of its element's index array,
 * falling back to the last material.
 */
#include "scene/formats/export/all_same_material.h"

#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_layer_element_material.h"

int ZevAllSameMaterialIndex(ZevLayerElementMaterial& element, int materialCount)
{
    if (element.GetReferenceMode() != ZevLayerElement::Direct) {
        ZevLayerElementArrayTemplate<int>* indices = element.IndexArrayOrNull();
        const int named = indices && indices->GetCount() > 0 ? indices->GetAt(0) : -1;
        if (named >= 0 && named < materialCount)
            return named;
    }
    // With a materialCount of 0 no index passes the range test, and this gives -1.
    return materialCount - 1;
}
