// Keys of many kinds appended in one pass. A reader that knows which of its
// keys would share a record when added one by one (and what the merge
// closing the bracket then makes of them) hands the keys over grouped: each
// group's record is made once, with its final reference count, and the keys
// are written straight into their blocks.

#include "scene/animation/kfcurve.h"

#include "scene/animation/kfcurve_pools.h"
#include "scene/core/zev_alloc.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// The merge's view of a key's record: a group, the default record or the
// record of the key before the run.
constexpr int32_t kGroupDefault = -1;
constexpr int32_t kGroupBefore = -2;
constexpr int32_t kGroupNone = -3;

// Scratch of one call: per group, its keys after the merge and its record;
// per key, its group after the merge.
struct KFCurveGroupScratch {
    KFCurveGroupScratch(int groups, int keys)
        : holders(Allocate<int32_t>(groups)), records(Allocate<KFCurveKeyAttr*>(groups)), merged(Allocate<int32_t>(keys))
    {
        if (holders && records) {
            std::fill(holders, holders + groups, 0);
            std::fill(records, records + groups, nullptr);
        }
    }
    ~KFCurveGroupScratch()
    {
        ZevFree(holders);
        ZevFree(records);
        ZevFree(merged);
    }
    KFCurveGroupScratch(const KFCurveGroupScratch&) = delete;
    KFCurveGroupScratch& operator=(const KFCurveGroupScratch&) = delete;
    bool IsValid() const { return holders && records && merged; }

    template <typename T>
    static T* Allocate(int count)
    {
        return static_cast<T*>(ZevMalloc(sizeof(T) * static_cast<size_t>(count > 0 ? count : 1)));
    }

    int32_t* holders;
    KFCurveKeyAttr** records;
    int32_t* merged;
};

// Walks the keys' groups as the closing merge rebinds them, one key at a
// time: a key whose words equal the one before takes that key's record,
// else a key of the default words takes the default record.
class KFCurveGroupMerge {
public:
    KFCurveGroupMerge(const KFCurveKeyWords* groups, const KFCurveKeyAttr* before, const KFCurveKeyAttr* defaultAttr)
        : mGroups(groups), mBefore(before), mDefault(defaultAttr)
    {
    }

    // The merged group of the next key given its own; the first key of a
    // curve is never rebound.
    int32_t Next(int32_t own, bool first)
    {
        int32_t merged = own;
        if (!(first && !mBefore) && own != mLast && own != kGroupDefault) {
            // Keys alternate between few records: the outcome of a pair is
            // kept (words never change here).
            Seen& seen = mSeen[static_cast<uint32_t>(mLast * 3 + own) & (kSeen - 1)];
            if (seen.last == mLast && seen.own == own) {
                mLast = seen.merged;
                return seen.merged;
            }
            uint32_t flags;
            const uint32_t* data;
            Words(mLast, flags, data);
            uint32_t ownFlags;
            const uint32_t* ownData;
            Words(own, ownFlags, ownData);
            if (KFCurveWordsEqual(flags, data, ownFlags, ownData))
                merged = mLast;
            else if (KFCurveWordsEqual(mDefault->flags, mDefault->data, ownFlags, ownData))
                merged = kGroupDefault;
            seen = {mLast, own, merged};
        }
        mLast = merged;
        return merged;
    }

private:
    void Words(int32_t group, uint32_t& flags, const uint32_t*& data) const
    {
        const KFCurveKeyAttr* attr = group == kGroupDefault ? mDefault : group == kGroupBefore ? mBefore : nullptr;
        if (attr) {
            flags = attr->flags;
            data = attr->data;
        } else {
            flags = mGroups[group].flags;
            data = mGroups[group].data;
        }
    }

