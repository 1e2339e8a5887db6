// Reading a curve from a field tree: the default value, the keys in
// either form, extrapolation and colour. Damaged keys are dropped and
// reported; counts come from the arrays present, never trusted alone.

#include "scene/animation/kfcurve.h"

#include "scene/animation/kfcurve_file_key.h"
#include "scene/animation/kfcurve_pools.h"
#include "scene/core/zev_field_file.h"

#include <algorithm>
#include <cstring>

namespace {


int ExtrapolationMode(char letter)
{
    switch (letter) {
    case 'C':
        return KFCurveExtrapolation::Constant;
    case 'R':
        return KFCurveExtrapolation::Repetition;
    case 'M':
        return KFCurveExtrapolation::MirrorRepetition;
    case 'K':
        return KFCurveExtrapolation::KeepSlope;
    case 'A':
        return KFCurveExtrapolation::RelativeRepetition;
    default:
        return 0;
    }
}

bool ReadExtrapolationBlock(ZevFieldFile* file, const char* name, int32_t& mode, int32_t& repetition)
{
    if (!file->FieldReadBegin(name))
        return false;
    if (file->FieldReadBlockBegin()) {
        mode = ExtrapolationMode(file->FieldReadNamedCharacter("Type", '0'));
        repetition = file->FieldReadNamedInt("Repetition", 0);
        file->FieldReadBlockEnd();
    }
    file->FieldReadEnd();
    return true;
}

} // namespace

bool KFCurve::Retrieve(ZevFieldFile* file, bool onlyDefault, bool withColor)
{
    if (!file || !file->FieldReadBegin("Default"))
        return false;
    return RetrieveFields(file, onlyDefault, withColor);
}

KFCurve* KFCurve::RetrieveNew(ZevFieldFile* file, bool onlyDefault, bool withColor)
{
    return RetrieveInto(file, nullptr, onlyDefault, withColor);
}

KFCurve* KFCurve::RetrieveInto(ZevFieldFile* file, KFCurve* curve, bool onlyDefault, bool withColor)
{
    if (!file || !file->FieldReadBegin("Default"))
        return nullptr;
    if (!curve)
        curve = Create();
    if (!curve) {
        file->FieldReadEnd();
        return nullptr;
    }
    curve->RetrieveFields(file, onlyDefault, withColor);
    return curve;
}

bool KFCurve::RetrieveFields(ZevFieldFile* file, bool onlyDefault, bool withColor)
{
    if (!file)
        return true;
    // Cleared as KeyClear does, but the key blocks stay for the keys read:
    // freeing and re-zeroing them costs more than the read on long curves.
    KeyModifyBegin();
    const int oldCount = mKeyCount;
    ReserveKeyBlocks(0, true);
    RecordChange(KFCurveChange::KeyRemoved, 0);
    RecordChange(KFCurveChange::KeyRemoved, oldCount);
    KeyModifyEnd();
    SetNotificationsImmediate(false);
    mDefaultValue = static_cast<float>(file->FieldReadDouble());
    file->FieldReadEnd();
    int keyVersion = 0;
    if (!onlyDefault) {
        keyVersion = file->FieldReadNamedInt("KeyVer", 0);
        if (keyVersion < 4007)
            RetrievePerKey(file, keyVersion);
        else
            RetrieveKeyArrays(file, keyVersion);
        if (withColor && file->FieldReadBegin("Color")) {
            for (float& component : mColor)
                component = static_cast<float>(file->FieldReadDouble());
            file->FieldReadEnd();
        }
        if (keyVersion < 4000 && mKeyCount > 0)
            FixOldTangents();
    }
    DropPendingEvent();
    SetNotificationsImmediate(true);
    // The blocks the keys read do not need go back, as after a clear.
    // Per-key reads share equal attributes as they append keys, so only
    // the array form and the old tangent fixes leave anything to merge.
    ShrinkStorage();
    const bool sharedOnAppend = keyVersion >= 4000 && keyVersion < 4007;
    if (mKeyCount >= 2 && !sharedOnAppend)
        MergeAttributes(0, mKeyCount - 2);
    return true;
}

