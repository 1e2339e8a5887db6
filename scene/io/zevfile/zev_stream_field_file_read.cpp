// The reading interface of the field file: navigation through blocks and
// fields, typed reads of the current field's values, arrays.
#include "scene/core/zev_string_list.h"
#include "scene/io/zevfile/zev_field_file_impl.h"
#include "scene/io/zevfile/zev_field_list.h"
#include "scene/io/zevfile/zev_field_values.h"
#include "scene/io/zevfile/zev_stream_field_file.h"

#include <cstdio>
#include <cstring>

// Small enough to be inlined where the reading moves: nearly every call
// finds no error.
void ZevStreamFieldFile::NoteErrorField()
{
    // When the status is clear the mark is dropped too, so that the next error is noted afresh,
    // even if its text is the same as before.
    if (!mStatus || !mStatus->IsError())
        mImpl->mErrorNoted = false;
    else
        NoteErrorFieldOfError();
}

void ZevStreamFieldFile::NoteErrorFieldOfError()
{
    ZevFieldFileImpl& impl = *mImpl;
    // A later error that replaced the one noted is noted where it came.
    if (impl.mErrorNoted && std::strcmp(mStatus->GetErrorText(), impl.mErrorText.Buffer()) == 0)
        return;
    impl.mErrorNoted = true;
    // mLastFieldStart still belongs to the field that was being read when the error came up,
    // because the methods that move on call NoteErrorField before they change it.
    impl.mErrorFieldStart = impl.mLastFieldStart;
    impl.mErrorText = mStatus->GetErrorText();
}

// Puts "line N: " in front of the status text, using the field noted for the error. It leaves the
// status alone for binary files, for an error with no known field, for a status whose text has
// changed since, and for texts that begin with "File is corrupted", which is 17 characters long.
void ZevStreamFieldFile::PlaceStatusError()
{
    ZevFieldFileImpl& impl = *mImpl;
    if (impl.mBinary || !impl.mErrorNoted || impl.mErrorFieldStart < 0 ||
        std::strcmp(mStatus->GetErrorText(), impl.mErrorText.Buffer()) != 0 ||
        std::strncmp(impl.mErrorText.Buffer(), "File is corrupted", 17) == 0)
        return;
    // A text that names a line itself (a nested read's) keeps it.
    const char* named = std::strstr(impl.mErrorText.Buffer(), "line ");
    if (named && named[5] >= '0' && named[5] <= '9')
        return;
    const int64_t line = impl.mLines.LineAt(impl.mStream, impl.mErrorFieldStart);
    if (line <= 0)
        return;
    // The text comes from the copy in mErrorText, since SetCode is about to replace the one held
    // by the status.
    mStatus->SetCode(mStatus->GetCode(), "line %lld: %s", static_cast<long long>(line), impl.mErrorText.Buffer());
    // Said once: the status no longer holds the text noted.
    impl.mErrorText = mStatus->GetErrorText();
    // The negative start makes a second call return early, so the prefix is not added twice. The
    // refreshed text above keeps NoteErrorFieldOfError from taking the prefixed message for a new
    // error.
    impl.mErrorFieldStart = -1;
}

// Makes the next unread field of this name current and starts at its first value. On failure the
// current field and group stay as they were, so a caller must not read values after false.
bool ZevStreamFieldFile::FieldReadBegin(const char* name)
{
    ZevFieldFileImpl& impl = *mImpl;
    // Has to come before mLastFieldStart changes, or an error of the previous field would be
    // placed at this one.
    NoteErrorField();
    if (!impl.mBlock)
        return false;
    int index = -1;
    ZevFieldGroup* group = impl.mBlock->FindGroup(name, &index);
    // The group can exist and still have no current field, once its instances have been read.
    if (!group || !group->GetCurrentField())
        return false;
    // FieldReadEnd and FieldReadBlockEnd find their way back to this field through the group
    // index.
    impl.mBlock->SetCurrentGroupIndex(index);
    impl.mCurrentField = group->GetCurrentField();
    impl.mCurrentField->valueCursor = 0;
    impl.mLastFieldStart = impl.mCurrentField->GetRecordStart();
    return true;
}

// Closes the current field and moves its group on, so that the next FieldReadBegin with the same
// name gets the following instance. Without this call the same instance would be opened again.
void ZevStreamFieldFile::FieldReadEnd()
{
    ZevFieldFileImpl& impl = *mImpl;
    NoteErrorField();
    if (!impl.mBlock || !impl.mCurrentField)
        return;
    ZevFieldGroup* group = impl.mBlock->GetCurrentGroup();
    // The cursor moves only if the group still stands on the field being closed; otherwise a
    // different instance would be skipped.
    if (group && group->GetCurrentField() == impl.mCurrentField)
        group->AdvanceReadCursor();
    impl.mCurrentField = nullptr;
}

