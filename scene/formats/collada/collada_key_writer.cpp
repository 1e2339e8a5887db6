/*
 * Fills an animation curve with keys and lets keys with equal flags and tangent data share an
 * attribute record. Set, Plain and Step turn their arguments into such words through a small memo
 * and pass them to Add. Add writes the key at once or, when deferring, stores it while Group and
 * GroupAlone work out which record it would end up with. Flush then hands over the gathered keys
 * in one call, or one by one if grouping was given up. The constructor opens the curve's modify
 * bracket and the destructor flushes and closes it, so the curve is complete only once the writer
 * is gone.
 */
#include "scene/formats/collada/collada_key_writer.h"

#include "scene/animation/kfcurve.h"
#include "scene/animation/zev_anim_curve.h"

#include <bit>
#include <cstring>


namespace {

constexpr float kWriterOneThird = 1.0f / 3.0f;

uint32_t WriterBits(float value) { return std::bit_cast<uint32_t>(value); }

bool SameWriterWords(const KFCurveKeyAttr* attr, const KFCurveKeyWords& words)
{
    return attr && attr->flags == words.flags && std::memcmp(attr->data, words.data, sizeof words.data) == 0;
}

} // namespace

// Floats are compared as bits, so 0.0f and -0.0f count as different and a NaN matches itself. A
// memo hit thus stands for exactly the same input.
bool ColladaKeyWriter::ColladaKeyRequest::operator==(const ColladaKeyRequest& other) const
{
    return interpolation == other.interpolation && tangentMode == other.tangentMode && weighted == other.weighted &&
           WriterBits(rightSlope) == WriterBits(other.rightSlope) &&
           WriterBits(nextLeftSlope) == WriterBits(other.nextLeftSlope) &&
           WriterBits(rightWeight) == WriterBits(other.rightWeight) &&
           WriterBits(nextLeftWeight) == WriterBits(other.nextLeftWeight);
}

ColladaKeyWriter::ColladaKeyWriter(ZevAnimCurve* curve, int count, bool share, bool group) : mCurve(curve)
{
    // Asked before the bracket: the keyframe curve syncs its settings.
    KFCurve* keys = share ? curve->GetKFCurve() : nullptr;
    // Sharing needs more keys than the threshold, not just as many: with a threshold of 10, 10
    // keys leave mShared null and 11 set it. With mShared null, AddNow uses plain KeyAdd.
    mShared = keys && count > keys->GetMergeThreshold() ? keys : nullptr;
    mCurve->KeyModifyBegin();
    mCurve->KeyClear();
    mCurve->ResizeKeyBuffer(count);
    const KFCurveKeyAttr* defaultAttr = KFCurve::GetDefaultAttribute();
    // Deferring needs all five arrays at full size. If one cannot be sized, mDefer is not set here
    // and keys go straight to the curve.
    if (mShared && group && count > 0 && defaultAttr && mTimes.SetCountForOverwrite(count) &&
        mValues.SetCountForOverwrite(count) && mWords.SetCountForOverwrite(count) &&
        mSteps.SetCountForOverwrite(count) && mGroupOf.SetCountForOverwrite(count)) {
        mDefer = true;
        // Group takes k as the key's index in the curve, which holds only if the curve starts out
        // empty.
        mGrouping = mShared->KeyGetCount() == 0;
        mThreshold = mShared->GetMergeThreshold();
        mDefaultWords.flags = defaultAttr->flags;
        std::memcpy(mDefaultWords.data, defaultAttr->data, sizeof mDefaultWords.data);
    }
}

ColladaKeyWriter::~ColladaKeyWriter()
{
    // The gathered keys have to reach the curve before the modify bracket closes.
    if (mDefer)
        Flush();
    mCurve->KeyModifyEnd();
}

void ColladaKeyWriter::Set(double seconds, double value, uint32_t interpolation, uint32_t tangentMode,
                           float rightSlope, float nextLeftSlope, uint32_t weighted, float rightWeight,
                           float nextLeftWeight)
{
    Add(seconds, value,
        Words(ColladaKeyRequest{interpolation, tangentMode, weighted, rightSlope, nextLeftSlope, rightWeight,
                                nextLeftWeight}),
        false);
}