void KFCurve::RetrieveExtrapolation(ZevFieldFile* file)
{
    if (!file)
        return;
    ReadExtrapolationBlock(file, "Pre-Extrapolation", mPreExtrapolation, mPreRepetition);
    ReadExtrapolationBlock(file, "Post-Extrapolation", mPostExtrapolation, mPostRepetition);
}

void KFCurve::RetrieveKeyArrays(ZevFieldFile* file, int keyVersion)
{
    if (!file)
        return;
    // Keys are gathered as parallel arrays: times, values and the run
    // (attribute) each key takes, -1 for none.
    int count = 0;
    ZevArray<int64_t> times;
    if (file->FieldReadBegin("KeyTime")) {
        const int64_t* data = file->FieldReadArrayInt64(count);
        if (count < 0) {
            KFCurveReportCorrupt(file);
            count = 0;
        }
        if (count > 0 && times.Resize(count))
            std::memcpy(times.GetArray(), data, sizeof(int64_t) * static_cast<size_t>(count));
        else if (count > 0) {
            KFCurveReportCorrupt(file);
            count = 0;
        }
        // A time no key can stand at, or one not later than the time before,
        // is damage of the times: said while they are the field read, so a
        // text file's refusal names their line rather than the curve's end.
        for (int i = 0; i < count; ++i) {
            if (!IsKeyTime(times[i]) || (i > 0 && times[i] <= times[i - 1])) {
                KFCurveReportCorrupt(file);
                break;
            }
        }
        file->FieldReadEnd();
    }
    if (count == 0)
        return;

    ZevArray<float> values;
    ZevArray<int32_t> runOf;
    if (!values.Resize(count) || !runOf.Resize(count)) {
        KFCurveReportCorrupt(file);
        return;
    }
    int valueCount = 0;
    if (file->FieldReadBegin("KeyValueFloat")) {
        const float* data = file->FieldReadArrayFloat(valueCount);
        if (valueCount == count)
            std::memcpy(values.GetArray(), data, sizeof(float) * static_cast<size_t>(count));
        file->FieldReadEnd();
    } else if (file->FieldReadBegin("KeyValueDouble")) {
        const double* data = file->FieldReadArrayDouble(valueCount);
        if (valueCount == count)
            for (int i = 0; i < count; ++i)
                values[i] = static_cast<float>(data[i]);
        file->FieldReadEnd();
    }
    if (valueCount != count)
        KFCurveReportCorrupt(file);
    std::fill(runOf.begin(), runOf.end(), -1);

    // Attribute runs: flags, four words each, and how many keys each covers.
    int runs = 0;
    ZevArray<uint32_t> runFlags;
    if (file->FieldReadBegin("KeyAttrFlags")) {
        const int32_t* data = file->FieldReadArrayInt(runs);
        if (runs > 0 && runFlags.Resize(runs))
            std::copy(data, data + runs, runFlags.GetArray());
        else
            runs = 0;
        file->FieldReadEnd();
    }
    ZevArray<uint32_t> words;
    if (runs < 1 || !words.Resize(4 * runs)) {
        KFCurveReportCorrupt(file);
        runs = 0;
    }
    if (runs > 0) {
        bool wordsRead = false;
        if (file->FieldReadBegin("KeyAttrDataFloat")) {
            int wordCount = 0;
            const void* source;
            if (file->IsBinary() || keyVersion == 4007)
                source = file->FieldReadArrayFloat(wordCount);
            else
                source = file->FieldReadArrayInt(wordCount);
            if (wordCount == 4 * runs) {
                std::memcpy(words.GetArray(), source, sizeof(uint32_t) * static_cast<size_t>(wordCount));
                wordsRead = true;
            }
            file->FieldReadEnd();
        }
        if (!wordsRead)
            KFCurveReportCorrupt(file);

        ZevArray<int32_t> refCounts;
        bool countsRead = false;
        if (file->FieldReadBegin("KeyAttrRefCount")) {
            int countCount = 0;
            const int32_t* counts = file->FieldReadArrayInt(countCount);
            if (countCount == runs && refCounts.Resize(runs)) {
                std::copy(counts, counts + runs, refCounts.GetArray());
                countsRead = true;
            }
            file->FieldReadEnd();
        }
        if (!countsRead)
            KFCurveReportCorrupt(file);

        // Only keys that exist are assigned; a negative count covers none.
        int next = 0;
        int64_t total = 0;
        for (int r = 0; r < runs; ++r) {
            int covered = countsRead ? refCounts[r] : 1;
            if (covered < 0) {
                KFCurveReportCorrupt(file);
                covered = 0;
            }
            total += covered;
            const int end = static_cast<int>(std::min<int64_t>(count, static_cast<int64_t>(next) + covered));
            for (; next < end; ++next)
                runOf[next] = r;
        }
        if (countsRead && total != count)
            KFCurveReportCorrupt(file);
    }

    if (!CommitArrayKeys(times, values, runOf, runFlags, words))
        KFCurveReportCorrupt(file);
    RetrieveExtrapolation(file);
}

