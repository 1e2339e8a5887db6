// Scene-wide material and texture passes: layer-element assignments become
// node connections before writing, and node connections become layer
// elements after reading. Indices that point past what a node holds turn
// into -1 rather than reads past an array. An index-to-direct entry names
// an entry of its element's own array, whatever order that array is in.

#include "scene/core/zev_data_type.h"
#include "scene/core/zev_object.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_container.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_layer_element_material.h"
#include "scene/geometry/zev_layer_element_removal.h"
#include "scene/geometry/zev_polygon_materials.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_class_property.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <algorithm>

namespace {

constexpr const char* kAssetReference = "RVZAssetReferenceID";
using ObjectElement = ZevLayerElementTemplate<void*>;

ZevLayerContainer* ContainerAt(const ZevScene& scene, int index)
{
    return scene.GetGeometry(index);
}

void FillIdentityIndices(ObjectElement& element)
{
    element.SetReferenceMode(ZevLayerElement::IndexToDirect);
    const int count = element.GetDirectArray().GetCount();
    ZevLayerElementArrayTemplate<int>& indices = element.GetIndexArray();
    indices.Resize(count);
    for (int i = 0; i < count; ++i)
        indices.SetAt(i, i);
}

// Every index entry is rewritten to the place in the direct array
// (appended when missing) of the object its value names, or -1 when it
// names none.
template <typename ObjectNamed>
void RemapIndicesToDirect(ObjectElement& element, const ObjectNamed& objectNamed)
{
    element.SetReferenceMode(ZevLayerElement::IndexToDirect);
    ZevLayerElementArrayTemplate<void*>& direct = element.GetDirectArray();
    ZevLayerElementArrayTemplate<int>& indices = element.GetIndexArray();
    const int count = indices.GetCount();
    for (int j = 0; j < count; ++j) {
        void* object = objectNamed(indices.GetAt(j));
        int position = -1;
        if (object) {
            position = direct.Find(object);
            if (position < 0)
                position = direct.Add(object);
        }
        indices.SetAt(j, position);
    }
}

// A value naming the node's object of that number.
template <typename ObjectAt>
auto NodeNumbers(int objectCount, ObjectAt objectAt)
{
    return [objectCount, objectAt](int number) -> void* {
        return number >= 0 && number < objectCount ? objectAt(number) : nullptr;
    };
}

// An index-to-direct value names an entry of the element's own array; an
// empty one stands for the node's objects in order.
template <typename ObjectAt>
auto OwnArrayEntries(ObjectElement& element, int objectCount, ObjectAt objectAt)
{
    ZevLayerElementArrayTemplate<void*>& direct = element.GetDirectArray();
    // Entries appended while remapping are named by no value of the old array.
    const int own = direct.GetCount();
    return [&direct, own, onNode = NodeNumbers(objectCount, objectAt)](int value) -> void* {
        if (own == 0)
            return onNode(value);
        return value >= 0 && value < own ? direct.GetAt(value) : nullptr;
    };
}

// The material an index-to-direct value names, read as the writers read
// it: through the element's own array, an entry counting only where the
// node holds it. An empty array stands for the node's materials in order.
class OwnArrayMaterials {
public:
    OwnArrayMaterials(ZevLayerElementMaterial& element, ZevNode& node)
        : mNode(node), mCount(node.GetMaterialCount()), mEmpty(element.GetDirectArray().GetCount() == 0),
          mNumbers(&element, node)
    {
    }
    void* operator()(int value) const
    {
        const int number = mEmpty ? value : mNumbers.OfIndexValue(value);
        return number >= 0 && number < mCount ? mNode.GetMaterial(number) : nullptr;
    }

private:
    ZevNode& mNode;
    int mCount;
    bool mEmpty;
    ZevPolygonMaterials mNumbers;
};

void AppendUpTo(ObjectElement& element, int objectCount, auto objectAt)
{
    ZevLayerElementArrayTemplate<void*>& direct = element.GetDirectArray();
    for (int count = direct.GetCount(); count >= 0 && count < objectCount; count = direct.GetCount()) {
        if (direct.Add(objectAt(count)) < 0)
            return;
    }
}

void ClearOutOfRangeIndices(ObjectElement& element)
{
    const int directCount = element.GetDirectArray().GetCount();
    ZevLayerElementArrayTemplate<int>& indices = element.GetIndexArray();
    for (int j = 0; j < indices.GetCount(); ++j) {
        const int index = indices.GetAt(j);
        if (index < 0 || index >= directCount)
            indices.SetAt(j, -1);
    }
}

void ConnectIfMissing(ZevNode* node, ZevObject* object)
{
    if (object && !node->GetRootProperty().IsConnectedSrcObject(object))
        node->GetRootProperty().ConnectSrcObject(object);
}

ZevTexture* NodeTexture(const ZevNode* node, int index) { return node->GetSrcObject<ZevTexture>(index); }

struct MaterialProxies {
    ZevArray<ZevSurfaceMaterial*> replaced;
    ZevArray<ZevObject*> proxies;

