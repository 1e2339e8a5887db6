/*
 * Hands out zeroed key blocks and key attributes to curves and keeps a running count of heap
 * bytes. The pool classes do no locking; the functions of KFCurvePools take gLock and then forward
 * to them, except for the three plain getters. Block requests are served from the spares first and
 * from the heap after that, while attributes come from a free list first and then from slabs. Init
 * must run before attributes can be had. Storage requests work without the pools too, going
 * straight to the heap.
 */
#include "scene/animation/kfcurve_pools.h"

#include "scene/core/zev_alloc.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

namespace {

std::recursive_mutex gLock;
KFCurveBlockPool* gBlockPool = nullptr;
KFCurveAttrPool* gAttrPool = nullptr;
// Covers the blocks, spares included, and storage of other sizes; slabs and the default attribute
// are not counted.
int gByteCount = 0;
// Read on every append, so it is published without the lock.
std::atomic<KFCurveKeyAttr*> gDefaultAttr{nullptr};

constexpr int kBlockSize = 1024;
// A released attribute holds the address of the next one.
static_assert(sizeof(KFCurveKeyAttr) >= sizeof(void*), "attributes hold a free-list link");

} // namespace

// ---- key blocks (callers hold the lock)

KFCurveBlockPool::KFCurveBlockPool(int blockSize, int target) : mTarget(target), mBlockSize(blockSize) { Fill(); }

KFCurveBlockPool::~KFCurveBlockPool()
{
    if (mHandedOut == 0)
        FreeAll();
    mSpares.Clear();
}

void* KFCurveBlockPool::NewBlock()
{
    // Must be zero-filled, because Get passes a new block on without clearing it.
    void* block = ZevCalloc(1, static_cast<size_t>(mBlockSize));
    if (block)
        gByteCount += mBlockSize;
    return block;
}

void KFCurveBlockPool::FreeBlock(void* block)
{
    ZevFree(block);
    gByteCount -= mBlockSize;
}

void KFCurveBlockPool::Fill()
{
    while (mSpares.GetCount() < mTarget) {
        void* block = NewBlock();
        // A block that cannot be listed would be lost, so it is freed, and filling stops at the
        // first failure.
        if (!block || mSpares.Add(block) < 0) {
            if (block)
                FreeBlock(block);
            return;
        }
    }
}

void* KFCurveBlockPool::Get()
{
    void* block = nullptr;
    if (mSpares.GetCount() > 0) {
        // Taking the last spare avoids shifting the array.
        block = mSpares[mSpares.GetCount() - 1];
        mSpares.RemoveLast();
    } else {
        block = NewBlock();
    }
    if (block)
        ++mHandedOut;
    return block;
}

void KFCurveBlockPool::Put(void* block)
{
    if (!block)
        return;
    --mHandedOut;
    // Cleared before it is stored, so a spare is already zeroed when Get hands it out.
    std::memset(block, 0, static_cast<size_t>(mBlockSize));
    // The block is freed both when enough spares are held and when the list cannot grow.
    if (mSpares.GetCount() >= mTarget || mSpares.Add(block) < 0)
        FreeBlock(block);
}

void KFCurveBlockPool::SetSpareCount(int count)
{
    mTarget = count < 0 ? 0 : count;
    if (mSpares.GetCount() < mTarget)
        Fill();
    while (mSpares.GetCount() > mTarget) {
        FreeBlock(mSpares[0]);
        mSpares.RemoveAt(0);
    }
}

void KFCurveBlockPool::FreeAll()
{
    // The target stays as it was, so later Put calls build up spares again.
    for (void* block : mSpares)
        FreeBlock(block);
    mSpares.Clear();
}

// ---- attributes (callers hold the lock)

KFCurveAttrPool::KFCurveAttrPool()
{
    mDefault = static_cast<KFCurveKeyAttr*>(ZevMalloc(sizeof(KFCurveKeyAttr)));
    if (!mDefault)
        return;
    std::memset(mDefault, 0, sizeof(KFCurveKeyAttr));
    KFCurveSetDefaultWords(mDefault->flags, mDefault->data);
    mDefault->refCount = kKFCurvePinnedRefCount;
}

