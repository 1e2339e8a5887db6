/*
 * Owns the layers of a geometry and the list of elements registered for them, and answers texture
 * and material queries from the layers or from a node. Layers hold plain pointers, while the
 * registration list is what ClearLayers releases elements from; the destructor, Destruct and
 * CopyLayers all go through it. Textures come from a layer element or, in index mode, from the
 * first node. Materials go to a node unless they are added as direct. Document changes and node
 * connections are passed to the base class and also applied to the textures or material elements.
 */
#include "scene/geometry/zev_layer_container.h"

#include "scene/core/zev_connect_event.h"
#include "scene/geometry/zev_layer_element_material.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <cstring>
#include <new>
#include <typeinfo>

namespace {

using LE = ZevLayerElement;

// Reads the storage without taking a lock. An item holds the pointer itself, so memcpy copies the
// pointer out of the raw item memory. Null when there is no storage or the index is out of range.
ZevTexture* TextureAt(ZevLayerElementTexture& element, int index)
{
    ZevLayerElementArrayStorage* storage = element.GetDirectArray().GetStorage();
    if (!storage || index < 0 || index >= storage->GetCount())
        return nullptr;
    ZevTexture* texture = nullptr;
    std::memcpy(&texture, storage->At(index), sizeof(texture));
    return texture;
}

// False for a null or invalid property, and for a node's other properties: only its root property
// counts.
bool IsNodeRoot(const ZevProperty* property)
{
    ZevObject* owner = property && property->IsValid() ? property->GetZevObject() : nullptr;
    return owner && owner->GetClassId().Is(ZevNode::ClassId) && *property == owner->GetRootProperty();
}

// A material element holding no values in its own storage, with no lock
// open. Taking it over to a node reads its count (which fills it from the
// node's materials) and empties it again (which gives them back): on such
// an element the emptying alone reads the node as the count would, and
// with no material on the node neither changes anything but the status.
// Another storage may do more on each access and takes the general way.
bool IsIdleEmptyMaterialArray(ZevLayerElementArrayTemplate<void*>& values)
{
    const ZevLayerElementArrayStorage* storage = values.GetStorage();
    // typeid compares the exact class, so a storage class derived from this one is refused too.
    // The null test comes first because typeid on a dereferenced null pointer throws.
    return storage && typeid(*storage) == typeid(ZevLayerElementMaterialStorage) && storage->GetCount() == 0 &&
           !values.IsInUse();
}

} // namespace

// After Destruct has run, both lists are already empty and this changes nothing.
ZevLayerContainer::~ZevLayerContainer() { ClearLayers(); }

int ZevLayerContainer::CreateLayer()
{
    // The layer lives in ZevMalloc memory, so it is ended by an explicit destructor call and
    // ZevFree, as below and in ClearLayers, never by delete.
    void* memory = ZevMalloc(sizeof(ZevLayer));
    if (!memory)
        return -1;
    ZevLayer* layer = new (memory) ZevLayer(this);
    const int index = mLayers.Add(layer);
    if (index < 0) {
        layer->~ZevLayer();
        ZevFree(layer);
    }
    return index;
}

void ZevLayerContainer::ClearLayers()
{
    for (ZevLayer* layer : mLayers) {
        // The references the texture slots hold go with the layer: an
        // element in the slots of several layers is still freed below.
        for (int channel = ZevLayerElement::kFirstChannel; channel <= ZevLayerElement::kLastChannel; ++channel) {
            if (ZevLayerElementTexture* texture = layer->GetTextures(channel))
                texture->DropReference();
        }
        // The layer's destructor does not touch its elements, which are still listed and are
        // released further down.
        layer->~ZevLayer();
        ZevFree(layer);
    }
    mLayers.Clear();
    // Taken out first: releasing must not walk a list that changes, and an
    // element listed twice is still released once.
    ZevArray<ZevLayerElement*> registered = static_cast<ZevArray<ZevLayerElement*>&&>(mRegistered);
    mRegistered.Clear();
    for (int i = 0; i < registered.GetCount(); ++i) {
        ZevLayerElement* element = registered[i];
        bool seen = false;
        // Earlier entries are compared as addresses and never followed, since some are already
        // destroyed. In the list A, B, A the third entry matches the first and is skipped.
        for (int j = 0; j < i && !seen; ++j)
            seen = registered[j] == element;
        if (seen || !element)
            continue;
        element->Clear();
        if (element->DropReference())
            element->Destroy();
    }
}

