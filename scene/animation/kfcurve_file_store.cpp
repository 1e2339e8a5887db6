// Writing a curve into a field tree: the default value, the keys (one
// "Key" field before key version 4007, parallel arrays from it on), the
// extrapolation blocks and the colour.

#include "scene/animation/kfcurve.h"
#include "scene/animation/kfcurve_file_key.h"

#include "scene/core/zev_field_file.h"
#include "scene/core/zev_string.h"

#include <cstdio>
#include <cstring>

namespace {

using Flag = KFCurveKeyFlag;

// Maps an extrapolation mode to the letter ExtrapolationMode turns back into a mode when the curve
// is read. The letter 'A' is used only from key version 4009 on. Below that, RelativeRepetition
// goes out as 'C' and so reads back as Constant. An unknown mode becomes '0', which the reader
// maps to 0.
char ExtrapolationLetter(int mode, int keyVersion)
{
    switch (mode) {
    case KFCurveExtrapolation::Constant:
        return 'C';
    case KFCurveExtrapolation::Repetition:
        return 'R';
    case KFCurveExtrapolation::MirrorRepetition:
        return 'M';
    case KFCurveExtrapolation::KeepSlope:
        return 'K';
    case KFCurveExtrapolation::RelativeRepetition:
        return keyVersion >= 4009 ? 'A' : 'C';
    default:
        return '0';
    }
}

void WriteExtrapolationBlock(ZevFieldFile* file, const char* name, int mode, int repetition, int keyVersion)
{
    // Mode 0 and a Constant without repetitions get no field at all. The reader leaves the curve's
    // mode and count untouched when the field is missing. The test looks at the mode rather than
    // the letter, so RelativeRepetition with 0 repetitions at version 4008 still writes a block
    // with 'C' and 0.
    if (mode == 0 || (mode == KFCurveExtrapolation::Constant && repetition == 0))
        return;
    file->FieldWriteBegin(name);
    file->FieldWriteBlockBegin();
    file->FieldWriteNamedCharacter("Type", ExtrapolationLetter(mode, keyVersion));
    file->FieldWriteNamedInt("Repetition", repetition);
    file->FieldWriteBlockEnd();
    file->FieldWriteEnd();
}

// Writes one letter saying which weights follow, then those weights: 'a' for both, 'r' for the
// right one, 'l' for the next key's left one, 'n' for none. Both are packed as halves in data[2],
// and the right one goes first. The values carry no names, so letter and order are all a reader
// has to tell them apart.
void WriteWeightPart(ZevFieldFile* file, uint32_t flags, const uint32_t* data)
{
    const bool right = (flags & Flag::WeightedRight) != 0;
    const bool nextLeft = (flags & Flag::WeightedNextLeft) != 0;
    file->FieldWriteCharacter(right && nextLeft ? 'a' : right ? 'r' : nextLeft ? 'l' : 'n');
    if (right)
        file->FieldWriteDouble(KFCurveDecodeHalf(KFCurveWordHalf(data[2], false)));
    if (nextLeft)
        file->FieldWriteDouble(KFCurveDecodeHalf(KFCurveWordHalf(data[2], true)));
}

// Comment numbers use '.' whatever the process locale says.
void AppendNumber(ZevString& text, double value)
{
    // With %g there are at most six significant digits, so one third appears as 0.333333. That is
    // enough for a comment; the exact words are in the array field.
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%g", value);
    for (char* c = buffer; *c; ++c)
        if (*c == ',')
            *c = '.';
    text += buffer;
}

// Long comment texts go out in lines of about 2048 characters.
void FlushIfLong(ZevFieldFile* file, ZevString& text)
{
    // The length is tested after a whole entry has been added, so an entry is not split and a line
    // can run past 2048 characters by part of one entry. After a flush the text is empty, which is
    // why the callers test IsEmpty before writing the rest.
    if (text.GetLength() > 2048) {
        file->WriteComment(text);
        text.Clear();
    }
}

// Appends the names of the set flags, joined by '|'. Interpolation names come first, then the
// constant or cubic details, then the flags that apply to every key. With only the Constant bit
// set the result is "Constant|ConstantStandard".
void AppendFlagNames(ZevString& text, uint32_t flags)
{
    struct Name {
        uint32_t bit;
        const char* name;
    };
    static const Name kCubic[] = {
        {Flag::TangeantAuto, "TangeantAuto|"},      {Flag::TangeantTCB, "TangeantTCB|"},
        {Flag::TangeantUser, "TangeantUser|"},      {Flag::GenericBreak, "GenericBreak|"},
        {Flag::GenericClamp, "GenericClamp|"},      {Flag::GenericTimeIndependent, "GenericTimeIndependent|"},
        {Flag::GenericClampProgressive, "GenericClampProgressive|"},
        {Flag::TangeantShowLeft, "TangeantShowLeft|"}, {Flag::TangeantShowRight, "TangeantShowRight|"},
    };
    static const Name kEvery[] = {
        {Flag::WeightedRight, "WeightedRight|"},   {Flag::WeightedNextLeft, "WeightedNextLeft|"},
        {Flag::VelocityRight, "VelocityRight|"},   {Flag::VelocityNextLeft, "VelocityNextLeft|"},
        {Flag::SelectLeft, "SelectLeft|"},         {Flag::SelectRight, "SelectRight|"},
        {Flag::Marked4Manipulation, "Marked4Manipulation|"},
    };
    const size_t start = text.GetLength();
    if (flags & Flag::Constant)
        text += "Constant|";
    if (flags & Flag::Linear)
        text += "Linear|";
    if (flags & Flag::Cubic)
        text += "Cubic|";
    if (flags & Flag::Constant)
        text += (flags & Flag::ConstantNext) ? "ConstantNext|" : "ConstantStandard|";
    if (flags & Flag::Cubic)
        for (const Name& name : kCubic)
            if ((flags & name.bit) == name.bit)
                text += name.name;
    for (const Name& name : kEvery)
        if (flags & name.bit)
            text += name.name;
    // Drops the last '|'. The comparison with start keeps the caller's prefix or separator whole
    // when no flag added a name.
    if (text.GetLength() > start)
        text.Assign(text.Buffer(), text.GetLength() - 1);
}

// Appends the four data words as readable numbers, labelled by how the flags make them be read.
// TCB uses three floats and auto tangents two. Everything else, constant and linear keys included,
// is shown as two slopes followed by the halves packed in words 2 and 3, which gives the largest
// case of six labels.
void AppendDataWords(ZevString& text, uint32_t flags, const uint32_t* data)
{
    struct Label {
        const char* name;
        double value;
    };
    Label labels[6];
    int count = 0;
    if (flags & Flag::TangeantTCB) {
        labels[count++] = {"TCBTension:", KFCurveWordFloat(data[0])};
        labels[count++] = {", TCBContinuity:", KFCurveWordFloat(data[1])};
        labels[count++] = {", TCBBias:", KFCurveWordFloat(data[2])};
    } else if (flags & Flag::TangeantAuto) {
        labels[count++] = {"RightAuto:", KFCurveWordFloat(data[0])};
        labels[count++] = {", NextLeftAuto:", KFCurveWordFloat(data[1])};
    } else {
        labels[count++] = {"RightSlope:", KFCurveWordFloat(data[0])};
        labels[count++] = {", NextLeftSlope:", KFCurveWordFloat(data[1])};
        labels[count++] = {", RightWeight:", KFCurveDecodeHalf(KFCurveWordHalf(data[2], false))};
        labels[count++] = {", NextLeftWeight:", KFCurveDecodeHalf(KFCurveWordHalf(data[2], true))};
        labels[count++] = {", RightVelocity:", KFCurveDecodeHalf(KFCurveWordHalf(data[3], false))};
        labels[count++] = {", NextLeftVelocity:", KFCurveDecodeHalf(KFCurveWordHalf(data[3], true))};
    }
    for (int i = 0; i < count; ++i) {
        text += labels[i].name;
        AppendNumber(text, labels[i].value);
    }
}

} // namespace