KFCurveAttrPool::~KFCurveAttrPool()
{
    // Curves that outlive the pools still write to their attributes' counts.
    if (mLiveCount == 0) {
        for (void* slab : mSlabs)
            ZevFree(slab);
    }
    mSlabs.Clear();
    ZevFree(mDefault);
}

KFCurveKeyAttr* KFCurveAttrPool::Carve()
{
    // A new slab is allocated only when no slab follows the one just used up. The 4097th attribute
    // in a row opens slab 1; after Release has rewound mCarvedSlab to -1, slab 0 is carved again
    // without a heap call.
    if (mUncarvedCount == 0) {
        if (mCarvedSlab + 1 >= mSlabs.GetCount()) {
            void* slab = ZevMalloc(sizeof(KFCurveKeyAttr) * kAttrsPerSlab);
            if (!slab)
                return nullptr;
            if (mSlabs.Add(slab) < 0) {
                ZevFree(slab);
                return nullptr;
            }
        }
        ++mCarvedSlab;
        mUncarved = static_cast<KFCurveKeyAttr*>(mSlabs[mCarvedSlab]);
        mUncarvedCount = kAttrsPerSlab;
    }
    --mUncarvedCount;
    return mUncarved++;
}

KFCurveKeyAttr* KFCurveAttrPool::Allocate()
{
    KFCurveKeyAttr* attr = mReleased;
    // The first bytes of a released attribute are the link to the next, so copying them out pops
    // the list head.
    if (attr)
        std::memcpy(&mReleased, attr, sizeof(mReleased));
    else
        attr = Carve();
    if (!attr)
        return nullptr;
    // Also wipes the free-list link left in a reused attribute.
    std::memset(attr, 0, sizeof(KFCurveKeyAttr));
    ++mLiveCount;
    return attr;
}

void KFCurveAttrPool::Release(KFCurveKeyAttr* attr)
{
    if (!attr || attr == mDefault)
        return;
    // The free list has to be dropped along with the rewind: its entries lie in the slabs about to
    // be carved again, and keeping it would hand out the same memory twice.
    if (--mLiveCount == 0) {
        // Everything is back: carve the slabs again from the first, so the
        // next curves get neighbouring attributes instead of the scattered
        // order they were released in.
        mReleased = nullptr;
        mCarvedSlab = -1;
        mUncarved = nullptr;
        mUncarvedCount = 0;
        return;
    }
    std::memcpy(attr, &mReleased, sizeof(mReleased));
    mReleased = attr;
}

// ---- process-wide access

