// UV, material and texture index set-up on layer 0 of a mesh.

#include "scene/geometry/zev_mesh.h"

#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element_material.h"

namespace {

using LE = ZevLayerElement;

} // namespace

// Creates, sizes, fills and reads the UV element of one channel on layer 0, and prepares the index
// arrays that tie polygons or control points to materials and textures. Set-up calls fetch the
// layer through FirstLayer and create an element where none exists. LayerZeroUV only looks, so
// calls built on it do nothing or report null, zero, -1 or false when the element is missing.
// InitTextureUV fixes the mapping and reference modes, and the per-corner index calls work only
// with the pair it sets for ByPolygonVertex, so it has to run before them.
ZevLayerElementUV* ZevMesh::LayerZeroUV(int channel)
{
    ZevLayer* layer = GetLayer(0);
    return layer && LE::IsChannel(channel) ? layer->GetUVs(channel) : nullptr;
}

// Adds the element when the channel has none. The channel is tested before FirstLayer is called,
// so a bad channel changes nothing on the mesh.
ZevLayerElementUV* ZevMesh::MakeLayerZeroUV(int channel)
{
    if (!LE::IsChannel(channel))
        return nullptr;
    ZevLayer* layer = FirstLayer();
    if (!layer)
        return nullptr;
    ZevLayerElementUV* uv = layer->GetUVs(channel);
    if (!uv) {
        uv = ZevLayerElementUV::Create(this, "");
        // Without this the next GetUVs call would not find the new element and a second one would
        // be created.
        if (uv)
            layer->SetUVs(uv, channel);
    }
    return uv;
}

void ZevMesh::InitTextureUVCount(int count, int channel)
{
    if (ZevLayerElementUV* uv = MakeLayerZeroUV(channel)) {
        // Clearing first means SetCount starts from an empty array rather than from the earlier
        // coordinates. The mapping and reference modes are left alone here.
        uv->GetDirectArray().Clear();
        uv->GetDirectArray().SetCount(count);
    }
}

// Unlike InitTextureUVCount, this does not clear the array before changing its length.
void ZevMesh::ResizeTextureUV(int count, int channel)
{
    if (ZevLayerElementUV* uv = MakeLayerZeroUV(channel))
        uv->GetDirectArray().Resize(count);
}

// Does not create the element: the coordinate is dropped if the channel has no UVs yet.
void ZevMesh::AddTextureUV(ZevVector2 uv, int channel)
{
    if (ZevLayerElementUV* element = LayerZeroUV(channel))
        element->GetDirectArray().Add(uv);
}

int ZevMesh::GetTextureUVCount(int channel)
{
    ZevLayerElementUV* element = LayerZeroUV(channel);
    const int count = element ? element->GetDirectArray().GetCount() : 0;
    // A negative count from the array is reported as empty, so callers can use the result as a
    // loop bound.
    return count < 0 ? 0 : count;
}

// Reuses or creates the element, clears it, then sets the modes that match the mapping. For a
// supported mapping the result is that of Clear, but the modes are set even when clearing fails.
bool ZevMesh::InitTextureUV(int mapping, int channel)
{
    if (!LE::IsChannel(channel))
        return false;
    ZevLayer* layer = FirstLayer();
    if (!layer)
        return false;
    ZevLayerElementUV* uv = layer->GetUVs(channel);
    if (!uv) {
        uv = ZevLayerElementUV::Create(this, "");
        if (!uv)
            return false;
        layer->SetUVs(uv, channel);
    }
    const bool cleared = uv->Clear();
    switch (mapping) {
    case LE::ByControlPoint:
    case LE::AllSame:
        uv->SetMappingMode(static_cast<LE::EMappingMode>(mapping));
        uv->SetReferenceMode(LE::Direct);
        return cleared;
    // Corners share coordinates through an index array, which SetTextureUVIndex brings to full
    // length on its first write.
    case LE::ByPolygonVertex:
        uv->SetMappingMode(LE::ByPolygonVertex);
        uv->SetReferenceMode(LE::IndexToDirect);
        return cleared;
    // An unsupported mapping still leaves the element in place, cleared and with mapping None,
    // although the call returns false.
    default:
        uv->SetMappingMode(LE::None);
        uv->SetReferenceMode(LE::Direct);
        return false;
    }
}

// Gate for the two index calls below: the element must map by polygon vertex through indices. The
// InRange test also has to pass before they may read mPolygons[polygon].
ZevLayerElementUV* ZevMesh::IndexedUV(int polygon, int position, int channel)
{
    ZevLayerElementUV* uv = LayerZeroUV(channel);
    if (!uv || uv->GetMappingMode() != LE::ByPolygonVertex || uv->GetReferenceMode() != LE::IndexToDirect)
        return nullptr;
    return InRange(polygon, position) ? uv : nullptr;
}

// Returns -1 for a missing or differently mapped element, a bad position, or a corner the index
// array does not reach.
int ZevMesh::GetTextureUVIndex(int polygon, int position, int channel)
{
    ZevLayerElementUV* uv = IndexedUV(polygon, position, channel);
    if (!uv)
        return -1;
    // Indices are stored per corner across the whole mesh: a polygon starting at 4 keeps its
    // corner 2 at slot 6.
    const int polygonVertex = mPolygons[polygon].firstPolygonVertex + position;
    ZevLayerElementArrayTemplate<int>& indices = uv->GetIndexArray();
    if (polygonVertex < 0 || polygonVertex >= indices.GetCount())
        return -1;
    return indices.GetAt(polygonVertex);
}