// Writes the fields in the order RetrieveFields asks for them: default, key version, keys, colour.
// A null file counts as success and writes nothing. A curve without keys writes neither "KeyVer"
// nor its extrapolation.
bool KFCurve::Store(ZevFieldFile* file, bool onlyDefault, bool withColor, int keyVersion)
{
    if (!file)
        return true;
    file->FieldWriteNamedDouble("Default", mDefaultValue);
    if (onlyDefault)
        return true;
    if (mKeyCount > 0) {
        file->FieldWriteNamedInt("KeyVer", keyVersion);
        // This limit has to match the one in RetrieveFields, which picks the per-key or the array
        // reader from the "KeyVer" just written.
        if (keyVersion < 4007)
            StoreKeys(file, keyVersion);
        else
            StoreKeyArrays(file, keyVersion);
        StoreExtrapolation(file, keyVersion);
    }
    if (withColor) {
        file->FieldWriteBegin("Color");
        for (float component : mColor)
            file->FieldWriteDouble(component);
        file->FieldWriteEnd();
    }
    return true;
}

void KFCurve::StoreExtrapolation(ZevFieldFile* file, int keyVersion) const
{
    WriteExtrapolationBlock(file, "Pre-Extrapolation", mPreExtrapolation, mPreRepetition, keyVersion);
    WriteExtrapolationBlock(file, "Post-Extrapolation", mPostExtrapolation, mPostRepetition, keyVersion);
}

