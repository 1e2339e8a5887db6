/*
 * Stores a node's pivot values in records that are allocated only when needed, one for each set,
 * and inside a record each vector is allocated on its first write and reads as a default until
 * then. Reads of an untouched set are served from one shared record, while Touch gives a set its
 * own record for writing. The set holds the authoritative state and copies it into the record
 * handed out.
 */
#include "scene/model/zev_node_pivot_sets.h"

#include "scene/core/zev_alloc.h"

#include <new>

void ZevNodePivotRecord::Reset()
{
    for (ZevVector4*& vector : mVectors) {
        if (vector) {
            vector->~ZevVector4();
            ZevFree(vector);
            vector = nullptr;
        }
    }
    mRotationOrder = 0;
    mRotationSpaceForLimitOnly = false;
    mQuaternionInterpolation = 0;
    mPivotState = 1;
}

const ZevVector4& ZevNodePivotRecord::DefaultVector(VectorSlot slot)
{
    static const ZevVector4 kZero(0.0, 0.0, 0.0, 1.0);
    static const ZevVector4 kOne(1.0, 1.0, 1.0, 1.0);
    return slot == eGeometricScaling ? kOne : kZero;
}

const ZevVector4& ZevNodePivotRecord::GetVector(VectorSlot slot) const
{
    return mVectors[slot] ? *mVectors[slot] : DefaultVector(slot);
}

bool ZevNodePivotRecord::SetVector(VectorSlot slot, const ZevVector4& value)
{
    if (!mVectors[slot]) {
        void* block = ZevMalloc(sizeof(ZevVector4));
        if (!block)
            return false;
        mVectors[slot] = new (block) ZevVector4();
    }
    *mVectors[slot] = value;
    return true;
}

ZevNodePivotSets::~ZevNodePivotSets()
{
    for (Set& set : mSets) {
        if (set.record) {
            set.record->~ZevNodePivotRecord();
            ZevFree(set.record);
            set.record = nullptr;
        }
    }
}

ZevNodePivotRecord& ZevNodePivotSets::SharedDefault()
{
    static ZevNodePivotRecord record;
    return record;
}

ZevNodePivotRecord* ZevNodePivotSets::MakeRecord(int set)
{
    if (!mSets[set].record) {
        void* block = ZevMalloc(sizeof(ZevNodePivotRecord));
        if (!block)
            return nullptr;
        mSets[set].record = new (block) ZevNodePivotRecord();
    }
    mSets[set].record->mPivotState = mSets[set].state;
    return mSets[set].record;
}

// An invalid set, an untouched one without a record, or a failed allocation gets the shared
// record, whose state is overwritten on each such call. The state seen through the reference
// therefore holds only until the next one.
ZevNodePivotRecord& ZevNodePivotSets::Read(int set)
{
    ZevNodePivotRecord* record = nullptr;
    if (IsValidSet(set)) {
        if (mSets[set].record || !mSets[set].untouched)
            record = MakeRecord(set);
    }
    if (!record) {
        record = &SharedDefault();
        record->mPivotState = GetState(set);
    }
    return *record;
}

ZevNodePivotRecord* ZevNodePivotSets::Touch(int set)
{
    if (!IsValidSet(set))
        return nullptr;
    // Cleared before the allocation, so after a failure the next Read tries again to make the
    // record.
    mSets[set].untouched = false;
    return MakeRecord(set);
}

void ZevNodePivotSets::SetState(int set, int state)
{
    if (!IsValidSet(set))
        return;
    mSets[set].state = state;
    if (mSets[set].record)
        mSets[set].record->mPivotState = state;
}

void ZevNodePivotSets::ResetAll()
{
    SharedDefault().Reset();
    for (Set& set : mSets) {
        set.untouched = true;
        set.state = kStateInactive;
        // The record stays allocated and is only emptied, so pointers to it remain valid.
        if (set.record)
            set.record->Reset();
    }
}
