#pragma once

// The material element: its direct array mirrors the materials connected
// to one node that holds the geometry. Reading an empty array fills it
// from the node; ending a write reorders the node's materials after it.

#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_layer_element_reference_storage.h"

class ZevNode;

class ZevLayerElementMaterialStorage : public ZevLayerElementReferenceStorage {
public:
    ZevLayerElementMaterialStorage() = default;
    ~ZevLayerElementMaterialStorage() override { mInstance = -1; }

    void BeginAccess() override;
    void EndWriteAccess() override;

    void SetOwner(ZevLayerContainer* owner, int instance)
    {
        mOwner = owner;
        mInstance = instance;
    }
    // The instance-th node holding the owner; null without one.
    ZevNode* GetNode() const;

private:
    ZevLayerContainer* mOwner = nullptr;
    int mInstance = 0;
};

class ZevLayerElementMaterial
    : public ZevLayerElementKind<ZevLayerElementMaterial, void*, ZevBuiltInDataType::LayerElementMaterial> {
public:
    // Values and modes only; the storage stays bound to this owner.
    ZevLayerElementMaterial& operator=(const ZevLayerElementMaterial& other)
    {
        CopyContentFrom(other);
        return *this;
    }
    void SetOwner(ZevLayerContainer* owner, int instance = 0) override;
    virtual void SetInstance(int instance) { SetOwner(mOwner, instance); }

protected:
    void AllocateArrays() override;

private:
    // Owned by the direct array.
    ZevLayerElementMaterialStorage* mMaterialStorage = nullptr;
};