void ZevLayerContainer::TrimLayerArrays()
{
    for (ZevLayer* layer : mLayers) {
        if (layer)
            layer->TrimArrays();
    }
}

int ZevLayerContainer::RegisterLayerElement(ZevLayerElement* element)
{
    // Only null is refused. Duplicates are not looked for, and ClearLayers copes with them.
    if (!element)
        return -1;
    // A mesh registers its normals, UVs and materials one after another:
    // room for them at once instead of a growth per element.
    constexpr int kFirstRoom = 4;
    if (mRegistered.GetCapacity() == 0)
        mRegistered.Reserve(kFirstRoom);
    return mRegistered.Add(element);
}

void ZevLayerContainer::UnregisterLayerElement(ZevLayerElement* element)
{
    // Only the first listing goes: an element listed twice stays listed once, and an unknown one
    // is ignored.
    for (int i = 0; i < mRegistered.GetCount(); ++i) {
        if (mRegistered[i] == element) {
            mRegistered.RemoveAt(i);
            return;
        }
    }
}

// ---- layer lookup

ZevLayer* ZevLayerContainer::GetLayer(int index)
{
    // The typed overload relies on the null given for -1, which GetLayerIndex returns when nothing
    // matches.
    ZevLayer** layer = mLayers.GetAt(index);
    return layer ? *layer : nullptr;
}

const ZevLayer* ZevLayerContainer::GetLayer(int index) const
{
    ZevLayer* const* layer = mLayers.GetAt(index);
    return layer ? *layer : nullptr;
}

int ZevLayerContainer::GetLayerCount(int type, bool isUV) const
{
    int count = 0;
    for (const ZevLayer* layer : mLayers) {
        if (isUV)
            count += layer->GetUVs(type) != nullptr;
        else
            count += layer->GetLayerElementOfType(type, false) != nullptr;
    }
    return count;
}

int ZevLayerContainer::GetLayerIndex(int n, int type, bool isUV) const
{
    for (int i = 0; i < mLayers.GetCount(); ++i) {
        // The countdown runs only for layers that have the element. With normals on layers 0 and 2
        // and n = 1, layer 0 lowers n to 0, layer 1 is passed over and layer 2 is returned. A
        // negative n never matches.
        if (mLayers[i]->GetLayerElementOfType(type, isUV) && n-- == 0)
            return i;
    }
    return -1;
}

ZevLayer* ZevLayerContainer::GetLayer(int n, int type, bool isUV) { return GetLayer(GetLayerIndex(n, type, isUV)); }

const ZevLayer* ZevLayerContainer::GetLayer(int n, int type, bool isUV) const
{
    return GetLayer(GetLayerIndex(n, type, isUV));
}

// The inverse of GetLayerIndex: with normals on layers 0 and 2, index 2 counts two layers and
// gives 1. A layer without the element gives -1.
int ZevLayerContainer::GetLayerTypedIndex(int index, int type, bool isUV) const
{
    const ZevLayer* layer = GetLayer(index);
    if (!layer || !layer->GetLayerElementOfType(type, isUV))
        return -1;
    int count = 0;
    for (int i = 0; i <= index; ++i)
        count += mLayers[i]->GetLayerElementOfType(type, isUV) != nullptr;
    return count - 1;
}