void ColladaKeyWriter::Plain(double seconds, double value, uint32_t interpolation)
{
    // Most keys are plain: their words are kept apart from the memo.
    for (ColladaMemo& plain : mPlain) {
        // Serial 0 marks a slot that has not been filled; Words counts up before it hands out a
        // serial.
        if (plain.serial != 0 && plain.request.interpolation == interpolation) {
            Add(seconds, value, plain, false);
            return;
        }
    }
    const ColladaKeyRequest request{interpolation, KFCurveKeyFlag::TangeantAuto, 0, 0.0f, 0.0f, kWriterOneThird,
                                    kWriterOneThird};
    // The first interpolation keeps slot 0 for good and later ones take turns in slot 1. With
    // kinds A, B, C in that order, A stays and C replaces B.
    ColladaMemo& plain = mPlain[mPlain[0].serial == 0 ? 0 : 1];
    // A copy is needed, since Words returns a reference into its memo and later requests reuse
    // that slot. The serial is copied too, so remembered group outcomes still match.
    plain = Words(request);
    Add(seconds, value, plain, false);
}

void ColladaKeyWriter::Step(double seconds, double value)
{
    // The key is added with constant interpolation, and the true at the end makes Add set its
    // constant mode to 0 afterwards.
    Add(seconds, value,
        Words(ColladaKeyRequest{KFCurveKeyFlag::Constant, KFCurveKeyFlag::TangeantAuto, 0, 0.0f, 0.0f,
                                kWriterOneThird, kWriterOneThird}),
        true);
}

// The reference returned is good only until the slot is reused. The two slots are replaced in
// turn, so a request survives one miss after its own but not two.
const ColladaKeyWriter::ColladaMemo& ColladaKeyWriter::Words(const ColladaKeyRequest& request)
{
    for (int m = 0; m < mMemoCount; ++m) {
        if (mMemo[m].request == request)
            return mMemo[m];
    }
    // Not yet in the memo.
    KFCurveKeyData data;
    // Time and value are placeholders: only the flags and the data words are taken from the
    // result.
    KFCurve::FillKeyData(data, ZevTime(), 0.0f, request.interpolation, request.tangentMode, request.rightSlope,
                         request.nextLeftSlope, request.weighted, request.rightWeight, request.nextLeftWeight, 0.0f,
                         0.0f);
    ColladaMemo& memo = mMemo[mMemoNext];
    mMemoNext = (mMemoNext + 1) % 2;
    if (mMemoCount < 2)
        ++mMemoCount;
    memo.request = request;
    memo.words.flags = data.flags;
    std::memcpy(memo.words.data, data.data, sizeof data.data);
    // Each fill gets a new serial, so an outcome remembered for the slot's former words cannot be
    // taken for one of these.
    memo.serial = ++mSerial;
    return memo;
}

// Most keys repeat what a recent key of the same words did: inline.
inline bool ColladaKeyWriter::Group(int k, uint32_t serial)
{
    // Times must rise strictly. A key at an equal or earlier time would not simply be appended,
    // and k would no longer be its index.
    if (k > 0 && !(mTimes[k] > mTimes[k - 1]))
        return false;
    const bool step = mSteps[k] != 0;
    // Group numbers from 0 up index mGroups, -1 is the default record, and -2 means that there is
    // no key before.
    const int32_t previous = k > 0 ? mGroupOf[k - 1] : -2;
    // k + 1 is the key count once this key is in: with a threshold of 10, k = 9 gives false and k
    // = 10 gives true.
    const bool pastThreshold = k + 1 > mThreshold;
    if (!step && k > 0) {
        const ColladaGroupOutcome& outcome = mOutcomes[OutcomeSlot(serial, previous)];
        // These are the inputs GroupAlone decides by. Serial and previous are compared as well
        // because different pairs may land in the same slot.
        if (outcome.serial == serial && outcome.previous == previous && outcome.valid &&
            outcome.recentVersion == mRecentVersion && outcome.pastThreshold == pastThreshold) {
            mGroupOf[k] = outcome.group;
            // The bits and the count have to match what GroupAlone adds for the same outcome, as
            // both end up in the one call made by Flush.
            mChangeBits |= outcome.appended ? KFCurveChange::KeyAdded | KFCurveChange::KeyValue
                                            : KFCurveChange::KeyAll | KFCurveChange::KeyAdded;
            mChanges += 2;
            return true;
        }
    }
    return GroupAlone(k, serial, step, previous, pastThreshold);
}

