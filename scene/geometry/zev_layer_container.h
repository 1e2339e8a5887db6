#pragma once

// The node attribute every geometry derives from: it owns the layers and
// keeps the list of layer elements registered with it, so that clearing
// the layers releases each element once, even one no slot holds any more.
// Texture and material operations relate a layer's elements to what is
// connected to the node that holds the geometry.

#include "scene/core/zev_array.h"
#include "scene/core/zev_registered_class.h"
#include "scene/geometry/zev_layer.h"
#include "scene/model/zev_node_attribute.h"

class ZevNode;
class ZevScene;
class ZevSurfaceMaterial;
class ZevTexture;

class ZevLayerContainer : public ZevRegisteredClass<ZevLayerContainer, ZevNodeAttribute> {
public:
    using ZevRegisteredClass::ZevRegisteredClass;
    ~ZevLayerContainer() override;

    ZevObject& Copy(const ZevObject& other) override;
    void Destruct(bool recursive) override;
    void SetDocument(ZevObject* document) override;
    bool ConnectNotify(const ZevConnectEvent& event) override;
    int GetAttributeType() const override { return eUnknown; }

    // Index of the new empty layer; -1 when memory runs out.
    int CreateLayer();
    // Destroys every layer and releases every registered element once.
    void ClearLayers();
    int GetLayerCount() const { return mLayers.GetCount(); }
    // With isUV only channels 14..30 count, by their UV element.
    int GetLayerCount(int type, bool isUV = false) const;
    ZevLayer* GetLayer(int index);
    const ZevLayer* GetLayer(int index) const;
    // The n-th layer holding such an element.
    ZevLayer* GetLayer(int n, int type, bool isUV = false);
    const ZevLayer* GetLayer(int n, int type, bool isUV = false) const;
    int GetLayerIndex(int n, int type, bool isUV = false) const;
    int GetLayerTypedIndex(int index, int type, bool isUV = false) const;

    // A Direct material element becomes IndexToDirect with indices 0..n-1.
    bool ConvertDirectToIndexToDirect(int layer);

    int GetTextureCount(int layer, int channel) const;
    ZevTexture* GetTexture(int index, int layer, int channel) const;
    // Appends layers up to the index; the texture's index in the channel.
    int AddTexture(ZevTexture* texture, int layer, int channel);
    int GetTextureIndex(const char* name, int layer, int channel) const;

    // On the given node or the first node; the int plays no part.
    int GetMaterialCount(int layer, ZevNode* node = nullptr) const;
    ZevSurfaceMaterial* GetMaterial(int index, int layer, ZevNode* node = nullptr) const;
    // Without direct: connected to the node. With direct: appended to the
    // layer's material element.
    int AddMaterial(ZevSurfaceMaterial* material, int layer, ZevNode* node = nullptr, bool direct = false);
    int GetMaterialIndex(const char* name, int layer, ZevNode* node = nullptr) const;

    // ZevLayer::TrimArrays on every layer.
    void TrimLayerArrays();

    // ClearLayers, then copies of the other's layers.
    void CopyLayers(const ZevLayerContainer& other);

    // List index, or -1 for null.
    int RegisterLayerElement(ZevLayerElement* element);
    // Removes the first occurrence only.
    void UnregisterLayerElement(ZevLayerElement* element);
    int GetRegisteredElementCount() const { return mRegistered.GetCount(); }

protected:
    // Appends layers until the index exists; null for a negative index.
    ZevLayer* LayerUpTo(int index);
    ZevNode* NodeOrFirst(ZevNode* node) const { return node ? node : GetNode(0); }
    // The scene the container belongs to; null for none.
    ZevScene* GetOwningScene() const;

    ZevArray<ZevLayer*> mLayers;
    ZevArray<ZevLayerElement*> mRegistered;
};