    int Find(const ZevSurfaceMaterial* material) const
    {
        for (int i = 0; i < replaced.GetCount(); ++i) {
            if (replaced[i] == material)
                return i;
        }
        return -1;
    }

    // The node's materials that carry an asset reference are swapped for one
    // proxy each, shared by every node that used the material.
    void SwapOnNode(ZevScene& scene, ZevNode* node, int directCount)
    {
        // A snapshot: disconnecting shifts the node's later materials.
        ZevArray<ZevSurfaceMaterial*> materials;
        for (int l = 0; l < directCount; ++l) {
            ZevSurfaceMaterial* material = node->GetMaterial(l);
            materials.Add(material);
        }
        for (ZevSurfaceMaterial* material : materials) {
            if (!material)
                continue;
            const int known = Find(material);
            if (known >= 0) {
                node->RemoveMaterial(material);
                ConnectIfMissing(node, proxies[known]);
                continue;
            }
            const ZevProperty reference =
                material->FindProperty(kAssetReference, ZevGetBuiltInDataType(ZevBuiltInDataType::KString), true);
            if (!reference.IsValid())
                continue;
            ZevObject* proxy = ZevObject::Create(&scene, material->GetName());
            if (!proxy)
                continue;
            ZevInitClassProperty(proxy->GetRootProperty(), ZevBuiltInDataType::KString, kAssetReference, false,
                                 reference.Get<ZevString>());
            node->RemoveMaterial(material);
            replaced.Add(material);
            proxies.Add(proxy);
            ConnectIfMissing(node, proxy);
        }
    }

    // Direct arrays must not keep pointers to the destroyed materials.
    void ForgetInElements(const ZevArray<ZevLayerContainer*>& geometries) const
    {
        for (ZevLayerContainer* geometry : geometries) {
            for (int k = 0; geometry && k < geometry->GetLayerCount(); ++k) {
                ZevLayerElementMaterial* element = geometry->GetLayer(k)->GetMaterials();
                if (!element)
                    continue;
                ZevLayerContainer* owner = element->GetOwner();
                // Unowned, the array writes leave the node's connections alone.
                element->SetOwner(nullptr, 0);
                ZevLayerElementArrayTemplate<void*>& direct = element->GetDirectArray();
                for (int i = 0; i < direct.GetCount(); ++i) {
                    if (Find(static_cast<ZevSurfaceMaterial*>(direct.GetAt(i))) >= 0)
                        direct.SetAt(i, static_cast<void*>(nullptr));
                }
                element->SetOwner(owner, 0);
            }
        }
    }