ZevLayer* ZevLayerContainer::LayerUpTo(int index)
{
    if (index < 0)
        return nullptr;
    // Index 2 on an empty container creates three layers. Layers made before a failure stay.
    while (GetLayerCount() <= index) {
        if (CreateLayer() < 0)
            return nullptr;
    }
    return GetLayer(index);
}

bool ZevLayerContainer::ConvertDirectToIndexToDirect(int layerIndex)
{
    ZevLayer* layer = GetLayer(layerIndex);
    ZevLayerElementMaterial* materials = layer ? layer->GetMaterials() : nullptr;
    if (!materials || materials->GetReferenceMode() != LE::Direct)
        return false;
    materials->SetReferenceMode(LE::IndexToDirect);
    const int count = materials->GetDirectArray().GetCount();
    ZevLayerElementArrayTemplate<int>& indices = materials->GetIndexArray();
    indices.Resize(count);
    // The identity mapping keeps each entry's meaning: three materials get the indices 0, 1, 2, so
    // entry i still leads to material i.
    for (int i = 0; i < count; ++i)
        indices.SetAt(i, i);
    return true;
}

// ---- textures

int ZevLayerContainer::GetTextureCount(int layerIndex, int channel) const
{
    const ZevLayer* layer = GetLayer(layerIndex);
    auto* element = layer ? const_cast<ZevLayerElementTexture*>(layer->GetTextures(channel)) : nullptr;
    if (!element)
        return 0;
    if (element->GetReferenceMode() == LE::Direct || element->GetReferenceMode() == LE::IndexToDirect)
        return element->GetDirectArray().GetCount();
    ZevLayerElementArrayTemplate<int>& indices = element->GetIndexArray();
    // Index mode counts the different index values in use, limited by the textures connected to
    // the first node. Indices 0, 2, 2, 5 have three distinct values; with two textures on the node
    // the answer is 2, and without a node it is 0.
    ZevArray<int> distinct;
    const int count = indices.GetCount();
    for (int i = 0; i < count; ++i) {
        const int value = indices.GetAt(i);
        bool known = false;
        for (int seen : distinct)
            known = known || seen == value;
        if (!known)
            distinct.Add(value);
    }
    const ZevNode* node = GetNode(0);
    const int available = node ? node->GetSrcObjectCount<ZevTexture>() : 0;
    return distinct.GetCount() < available ? distinct.GetCount() : available;
}

ZevTexture* ZevLayerContainer::GetTexture(int index, int layerIndex, int channel) const
{
    const ZevLayer* layer = GetLayer(layerIndex);
    auto* element = layer ? const_cast<ZevLayerElementTexture*>(layer->GetTextures(channel)) : nullptr;
    if (!element)
        return nullptr;
    // In index mode the index is the texture's place among the first node's sources; otherwise it
    // is a position in the element's direct array.
    if (element->GetReferenceMode() != LE::Direct && element->GetReferenceMode() != LE::IndexToDirect) {
        const ZevNode* node = GetNode(0);
        return node ? node->GetSrcObject<ZevTexture>(index) : nullptr;
    }
    return TextureAt(*element, index);
}

int ZevLayerContainer::AddTexture(ZevTexture* texture, int layerIndex, int channel)
{
    ZevLayer* layer = LayerUpTo(layerIndex);
    if (!layer || !LE::IsChannel(channel))
        return -1;
    ZevLayerElementTexture* element = layer->GetTextures(channel);
    if (!element) {
        element = ZevLayerElementTexture::Create(this, "");
        if (!element)
            return -1;
        layer->SetTextures(channel, element);
    }
    void* reference = texture;
    // A texture already in the element keeps its place: its index is returned and the scene is not
    // told again.
    const int existing = element->GetDirectArray().Find(reference);
    if (existing >= 0)
        return existing;
    if (ZevScene* scene = GetOwningScene())
        scene->AddTexture(texture);
    return element->GetDirectArray().Add(reference);
}

