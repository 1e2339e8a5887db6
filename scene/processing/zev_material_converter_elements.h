#pragma once

// Element reads and writes the material converter's steps share. Index
// reads outside an array give -1 (no texture, no material) rather than the
// array's zero fill, so that a short array from a file names nothing.

#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_layer_element_material.h"
#include "scene/geometry/zev_texture.h"

inline int ZevConverterIndexAt(ZevLayerElementArrayTemplate<int>& indices, int position)
{
    if (position < 0 || position >= indices.GetCount())
        return -1;
    return indices.GetAt(position);
}

// The texture or layered texture at a position of an element's direct
// array; null outside it and for anything else.
inline ZevTexture* ZevConverterTextureAt(ZevLayerElementTexture& element, int position)
{
    ZevLayerElementArrayTemplate<void*>& direct = element.GetDirectArray();
    if (position < 0 || position >= direct.GetCount())
        return nullptr;
    return ZevTexture::Cast(static_cast<ZevObject*>(direct.GetAt(position)));
}

// Runs the rebuild on a material element's bare direct array: owned, an
// empty array would fill itself from the node and every write would
// reorder the node's materials after it.
template <typename Rebuild>
bool ZevConverterRebuildDetached(ZevLayerElementMaterial& element, Rebuild rebuild)
{
    ZevLayerContainer* owner = element.GetOwner();
    element.SetOwner(nullptr, 0);
    const bool result = rebuild(element.GetDirectArray());
    element.SetOwner(owner, 0);
    return result;
}
