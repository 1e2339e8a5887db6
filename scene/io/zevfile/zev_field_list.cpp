#include "scene/io/zevfile/zev_field_list.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_fallible_alloc.h"
#include "scene/io/zevfile/zev_field_stream.h"
#include "scene/io/zevfile/zev_file_format.h"
#include "scene/io/zevfile/zev_streamed_array.h"
#include "scene/io/zevfile/zev_streamed_values.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

void* ZevFieldList::operator new(size_t size) { return ZevMalloc(size); }
void ZevFieldList::operator delete(void* block) { ZevFree(block); }

ZevFieldList::ZevFieldList(ZevFieldStream* stream, int64_t start, bool binary, bool bigEndian, int recordWidth,
                           int64_t regionEnd)
    : mStream(stream), mStart(start), mRegionEnd(regionEnd), mBinary(binary), mBigEndian(bigEndian),
      mRecordWidth(recordWidth)
{
}

ZevFieldList::~ZevFieldList()
{
    FreeChildList();
    for (int i = 0; i < mGroups.GetCount(); ++i)
        delete static_cast<ZevFieldGroup*>(mGroups.GetAt(i));
    mGroups.Clear();
    if (mOwnsBuffer)
        ZevFree(mBuffer);
    ZevFree(mWindow);
}

// ---- groups

ZevFieldGroup* ZevFieldList::FindGroup(const char* name, int* index)
{
    return static_cast<ZevFieldGroup*>(mGroups.Find(name ? name : "", index));
}

ZevFieldGroup* ZevFieldList::GetGroupAt(int index) { return static_cast<ZevFieldGroup*>(mGroups.GetAt(index)); }

const char* ZevFieldList::GetGroupName(int index)
{
    const char* name = nullptr;
    return mGroups.GetAt(index, &name) ? name : "";
}

void ZevFieldList::Rewind()
{
    FreeChildList();
    mCurrentGroup = 0;
    for (int i = 0; i < mGroups.GetCount(); ++i)
        static_cast<ZevFieldGroup*>(mGroups.GetAt(i))->Rewind();
}

ZevField* ZevFieldList::AddField(const char* name)
{
    ZevFieldGroup* group = nullptr;
    const char* lastName = mGroups.GetLastStoredName();
    if (mLastGroup && lastName && mGroups.SameName(lastName, name))
        group = mLastGroup;
    if (!group) {
        group = new ZevFieldGroup();
        if (!group)
            return nullptr;
        if (!mGroups.Append(name, group)) {
            delete group;
            return nullptr;
        }
        mLastGroup = group;
    }
    if (group->AddField() < 0)
        return nullptr;
    return group->GetLastAdded();
}

bool ZevFieldList::MergeGroups()
{
    mLastGroup = nullptr;
    // Stable: groups of one name stay in file order.
    mGroups.Sort();
    const int count = mGroups.GetCount();
    ZevFieldGroup* kept = nullptr;
    const char* keptName = nullptr;
    bool merged = false;
    bool complete = true;
    for (int i = 0; i < count; ++i) {
        const char* name = nullptr;
        auto* group = static_cast<ZevFieldGroup*>(mGroups.GetAt(i, &name));
        if (kept && mGroups.SameName(keptName, name)) {
            if (!kept->TakeFieldsFrom(*group)) {
                complete = false;
                continue;
            }
            delete group;
            mGroups.GetValueRef(i) = nullptr;
            merged = true;
            continue;
        }
        kept = group;
        keptName = name;
    }
    if (merged)
        mGroups.RemoveNullValues();
    return complete;
}

ZevFieldList* ZevFieldList::CreateChildList(ZevField* field)
{
    FreeChildList();
    if (!field || field->GetChildBlockOffset() <= 0)
        return nullptr;
    // An ASCII child position can be written in the text ("n@"): one that
    // does not lie after its parent's start would nest without end.
    if (!mBinary && field->GetChildBlockOffset() <= mStart)
        return nullptr;
    auto* child = new ZevFieldList(mStream, field->GetChildBlockOffset(), mBinary, mBigEndian, mRecordWidth,
                                   mBinary ? field->GetRecordEnd() : 0);
    if (!child)
        return nullptr;
    if (mBinary && mBuffer) {
        // The child's bytes lie inside this block's.
        child->mBuffer = mBuffer;
        child->mBufferBase = mBufferBase;
        child->mBufferSize = mBufferSize;
    }
    child->mStreamSize = mStreamSize;
    child->mArrays = mArrays;
    child->mParent = this;
    mChild = child;
    return child;
}

