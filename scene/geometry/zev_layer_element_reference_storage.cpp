/*
 * Keeps raw object pointers in layer element arrays from outliving the objects they point to.
 * Taking or ending a lock, or handing out raw values, only marks a storage; its slots are scanned
 * later, when Forget runs for an object, refreshes the marked storages and zeroes the matching
 * slots. One mutex guards the map, both sets and the per-storage lists behind them. A storage
 * leaves all of these in its destructor.
 */
#include "scene/geometry/zev_layer_element_reference_storage.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

namespace {

// Bytes per slot, given to the base class and used when a slot is zeroed. The copies below read
// sizeof a pointer, which equals this on a 64-bit build.
constexpr int kReferenceSlotSize = 8;

} // namespace

// Process-wide: a storage may be made and freed on different threads (one
// import after another), and objects are destroyed wherever their owner is.
class ZevReferenceStorageIndex {
public:
    using Storage = ZevLayerElementReferenceStorage;

    static ZevReferenceStorageIndex& Get()
    {
        // Never deleted, so a storage destroyed during program exit still finds a working index.
        static ZevReferenceStorageIndex* index = new ZevReferenceStorageIndex();
        return *index;
    }

    void MarkChanged(Storage* storage)
    {
        // Marked until the next destruction re-indexes it: every lock of the
        // arrays marks, and nearly all find the mark there.
        if (storage->mMarkedChanged.load(std::memory_order_acquire))
            return;
        std::lock_guard<std::mutex> lock(mLock);
        // Read again under the lock, since another thread may have marked the storage after the
        // first check.
        if (storage->mMarkedChanged.load(std::memory_order_relaxed))
            return;
        storage->mMarkedChanged.store(true, std::memory_order_release);
        mChanged.insert(storage);
    }

    void MarkExposed(Storage* storage)
    {
        std::lock_guard<std::mutex> lock(mLock);
        storage->mExposed = true;
        // The storage stays in this set until Remove, because whoever holds its raw values can
        // change them without a further lock call.
        mExposed.insert(storage);
    }

    // The map and both sets hold plain storage pointers, so one left behind here would be used by
    // the next Forget after its storage is gone.
    void Remove(Storage* storage)
    {
        std::lock_guard<std::mutex> lock(mLock);
        Unindex(storage);
        mChanged.erase(storage);
        mExposed.erase(storage);
    }

    void Forget(const void* object)
    {
        std::lock_guard<std::mutex> lock(mLock);
        for (Storage* storage : mChanged) {
            // Cleared before the scan so that a later access marks the storage again. Such an
            // access then waits for mLock, so the set does not change under this loop.
            storage->mMarkedChanged.store(false, std::memory_order_release);
            Reindex(storage);
        }
        // clear() walks the whole bucket array, which stays large once grown:
        // skip it on the common destroy with nothing changed.
        if (!mChanged.empty())
            mChanged.clear();
        for (Storage* storage : mExposed)
            Reindex(storage);
        // Looked up only after the re-indexing above, so a reference written since the last
        // destruction is found too.
        const auto found = mHolders.find(object);
        if (found == mHolders.end())
            return;
        for (Storage* storage : found->second) {
            storage->ClearSlotsHolding(object);
            std::vector<const void*>& held = storage->mIndexedObjects;
            // A later object may get the same address, so the list must drop it together with the
            // map entry.
            held.erase(std::remove(held.begin(), held.end(), object), held.end());
        }
        mHolders.erase(found);
    }

private:
    void Unindex(Storage* storage)
    {
        for (const void* object : storage->mIndexedObjects) {
            const auto found = mHolders.find(object);
            if (found == mHolders.end())
                continue;
            found->second.erase(storage);
            if (found->second.empty())
                mHolders.erase(found);
        }
        storage->mIndexedObjects.clear();
    }

    void Reindex(Storage* storage)
    {
        // The old entries are taken out first, while mIndexedObjects still names them. Slots A, B,
        // A, null then leave the list A, B: nulls are skipped, and sorting brings duplicates
        // together for unique.
        Unindex(storage);
        std::vector<const void*>& held = storage->mIndexedObjects;
        const int count = storage->GetCount();
        for (int i = 0; i < count; ++i) {
            const void* object = nullptr;
            std::memcpy(&object, storage->At(i), sizeof(object));
            if (object)
                held.push_back(object);
        }
        std::sort(held.begin(), held.end());
        held.erase(std::unique(held.begin(), held.end()), held.end());
        for (const void* object : held)
            mHolders[object].insert(storage);
    }

    std::mutex mLock;
    std::unordered_map<const void*, std::unordered_set<Storage*>> mHolders;
    std::unordered_set<Storage*> mChanged;
    std::unordered_set<Storage*> mExposed;
};

ZevLayerElementReferenceStorage::ZevLayerElementReferenceStorage() : ZevLayerElementArrayStorage(kReferenceSlotSize) {}

ZevLayerElementReferenceStorage::~ZevLayerElementReferenceStorage() { ZevReferenceStorageIndex::Get().Remove(this); }

void ZevLayerElementReferenceStorage::BeginAccess() { ZevReferenceStorageIndex::Get().MarkChanged(this); }

// Marks again at the end because a destruction during the write clears the first mark, and slots
// filled after that scan would be missed.
void ZevLayerElementReferenceStorage::EndWriteAccess() { ZevReferenceStorageIndex::Get().MarkChanged(this); }

void ZevLayerElementReferenceStorage::ValuesExposed() { ZevReferenceStorageIndex::Get().MarkExposed(this); }

void ZevLayerElementReferenceStorage::ForgetReferencesTo(const void* object)
{
    // Null means an empty slot and is never indexed, so there is nothing to look up.
    if (object)
        ZevReferenceStorageIndex::Get().Forget(object);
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