    void DestroyReplaced()
    {
        for (ZevSurfaceMaterial* material : replaced) {
            material->GetRootProperty().DisconnectAllDstObject();
            material->GetRootProperty().DisconnectAllSrcObject();
            material->Destroy(false);
        }
    }
};

void ReleaseMaterialElements(ZevLayerContainer& geometry)
{
    for (int k = 0; k < geometry.GetLayerCount(); ++k) {
        ZevLayer* layer = geometry.GetLayer(k);
        ZevRemoveLayerElement(geometry, layer->GetMaterials());
    }
}

void ReleaseTextureElements(ZevLayerContainer& geometry)
{
    for (int k = 0; k < geometry.GetLayerCount(); ++k) {
        ZevLayer* layer = geometry.GetLayer(k);
        for (int channel = ZevLayerElement::kFirstChannel; channel <= ZevLayerElement::kLastChannel; ++channel)
            ZevRemoveLayerElement(geometry, layer->GetTextures(channel));
    }
}

// The material elements of a geometry, in layer order.
// Rebuilding runs on the bare arrays: owned, an empty material array would
// fill itself from the node and each write would reorder the node's
// materials after it.
template <typename Rebuild>
void RebuildDetached(ZevLayerElementMaterial& element, Rebuild rebuild)
{
    ZevLayerContainer* owner = element.GetOwner();
    element.SetOwner(nullptr, 0);
    rebuild();
    element.SetOwner(owner, 0);
}

template <typename Visit>
void ForEachMaterialElement(ZevLayerContainer& geometry, Visit visit)
{
    const int count = geometry.GetLayerCount(ZevLayerElement::Material, false);
    for (int k = 0; k < count; ++k) {
        ZevLayer* layer = geometry.GetLayer(k, ZevLayerElement::Material, false);
        if (ZevLayerElementMaterial* element = layer ? layer->GetMaterials() : nullptr)
            visit(*element);
    }
}

template <typename Visit>
void ForEachTextureElement(ZevLayerContainer& geometry, int channel, Visit visit)
{
    const int count = geometry.GetLayerCount(channel, false);
    for (int k = 0; k < count; ++k) {
        ZevLayer* layer = geometry.GetLayer(k, channel, false);
        if (ZevLayerElementTexture* element = layer ? layer->GetTextures(channel) : nullptr)
            visit(*element);
    }
}

// The scene's geometries, asked once for a pass that adds or removes none.
ZevArray<ZevLayerContainer*> GeometriesOf(const ZevScene& scene)
{
    ZevArray<ZevLayerContainer*> geometries;
    const int count = scene.GetGeometryCount();
    geometries.Reserve(count);
    for (int g = 0; g < count; ++g)
        geometries.Add(ContainerAt(scene, g));
    return geometries;
}

// Geometries no node uses are handed to releaseUnused; for the others
// every using node is visited in order.
template <typename ReleaseUnused, typename Visit>
void ForEachUsingNode(const ZevArray<ZevLayerContainer*>& geometries, ReleaseUnused releaseUnused, Visit visit)
{
    for (ZevLayerContainer* geometry : geometries) {
        if (!geometry)
            continue;
        const int nodeCount = geometry->GetNodeCount();
        if (nodeCount == 0) {
            releaseUnused(*geometry);
            continue;
        }
        for (int j = 0; j < nodeCount; ++j) {
            if (ZevNode* node = geometry->GetNode(j))
                visit(*geometry, j, node);
        }
    }
}

template <typename ReleaseUnused, typename Visit>
void ForEachUsingNode(const ZevScene& scene, ReleaseUnused releaseUnused, Visit visit)
{
    ForEachUsingNode(GeometriesOf(scene), releaseUnused, visit);
}

// Geometries with a first node, with that node.
template <typename Visit>
void ForEachFirstNode(const ZevScene& scene, Visit visit)
{
    for (int g = 0; g < scene.GetGeometryCount(); ++g) {
        ZevLayerContainer* geometry = ContainerAt(scene, g);
        if (ZevNode* node = geometry ? geometry->GetNode(0) : nullptr)
            visit(*geometry, node);
    }
}

// Every object of the direct array becomes a source of the node; gives
// the direct count.
int ConnectDirectEntries(ZevNode* node, ZevLayerElementArrayTemplate<void*>& direct)
{
    direct.ReadLock();
    const int count = direct.GetCount();
    for (int i = 0; i < count; ++i)
        ConnectIfMissing(node, static_cast<ZevObject*>(direct.GetAt(i)));
    direct.ReadUnlock();
    return count;
}

// How many entries an empty material array owned for the node fills with.
int MaterialsAnEmptyArrayFillsWith(const ZevNode& node)
{
    return ZevObject::GetTeardownMode() ? 0 : std::max(node.GetMaterialCount(), 0);
}

} // namespace