// Writes all keys as one flat run of values inside a single "Key" field. Nothing separates one key
// from the next, so the letters decide how many values belong to a key. Constant is tested before
// Linear, and Linear before Cubic.
void KFCurve::StoreKeys(ZevFieldFile* file, int keyVersion)
{
    file->FieldWriteNamedInt("KeyCount", mKeyCount);
    file->FieldWriteBegin("Key");
    for (int i = 0; i < mKeyCount; ++i) {
        const KFCurveKey& key = Key(i);
        const uint32_t flags = key.attr ? key.attr->flags : 0;
        file->FieldWriteTime(key.time);
        file->FieldWriteDouble(key.value);
        if (flags & Flag::Constant) {
            file->FieldWriteCharacter('C');
            file->FieldWriteCharacter((flags & Flag::ConstantNext) ? 'n' : 's');
        } else if (flags & Flag::Linear) {
            file->FieldWriteCharacter('L');
        } else if (flags & Flag::Cubic) {
            file->FieldWriteCharacter('U');
            // Flags are taken as 0 for a key without an attribute, so this branch is reached only
            // when there is one. StoreKeyTangent relies on that and does not test the pointer.
            StoreKeyTangent(file, i, keyVersion);
        }
    }
    file->FieldWriteEnd();
}

// Writes the part of a cubic key that follows 'U': a tangent letter and the values it calls for.
// TCB and user tangents are written from the stored words alike for all versions handled here,
// while auto tangents depend on the key version.
void KFCurve::StoreKeyTangent(ZevFieldFile* file, int index, int keyVersion)
{
    const uint32_t flags = Key(index).attr->flags;
    const uint32_t* data = Key(index).attr->data;
    const uint32_t mode = flags & Flag::TangentModeMask;
    if (mode == Flag::TangeantTCB) {
        file->FieldWriteCharacter('t');
        for (int w = 0; w < 3; ++w)
            file->FieldWriteDouble(KFCurveWordFloat(data[w]));
        return;
    }
    if (mode == Flag::TangeantUser || mode == Flag::TangeantUserBreak) {
        file->FieldWriteCharacter(mode == Flag::TangeantUser ? 's' : 'b');
        file->FieldWriteDouble(KFCurveWordFloat(data[0]));
        file->FieldWriteDouble(KFCurveWordFloat(data[1]));
        WriteWeightPart(file, flags, data);
        return;
    }
    if (mode != Flag::TangeantAuto && mode != Flag::TangeantAutoBreak)
        return;
    if (keyVersion == 4004) {
        // The left slope at a key is kept in data[1] of the key before it, hence the look back.
        // The first key has no such neighbour and counts as unset.
        const bool leftSet = index > 0 && Key(index - 1).attr && Key(index - 1).attr->data[1] != 0;
        const bool rightSet = KFCurveWordFloat(data[0]) != 0.0f;
        const bool nextIsUser = index + 1 < mKeyCount && KFCurveHasCubicBit(Flags(index + 1)) &&
                                (Flags(index + 1) & Flag::TangeantUser) != 0;
        const float nextLeft = index + 1 < mKeyCount ? KeyGetLeftDerivative(index + 1) : 0.0f;
        // Version 4004 gets an auto key with a set slope in the user form, 's' or 'b', with the
        // derivatives computed for the curve in place of the stored words. For key 0 with a zero
        // right slope and a user key after it, neither side is set, so 'd' and the next key's left
        // slope are written.
        if (leftSet || rightSet) {
            file->FieldWriteCharacter((flags & Flag::GenericBreak) ? 'b' : 's');
            file->FieldWriteDouble(KeyGetRightDerivative(index));
            file->FieldWriteDouble(nextLeft);
            WriteWeightPart(file, flags, data);
        } else if (nextIsUser) {
            file->FieldWriteCharacter('d');
            file->FieldWriteDouble(nextLeft);
            WriteWeightPart(file, flags, data);
        } else {
            file->FieldWriteCharacter('a');
        }
        return;
    }
    if (keyVersion == 4005) {
        if (KFCurveWordFloat(data[0]) != 0.0f || KFCurveWordFloat(data[1]) != 0.0f) {
            file->FieldWriteCharacter(mode == Flag::TangeantAuto ? 'p' : 'q');
            file->FieldWriteDouble(KFCurveWordFloat(data[0]));
            file->FieldWriteDouble(KFCurveWordFloat(data[1]));
            WriteWeightPart(file, flags, data);
        } else {
            file->FieldWriteCharacter('a');
        }
        // Follows both forms above. An unweighted, unclamped 'p' key therefore ends in two 'n'
        // letters: the first is the weight letter, the second says there is no clamp.
        file->FieldWriteCharacter((flags & Flag::GenericClamp) ? 'c' : 'n');
    }
}