void ZevFieldList::FreeChildList()
{
    delete mChild;
    mChild = nullptr;
}

int64_t ZevFieldList::StreamSize(ZevFieldStream* stream)
{
    if (!stream)
        return 0;
    while (stream->GetInner())
        stream = stream->GetInner();
    return stream->GetSize();
}

bool ZevFieldList::Parse()
{
    if (mParsed)
        return true;
    mParsed = true;
    const bool parsed = mBinary ? ParseBinary() : ParseAscii();
    return MergeGroups() && parsed;
}

// ---- binary

bool ZevFieldList::ReadAt(int64_t position, void* out, int64_t size)
{
    if (position < 0 || size < 0)
        return false;
    if (mBuffer && position >= mBufferBase && position + size <= mBufferBase + mBufferSize) {
        std::memcpy(out, mBuffer + (position - mBufferBase), static_cast<size_t>(size));
        return true;
    }
    if (!mStream)
        return false;
    if (size <= kWindowBytes / 4) {
        const bool inside = mWindow && position >= mWindowBase && position + size <= mWindowBase + mWindowSize;
        if (inside || (FillWindow(position) && size <= mWindowSize)) {
            std::memcpy(out, mWindow + (position - mWindowBase), static_cast<size_t>(size));
            return true;
        }
    }
    mStream->Seek(position, 0);
    return mStream->Tell() == position && mStream->Read(out, static_cast<uint64_t>(size)) == static_cast<uint64_t>(size);
}

bool ZevFieldList::FillWindow(int64_t position)
{
    if (!mWindow) {
        mWindow = static_cast<uint8_t*>(ZevTryMalloc(static_cast<size_t>(kWindowBytes)));
        if (!mWindow)
            return false;
    }
    // Not past the block's region: what follows is no business of it.
    const int64_t limit = mRegionEnd > 0 ? mRegionEnd : mStreamSize;
    int64_t size = kWindowBytes;
    if (limit > position && limit - position < size)
        size = limit - position;
    mWindowBase = position;
    mWindowSize = 0;
    mStream->Seek(position, 0);
    // A layer may give less (whole cipher blocks only): what came is kept.
    if (mStream->Tell() == position)
        mWindowSize = static_cast<int64_t>(mStream->Read(mWindow, static_cast<uint64_t>(size)));
    return mWindowSize > 0;
}

bool ZevFieldList::ReadHeader(int64_t position, RecordHeader& header)
{
    uint8_t bytes[25];
    const int size = HeaderSize();
    if (!ReadAt(position, bytes, size))
        return false;
    if (mRecordWidth) {
        header.end = zevformat::LoadU64(bytes, mBigEndian);
        header.valueCount = zevformat::LoadU64(bytes + 8, mBigEndian);
        header.valueLength = zevformat::LoadU64(bytes + 16, mBigEndian);
        header.nameLength = bytes[24];
    } else {
        header.end = zevformat::LoadU32(bytes, mBigEndian);
        header.valueCount = zevformat::LoadU32(bytes + 4, mBigEndian);
        header.valueLength = zevformat::LoadU32(bytes + 8, mBigEndian);
        header.nameLength = bytes[12];
    }
    return true;
}

bool ZevFieldList::FindNullRecord(int64_t& nullPosition)
{
    const int64_t limit = mRegionEnd > 0 ? mRegionEnd : mStreamSize;
    int64_t position = mStart;
    // End offsets strictly increase, so the walk ends.
    while (true) {
        RecordHeader header;
        if (position + HeaderSize() > limit || !ReadHeader(position, header))
            return false;
        if (header.end == 0) {
            nullPosition = position;
            return true;
        }
        if (header.end <= static_cast<uint64_t>(position) || header.end > static_cast<uint64_t>(limit))
            return false;
        position = static_cast<int64_t>(header.end);
    }
}

