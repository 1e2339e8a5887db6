// Keys of one kind appended in bulk, and keys set one at a time into many
// curves gathered per curve first. A file read frame by frame sets one key
// in each of hundreds of curves in turn; written straight into the key
// blocks every key lands on a cold line of another curve. Gathered, each
// curve's keys are written in one pass, holding one attribute record.

#include "scene/animation/kfcurve.h"

#include "scene/animation/kfcurve_pools.h"
#include "scene/core/zev_alloc.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

// The keys KeyStage gathered, all of the stage's settings.
struct KFCurveKeyStage {
    KFCurveKeySettings settings;
    // The key count when gathering began: the first gathered key's index.
    int first = 0;
    int capacity = 0;
    int count = 0;
    float* values = nullptr;
    // Null while the times are evenly spaced (start + step x k, wrapping
    // as 64-bit ticks), as frames are.
    ZevTime* times = nullptr;
    int64_t start = 0;
    int64_t step = 0;
};

namespace {

void FreeKeyStage(KFCurveKeyStage* stage)
{
    if (!stage)
        return;
    ZevFree(stage->values);
    ZevFree(stage->times);
    stage->~KFCurveKeyStage();
    ZevFree(stage);
}

// The attribute words KeySetFull gives a key it adds.
KFCurveKeyData AddedKeyWords(const KFCurveKeySettings& s)
{
    KFCurveKeyData data;
    data.flags = 0;
    KFCurve::FillKeyData(data, ZevTime(), 0.0f, s.interpolation, s.tangentMode, s.data0, s.data1, s.weightedMode,
                         s.rightWeight, s.nextLeftWeight, s.rightVelocity, s.nextLeftVelocity);
    return data;
}

ZevTime EvenTime(int64_t start, int64_t step, int k)
{
    return ZevTime(static_cast<int64_t>(static_cast<uint64_t>(start) +
                                        static_cast<uint64_t>(step) * static_cast<uint64_t>(k)));
}

bool SameWords(const KFCurveKeyAttr* attr, const KFCurveKeyData& words)
{
    return attr && KFCurveWordsEqual(attr->flags, attr->data, words.flags, words.data);
}

} // namespace

bool KFCurve::AppendSharedRun(int count, const ZevTime* times, int64_t start, int64_t step, const float* values,
                              const KFCurveKeySettings& settings)
{
    const int first = mKeyCount;
    // Set one by one, every key after the first shares its neighbour's
    // record only when the close of the open bracket merges; otherwise each
    // holds its own and the keys go one by one.
    if (count <= 0 || static_cast<int64_t>(first) + count > 0x7fffffff || !BracketWillMerge(first + count))
        return false;
    const KFCurveKeyData words = AddedKeyWords(settings);
    // Words unequal to themselves (a NaN) are never shared.
    if (!KFCurveWordsEqual(words.flags, words.data, words.flags, words.data))
        return false;
    if (!ReserveKeyBlocks(first + count, false))
        return false;
    // The record the merge leaves the run with: the previous key's when
    // equal, else the default one when equal, else one of its own (the
    // first key of a curve never takes the default record).
    KFCurveKeyAttr* defaultAttr = KFCurvePools::DefaultAttr();
    KFCurveKeyAttr* shared = nullptr;
    if (first > 0) {
        KFCurveKeyAttr* previous = Key(first - 1).attr;
        if (SameWords(previous, words))
            shared = previous;
        else if (SameWords(defaultAttr, words))
            shared = defaultAttr;
    }
    if (shared) {
        if (!AttrIsDefault(shared))
            shared->refCount += count;
    } else {
        shared = KFCurvePools::AllocateAttr();
        if (!shared)
            return false;
        shared->flags = words.flags;
        std::copy(words.data, words.data + 4, shared->data);
        shared->refCount = count;
    }
    ClearCandidate();
    for (int k = 0; k < count;) {
        const int index = first + k;
        KFCurveKey* block = static_cast<KFCurveKey*>(mBlocks[index / kKeysPerBlock]) + index % kKeysPerBlock;
        const int stop = std::min(count, k + (kKeysPerBlock - index % kKeysPerBlock));
        if (times) {
            for (; k < stop; ++k, ++block) {
                block->time = times[k];
                block->attr = shared;
                block->value = values[k];
            }
        } else {
            for (; k < stop; ++k, ++block) {
                block->time = EvenTime(start, step, k);
                block->attr = shared;
                block->value = values[k];
            }
        }
    }
    mKeyCount = first + count;
    RecordAppendedRun(first, count, true);
    return true;
}

int KFCurve::AppendOwnRecords(int count, const ZevTime* times, int64_t start, int64_t step, const float* values,
                              const KFCurveKeySettings& settings)
{
    const int first = mKeyCount;
    // One by one, a key shares no record when the close will not merge and
    // each change waits for the close; the blocks must be there already.
    if (count <= 0 || static_cast<int64_t>(first) + count > mKeyCapacity || BracketWillMerge(first + count) ||
        NotifiesAtOnce() || (first + count - 1) / kKeysPerBlock > mLastBlock)
        return 0;
    const KFCurveKeyData words = AddedKeyWords(settings);
    ClearCandidate();
    // Records taken a batch at a time, each batch under one lock; the
    // last batch's unused ones go back.
    constexpr int kBatch = 64;
    KFCurveKeyAttr* batch[kBatch];
    int held = 0;
    int used = 0;
    int k = 0;
    for (; k < count; ++k) {
        KFCurveKey& key = Key(first + k);
        // A slot still holding a record is left to the one-by-one path.
        if (key.attr)
            break;
        if (used == held) {
            held = KFCurvePools::AllocateAttrs(std::min(kBatch, count - k), batch);
            used = 0;
            if (held == 0)
                break;
        }
        KFCurveKeyAttr* own = batch[used++];
        own->flags = words.flags;
        std::copy(words.data, words.data + 4, own->data);
        own->refCount = 1;
        key.time = times ? times[k] : EvenTime(start, step, k);
        key.value = values[k];
        key.attr = own;
    }
    // Back in the reverse order, so the pool hands them out as before.
    while (held > used)
        KFCurvePools::ReleaseAttr(batch[--held]);
    if (k > 0) {
        mKeyCount = first + k;
        RecordAppendedRun(first, k, false);
    }
    return k;
}

