#pragma once

// Element reads and writes the material converter's steps share. Index
// reads outside an array give -1 (no texture, no material) rather than the
// array's zero fill, so that a short array from a file names nothing.

#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_layer_element_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_node.h"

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

// An index array read, or rewritten in place, through one lock for a
// whole pass rather than a lock per value; value by value when the lock is
// refused. Positions outside the array read -1 and take no write.
struct ZevConverterIndexes {
    ZevLayerElementArrayTemplate<int>* array = nullptr;
    int* values = nullptr;
    int count = 0;

    void Open(ZevLayerElementArrayTemplate<int>& indices, bool write)
    {
        array = &indices;
        count = indices.GetCount();
        const int mode = write ? ZevLayerElementArray::LockReadWrite : ZevLayerElementArray::LockRead;
        values = count > 0 ? indices.GetLocked(mode) : nullptr;
    }
    void Close()
    {
        if (values)
            array->Release(&values);
        values = nullptr;
    }
    int At(int position) const
    {
        if (position < 0 || position >= count)
            return -1;
        return values ? values[position] : array->GetAt(position);
    }
    void Set(int position, int value)
    {
        if (position < 0 || position >= count)
            return;
        if (values)
            values[position] = value;
        else
            array->SetAt(position, value);
    }
};

// The node's materials in order, asked for once rather than one
// connection query per polygon.
inline void ZevConverterNodeMaterials(ZevNode* node, ZevArray<ZevSurfaceMaterial*>& materials)
{
    const ZevCriteria criteria = ZevCriteria::ObjectType(ZevSurfaceMaterial::ClassId);
    const ZevProperty& root = node->GetRootProperty();
    const int count = root.GetSrcObjectCount(criteria);
    materials.SetCount(0);
    materials.Reserve(count);
    for (int m = 0; m < count; ++m)
        materials.Add(static_cast<ZevSurfaceMaterial*>(root.GetSrcObject(criteria, m)));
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

// Renumbers an index-to-direct material element as the node numbers its
// materials: each index becomes the node's number of the material it names
// through the element's own array (-1 for none) and that array holds the
// node's materials in order, so every polygon keeps its material. False
// when the array cannot be written.
bool ZevConverterNumberAsNode(ZevLayerElementMaterial& element, ZevNode& node);
