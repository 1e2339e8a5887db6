#pragma once

// The storage of elements whose values are references to materials or
// textures. Such values are raw pointers, not connections, so every such
// storage is listed: a material or texture being destroyed leaves each one
// that holds it (the slot reads null, so indices into the array stay valid).

#include "scene/geometry/zev_layer_element_array_storage.h"

class ZevLayerElementReferenceStorage : public ZevLayerElementArrayStorage {
public:
    ZevLayerElementReferenceStorage();
    ~ZevLayerElementReferenceStorage() override;

    // Every listed storage drops the object from its slots.
    static void ForgetReferencesTo(const void* object);

private:
    void ClearSlotsHolding(const void* object);

    ZevLayerElementReferenceStorage* mPrevious = nullptr;
    ZevLayerElementReferenceStorage* mNext = nullptr;
};
