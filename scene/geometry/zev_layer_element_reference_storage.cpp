#include "scene/geometry/zev_layer_element_reference_storage.h"

#include <cstring>
#include <mutex>

namespace {

// Process-wide: a storage may be made and freed on different threads (one
// import after another). The list is short-lived work next to destroying
// an object.
std::mutex gListLock;
ZevLayerElementReferenceStorage* gFirst = nullptr;

constexpr int kReferenceSize = 8;

} // namespace

ZevLayerElementReferenceStorage::ZevLayerElementReferenceStorage() : ZevLayerElementArrayStorage(kReferenceSize)
{
    std::lock_guard<std::mutex> lock(gListLock);
    mNext = gFirst;
    if (mNext)
        mNext->mPrevious = this;
    gFirst = this;
}

ZevLayerElementReferenceStorage::~ZevLayerElementReferenceStorage()
{
    std::lock_guard<std::mutex> lock(gListLock);
    if (mPrevious)
        mPrevious->mNext = mNext;
    else
        gFirst = mNext;
    if (mNext)
        mNext->mPrevious = mPrevious;
}

void ZevLayerElementReferenceStorage::ForgetReferencesTo(const void* object)
{
    if (!object)
        return;
    std::lock_guard<std::mutex> lock(gListLock);
    for (ZevLayerElementReferenceStorage* storage = gFirst; storage; storage = storage->mNext)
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
            std::memset(slot, 0, kReferenceSize);
    }
}