bool ZevFieldList::ParseBinary()
{
    if (!mStream || !mStream->IsOpen())
        return true;
    if (mStreamSize <= 0)
        mStreamSize = StreamSize(mStream);
    const int64_t streamSize = mStreamSize;
    int64_t regionEnd = mRegionEnd > 0 ? mRegionEnd : streamSize;
    if (regionEnd > streamSize || mStart < 0 || mStart > regionEnd)
        return false;
    if (!mBuffer && regionEnd - mStart <= kOnePieceLimit && regionEnd > mStart) {
        const int64_t size = regionEnd - mStart;
        mBuffer = static_cast<uint8_t*>(ZevTryMalloc(static_cast<size_t>(size)));
        if (mBuffer) {
            mOwnsBuffer = true;
            mBufferBase = mStart;
            mStream->Seek(mStart, 0);
            // A layer may give less (whole cipher blocks only).
            mBufferSize = mStream->Tell() == mStart
                              ? static_cast<int64_t>(mStream->Read(mBuffer, static_cast<uint64_t>(size)))
                              : 0;
        }
    }
    int64_t nullPosition = 0;
    if (!FindNullRecord(nullPosition))
        return false;
    mBlockEnd = nullPosition + HeaderSize();
    int64_t position = mStart;
    uint64_t previousEnd = 0;
    char name[256];
    while (position < nullPosition) {
        RecordHeader header;
        if (!ReadHeader(position, header))
            return false;
        if (header.end <= previousEnd || header.end > static_cast<uint64_t>(nullPosition))
            return false;
        previousEnd = header.end;
        const int64_t nameStart = position + HeaderSize();
        if (!ReadAt(nameStart, name, header.nameLength))
            return false;
        name[header.nameLength] = 0;
        const int64_t valuesStart = nameStart + header.nameLength;
        if (header.valueCount > 0x7FFFFFFF || header.valueLength > 0xFFFFFFFFu ||
            static_cast<uint64_t>(valuesStart) + header.valueLength > header.end)
            return false;
        const int64_t valuesEnd = valuesStart + static_cast<int64_t>(header.valueLength);
        ZevField* field = AddField(name);
        if (!field)
            return false;
        if (header.valueCount > 0) {
            const uint32_t length = static_cast<uint32_t>(header.valueLength);
            const uint8_t* data = nullptr;
            bool owned = false;
            if (mBuffer && valuesStart >= mBufferBase && valuesEnd <= mBufferBase + mBufferSize) {
                data = mBuffer + (valuesStart - mBufferBase);
            } else if (length >= ZevStreamedArray::kMinimumLength && header.valueCount == 1 &&
                       LeaveArrayInFile(*field, valuesStart, length)) {
                // Read when asked for, in runs or whole.
            } else if (length >= ZevStreamedValues::kMinimumLength &&
                       LeaveInFile(*field, valuesStart, static_cast<int32_t>(header.valueCount), length)) {
                // Its values are read through a window as they are asked for.
            } else {
                auto* block = static_cast<uint8_t*>(ZevTryMalloc(ZevField::kOwnedValuesLead + length));
                if (!block)
                    return false;
                uint8_t* copy = block + ZevField::kOwnedValuesLead;
                if (!ReadAt(valuesStart, copy, length)) {
                    ZevFree(block);
                    return false;
                }
                data = copy;
                owned = true;
            }
            if (data && !field->ParseBinaryValues(static_cast<int32_t>(header.valueCount), length, data, mBigEndian,
                                                  owned))
                return false;
        }
        if (static_cast<uint64_t>(valuesEnd) < header.end) {
            field->SetChildBlockOffset(valuesEnd);
            field->SetRecordEnd(static_cast<int64_t>(header.end));
        }
        position = static_cast<int64_t>(header.end);
    }
    return true;
}

bool ZevFieldList::LeaveInFile(ZevField& field, int64_t valuesStart, int32_t count, uint32_t length)
{
    auto* values = new ZevStreamedValues();
    if (!values)
        return false;
    if (!values->Scan(mStream, valuesStart, count, length)) {
        delete values;
        return false;
    }
    field.SetStreamedValues(values);
    return true;
}

bool ZevFieldList::LeaveArrayInFile(ZevField& field, int64_t valuesStart, uint32_t length)
{
    auto* array = new ZevStreamedArray();
    if (!array)
        return false;
    if (!array->Scan(mStream, valuesStart, length, mBigEndian)) {
        delete array;
        return false;
    }
    array->SetArrayStreams(mArrays);
    field.SetStreamedArray(array);
    return true;
}