namespace KFCurvePools {

KFCurveBlockPool* GetBlockPool() { return gBlockPool; }
KFCurveAttrPool* GetAttrPool() { return gAttrPool; }

// The acquire load pairs with the release store in Init, so a thread that sees the pointer also
// sees the filled attribute.
KFCurveKeyAttr* DefaultAttr() { return gDefaultAttr.load(std::memory_order_acquire); }

KFCurveKeyAttr* AllocateAttr()
{
    std::lock_guard<std::recursive_mutex> guard(gLock);
    return gAttrPool ? gAttrPool->Allocate() : nullptr;
}

int AllocateAttrs(int count, KFCurveKeyAttr** out)
{
    std::lock_guard<std::recursive_mutex> guard(gLock);
    int made = 0;
    // On failure the slot at the returned count holds null and the slots after it are untouched,
    // so callers may use only the first made entries.
    while (gAttrPool && made < count && (out[made] = gAttrPool->Allocate()) != nullptr)
        ++made;
    return made;
}

void ReleaseAttr(KFCurveKeyAttr* attr)
{
    std::lock_guard<std::recursive_mutex> guard(gLock);
    if (gAttrPool)
        gAttrPool->Release(attr);
}

void ReleaseAttrs(KFCurveKeyAttr* const* attrs, int count)
{
    if (count <= 0)
        return;
    std::lock_guard<std::recursive_mutex> guard(gLock);
    for (int i = 0; gAttrPool && i < count; ++i)
        gAttrPool->Release(attrs[i]);
}

int GetLiveAttrCount()
{
    std::lock_guard<std::recursive_mutex> guard(gLock);
    return gAttrPool ? gAttrPool->GetLiveCount() : 0;
}

void* AllocateStorage(size_t size)
{
    std::lock_guard<std::recursive_mutex> guard(gLock);
    // Not counted here, since NewBlock has already added the block's bytes, whether for a spare or
    // for a new one.
    if (size == kBlockSize && gBlockPool)
        return gBlockPool->Get();
    void* block = ZevCalloc(1, size);
    if (block)
        gByteCount += static_cast<int>(size);
    return block;
}

// The size must be the one given to AllocateStorage: it picks between pool and heap and is what
// comes off the byte count.
void FreeStorage(void* block, size_t size)
{
    if (!block)
        return;
    std::lock_guard<std::recursive_mutex> guard(gLock);
    if (size == kBlockSize && gBlockPool) {
        gBlockPool->Put(block);
        return;
    }
    ZevFree(block);
    gByteCount -= static_cast<int>(size);
}

int GetByteCount()
{
    std::lock_guard<std::recursive_mutex> guard(gLock);
    return gByteCount;
}

void AddToByteCount(int delta)
{
    std::lock_guard<std::recursive_mutex> guard(gLock);
    gByteCount += delta;
}

void SetByteCount(int value)
{
    std::lock_guard<std::recursive_mutex> guard(gLock);
    gByteCount = value;
}

void* GetBlock()
{
    std::lock_guard<std::recursive_mutex> guard(gLock);
    return gBlockPool ? gBlockPool->Get() : nullptr;
}

void PutBlock(void* block)
{
    std::lock_guard<std::recursive_mutex> guard(gLock);
    if (gBlockPool)
        gBlockPool->Put(block);
}

int GetSpareCount()
{
    std::lock_guard<std::recursive_mutex> guard(gLock);
    return gBlockPool ? gBlockPool->GetSpareCount() : 0;
}

void Init()
{
    std::lock_guard<std::recursive_mutex> guard(gLock);
    if (!gAttrPool) {
        void* place = ZevMalloc(sizeof(KFCurveAttrPool));
        gAttrPool = new (place) KFCurveAttrPool();
        gDefaultAttr.store(gAttrPool->GetDefault(), std::memory_order_release);
    }
    // Reset before the block pool is built, so that pool's first spare is counted: 1024 bytes
    // after a first Init.
    gByteCount = 0;
    if (!gBlockPool) {
        void* place = ZevMalloc(sizeof(KFCurveBlockPool));
        gBlockPool = new (place) KFCurveBlockPool(kBlockSize, 1);
    }
}

void Release()
{
    std::lock_guard<std::recursive_mutex> guard(gLock);
    if (gAttrPool) {
        // Withdrawn before the pool is destroyed, so later calls of DefaultAttr give null and not
        // a freed address.
        gDefaultAttr.store(nullptr, std::memory_order_release);
        gAttrPool->~KFCurveAttrPool();
        ZevFree(gAttrPool);
        gAttrPool = nullptr;
    }
    if (gBlockPool) {
        gBlockPool->~KFCurveBlockPool();
        ZevFree(gBlockPool);
        gBlockPool = nullptr;
    }
    // Comes last, because freeing the spares above still subtracts from the count.
    gByteCount = 0;
}

void SetSpareBlockCount(int count)
{
    std::lock_guard<std::recursive_mutex> guard(gLock);
    if (gBlockPool)
        gBlockPool->SetSpareCount(count);
}

void FreeSpareBlocks()
{
    std::lock_guard<std::recursive_mutex> guard(gLock);
    if (gBlockPool)
        gBlockPool->FreeAll();
}

} // namespace KFCurvePools
