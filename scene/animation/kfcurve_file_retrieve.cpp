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

void ReportCorrupt(ZevFieldFile* file) { file->GetStatus().SetCode(ZevStatus::kUnknownError, "%s", kKFCurveCorruptText); }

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
    KeyClear();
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
    if (mKeyCount >= 2)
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
    int count = 0;
    const int64_t* times = nullptr;
    if (file->FieldReadBegin("KeyTime")) {
        times = file->FieldReadArrayInt64(count);
        if (count < 0) {
            ReportCorrupt(file);
            count = 0;
        }
    }
    ZevArray<KFCurveFileKey> keys;
    if (count > 0 && !keys.Resize(count)) {
        ReportCorrupt(file);
        count = 0;
    }
    for (int i = 0; i < count; ++i)
        keys[i] = KFCurveFileKey{times[i], 0.0f, 0, {0, 0, 0, 0}, 0};
    file->FieldReadEnd();
    if (count == 0)
        return;

    int valueCount = 0;
    if (file->FieldReadBegin("KeyValueFloat")) {
        const float* values = file->FieldReadArrayFloat(valueCount);
        if (valueCount == count)
            for (int i = 0; i < count; ++i)
                keys[i].value = values[i];
        file->FieldReadEnd();
    } else if (file->FieldReadBegin("KeyValueDouble")) {
        const double* values = file->FieldReadArrayDouble(valueCount);
        if (valueCount == count)
            for (int i = 0; i < count; ++i)
                keys[i].value = static_cast<float>(values[i]);
        file->FieldReadEnd();
    }
    if (valueCount != count)
        ReportCorrupt(file);

    // Attribute runs: flags, four words each, and how many keys each covers.
    int runs = 0;
    const int32_t* flags = nullptr;
    if (file->FieldReadBegin("KeyAttrFlags")) {
        flags = file->FieldReadArrayInt(runs);
        file->FieldReadEnd();
    }
    ZevArray<uint32_t> words;
    bool wordsRead = false;
    if (runs < 1) {
        ReportCorrupt(file);
        runs = 0;
    } else {
        // The flags stay owned by the field just left; keep a copy.
        ZevArray<uint32_t> runFlags;
        if (!runFlags.Resize(runs) || !words.Resize(4 * runs)) {
            ReportCorrupt(file);
            runs = 0;
        } else {
            std::copy(flags, flags + runs, runFlags.GetArray());
        }
        if (runs > 0 && file->FieldReadBegin("KeyAttrDataFloat")) {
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
        if (runs > 0 && !wordsRead)
            ReportCorrupt(file);

        ZevArray<int32_t> refCounts;
        bool countsRead = false;
        if (runs > 0 && file->FieldReadBegin("KeyAttrRefCount")) {
            int countCount = 0;
            const int32_t* counts = file->FieldReadArrayInt(countCount);
            if (countCount == runs && refCounts.Resize(runs)) {
                std::copy(counts, counts + runs, refCounts.GetArray());
                countsRead = true;
            }
            file->FieldReadEnd();
        }
        if (runs > 0 && !countsRead)
            ReportCorrupt(file);

        // Assign each run to its keys; a key left over keeps letter 0 and is dropped.
        int next = 0;
        int64_t total = 0;
        for (int r = 0; r < runs; ++r) {
            int covered = countsRead ? refCounts[r] : 1;
            if (covered < 0) {
                ReportCorrupt(file);
                covered = 0;
            }
            total += covered;
            for (int k = 0; k < covered && next < count; ++k, ++next) {
                KFCurveFileKey& key = keys[next];
                key.flags = runFlags[r];
                std::copy(words.GetArray() + 4 * r, words.GetArray() + 4 * r + 4, key.data);
                key.letter = 1;
            }
        }
        if (countsRead && total != count)
            ReportCorrupt(file);
    }

    // Keep keys with an attribute whose times rise strictly.
    int kept = 0;
    bool dropped = false;
    for (int i = 0; i < count; ++i) {
        const bool timeRises = kept == 0 || keys[i].time > keys[kept - 1].time;
        if (keys[i].letter == 0 || !timeRises) {
            dropped = true;
            continue;
        }
        keys[kept++] = keys[i];
    }
    if (dropped)
        ReportCorrupt(file);
    keys.Resize(kept);
    if (!CommitFileKeys(keys))
        ReportCorrupt(file);
    if (count > 0)
        RetrieveExtrapolation(file);
}

bool KFCurve::CommitFileKeys(const ZevArray<KFCurveFileKey>& keys)
{
    const int count = keys.GetCount();
    if (count == 0)
        return true;
    if (!ReserveKeyBlocks(count, true))
        return false;
    KFCurveKeyAttr* defaultAttr = KFCurvePools::DefaultAttr();
    KFCurveKeyAttr* previous = defaultAttr;
    for (int i = 0; i < count; ++i) {
        const KFCurveFileKey& source = keys[i];
        KFCurveKeyAttr* attr = nullptr;
        if (previous && KFCurveWordsEqual(previous->flags, previous->data, source.flags, source.data))
            attr = previous;
        else if (defaultAttr && KFCurveWordsEqual(defaultAttr->flags, defaultAttr->data, source.flags, source.data))
            attr = defaultAttr;
        if (attr) {
            AttrAddRef(attr);
        } else {
            attr = KFCurvePools::AllocateAttr();
            if (!attr) {
                mKeyCount = i;
                return false;
            }
            attr->flags = source.flags;
            std::copy(source.data, source.data + 4, attr->data);
            attr->refCount = 1;
        }
        KFCurveKey& key = Key(i);
        key.time = ZevTime(source.time);
        key.value = source.value;
        key.attr = attr;
        previous = attr;
        mKeyCount = i + 1;
    }
    ++mShapeVersion;
    ++mChangeCounter;
    return true;
}