bool KFCurve::KeyAppendRun(int count, const ZevTime* times, const float* values, const KFCurveKeySettings& settings)
{
    if (count <= 0)
        return count == 0;
    if (!times || !values)
        return false;
    if (AppendSharedRun(count, times, 0, 0, values, settings))
        return true;
    for (int k = AppendOwnRecords(count, times, 0, 0, values, settings); k < count; ++k) {
        const int index = mKeyCount;
        if (!ReserveKeyAt(index))
            return false;
        SetKeyFull(index, times[k], values[k], settings);
    }
    return true;
}

bool KFCurve::KeyStageBegin(int count, const KFCurveKeySettings& settings)
{
    if (mStage)
        CommitStage();
    if (count <= 0 || mModifyNesting <= 0 || IsHeld())
        return false;
    void* place = ZevMalloc(sizeof(KFCurveKeyStage));
    if (!place)
        return false;
    auto* stage = new (place) KFCurveKeyStage();
    stage->values = static_cast<float*>(ZevMalloc(sizeof(float) * static_cast<size_t>(count)));
    if (!stage->values) {
        FreeKeyStage(stage);
        return false;
    }
    stage->settings = settings;
    stage->first = mKeyCount;
    stage->capacity = count;
    mStage = stage;
    return true;
}

bool KFCurve::KeyStage(int index, ZevTime time, float value)
{
    KFCurveKeyStage* stage = mStage;
    if (!stage)
        return false;
    const int k = stage->count;
    if (index != stage->first + k || k >= stage->capacity) {
        CommitStage();
        return false;
    }
    const int64_t t = time.Get();
    if (k == 0) {
        stage->start = t;
    } else if (k == 1 && !stage->times) {
        stage->step = static_cast<int64_t>(static_cast<uint64_t>(t) - static_cast<uint64_t>(stage->start));
    } else if (!stage->times && t != EvenTime(stage->start, stage->step, k).Get()) {
        // Uneven times: from here on each is kept.
        stage->times = static_cast<ZevTime*>(ZevMalloc(sizeof(ZevTime) * static_cast<size_t>(stage->capacity)));
        if (!stage->times) {
            CommitStage();
            return false;
        }
        for (int j = 0; j < k; ++j)
            new (stage->times + j) ZevTime(EvenTime(stage->start, stage->step, j));
    }
    if (stage->times)
        new (stage->times + k) ZevTime(time);
    stage->values[k] = value;
    stage->count = k + 1;
    return true;
}

void KFCurve::KeyStageEnd()
{
    if (mStage)
        CommitStage();
}

void KFCurve::CommitStage()
{
    KFCurveKeyStage* stage = mStage;
    mStage = nullptr;
    if (!stage)
        return;
    ResizeKeyBuffer(stage->capacity, false);
    const int count = stage->count;
    const ZevTime* times = stage->times;
    const bool inPlace = mKeyCount == stage->first;
    if (count > 0 && !(inPlace && AppendSharedRun(count, times, stage->start, stage->step, stage->values,
                                                  stage->settings))) {
        const KFCurveKeySettings& s = stage->settings;
        const int written =
            inPlace ? AppendOwnRecords(count, times, stage->start, stage->step, stage->values, s) : 0;
        for (int k = written; k < count; ++k) {
            const ZevTime time = times ? times[k] : EvenTime(stage->start, stage->step, k);
            KeySetFull(stage->first + k, time, stage->values[k], s.interpolation, s.tangentMode, s.data0, s.data1,
                       s.weightedMode, s.rightWeight, s.nextLeftWeight, s.rightVelocity, s.nextLeftVelocity);
        }
    }
    FreeKeyStage(stage);
}

void KFCurve::DropStage()
{
    FreeKeyStage(mStage);
    mStage = nullptr;
}

bool KFCurve::KeyGetValues(int first, int count, float* out) const
{
    if (first < 0 || count < 0 || first > mKeyCount - count || (count > 0 && !out))
        return false;
    for (int k = 0; k < count;) {
        const int index = first + k;
        const KFCurveKey* block =
            static_cast<const KFCurveKey*>(mBlocks[index / kKeysPerBlock]) + index % kKeysPerBlock;
        const int stop = std::min(count, k + (kKeysPerBlock - index % kKeysPerBlock));
        for (; k < stop; ++k, ++block)
            out[k] = block->value;
    }
    return true;
}

const KFCurveKeyAttr* KFCurve::KeyGetSharedAttribute() const
{
    if (mKeyCount == 0)
        return nullptr;
    const KFCurveKeyAttr* attr = Key(0).attr;
    for (int k = 1; k < mKeyCount;) {
        const KFCurveKey* block = static_cast<const KFCurveKey*>(mBlocks[k / kKeysPerBlock]) + k % kKeysPerBlock;
        const int stop = std::min(mKeyCount, k + (kKeysPerBlock - k % kKeysPerBlock));
        for (; k < stop; ++k, ++block) {
            if (block->attr != attr)
                return nullptr;
        }
    }
    return attr;
}
