#pragma once

// The two process-wide pools behind every KFCurve: zeroed 1024-byte key
// blocks with a few spares kept, and key attributes with the shared default
// attribute, carved from slabs so a curve keyed frame by frame costs no heap
// call per key. Managers may live on several threads, so every pool
// operation and the byte counter are guarded by one lock.

#include "scene/animation/kfcurve_key.h"
#include "scene/core/zev_array.h"

class KFCurveBlockPool {
public:
    KFCurveBlockPool(int blockSize, int target);
    // Blocks still handed out are left to their owners.
    ~KFCurveBlockPool();
    KFCurveBlockPool(const KFCurveBlockPool&) = delete;
    KFCurveBlockPool& operator=(const KFCurveBlockPool&) = delete;

    void Fill();
    // A zeroed block: a spare one when there is one, else a new one.
    void* Get();
    // Zeroes the block and keeps it as a spare, or frees it when the spare
    // count has reached the target.
    void Put(void* block);
    void SetSpareCount(int count);
    void FreeAll();

    int GetBlockSize() const { return mBlockSize; }
    int GetSpareCount() const { return mSpares.GetCount(); }
    int GetHandedOutCount() const { return mHandedOut; }

private:
    void* NewBlock();
    void FreeBlock(void* block);

    ZevArray<void*> mSpares;
    int mHandedOut = 0;
    int mTarget;
    int mBlockSize;
};

class KFCurveAttrPool {
public:
    static constexpr int kAttrsPerSlab = 4096;

    KFCurveAttrPool();
    // The slabs go back to the heap unless attributes are still in use.
    ~KFCurveAttrPool();
    KFCurveAttrPool(const KFCurveAttrPool&) = delete;
    KFCurveAttrPool& operator=(const KFCurveAttrPool&) = delete;

    // A zeroed attribute: a released one when there is one, else the next
    // of the newest slab; null only when a new slab cannot be had.
    KFCurveKeyAttr* Allocate();
    // Kept for the next Allocate; slabs are freed with the pool only. When
    // the last attribute comes back the slabs are carved afresh.
    void Release(KFCurveKeyAttr* attr);

    KFCurveKeyAttr* GetDefault() const { return mDefault; }
    int GetLiveCount() const { return mLiveCount; }
    int GetSlabCount() const { return mSlabs.GetCount(); }

private:
    KFCurveKeyAttr* Carve();

    ZevArray<void*> mSlabs;
    // Released attributes, each holding the address of the next.
    KFCurveKeyAttr* mReleased = nullptr;
    // The slab being carved and what is left of it.
    int mCarvedSlab = -1;
    KFCurveKeyAttr* mUncarved = nullptr;
    int mUncarvedCount = 0;
    KFCurveKeyAttr* mDefault = nullptr;
    int mLiveCount = 0;
};

// The default attribute is shared by curves on every thread and lives as
// long as the pools: its reference count is pinned at this value and never
// changes, so it always counts as shared.
constexpr int32_t kKFCurvePinnedRefCount = 0x40000000;

// Process-wide access, each call under the pools' lock. The pools exist
// between KFCurve::InitPools and KFCurve::ReleasePools.
namespace KFCurvePools {
KFCurveBlockPool* GetBlockPool();
KFCurveAttrPool* GetAttrPool();
KFCurveKeyAttr* DefaultAttr();
KFCurveKeyAttr* AllocateAttr();
// Up to count attributes under one lock, as many AllocateAttr calls in a
// row would give them; the number written to out.
int AllocateAttrs(int count, KFCurveKeyAttr** out);
void ReleaseAttr(KFCurveKeyAttr* attr);
// ReleaseAttr of each in turn, under one lock.
void ReleaseAttrs(KFCurveKeyAttr* const* attrs, int count);
int GetLiveAttrCount();
// Key storage: a request of the block size goes to the block pool, any
// other size is allocated zero-filled from the heap and counted.
void* AllocateStorage(size_t size);
void FreeStorage(void* block, size_t size);
int GetByteCount();
void AddToByteCount(int delta);
void SetByteCount(int value);
// Pool operations for the pools' own tests.
void* GetBlock();
void PutBlock(void* block);
int GetSpareCount();
void Init();
void Release();
void SetSpareBlockCount(int count);
void FreeSpareBlocks();
} // namespace KFCurvePools
