#pragma once

// A node's two pivot sets (0 source, 1 destination). A set keeps its
// record only once something non-default was stored in it; until then
// reading it yields one shared default record.

#include "scene/core/zev_vector.h"

class ZevNodePivotRecord {
public:
    enum VectorSlot {
        eRotationOffset,
        eRotationPivot,
        ePreRotation,
        ePostRotation,
        eScalingOffset,
        eScalingPivot,
        eGeometricTranslation,
        eGeometricRotation,
        eGeometricScaling,
        kVectorCount
    };

    ZevNodePivotRecord() = default;
    ~ZevNodePivotRecord() { Reset(); }
    ZevNodePivotRecord(const ZevNodePivotRecord&) = delete;
    ZevNodePivotRecord& operator=(const ZevNodePivotRecord&) = delete;

    // Frees the vectors and writes the defaults.
    void Reset();

    bool HasVector(VectorSlot slot) const { return mVectors[slot] != nullptr; }
    // An absent vector reads (0, 0, 0, 1), geometric scaling (1, 1, 1, 1).
    const ZevVector4& GetVector(VectorSlot slot) const;
    // Allocates the vector on the first store; false when that fails.
    bool SetVector(VectorSlot slot, const ZevVector4& value);
    static const ZevVector4& DefaultVector(VectorSlot slot);

    // 0..6 as the node's "RotationOrder" (6 spheric XYZ).
    int mRotationOrder = 0;
    bool mRotationSpaceForLimitOnly = false;
    // 0..4 as "QuaternionInterpolate".
    int mQuaternionInterpolation = 0;
    // Copied from the node's set whenever the record is handed out.
    int mPivotState = 1;

private:
    ZevVector4* mVectors[kVectorCount] = {};
};

class ZevNodePivotSets {
public:
    static constexpr int kSetCount = 2;
    static constexpr int kStateInactive = 1;

    ZevNodePivotSets() = default;
    ~ZevNodePivotSets();
    ZevNodePivotSets(const ZevNodePivotSets&) = delete;
    ZevNodePivotSets& operator=(const ZevNodePivotSets&) = delete;

    static bool IsValidSet(int set) { return set >= 0 && set < kSetCount; }

    // The record, else the shared default while the set is untouched, else
    // a new record (the shared default when none can be made). Its state is
    // refreshed from the set first.
    ZevNodePivotRecord& Read(int set);
    // Clears the untouched flag and gives the record, made when missing;
    // null for an invalid set or when it cannot be made.
    ZevNodePivotRecord* Touch(int set);
    // The record when it exists, without side effects.
    ZevNodePivotRecord* Find(int set) const { return IsValidSet(set) ? mSets[set].record : nullptr; }

    bool IsUntouched(int set) const { return !IsValidSet(set) || mSets[set].untouched; }
    int GetState(int set) const { return IsValidSet(set) ? mSets[set].state : kStateInactive; }
    void SetState(int set, int state);

    // Both sets untouched with state 1; existing records reset but kept.
    void ResetAll();

    // The record every untouched set reads.
    static ZevNodePivotRecord& SharedDefault();

private:
    struct Set {
        ZevNodePivotRecord* record = nullptr;
        int state = kStateInactive;
        bool untouched = true;
    };
    ZevNodePivotRecord* MakeRecord(int set);

    Set mSets[kSetCount];
};