void ColladaKeyWriter::Add(double seconds, double value, const ColladaMemo& memo, bool step)
{
    ZevTime time;
    time.SetSeconds(seconds);
    const KFCurveKeyWords& words = memo.words;
    // If 100 keys were announced, the 101st comes here. Flush clears mDefer, so this key and the
    // later ones go through AddNow.
    if (mDefer && mCount == mTimes.GetCount()) {
        // More keys than announced: the gathered ones go one by one.
        mGrouping = false;
        Flush();
    }
    if (mDefer) {
        const int k = mCount++;
        mTimes[k] = time;
        mValues[k] = static_cast<float>(value);
        mWords[k] = words;
        mSteps[k] = step ? 1 : 0;
        // Once a key cannot be grouped, grouping stays off, because each later key builds on the
        // group of the one before. Keys are still gathered, and Flush adds them singly.
        if (mGrouping && !Group(k, memo.serial))
            mGrouping = false;
        return;
    }
    const int index = AddNow(time, static_cast<float>(value), words, !step);
    if (step && index >= 0)
        mCurve->KeySetConstantMode(index, 0);
}

int ColladaKeyWriter::AddNow(ZevTime time, float value, const KFCurveKeyWords& words, bool shareable)
{
    KFCurveKeyData& data = mKey.GetKeyData();
    data.flags = words.flags;
    std::memcpy(data.data, words.data, sizeof data.data);
    data.time = time;
    data.value = value;
    if (!mShared)
        return mCurve->KeyAdd(time, mKey, &mLast);
    bool known = false;
    if (shareable) {
        const int appended = AppendSharing(time, value, words, known);
        if (appended >= 0)
            return appended;
    }
    // The count before the add tells an append from anything else: with 5 keys, an append returns
    // index 5 and leaves 6.
    const int before = mShared->KeyGetCount();
    const int index = mCurve->KeyAdd(time, mKey, &mLast);
    if (index < 0 || index != before || mShared->KeyGetCount() != before + 1) {
        // Inserted or replaced: the remembered keys may have moved.
        mRecentCount = 0;
        mRecentNext = 0;
    } else if (shareable && !known) {
        // Remembered only if no recent key has the same words, so the few slots hold different
        // records. Step keys stay out, since Add or Flush changes their attribute afterwards.
        mRecent[mRecentNext] = {index, mShared->KeyGetAttribute(index)};
        mRecentNext = (mRecentNext + 1) % kRecent;
        if (mRecentCount < kRecent)
            ++mRecentCount;
    }
    return index;
}

// Returns the new index, or -1 if the caller has to add the key itself. In that case known can
// still be true, which tells AddNow that a recent key already has these words.
int ColladaKeyWriter::AppendSharing(ZevTime time, float value, const KFCurveKeyWords& words, bool& known)
{
    const int count = mShared->KeyGetCount();
    if (count == 0)
        return -1;
    for (int r = 0; r < mRecentCount; ++r) {
        const ColladaRecentKey& recent = mRecent[r];
        if (!SameWriterWords(recent.attr, words))
            continue;
        known = true;
        // The neighbour's record is the general path's to share.
        if (recent.attr == mShared->KeyGetAttribute(count - 1))
            return -1;
        const int index = mShared->KeyAppendFrom(time, *mShared, recent.index);
        if (index < 0)
            return -1;
        // The append was given a time and a source key but no value, so this key's own value is
        // written here.
        mShared->KeySetValueRaw(index, value);
        mLast = index;
        return index;
    }
    return -1;
}

void ColladaKeyWriter::Flush()
{
    mDefer = false;
    // If the grouped append is refused, the loop below adds the same keys from the stored times,
    // values and words, which do not depend on the groups.
    if (mGrouping && mCount > 0 &&
        mShared->KeyAppendGroups(mCount, mTimes.GetArray(), mValues.GetArray(), mGroupOf.GetArray(),
                                 mGroups.GetArray(), mGroups.GetCount(), mChangeBits, mChanges))
        return;
    for (int k = 0; k < mCount; ++k) {
        const int index = AddNow(mTimes[k], mValues[k], mWords[k], mSteps[k] == 0);
        if (mSteps[k] && index >= 0)
            mCurve->KeySetConstantMode(index, 0);
    }
}