bool ZevStreamFieldFile::FieldReadBeginByIndex(int groupIndex, int instance)
{
    ZevFieldFileImpl& impl = *mImpl;
    NoteErrorField();
    if (!impl.mBlock)
        return false;
    // Both the group and the instance are checked before any state changes, so a bad index leaves
    // the reading position alone.
    ZevFieldGroup* group = impl.mBlock->GetGroupAt(groupIndex);
    if (!group || !group->GetFieldAt(instance))
        return false;
    impl.mBlock->SetCurrentGroupIndex(groupIndex);
    // This moves the group's own cursor, so later reads by name go on from this instance instead
    // of from where they had been.
    group->SetReadCursor(instance);
    impl.mCurrentField = group->GetCurrentField();
    impl.mCurrentField->valueCursor = 0;
    impl.mLastFieldStart = impl.mCurrentField->GetRecordStart();
    return true;
}

bool ZevStreamFieldFile::FieldReadBeginInstance(const char* name, int instance)
{
    int index = -1;
    // The name is only turned into a group index here; whether the instance exists is checked by
    // the call below.
    if (!mImpl->mBlock || !mImpl->mBlock->FindGroup(name, &index))
        return false;
    return FieldReadBeginByIndex(index, instance);
}

// Steps down into the block of the current field. Each success needs a matching FieldReadBlockEnd,
// and fields inside the block have to be opened with their own FieldReadBegin.
bool ZevStreamFieldFile::FieldReadBlockBegin()
{
    ZevFieldFileImpl& impl = *mImpl;
    NoteErrorField();
    ZevField* field = impl.mCurrentField;
    // An offset of zero or less means that the field has no block, which is not an error.
    if (!impl.mBlock || !field || field->GetChildBlockOffset() <= 0)
        return false;
    ZevFieldList* child = impl.mBlock->CreateChildList(field);
    if (!child || !child->Parse()) {
        // The failure text is copied first, because FreeChildList gives up the child that holds
        // it.
        const ZevString failure(child ? child->GetFailure() : "");
        impl.mBlock->FreeChildList();
        ReportCorrupt(failure.Buffer());
        return false;
    }
    impl.mBlock = child;
    // The parent's field is no longer current inside the block; FieldReadBlockEnd brings it back
    // through the parent's group.
    impl.mCurrentField = nullptr;
    return true;
}

void ZevStreamFieldFile::FieldReadBlockEnd()
{
    ZevFieldFileImpl& impl = *mImpl;
    NoteErrorField();
    // The outermost block has no parent, so a surplus call does nothing.
    if (!impl.mBlock || !impl.mBlock->GetParent())
        return;
    ZevFieldList* parent = impl.mBlock->GetParent();
    // This frees the block being left, so the parent is fetched beforehand, and fields or groups
    // taken from that block must not be used afterwards.
    parent->FreeChildList();
    impl.mBlock = parent;
    ZevFieldGroup* group = parent->GetCurrentGroup();
    // The field that owned the block becomes current again, so that the caller's FieldReadEnd can
    // close it and move past it.
    impl.mCurrentField = group ? group->GetCurrentField() : nullptr;
}

void ZevStreamFieldFile::FieldReadRewind()
{
    if (!mImpl->mBlock)
        return;
    mImpl->mBlock->Rewind();
    // The open field is dropped as well, so values can be read again only after a new
    // FieldReadBegin.
    mImpl->mCurrentField = nullptr;
}

bool ZevStreamFieldFile::FieldReadIsBlock()
{
    return mImpl->mCurrentField && mImpl->mCurrentField->GetChildBlockOffset() > 0;
}

int64_t ZevStreamFieldFile::FieldReadRecordPosition() const
{
    const ZevField* field = mImpl->mCurrentField;
    // Positions are given for binary files only; a text file or no current field gives -1.
    return field && mImpl->mBinary ? field->GetRecordStart() : -1;
}

// Describes where the current field stands, for use in messages: a byte offset in a binary file, a
// line number in a text file. The result is empty when there is no field or the line cannot be
// found.
ZevString ZevStreamFieldFile::FieldReadPlace()
{
    const ZevField* field = mImpl->mCurrentField;
    if (!field)
        return ZevString();
    char place[48];
    if (mImpl->mBinary) {
        std::snprintf(place, sizeof(place), "byte %lld", static_cast<long long>(field->GetRecordStart()));
    } else {
        const int64_t line = mImpl->mLines.LineAt(mImpl->mStream, field->GetRecordStart());
        if (line <= 0)
            return ZevString();
        std::snprintf(place, sizeof(place), "line %lld", static_cast<long long>(line));
    }
    return ZevString(place);
}