bool ZevFieldList::LocateHeaderExtension(const char* name, int64_t& position)
{
    if (!mStream || !mStream->IsOpen())
        return false;
    if (!mBinary) {
        const char* firstName = nullptr;
        int64_t firstPosition = 0;
        if (!ReadAsciiBlock(true) || !ParseAsciiTokens(&firstName, &firstPosition))
            return false;
        const bool found = firstName && std::strcmp(firstName, name) == 0 && firstPosition > 0;
        // The search leaves nothing parsed behind.
        for (int i = 0; i < mGroups.GetCount(); ++i)
            delete static_cast<ZevFieldGroup*>(mGroups.GetAt(i));
        mGroups.Clear();
        mLastGroup = nullptr;
        mBufferSize = 0;
        if (found)
            mStart = firstPosition;
        return found;
    }
    RecordHeader header;
    if (!ReadHeader(mStart, header) || header.end == 0)
        return false;
    char recordName[256];
    if (!ReadAt(mStart + HeaderSize(), recordName, header.nameLength))
        return false;
    recordName[header.nameLength] = 0;
    if (std::strcmp(recordName, name) != 0)
        return false;
    const uint64_t valuesEnd = static_cast<uint64_t>(mStart) + HeaderSize() + header.nameLength + header.valueLength;
    const int64_t size = StreamSize(mStream);
    if (valuesEnd >= header.end || header.end > static_cast<uint64_t>(size) || header.end <= static_cast<uint64_t>(mStart))
        return false;
    mStart = static_cast<int64_t>(valuesEnd);
    mRegionEnd = static_cast<int64_t>(header.end);
    position = static_cast<int64_t>(header.end);
    RecordHeader next;
    if (position + HeaderSize() <= size && ReadHeader(position, next) && next.end == 0 && next.valueCount == 0 &&
        next.valueLength == 0 && next.nameLength == 0)
        position += HeaderSize();
    return true;
}

// ---- ASCII

bool ZevFieldList::AppendText(const char* text, int64_t length)
{
    if (length <= 0)
        return true;
    if (mBufferSize + length + 1 > mCapacity) {
        int64_t capacity = mCapacity > 0 ? mCapacity : kAsciiInitialCapacity;
        while (capacity < mBufferSize + length + 1)
            capacity *= 2;
        auto* grown = static_cast<uint8_t*>(ZevTryRealloc(mBuffer, static_cast<size_t>(capacity)));
        if (!grown)
            return false;
        mBuffer = grown;
        mCapacity = capacity;
        mOwnsBuffer = true;
    }
    std::memcpy(mBuffer + mBufferSize, text, static_cast<size_t>(length));
    mBufferSize += length;
    mBuffer[mBufferSize] = 0;
    return true;
}

// A character machine over the stream from the block's start: comment and
// blank lines are skipped, braces outside quotes change the depth, and
// only text at depth 0 is kept, each child block replaced by its start
// position and an at sign. The depth carries over every line.
bool ZevFieldList::ReadAsciiBlock(bool stopAtFirstBrace)
{
    mBufferSize = 0;
    if (!AppendText(" ", 1))
        return false;
    mStream->Seek(mStart, 0);
    int64_t position = mStream->Tell();
    if (position != mStart)
        return false;
    char chunk[kAsciiChunk];
    int depth = 0;
    bool lineStart = true;
    bool comment = false;
    bool quoted = false;
    while (true) {
        const uint64_t got = mStream->Read(chunk, sizeof(chunk));
        if (got == 0)
            break;
        int64_t keepFrom = -1;
        for (uint64_t i = 0; i < got; ++i, ++position) {
            const char c = chunk[i];
            if (c == '\n' || c == '\r') {
                if (keepFrom >= 0 && !AppendText(chunk + keepFrom, static_cast<int64_t>(i) - keepFrom))
                    return false;
                keepFrom = -1;
                if (depth == 0 && !lineStart && !comment && !AppendText("\n", 1))
                    return false;
                lineStart = true;
                comment = false;
                quoted = false;
                continue;
            }
            if (comment)
                continue;
            if (lineStart) {
                if (c == ' ' || c == '\t')
                    continue;
                lineStart = false;
                if (c == ';') {
                    comment = true;
                    continue;
                }
                if (depth == 0 && !AppendText(" ", 1))
                    return false;
            }
            if (c == '"') {
                quoted = !quoted;
            } else if (!quoted && c == '{') {
                if (depth == 0) {
                    if (keepFrom >= 0 && !AppendText(chunk + keepFrom, static_cast<int64_t>(i) - keepFrom))
                        return false;
                    keepFrom = -1;
                    char mark[32];
                    const int length = std::snprintf(mark, sizeof(mark), " %" PRId64 "@", position + 1);
                    if (!AppendText(mark, length))
                        return false;
                    if (stopAtFirstBrace) {
                        mEndPosition = position + 1;
                        return true;
                    }
                }
                ++depth;
                continue;
            } else if (!quoted && c == '}') {
                --depth;
                if (depth < 0) {
                    if (keepFrom >= 0 && !AppendText(chunk + keepFrom, static_cast<int64_t>(i) - keepFrom))
                        return false;
                    mEndOfBlock = true;
                    mEndPosition = position + 1;
                    return true;
                }
                continue;
            }
            if (depth == 0 && keepFrom < 0)
                keepFrom = static_cast<int64_t>(i);
            if (depth > 0)
                keepFrom = -1;
        }
        if (keepFrom >= 0 && !AppendText(chunk + keepFrom, static_cast<int64_t>(got) - keepFrom))
            return false;
    }
    mEndPosition = position;
    return true;
}