bool KFCurve::CommitArrayKeys(const ZevArray<int64_t>& times, const ZevArray<float>& values,
                              const ZevArray<int32_t>& runOf, const ZevArray<uint32_t>& runFlags,
                              const ZevArray<uint32_t>& words)
{
    // Keys without an attribute, at a time no key can stand at, or not
    // later than the key before, are dropped.
    const int count = times.GetCount();
    int kept = 0;
    int64_t last = 0;
    for (int i = 0; i < count; ++i) {
        if (runOf[i] < 0 || !IsKeyTime(times[i]) || (kept > 0 && times[i] <= last))
            continue;
        last = times[i];
        ++kept;
    }
    if (kept > 0 && !ReserveKeyBlocks(kept, true))
        return false;
    KFCurveKeyAttr* defaultAttr = KFCurvePools::DefaultAttr();
    KFCurveKeyAttr* attr = nullptr;
    int attrRun = -1;
    int n = 0;
    for (int i = 0; i < count && n < kept; ++i) {
        const int run = runOf[i];
        if (run < 0 || !IsKeyTime(times[i]) || (n > 0 && times[i] <= Key(n - 1).time.Get()))
            continue;
        if (run != attrRun) {
            const uint32_t* data = words.GetArray() + 4 * run;
            if (defaultAttr && KFCurveWordsEqual(defaultAttr->flags, defaultAttr->data, runFlags[run], data)) {
                attr = defaultAttr;
            } else {
                attr = KFCurvePools::AllocateAttr();
                if (!attr)
                    return false;
                attr->flags = runFlags[run];
                std::copy(data, data + 4, attr->data);
                attr->refCount = 0;
            }
            attrRun = run;
        }
        AttrAddRef(attr);
        KFCurveKey& key = Key(n);
        key.time = ZevTime(times[i]);
        key.value = values[i];
        key.attr = attr;
        mKeyCount = ++n;
    }
    ++mShapeVersion;
    ++mChangeCounter;
    return kept == count;
}

bool KFCurve::AppendFileKey(const KFCurveFileKey& source)
{
    if (mKeyCount >= (mLastBlock + 1) * kKeysPerBlock && !ReserveKeyBlocks(mKeyCount + 1, false))
        return false;
    // The attribute is shared with the key before, or the default one, when equal.
    KFCurveKeyAttr* defaultAttr = KFCurvePools::DefaultAttr();
    KFCurveKeyAttr* previous = mKeyCount > 0 ? Key(mKeyCount - 1).attr : defaultAttr;
    KFCurveKeyAttr* attr = nullptr;
    if (previous && KFCurveWordsEqual(previous->flags, previous->data, source.flags, source.data))
        attr = previous;
    else if (defaultAttr && KFCurveWordsEqual(defaultAttr->flags, defaultAttr->data, source.flags, source.data))
        attr = defaultAttr;
    if (attr) {
        AttrAddRef(attr);
    } else {
        attr = KFCurvePools::AllocateAttr();
        if (!attr)
            return false;
        attr->flags = source.flags;
        std::copy(source.data, source.data + 4, attr->data);
        attr->refCount = 1;
    }
    KFCurveKey& key = Key(mKeyCount);
    key.time = ZevTime(source.time);
    key.value = source.value;
    key.attr = attr;
    ++mKeyCount;
    return true;
}