int ZevLayerContainer::GetTextureIndex(const char* name, int layerIndex, int channel) const
{
    const ZevLayer* layer = GetLayer(layerIndex);
    auto* element = layer ? const_cast<ZevLayerElementTexture*>(layer->GetTextures(channel)) : nullptr;
    if (!element || !name)
        return -1;
    const int count = element->GetDirectArray().GetCount();
    for (int i = 0; i < count; ++i) {
        // Null entries are skipped but still counted, so the result is a true position in the
        // direct array. The first texture of that name wins.
        ZevTexture* texture = TextureAt(*element, i);
        if (texture && std::strcmp(texture->GetName(), name) == 0)
            return i;
    }
    return -1;
}

// ---- materials

int ZevLayerContainer::GetMaterialCount(int, ZevNode* node) const
{
    // The layer index plays no part: the answer comes from the node, not from materials added as
    // direct.
    node = NodeOrFirst(node);
    return node ? node->GetMaterialCount() : 0;
}

ZevSurfaceMaterial* ZevLayerContainer::GetMaterial(int index, int, ZevNode* node) const
{
    node = NodeOrFirst(node);
    return node ? node->GetMaterial(index) : nullptr;
}

int ZevLayerContainer::GetMaterialIndex(const char* name, int, ZevNode* node) const
{
    node = NodeOrFirst(node);
    return node ? node->GetMaterialIndex(name) : -1;
}

int ZevLayerContainer::AddMaterial(ZevSurfaceMaterial* material, int layerIndex, ZevNode* node, bool direct)
{
    // Without the direct flag the material goes to the node, and no layer or element is created.
    if (!direct) {
        node = NodeOrFirst(node);
        return node ? node->AddMaterial(material) : -1;
    }
    ZevLayer* layer = LayerUpTo(layerIndex);
    if (!layer)
        return -1;
    ZevLayerElementMaterial* element = layer->GetMaterials();
    if (!element) {
        // Its storage stays without owner, so the node's materials do not
        // fill it; the element itself is listed here so that clearing the
        // layers, or its own Release, accounts for it.
        element = ZevLayerElementMaterial::Create(nullptr, "");
        if (!element)
            return -1;
        // Naming the base class bypasses any override, so the element gets its owner while its
        // storage keeps none.
        element->ZevLayerElement::SetOwner(this, 0);
        layer->SetMaterials(element);
    }
    void* reference = material;
    ZevLayerElementArrayTemplate<void*>& values = element->GetDirectArray();
    // A material already present gives -1, not its position as AddTexture does.
    if (values.Find(reference) >= 0)
        return -1;
    // One value can cover the whole surface only while it is alone. The first material finds a
    // count of 0 and leaves the mode; the second finds 1 and switches to ByPolygon.
    if (element->GetMappingMode() == LE::AllSame && values.GetCount() > 0)
        element->SetMappingMode(LE::ByPolygon);
    if (ZevScene* scene = GetOwningScene())
        scene->AddMaterial(material);
    return values.Add(reference);
}

// ---- copy, life cycle, documents

void ZevLayerContainer::CopyLayers(const ZevLayerContainer& other)
{
    // Clearing first would destroy the layers that are to be copied.
    if (&other == this)
        return;
    ClearLayers();
    for (const ZevLayer* source : other.mLayers) {
        const int index = CreateLayer();
        // The new layer has this container as owner, so the copies made by the assignment are
        // created for this container, not for the other one.
        if (index >= 0)
            *mLayers[index] = *source;
    }
}

ZevObject& ZevLayerContainer::Copy(const ZevObject& other)
{
    // Tested before the cast below, which is unchecked; an object that cannot be copied leaves
    // this one unchanged.
    if (CanCopyFrom(other)) {
        ZevObject::Copy(other);
        CopyLayers(static_cast<const ZevLayerContainer&>(other));
    }
    return *this;
}

void ZevLayerContainer::Destruct(bool recursive)
{
    // Elements are released before the base class takes the object apart.
    ClearLayers();
    ZevNodeAttribute::Destruct(recursive);
}