void ZevScene::ConnectMaterials()
{
    MaterialProxies proxies;
    // Proxies are objects, not geometries: the list holds for both passes.
    const ZevArray<ZevLayerContainer*> geometries = GeometriesOf(*this);
    ForEachUsingNode(geometries, ReleaseMaterialElements, [&](ZevLayerContainer& geometry, int j, ZevNode* node) {
        ForEachMaterialElement(geometry, [&](ZevLayerElementMaterial& element) {
            element.SetOwner(nullptr, 0);
            const bool wasEmpty = element.GetDirectArray().GetCount() <= 0;
            if (wasEmpty && element.GetReferenceMode() == ZevLayerElement::IndexToDirect) {
                // Owned as instance j the empty array would fill from this
                // node's materials, which the node holds already, and be
                // cleared again: only their count is wanted.
                proxies.SwapOnNode(*this, node, MaterialsAnEmptyArrayFillsWith(*node));
                element.SetOwner(&geometry, 0);
                return;
            }
            // As instance j the empty array fills from this node's materials.
            element.SetOwner(&geometry, j);
            if (element.GetReferenceMode() == ZevLayerElement::Direct)
                FillIdentityIndices(element);
            if (element.GetReferenceMode() == ZevLayerElement::IndexToDirect)
                proxies.SwapOnNode(*this, node, ConnectDirectEntries(node, element.GetDirectArray()));
            if (wasEmpty) {
                element.SetOwner(nullptr, 0);
                element.GetDirectArray().Clear();
            }
            element.SetOwner(&geometry, 0);
        });
    });
    proxies.ForgetInElements(geometries);
    proxies.DestroyReplaced();
}

void ZevScene::BuildMaterialLayersDirectArray()
{
    ForEachFirstNode(*this, [](ZevLayerContainer& geometry, ZevNode* node) {
        const int materialCount = node->GetMaterialCount();
        auto materialAt = [node](int i) -> void* { return node->GetMaterial(i); };
        ForEachMaterialElement(geometry, [&](ZevLayerElementMaterial& element) {
            RebuildDetached(element, [&] {
                switch (element.GetReferenceMode()) {
                case ZevLayerElement::Direct:
                    AppendUpTo(element, materialCount, materialAt);
                    break;
                case ZevLayerElement::Index:
                    RemapIndicesToDirect(element, NodeNumbers(materialCount, materialAt));
                    break;
                case ZevLayerElement::IndexToDirect:
                    RemapIndicesToDirect(element, OwnArrayMaterials(element, *node));
                    break;
                }
            });
        });
    });
}

void ZevScene::ReindexMaterialConnections()
{
    ForEachFirstNode(*this, [](ZevLayerContainer& geometry, ZevNode* node) {
        const int materialCount = node->GetMaterialCount();
        ForEachMaterialElement(geometry, [&](ZevLayerElementMaterial& element) {
            if (element.GetReferenceMode() != ZevLayerElement::Index)
                return;
            RebuildDetached(element, [&] {
                RemapIndicesToDirect(
                    element, NodeNumbers(materialCount, [node](int i) -> void* { return node->GetMaterial(i); }));
            });
        });
    });
}

void ZevScene::ConnectTextures()
{
    ForEachUsingNode(*this, ReleaseTextureElements, [](ZevLayerContainer& geometry, int, ZevNode* node) {
        for (int channel = ZevLayerElement::kFirstChannel; channel <= ZevLayerElement::kLastChannel; ++channel) {
            ForEachTextureElement(geometry, channel, [&](ZevLayerElementTexture& element) {
                if (element.GetReferenceMode() == ZevLayerElement::Direct)
                    FillIdentityIndices(element);
                if (element.GetReferenceMode() != ZevLayerElement::IndexToDirect)
                    return;
                ConnectDirectEntries(node, element.GetDirectArray());
                ClearOutOfRangeIndices(element);
            });
        }
    });
}

void ZevScene::BuildTextureLayersDirectArray()
{
    ForEachFirstNode(*this, [](ZevLayerContainer& geometry, ZevNode* node) {
        const int textureCount = node->GetSrcObjectCount<ZevTexture>();
        auto textureAt = [node](int i) -> void* { return NodeTexture(node, i); };
        for (int channel = ZevLayerElement::kFirstChannel; channel <= ZevLayerElement::kLastChannel; ++channel) {
            ForEachTextureElement(geometry, channel, [&](ZevLayerElementTexture& element) {
                const int mode = element.GetReferenceMode();
                if (mode == ZevLayerElement::Index)
                    RemapIndicesToDirect(element, NodeNumbers(textureCount, textureAt));
                else if (mode == ZevLayerElement::IndexToDirect)
                    RemapIndicesToDirect(element, OwnArrayEntries(element, textureCount, textureAt));
                else if (mode == ZevLayerElement::Direct && channel == ZevLayerElement::kFirstChannel)
                    AppendUpTo(element, textureCount, textureAt);
            });
        }
    });
}