void ZevMesh::SetTextureUVIndex(int polygon, int position, int uvIndex, int channel)
{
    ZevLayerElementUV* uv = IndexedUV(polygon, position, channel);
    if (!uv)
        return;
    const int polygonVertex = mPolygons[polygon].firstPolygonVertex + position;
    ZevLayerElementArrayTemplate<int>& indices = uv->GetIndexArray();
    const int count = indices.GetCount();
    // A short index array is grown to cover each corner of the mesh at once, not just up to the
    // one being written. A negative count skips this, and the bounds test below then blocks the
    // write.
    if (count >= 0 && count < mPolygonVertices.GetCount())
        indices.SetCount(mPolygonVertices.GetCount());
    if (polygonVertex >= 0 && polygonVertex < indices.GetCount())
        indices.SetAt(polygonVertex, uvIndex);
}

// On success the caller gets a pointer to the element's own array, which is valid only as long as
// the element is. On failure a non-null output is left null.
bool ZevMesh::GetTextureUV(ZevLayerElementArrayTemplate<ZevVector2>** uvs, int channel)
{
    if (!uvs)
        return false;
    *uvs = nullptr;
    ZevLayerElementUV* uv = LayerZeroUV(channel);
    if (!uv)
        return false;
    *uvs = &uv->GetDirectArray();
    return true;
}

int ZevMesh::GetUVLayerCount() const
{
    int count = 0;
    for (int i = 0; i < GetLayerCount(); ++i) {
        for (int channel = LE::kFirstChannel; channel <= LE::kLastChannel; ++channel) {
            if (GetLayer(i)->GetUVs(channel)) {
                ++count;
                // One channel is enough: a layer with UVs on three channels still counts once.
                break;
            }
        }
    }
    return count;
}

// Lists channels in ascending order. A layer number out of range gives an empty list.
ZevArray<int> ZevMesh::GetAllChannelUV(int layer) const
{
    ZevArray<int> channels;
    const ZevLayer* found = layer >= 0 && layer < GetLayerCount() ? GetLayer(layer) : nullptr;
    if (!found)
        return channels;
    for (int channel = LE::kFirstChannel; channel <= LE::kLastChannel; ++channel) {
        if (found->GetUVs(channel))
            channels.Add(channel);
    }
    return channels;
}

// ---- material and texture indices

void ZevMesh::InitIndices(ZevLayerElement& element, ZevLayerElementArrayTemplate<int>& indices, int mapping)
{
    element.SetReferenceMode(LE::IndexToDirect);
    indices.Clear();
    // ByPolygon gets one index for each polygon. Other mappings that arrive here become AllSame
    // with a single index for the whole mesh.
    if (mapping == LE::ByPolygon) {
        element.SetMappingMode(LE::ByPolygon);
        indices.SetCount(mPolygons.GetCount());
    } else {
        element.SetMappingMode(LE::AllSame);
        indices.SetCount(1);
    }
}

void ZevMesh::InitMaterialIndices(int mapping)
{
    ZevLayer* layer = FirstLayer();
    if (!layer)
        return;
    ZevLayerElementMaterial* material = layer->GetMaterials();
    if (!material) {
        material = ZevLayerElementMaterial::Create(this, "");
        if (!material)
            return;
        layer->SetMaterials(material);
    }
    // Control point mapping is handled here because InitIndices would turn it into AllSame.
    if (mapping != LE::ByControlPoint) {
        InitIndices(*material, material->GetIndexArray(), mapping);
        return;
    }
    material->SetReferenceMode(LE::IndexToDirect);
    material->GetIndexArray().Clear();
    // With no control points the index array stays empty and the mapping mode keeps its earlier
    // value.
    if (GetControlPointsCount() == 0)
        return;
    material->SetMappingMode(LE::ByControlPoint);
    material->GetIndexArray().SetCount(GetControlPointsCount());
}

// Control point mapping has no branch of its own for textures, so InitIndices treats it as
// AllSame.
void ZevMesh::InitTextureIndices(int mapping, int channel)
{
    if (!LE::IsChannel(channel))
        return;
    ZevLayer* layer = FirstLayer();
    if (!layer)
        return;
    ZevLayerElementTexture* texture = layer->GetTextures(channel);
    if (!texture) {
        texture = ZevLayerElementTexture::Create(this, "");
        if (!texture)
            return;
        layer->SetTextures(channel, texture);
    }
    InitIndices(*texture, texture->GetIndexArray(), mapping);
}

bool ZevMesh::GetMaterialIndices(ZevLayerElementArrayTemplate<int>** indices)
{
    if (!indices)
        return false;
    *indices = nullptr;
    ZevLayer* layer = GetLayer(0);
    ZevLayerElementMaterial* material = layer ? layer->GetMaterials() : nullptr;
    // In Direct mode the index array takes no part in the lookup, so it is not handed out.
    if (!material || material->GetReferenceMode() == LE::Direct)
        return false;
    *indices = &material->GetIndexArray();
    return true;
}

bool ZevMesh::GetTextureIndices(ZevLayerElementArrayTemplate<int>** indices, int channel)
{
    if (!indices)
        return false;
    *indices = nullptr;
    ZevLayer* layer = GetLayer(0);
    ZevLayerElementTexture* texture = layer && LE::IsChannel(channel) ? layer->GetTextures(channel) : nullptr;
    if (!texture || texture->GetReferenceMode() == LE::Direct)
        return false;
    *indices = &texture->GetIndexArray();
    return true;
}

// Counts the smoothing element's index entries without looking at its modes. A missing element or
// a negative count gives zero.
int ZevMesh::GetSmoothingIndexCount()
{
    ZevLayer* layer = GetLayer(0);
    ZevLayerElementSmoothing* smoothing = layer ? layer->GetSmoothing() : nullptr;
    const int count = smoothing ? smoothing->GetIndexArray().GetCount() : 0;
    return count < 0 ? 0 : count;
}