// Works out on group numbers alone what AddNow would do with this key, without touching the curve.
// A change to AddNow or AppendSharing has to be repeated here, or grouped keys would differ from
// keys added one by one. False means that a record could not be stored, and ends grouping.
bool ColladaKeyWriter::GroupAlone(int k, uint32_t serial, bool step, int32_t previous, bool pastThreshold)
{
    constexpr int32_t kDefaultGroup = -1;
    // Kept only where the same words after the same record with the same
    // recent records go the same way: no record made, none remembered.
    auto keep = [&](int32_t group, bool appended) {
        mOutcomes[OutcomeSlot(serial, previous)] = {serial, previous, mRecentVersion, pastThreshold, true, group,
                                                    appended};
    };
    const KFCurveKeyWords& words = mWords[k];
    auto wordsOf = [this](int32_t group) -> const KFCurveKeyWords& {
        return group == kDefaultGroup ? mDefaultWords : mGroups[group];
    };
    // What AppendSharing does: a recent record of the same bits, unless
    // the neighbour holds it, is appended from and the value set after.
    bool known = false;
    if (!step && k > 0) {
        for (int r = 0; r < mRecentGroupCount; ++r) {
            const KFCurveKeyWords& recent = wordsOf(mRecentGroups[r].group);
            if (recent.flags != words.flags || std::memcmp(recent.data, words.data, sizeof words.data) != 0)
                continue;
            known = true;
            // Leaves the loop with known set, so the key goes on as one added alone but is not
            // remembered a second time.
            if (mRecentGroups[r].group == mGroupOf[k - 1])
                break;
            mGroupOf[k] = mRecentGroups[r].group;
            mChangeBits |= KFCurveChange::KeyAdded | KFCurveChange::KeyValue;
            mChanges += 2;
            keep(mGroupOf[k], true);
            return true;
        }
    }
    // Added alone: the neighbour's or the default record where the
    // closing merge would give it that, else a record of its own.
    int32_t group = -2;
    // Up to the threshold this is skipped and the key gets a record of its own, even if its words
    // equal the neighbour's. Past it, the neighbour is tried before the default record.
    if (k > 0 && pastThreshold) {
        const KFCurveKeyWords& before = wordsOf(previous);
        if (KFCurveWordsEqual(before.flags, before.data, words.flags, words.data))
            group = previous;
        else if (KFCurveWordsEqual(mDefaultWords.flags, mDefaultWords.data, words.flags, words.data))
            group = kDefaultGroup;
    }
    if (group == -2) {
        group = mGroups.GetCount();
        if (mGroups.Add(words) < 0)
            return false;
    } else if (!step && known) {
        keep(group, false);
    }
    mChangeBits |= KFCurveChange::KeyAll | KFCurveChange::KeyAdded;
    mChanges += 2;
    if (!step && !known) {
        mRecentGroups[mRecentGroupNext] = {k, group};
        mRecentGroupNext = (mRecentGroupNext + 1) % kRecent;
        if (mRecentGroupCount < kRecent)
            ++mRecentGroupCount;
        // A new version makes all outcomes kept so far stale at once, without clearing the table:
        // they were decided with other recent records.
        ++mRecentVersion;
    }
    if (step) {
        // Clearing the constant mode writes a record of the key's own (the
        // added one when it holds it alone, else a copy).
        KFCurveKeyWords cleared = wordsOf(group);
        // The flag is cleared in a copy, because other keys may use the same group and must keep
        // theirs.
        cleared.flags &= ~KFCurveKeyFlag::ConstantNext;
        // Without a real change no record is made. With one, a step key counts 3 changes in all: 2
        // for the add and 1 for the attribute.
        if (cleared.flags != wordsOf(group).flags) {
            group = mGroups.GetCount();
            if (mGroups.Add(cleared) < 0)
                return false;
            mChangeBits |= KFCurveChange::KeyAttribute;
            mChanges += 1;
        }
    }
    mGroupOf[k] = group;
    return true;
}