int ZevStreamFieldFile::FieldGetCount() { return mImpl->mBlock ? mImpl->mBlock->GetGroupCount() : 0; }

const char* ZevStreamFieldFile::FieldGetName(int index)
{
    return mImpl->mBlock ? mImpl->mBlock->GetGroupName(index) : "";
}

int ZevStreamFieldFile::FieldGetInstanceCount(const char* name)
{
    ZevFieldGroup* group = mImpl->mBlock ? mImpl->mBlock->FindGroup(name) : nullptr;
    return group ? group->GetCount() : 0;
}

int ZevStreamFieldFile::FieldReadGetValueCount()
{
    return mImpl->mCurrentField ? mImpl->mCurrentField->GetValueCount() : 0;
}

int ZevStreamFieldFile::FieldReadGetRemainingCount()
{
    ZevField* field = mImpl->mCurrentField;
    if (!field)
        return 0;
    // With 5 values and the cursor at 2 this gives 3; a cursor past the end gives 0 instead of a
    // negative count.
    const int remaining = field->GetValueCount() - field->valueCursor;
    return remaining > 0 ? remaining : 0;
}

char ZevStreamFieldFile::FieldReadGetValueType()
{
    ZevField* field = mImpl->mCurrentField;
    return field ? field->GetValueType(field->valueCursor) : 'S';
}

char ZevStreamFieldFile::FieldReadCharacter()
{
    int index;
    // NextValue supplies both the field and the index to read. A null result becomes a zero here,
    // as in the other single-value reads, so a caller that must tell a missing value from a stored
    // zero should ask FieldReadGetRemainingCount first.
    ZevField* field = mImpl->NextValue(index);
    return field ? field->GetChar(index) : '\0';
}

// The signed and unsigned reads share one path and differ only in the cast: the byte 255 comes
// back as -1 here.
int8_t ZevStreamFieldFile::FieldReadByte() { return static_cast<int8_t>(FieldReadUByte()); }

uint8_t ZevStreamFieldFile::FieldReadUByte()
{
    int index;
    ZevField* field = mImpl->NextValue(index);
    return field ? static_cast<uint8_t>(field->GetByte(index)) : 0;
}

int16_t ZevStreamFieldFile::FieldReadShort()
{
    int index;
    ZevField* field = mImpl->NextValue(index);
    return field ? field->GetShort(index, mImpl->mBigEndian) : 0;
}

uint16_t ZevStreamFieldFile::FieldReadUShort() { return static_cast<uint16_t>(FieldReadShort()); }

int32_t ZevStreamFieldFile::FieldReadInt()
{
    int index;
    ZevField* field = mImpl->NextValue(index);
    return field ? field->GetInt(index, mImpl->mBigEndian) : 0;
}

uint32_t ZevStreamFieldFile::FieldReadUInt() { return static_cast<uint32_t>(FieldReadInt()); }

int64_t ZevStreamFieldFile::FieldReadInt64()
{
    int index;
    ZevField* field = mImpl->NextValue(index);
    return field ? field->GetInt64(index, mImpl->mBigEndian) : 0;
}

uint64_t ZevStreamFieldFile::FieldReadUInt64() { return static_cast<uint64_t>(FieldReadInt64()); }

float ZevStreamFieldFile::FieldReadFloat()
{
    int index;
    ZevField* field = mImpl->NextValue(index);
    return field ? field->GetFloat(index, mImpl->mBigEndian) : 0.0f;
}

double ZevStreamFieldFile::FieldReadDouble()
{
    int index;
    ZevField* field = mImpl->NextValue(index);
    return field ? field->GetDouble(index, mImpl->mBigEndian) : 0.0;
}

namespace {

// The next count values of the current field through get(field, first,
// taken, values); values past its last are 0.
template <typename T, typename Get>
void ReadValueList(ZevField* field, T* values, int count, Get get)
{
    int taken = 0;
    if (field && values && count > 0) {
        const int first = field->valueCursor;
        const int left = field->GetValueCount() - first;
        // For 5 values, a cursor at 3 and a count of 4, two are left, so two are taken and the
        // last two entries become 0.
        taken = left <= 0 ? 0 : (left < count ? left : count);
        get(*field, first, taken, values);
        // The cursor moves by what was taken, not by count, so it does not run past the last
        // value.
        field->valueCursor = first + taken;
    }
    // With no current field taken is still 0, so the caller's whole array is cleared and holds no
    // leftovers.
    for (int i = taken; values && i < count; ++i)
        values[i] = T(0);
}

} // namespace