// Writes times and values one per key, and attributes one per run of neighbouring keys that share
// the same attribute. Everything is gathered before the first field is begun, so an early return
// leaves the file without a partial set of arrays.
void KFCurve::StoreKeyArrays(ZevFieldFile* file, int keyVersion)
{
    if (!file || mKeyCount == 0 || !Key(0).attr)
        return;
    ZevArray<int64_t> times;
    ZevArray<float> values;
    ZevArray<int32_t> runFlags;
    ZevArray<uint32_t> runWords;
    ZevArray<int32_t> runCounts;
    if (!times.Resize(mKeyCount) || !values.Resize(mKeyCount))
        return;
    for (int i = 0; i < mKeyCount; ++i) {
        const KFCurveKey& key = Key(i);
        times[i] = key.time.Get();
        values[i] = key.value;
        // Runs are found by comparing pointers, not contents. Keys with attributes A, A, B, A give
        // three runs with counts 2, 1, 1 and twelve data words, A being written twice. Key 0 opens
        // a run, so runCounts has an entry by the time one is incremented.
        if (i > 0 && key.attr == Key(i - 1).attr) {
            ++runCounts[runCounts.GetCount() - 1];
            continue;
        }
        const KFCurveKeyAttr* attr = key.attr;
        runFlags.Add(static_cast<int32_t>(attr ? attr->flags : 0));
        for (int w = 0; w < 4; ++w)
            runWords.Add(attr ? attr->data[w] : 0);
        runCounts.Add(1);
    }
    const int runs = runCounts.GetCount();
    const bool ascii = !file->IsBinary();
    file->FieldWriteBegin("KeyTime");
    file->FieldWriteArrayInt64(mKeyCount, times.GetArray());
    file->FieldWriteEnd();
    file->FieldWriteBegin("KeyValueFloat");
    file->FieldWriteArrayFloat(mKeyCount, values.GetArray());
    file->FieldWriteEnd();

    if (ascii) {
        ZevString text("KeyAttrFlags: ");
        for (int r = 0; r < runs; ++r) {
            if (r > 0)
                text += ", ";
            AppendFlagNames(text, static_cast<uint32_t>(runFlags[r]));
            FlushIfLong(file, text);
        }
        if (!text.IsEmpty())
            file->WriteComment(text);
    }
    file->FieldWriteBegin("KeyAttrFlags");
    file->FieldWriteArrayInt(runs, runFlags.GetArray());
    file->FieldWriteEnd();

    // RetrieveKeyArrays makes the same choice: floats for binary files and for version 4007,
    // integers for other text files. Both sides must change together. As integers the bit patterns
    // survive the text form, packed halves included; a word holding 1.0f is written as 1065353216.
    const bool wordsAsInts = ascii && keyVersion != 4007;
    if (ascii && keyVersion != 4007) {
        ZevString text("KeyAttrDataFloat: ");
        for (int r = 0; r < runs; ++r) {
            if (r > 0)
                text += "; ";
            AppendDataWords(text, static_cast<uint32_t>(runFlags[r]), runWords.GetArray() + 4 * r);
            FlushIfLong(file, text);
        }
        if (!text.IsEmpty())
            file->WriteComment(text);
    }
    file->FieldWriteBegin("KeyAttrDataFloat");
    if (wordsAsInts) {
        file->FieldWriteArrayUInt(4 * runs, runWords.GetArray());
    } else {
        ZevArray<float> words;
        // The words are copied bit for bit. Converting them by value would turn the pattern of
        // 1.0f into 1065353216.0f.
        if (words.Resize(4 * runs))
            std::memcpy(words.GetArray(), runWords.GetArray(), sizeof(float) * static_cast<size_t>(4 * runs));
        file->FieldWriteArrayFloat(words.GetCount(), words.GetArray());
    }
    file->FieldWriteEnd();
    // These are the run lengths, not the attributes' own refCount. They add up to mKeyCount, and
    // the reader reports the curve as damaged when the sum differs from the number of times.
    file->FieldWriteBegin("KeyAttrRefCount");
    file->FieldWriteArrayInt(runs, runCounts.GetArray());
    file->FieldWriteEnd();
}
