#include "scene/geometry/zev_layer_element_reference_storage.h"

#include <cstring>
#include <mutex>

namespace {

// Process-wide: a storage may be made and freed on different threads (one
// import after another). The list is short-lived work next to destroying
// an object.
std::mutex gReferenceStorageListLock;
ZevLayerElementReferenceStorage* gFirstReferenceStorage = nullptr;

constexpr int kReferenceSlotSize = 8;

} // namespace

ZevLayerElementReferenceStorage::ZevLayerElementReferenceStorage() : ZevLayerElementArrayStorage(kReferenceSlotSize)
{
    std::lock_guard<std::mutex> lock(gReferenceStorageListLock);
    mNext = gFirstReferenceStorage;
    if (mNext)
        mNext->mPrevious = this;
    gFirstReferenceStorage = this;
}

ZevLayerElementReferenceStorage::~ZevLayerElementReferenceStorage()
{
    std::lock_guard<std::mutex> lock(gReferenceStorageListLock);
    if (mPrevious)
        mPrevious->mNext = mNext;
    else
        gFirstReferenceStorage = mNext;
    if (mNext)
        mNext->mPrevious = mPrevious;
}

void ZevLayerElementReferenceStorage::ForgetReferencesTo(const void* object)
{
    if (!object)
        return;
    std::lock_guard<std::mutex> lock(gReferenceStorageListLock);
    for (ZevLayerElementReferenceStorage* storage = gFirstReferenceStorage; storage; storage = storage->mNext)
        storage->ClearSlotsHolding(object);
}

void ZevLayerElementReferenceStorage::ClearSlotsHolding(const void* object)
{
    const int count = GetCount();
    for (int i = 0; i < count; ++i) {
        unsigned char* slot = At(i);
        const void* held = nullptr;
        std::memcpy(&held, slot, sizeof(held));
        if (held == object)
            std::memset(slot, 0, kReferenceSlotSize);
    }
}