void ZevStreamFieldFile::FieldReadDoubleList(double* values, int count)
{
    // Copied to a local so that the lambda captures the flag itself and not this object.
    const bool bigEndian = mImpl->mBigEndian;
    ReadValueList(mImpl->mCurrentField, values, count, [bigEndian](ZevField& field, int first, int taken, double* out) {
        field.GetDoubles(first, taken, bigEndian, out);
    });
}

void ZevStreamFieldFile::FieldReadIntList(int32_t* values, int count)
{
    const bool bigEndian = mImpl->mBigEndian;
    ReadValueList(mImpl->mCurrentField, values, count, [bigEndian](ZevField& field, int first, int taken, int32_t* out) {
        field.GetInts(first, taken, bigEndian, out);
    });
}

// A section's own version takes precedence; zero means it has none, and the file's version
// applies.
int ZevStreamFieldFile::ValueVersion() const
{
    const int section = GetCurrentSectionVersion();
    return section != 0 ? section : mImpl->mFileVersion;
}

ZevTime ZevStreamFieldFile::FieldReadTime()
{
    int index;
    ZevField* field = mImpl->NextValue(index);
    if (!field)
        return ZevTime(0);
    // A time is stored either as a whole count of ticks or as seconds. A binary file shows which
    // by the value's type, while in a text file the version decides: 2001 and later hold ticks,
    // 2000 and earlier hold seconds.
    const bool ticks = mImpl->mBinary ? field->GetValueType(index) == 'L' : ValueVersion() >= 2001;
    if (ticks)
        return ZevTime(field->GetInt64(index, mImpl->mBigEndian));
    ZevTime time;
    time.SetSeconds(field->GetDouble(index, mImpl->mBigEndian));
    return time;
}

const char* ZevStreamFieldFile::FieldReadString()
{
    int index;
    ZevField* field = mImpl->NextValue(index);
    // A missing value gives an empty string and not null.
    return field ? field->GetString(index, mImpl->mBigEndian) : "";
}

const void* ZevStreamFieldFile::FieldReadRawData(int& size)
{
    // Cleared first, so a null result comes with a size of 0.
    size = 0;
    int index;
    ZevField* field = mImpl->NextValue(index);
    return field ? field->GetRawData(index, mImpl->mBigEndian, size) : nullptr;
}

const int8_t* ZevStreamFieldFile::FieldReadArrayChar(int& count) { return mImpl->ReadArray<int8_t>(count, 0); }
const uint8_t* ZevStreamFieldFile::FieldReadArrayUChar(int& count) { return mImpl->ReadArray<uint8_t>(count, 0); }
const int16_t* ZevStreamFieldFile::FieldReadArrayShort(int& count) { return mImpl->ReadArray<int16_t>(count, 0); }
const uint16_t* ZevStreamFieldFile::FieldReadArrayUShort(int& count) { return mImpl->ReadArray<uint16_t>(count, 0); }
const int32_t* ZevStreamFieldFile::FieldReadArrayInt(int& count) { return mImpl->ReadArray<int32_t>(count, 0); }
const uint32_t* ZevStreamFieldFile::FieldReadArrayUInt(int& count) { return mImpl->ReadArray<uint32_t>(count, 0); }
const int64_t* ZevStreamFieldFile::FieldReadArrayInt64(int& count) { return mImpl->ReadArray<int64_t>(count, 0); }
const uint64_t* ZevStreamFieldFile::FieldReadArrayUInt64(int& count) { return mImpl->ReadArray<uint64_t>(count, 0); }
const float* ZevStreamFieldFile::FieldReadArrayFloat(int& count) { return mImpl->ReadArray<float>(count, 0); }
const double* ZevStreamFieldFile::FieldReadArrayDouble(int& count) { return mImpl->ReadArray<double>(count, 0); }
const bool* ZevStreamFieldFile::FieldReadArrayBool(int& count) { return mImpl->ReadArray<bool>(count, 0); }

bool ZevStreamFieldFile::FieldReadArrayDoubleRuns(int itemElements, ZevArrayRuns& runs)
{
    return mImpl->ReadArrayRuns<double>(itemElements, runs);
}

bool ZevStreamFieldFile::FieldReadArrayIntRuns(int itemElements, ZevArrayRuns& runs)
{
    return mImpl->ReadArrayRuns<int32_t>(itemElements, runs);
}

// Appends the collected names to words, keeping what the list already holds, and then empties the
// collection, so a second call does not report the same arrays again.
void ZevStreamFieldFile::TakeRecountedArrays(ZevStringList& words)
{
    ZevStringList& recounted = mImpl->mRecountedArrays;
    for (int i = 0; i < recounted.GetCount(); ++i)
        words.Add(recounted.GetStringAt(i));
    recounted.Clear();
}
