#pragma once

// The storage of elements whose values are references to materials or
// textures. Such values are raw pointers, not connections, so a material
// or texture being destroyed must leave each storage that holds it (the
// slot reads null, so indices into the array stay valid).
//
// A process-wide index maps each referenced object to the storages holding
// it, so destroying an object costs in proportion to its own holders. A
// storage whose values may have changed (any lock taken or ended) is
// re-indexed on the next destruction; one whose raw values were handed out
// past a lock is re-indexed on every destruction from then on.

#include "scene/geometry/zev_layer_element_array_storage.h"

#include <atomic>
#include <vector>

class ZevLayerElementReferenceStorage : public ZevLayerElementArrayStorage {
public:
    ZevLayerElementReferenceStorage();
    ~ZevLayerElementReferenceStorage() override;

    void BeginAccess() override;
    void EndWriteAccess() override;
    void ValuesExposed() override;

    // Every storage holding the object drops it from its slots.
    static void ForgetReferencesTo(const void* object);

private:
    friend class ZevReferenceStorageIndex;

    void ClearSlotsHolding(const void* object);

    // The distinct objects this storage was last indexed as holding.
    std::vector<const void*> mIndexedObjects;
    // Set and cleared under the index's lock; read before it by the marking,
    // which most accesses find already done.
    std::atomic<bool> mMarkedChanged{false};
    bool mExposed = false;
};