    const KFCurveKeyWords* mGroups;
    const KFCurveKeyAttr* mBefore;
    const KFCurveKeyAttr* mDefault;
    int32_t mLast = kGroupBefore;
    struct Seen {
        int32_t last = kGroupNone;
        int32_t own = kGroupNone;
        int32_t merged = kGroupNone;
    };
    static constexpr int kSeen = 4;
    Seen mSeen[kSeen];
};

} // namespace

bool KFCurve::KeyAppendGroups(int count, const ZevTime* times, const float* values, const int32_t* groupOf,
                              const KFCurveKeyWords* groups, int groupCount, uint32_t changeBits, int changes)
{
    const int first = mKeyCount;
    if (count <= 0)
        return count == 0;
    if (!times || !values || !groupOf || groupCount < 0 || (groupCount > 0 && !groups) || changes < count ||
        (changeBits & KFCurveChange::Selection) != 0 ||
        (changeBits & KFCurveChange::KeyAdded) != KFCurveChange::KeyAdded ||
        static_cast<int64_t>(first) + count > 0x7fffffff || !BracketWillMerge(first + count))
        return false;
    KFCurveKeyAttr* defaultAttr = KFCurvePools::DefaultAttr();
    if (!defaultAttr)
        return false;
    // The record of the key before the run; a key without one (never left
    // so by the key operations) would stop the merge's walk: not handled.
    KFCurveKeyAttr* before = first > 0 ? Key(first - 1).attr : nullptr;
    if (first > 0 && !before)
        return false;
    KFCurveGroupScratch scratch(groupCount, count);
    if (!scratch.IsValid())
        return false;
    // The keys each record ends up with; keys out of order or of no group
    // refuse the run before anything is changed.
    int beforeHolders = 0;
    {
        KFCurveGroupMerge merge(groups, before, defaultAttr);
        int64_t last = first > 0 ? Key(first - 1).time.Get() : 0;
        for (int k = 0; k < count; ++k) {
            const int32_t own = groupOf[k];
            const int64_t time = times[k].Get();
            if (own < kGroupDefault || own >= groupCount || ((k > 0 || first > 0) && time <= last))
                return false;
            last = time;
            const int32_t group = merge.Next(own, k == 0);
            scratch.merged[k] = group;
            if (group >= 0)
                ++scratch.holders[group];
            else if (group == kGroupBefore)
                ++beforeHolders;
        }
    }
    for (int g = 0; g < groupCount; ++g) {
        if (scratch.holders[g] == 0)
            continue;
        KFCurveKeyAttr* record = KFCurvePools::AllocateAttr();
        if (!record) {
            for (int made = 0; made < g; ++made) {
                if (scratch.records[made])
                    KFCurvePools::ReleaseAttr(scratch.records[made]);
            }
            return false;
        }
        record->flags = groups[g].flags;
        std::copy(groups[g].data, groups[g].data + 4, record->data);
        record->refCount = scratch.holders[g];
        scratch.records[g] = record;
    }
    if (!ReserveKeyBlocks(first + count, false)) {
        for (int g = 0; g < groupCount; ++g) {
            if (scratch.records[g])
                KFCurvePools::ReleaseAttr(scratch.records[g]);
        }
        return false;
    }
    if (before && !AttrIsDefault(before))
        before->refCount += beforeHolders;
    ClearCandidate();
    for (int k = 0; k < count;) {
        const int index = first + k;
        KFCurveKey* block = static_cast<KFCurveKey*>(mBlocks[index / kKeysPerBlock]) + index % kKeysPerBlock;
        const int stop = std::min(count, k + (kKeysPerBlock - index % kKeysPerBlock));
        for (; k < stop; ++k, ++block) {
            const int32_t group = scratch.merged[k];
            block->time = times[k];
            block->value = values[k];
            block->attr = group >= 0 ? scratch.records[group] : group == kGroupDefault ? defaultAttr : before;
        }
    }
    mKeyCount = first + count;
    RecordAppendedChanges(first, first + count - 1, changeBits, changes, true);
    return true;
}