namespace {

bool IsAsciiBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// After a word and blanks: whether the next separator is a colon with no
// line end, quote, comma or at sign before it (a name holding blanks).
// stop gets where the scan ended: every later word before it has the same
// answer, so a line is scanned once, not once per word.
bool NextSeparatorIsColon(const char* text, const char*& stop)
{
    for (; *text; ++text) {
        if (*text == ':') {
            stop = text;
            return true;
        }
        if (*text == '\n' || *text == '\r' || *text == '"' || *text == ',' || *text == '@') {
            stop = text;
            return false;
        }
    }
    stop = text;
    return false;
}

} // namespace

bool ZevFieldList::ParseAsciiTokens(const char** firstName, int64_t* firstPosition)
{
    if (!mBuffer)
        return true;
    char* text = reinterpret_cast<char*>(mBuffer);
    char* end = text + mBufferSize;
    ZevField* current = nullptr;
    int names = 0;
    char* cursor = text;
    const char* scanStop = text;
    bool colonAhead = false;
    while (cursor < end) {
        while (cursor < end && IsAsciiBlank(*cursor))
            ++cursor;
        if (cursor >= end || !*cursor)
            break;
        char* token;
        char separator;
        bool quotedToken = false;
        if (*cursor == '"') {
            quotedToken = true;
            token = ++cursor;
            while (cursor < end && *cursor != '"')
                ++cursor;
            if (cursor < end)
                *cursor++ = 0;
            char* after = cursor;
            while (after < end && (*after == ' ' || *after == '\t'))
                ++after;
            separator = after < end ? *after : ',';
            if (separator == ':' || separator == ',' || separator == '@')
                cursor = after + 1;
            else
                separator = ',';
        } else {
            token = cursor;
            while (cursor < end && *cursor && *cursor != ':' && *cursor != ',' && *cursor != '@' &&
                   !IsAsciiBlank(*cursor))
                ++cursor;
            if (cursor < end && (*cursor == ' ' || *cursor == '\t')) {
                if (cursor >= scanStop)
                    colonAhead = NextSeparatorIsColon(cursor, scanStop);
                if (colonAhead)
                    cursor = const_cast<char*>(scanStop);
            }
            separator = cursor < end ? *cursor : ',';
            if (IsAsciiBlank(separator) || separator == 0)
                separator = ',';
            if (cursor < end)
                *cursor++ = 0;
            if (!*token)
                continue;
        }
        if (separator == ':') {
            // A quoted name carries its quotes and line ends as escapes.
            if (quotedToken && std::strchr(token, '&')) {
                ZevReplaceEscapeSequence(token, "&quot;", '"');
                ZevReplaceEscapeSequence(token, "&lf;", '\n');
                ZevReplaceEscapeSequence(token, "&cr;", '\r');
            }
            if (firstName) {
                if (++names > 1)
                    return true;
                *firstName = token;
            }
            current = AddField(token);
            if (!current)
                return false;
        } else if (separator == '@') {
            const int64_t position = ZevAsciiToInt64(token);
            if (firstName) {
                if (firstPosition && names == 1)
                    *firstPosition = position;
                return true;
            }
            if (!current)
                current = AddField("");
            if (!current)
                return false;
            if (position > 0)
                current->SetChildBlockOffset(position);
        } else {
            if (!current)
                current = AddField("");
            if (!current)
                return false;
            // Every escape starts with '&': one look spares numbers three searches.
            if ((!quotedToken || *token) && std::strchr(token, '&')) {
                ZevReplaceEscapeSequence(token, "&quot;", '"');
                ZevReplaceEscapeSequence(token, "&lf;", '\n');
                ZevReplaceEscapeSequence(token, "&cr;", '\r');
            }
            current->AddAsciiToken(token);
        }
    }
    return true;
}

bool ZevFieldList::ParseAscii()
{
    if (!mStream || !mStream->IsOpen())
        return true;
    return ReadAsciiBlock(false) && ParseAsciiTokens();
}