void ZevLayerContainer::SetDocument(ZevObject* document)
{
    ZevObject* current = GetDocument();
    // Only changes between null and a document get past here. With a document already set, a
    // different one is ignored until the current one has been taken away by a null.
    if (document == current || (current && document))
        return;
    if (!current && document) {
        for (ZevLayer* layer : mLayers) {
            for (int channel = LE::kFirstChannel; channel <= LE::kLastChannel; ++channel) {
                ZevLayerElementTexture* element = layer->GetTextures(channel);
                if (!element)
                    continue;
                const LE::EReferenceMode mode = element->GetReferenceMode();
                // The direct array is read in IndexToDirect mode, and the element's own mode is
                // put back only after the lock is released.
                if (mode == LE::Index)
                    element->SetReferenceMode(LE::IndexToDirect);
                ZevLayerElementArrayTemplate<void*>& values = element->GetDirectArray();
                void* locked = values.GetLocked(ZevLayerElementArray::LockReadWrite, eZevTypeReference);
                // A failed lock gives a count of 0, so the loop never follows a null pointer.
                const int count = locked ? values.GetStorage()->GetCount() : 0;
                for (int i = 0; i < count; ++i) {
                    if (auto* texture = static_cast<ZevTexture*>(static_cast<void**>(locked)[i]))
                        texture->SetDocument(document);
                }
                values.Release(&locked, eZevTypeReference);
                element->SetReferenceMode(mode);
            }
        }
    }
    ZevNodeAttribute::SetDocument(document);
}

bool ZevLayerContainer::ConnectNotify(const ZevConnectEvent& event)
{
    const bool result = ZevNodeAttribute::ConnectNotify(event);
    if (!result || event.type != eZevConnected || event.direction != eZevConnectEventSrc || !event.source ||
        !event.destination)
        return result;
    // The container and the node may stand at either end, but both must be connected by their root
    // properties.
    const bool ours = (*event.source == GetRootProperty() && IsNodeRoot(event.destination)) ||
                      (*event.destination == GetRootProperty() && IsNodeRoot(event.source));
    if (!ours)
        return result;
    // The node just connected is taken to be the last one.
    const int newest = GetNodeCount() - 1;
    for (ZevLayer* layer : mLayers) {
        ZevLayerElementMaterial* element = layer->GetMaterials();
        if (!element)
            continue;
        ZevLayerElementArrayTemplate<void*>& values = element->GetDirectArray();
        // Noted before the owner changes, because binding to the new node and reading the count
        // can fill the storage.
        const bool wasEmpty = !values.GetStorage() || values.GetStorage()->GetCount() == 0;
        element->SetOwner(nullptr, 0);
        element->SetOwner(this, newest);
        // The storage is tested again after the owner change, so the short way is taken only if it
        // is still empty and no lock is open.
        if (wasEmpty && IsIdleEmptyMaterialArray(values)) {
            const ZevNode* node = GetNode(newest);
            if (!node || node->GetMaterialCount() == 0)
                values.ClearStatus();
            else
                values.SetCount(0);
        } else {
            // Reading the count is done for its effect: it pulls in the new node's materials.
            // Index mode goes without it.
            if (element->GetReferenceMode() != LE::Index)
                values.GetCount();
            // An element that started empty ends empty; one that already had values keeps them.
            if (wasEmpty)
                values.SetCount(0);
        }
        // Binding to the newest node was only for the transfer; afterwards the element belongs to
        // node 0 again.
        element->SetOwner(this, 0);
    }
    return result;
}

ZevScene* ZevLayerContainer::GetOwningScene() const
{
    ZevObject* scene = GetScene();
    // The class is checked before the cast, so a scene object of another class gives null, and
    // AddTexture and AddMaterial then skip the scene.
    return scene && scene->GetClassId().Is(ZevScene::ClassId) ? static_cast<ZevScene*>(scene) : nullptr;
}
