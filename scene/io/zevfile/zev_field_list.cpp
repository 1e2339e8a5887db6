#include "scene/io/zevfile/zev_field_list.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_fallible_alloc.h"
#include "scene/core/zev_string_list.h"
#include "scene/io/zevfile/zev_field_stream.h"
#include "scene/io/zevfile/zev_file_format.h"
#include "scene/io/zevfile/zev_line_counter.h"
#include "scene/io/zevfile/zev_streamed_array.h"
#include "scene/io/zevfile/zev_streamed_values.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <utility>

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
    delete mChild;
    delete mSpare;
    ClearGroups();
    if (mOwnsBuffer)
        ZevFree(mBuffer);
    ZevFree(mSpareBuffer);
    ZevFree(mWindow);
}

void ZevFieldList::Recycle()
{
    FreeChildList();
    ClearGroups(true);
    if (mOwnsBuffer) {
        const int64_t size = mBinary ? mOwnedSize : mCapacity;
        // The larger of the two stays.
        if (mSpareBuffer && mSpareSize >= size) {
            ZevFree(mBuffer);
        } else {
            ZevFree(mSpareBuffer);
            mSpareBuffer = mBuffer;
            mSpareSize = size;
        }
    }
    mBuffer = nullptr;
    mOwnsBuffer = false;
}

void ZevFieldList::Reset(ZevFieldStream* stream, int64_t start, bool binary, bool bigEndian, int recordWidth,
                         int64_t regionEnd)
{
    mCurrentGroup = 0;
    mStream = stream;
    mArrays = nullptr;
    mReadNotes = nullptr;
    mFailure.Clear();
    mStart = start;
    mRegionEnd = regionEnd;
    mStreamSize = 0;
    mEndPosition = 0;
    mBlockEnd = 0;
    mBinary = binary;
    mBigEndian = bigEndian;
    mRecordWidth = recordWidth;
    mBuffer = nullptr;
    mBufferBase = 0;
    mBufferSize = 0;
    mCapacity = 0;
    mOwnsBuffer = false;
    mOwnedSize = 0;
    // The window's memory stays; what it held is another block's.
    mWindowBase = 0;
    mWindowSize = 0;
    mEndOfBlock = false;
    mInsideBlock = false;
    mTopLevel = false;
    mParsed = false;
    mParent = nullptr;
    if (!binary && mSpareBuffer) {
        mBuffer = mSpareBuffer;
        mCapacity = mSpareSize;
        mOwnsBuffer = true;
        mSpareBuffer = nullptr;
        mSpareSize = 0;
    }
}

// ---- groups

namespace {

struct FoldTable {
    unsigned char folded[256];
    constexpr FoldTable() : folded()
    {
        for (int c = 0; c < 256; ++c)
            folded[c] = static_cast<unsigned char>((c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c);
    }
};
constexpr FoldTable kFold;

// From the length and three folded characters: constant cost per name;
// names that share it are told apart by comparing them.
inline uint32_t HashNameOfLength(const char* name, size_t length)
{
    if (length == 0)
        return 0;
    const auto* p = reinterpret_cast<const unsigned char*>(name);
    uint32_t hash = static_cast<uint32_t>(length) * 0x9E3779B1u;
    hash ^= kFold.folded[p[0]] | (kFold.folded[p[length / 2]] << 8) | (kFold.folded[p[length - 1]] << 16);
    hash *= 0x85EBCA6Bu;
    return hash ^ (hash >> 15);
}

uint32_t HashName(const char* name, size_t& length)
{
    length = std::strlen(name);
    return HashNameOfLength(name, length);
}

// Equal names have equal lengths; most are written alike, byte for byte.
bool SameName(const char* a, size_t aLength, const char* b, size_t bLength)
{
    if (aLength != bLength)
        return false;
    if (std::memcmp(a, b, aLength) == 0)
        return true;
    for (size_t i = 0; i < aLength; ++i) {
        if (kFold.folded[static_cast<unsigned char>(a[i])] != kFold.folded[static_cast<unsigned char>(b[i])])
            return false;
    }
    return true;
}

// The order and equality of names: ASCII letters folded, then bytes.
int CompareNames(const char* a, const char* b)
{
    const auto* x = reinterpret_cast<const unsigned char*>(a);
    const auto* y = reinterpret_cast<const unsigned char*>(b);
    for (;; ++x, ++y) {
        const unsigned char left = kFold.folded[*x];
        const unsigned char right = kFold.folded[*y];
        if (left != right)
            return left < right ? -1 : 1;
        if (left == 0)
            return 0;
    }
}

// Blocks of a few names are searched in a row; an index pays from here on.
constexpr int kIndexFrom = 8;
constexpr size_t kFirstPoolBlock = 2048;

} // namespace

void* ZevFieldList::PoolAllocateBlock(size_t size)
{
    const size_t head = (sizeof(PoolBlock) + 15) & ~size_t{15};
    if (!mPool || mPool->size - mPool->used < size) {
        // Each block twice the last: a block of n fields takes log n of them.
        size_t blockSize = mPool ? mPool->size * 2 : kFirstPoolBlock;
        while (blockSize - head < size)
            blockSize *= 2;
        auto* block = static_cast<PoolBlock*>(ZevTryMalloc(blockSize));
        if (!block)
            return nullptr;
        block->next = mPool;
        block->size = blockSize;
        block->used = head;
        mPool = block;
    }
    void* memory = reinterpret_cast<uint8_t*>(mPool) + mPool->used;
    mPool->used += size;
    return memory;
}

void ZevFieldList::ClearGroups(bool keepMemory)
{
    for (int i = 0; i < mGroupCount; ++i)
        mGroups[i].group->~ZevFieldGroup();
    mGroupCount = 0;
    mIndex = nullptr;
    mIndexMask = 0;
    if (!keepMemory) {
        ZevFree(mGroups);
        mGroups = nullptr;
        mGroupCapacity = 0;
    }
    PoolBlock* kept = keepMemory ? mPool : nullptr;
    PoolBlock* block = kept ? kept->next : mPool;
    while (block) {
        PoolBlock* next = block->next;
        ZevFree(block);
        block = next;
    }
    mPool = kept;
    if (kept) {
        kept->next = nullptr;
        kept->used = (sizeof(PoolBlock) + 15) & ~size_t{15};
    }
}

ZevFieldGroup* ZevFieldList::FindGroup(const char* name, int* index)
{
    if (index)
        *index = -1;
    size_t length = 0;
    const uint32_t hash = HashName(name ? name : "", length);
    if (!name)
        name = "";
    if (mIndex) {
        for (uint32_t slot = hash & mIndexMask;; slot = (slot + 1) & mIndexMask) {
            const int32_t entry = mIndex[slot];
            if (entry == 0)
                return nullptr;
            const GroupEntry& group = mGroups[entry - 1];
            if (group.hash == hash && SameName(group.name, group.length, name, length)) {
                if (index)
                    *index = entry - 1;
                return group.group;
            }
        }
    }
    for (int i = 0; i < mGroupCount; ++i) {
        if (mGroups[i].hash == hash && SameName(mGroups[i].name, mGroups[i].length, name, length)) {
            if (index)
                *index = i;
            return mGroups[i].group;
        }
    }
    return nullptr;
}

const char* ZevFieldList::GetGroupName(int index)
{
    return index >= 0 && index < mGroupCount ? mGroups[index].name : "";
}

void ZevFieldList::Rewind()
{
    FreeChildList();
    mCurrentGroup = 0;
    for (int i = 0; i < mGroupCount; ++i)
        mGroups[i].group->Rewind();
}

ZevField* ZevFieldList::AddField(const char* name, size_t length)
{
    if (!name) {
        name = "";
        length = 0;
    }
    const uint32_t hash = HashNameOfLength(name, length);
    ZevFieldGroup* group = nullptr;
    if (mGroupCount > 0 && mGroups[mGroupCount - 1].hash == hash &&
        SameName(mGroups[mGroupCount - 1].name, mGroups[mGroupCount - 1].length, name, length))
        group = mGroups[mGroupCount - 1].group;
    if (!group) {
        if (mGroupCount == mGroupCapacity) {
            const int capacity = mGroupCapacity > 0 ? mGroupCapacity * 2 : 16;
            auto* grown = static_cast<GroupEntry*>(ZevTryRealloc(mGroups, sizeof(GroupEntry) * capacity));
            if (!grown)
                return nullptr;
            mGroups = grown;
            mGroupCapacity = capacity;
        }
        // The group and its name in one piece of the pool.
        constexpr size_t groupSize = (sizeof(ZevFieldGroup) + 15) & ~size_t{15};
        auto* memory = static_cast<uint8_t*>(PoolAllocate(groupSize + length + 1));
        if (!memory)
            return nullptr;
        auto* copy = reinterpret_cast<char*>(memory + groupSize);
        std::memcpy(copy, name, length);
        copy[length] = 0;
        group = ::new (memory) ZevFieldGroup();
        mGroups[mGroupCount++] = {copy, group, hash, static_cast<uint32_t>(length)};
    }
    void* memory = PoolAllocate(sizeof(ZevField));
    if (!memory)
        return nullptr;
    auto* field = ::new (memory) ZevField();
    if (group->AddPooledField(field) < 0) {
        field->~ZevField();
        return nullptr;
    }
    return field;
}

bool ZevFieldList::MergeGroups()
{
    const int count = mGroupCount;
    // Stable: groups of one name stay in file order. Most blocks are
    // short, and a row in order costs one comparison per name.
    const auto before = [](const GroupEntry& a, const GroupEntry& b) { return CompareNames(a.name, b.name) < 0; };
    if (count <= 32) {
        for (int i = 1; i < count; ++i) {
            const GroupEntry moved = mGroups[i];
            int j = i;
            for (; j > 0 && before(moved, mGroups[j - 1]); --j)
                mGroups[j] = mGroups[j - 1];
            mGroups[j] = moved;
        }
    } else {
        std::stable_sort(mGroups, mGroups + count, before);
    }
    int kept = -1;
    int stored = 0;
    bool complete = true;
    for (int i = 0; i < count; ++i) {
        GroupEntry& entry = mGroups[i];
        if (kept >= 0 && mGroups[kept].hash == entry.hash &&
            SameName(mGroups[kept].name, mGroups[kept].length, entry.name, entry.length)) {
            if (mGroups[kept].group->TakeFieldsFrom(*entry.group)) {
                entry.group->~ZevFieldGroup();
                continue;
            }
            // Kept apart; later ones still join the first.
            complete = false;
            mGroups[stored++] = entry;
            continue;
        }
        mGroups[stored] = entry;
        kept = stored++;
    }
    mGroupCount = stored;
    BuildIndex();
    return complete;
}

void ZevFieldList::BuildIndex()
{
    mIndex = nullptr;
    mIndexMask = 0;
    if (mGroupCount < kIndexFrom)
        return;
    uint32_t slots = 16;
    while (slots < static_cast<uint32_t>(mGroupCount) * 2)
        slots *= 2;
    auto* index = static_cast<int32_t*>(PoolAllocate(sizeof(int32_t) * slots));
    // Without memory the names are searched in a row.
    if (!index)
        return;
    std::memset(index, 0, sizeof(int32_t) * slots);
    const uint32_t mask = slots - 1;
    for (int i = 0; i < mGroupCount; ++i) {
        uint32_t slot = mGroups[i].hash & mask;
        while (index[slot] != 0)
            slot = (slot + 1) & mask;
        index[slot] = i + 1;
    }
    mIndex = index;
    mIndexMask = mask;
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
    ZevFieldList* child = mSpare;
    mSpare = nullptr;
    if (child) {
        child->Reset(mStream, field->GetChildBlockOffset(), mBinary, mBigEndian, mRecordWidth,
                     mBinary ? field->GetRecordEnd() : 0);
    } else {
        child = new ZevFieldList(mStream, field->GetChildBlockOffset(), mBinary, mBigEndian, mRecordWidth,
                                 mBinary ? field->GetRecordEnd() : 0);
        if (!child)
            return nullptr;
    }
    if (mBinary && mBuffer) {
        // The child's bytes lie inside this block's.
        child->mBuffer = mBuffer;
        child->mBufferBase = mBufferBase;
        child->mBufferSize = mBufferSize;
    }
    child->mStreamSize = mStreamSize;
    child->mArrays = mArrays;
    child->mReadNotes = mReadNotes;
    child->mParent = this;
    child->mInsideBlock = true;
    mChild = child;
    return child;
}

void ZevFieldList::FreeChildList()
{
    if (!mChild)
        return;
    if (mSpare) {
        delete mChild;
    } else {
        mChild->Recycle();
        mSpare = mChild;
    }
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

const uint8_t* ZevFieldList::BytesOutsideBuffer(int64_t position, int64_t size)
{
    if (position < 0 || size < 0 || !mStream || size > kWindowBytes / 4)
        return nullptr;
    const bool inside = mWindow && position >= mWindowBase && position + size <= mWindowBase + mWindowSize;
    if (inside || (FillWindow(position) && size <= mWindowSize))
        return mWindow + (position - mWindowBase);
    return nullptr;
}

bool ZevFieldList::ReadHeaderOutsideBuffer(int64_t position, RecordHeader& header)
{
    uint8_t copy[25];
    const int size = HeaderSize();
    const uint8_t* bytes = BytesAt(position, size);
    if (!bytes) {
        if (!ReadAt(position, copy, size))
            return false;
        bytes = copy;
    }
    DecodeHeader(bytes, header);
    return true;
}

bool ZevFieldList::ReadAt(int64_t position, void* out, int64_t size)
{
    if (const uint8_t* bytes = BytesAt(position, size)) {
        std::memcpy(out, bytes, static_cast<size_t>(size));
        return true;
    }
    if (position < 0 || size < 0 || !mStream)
        return false;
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

namespace {

// A message kept whole: a long name as given and numbers of many digits
// pass any fixed size.
ZevString FormatWhole(const char* format, va_list arguments)
{
    va_list measured;
    va_copy(measured, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, measured);
    va_end(measured);
    if (length <= 0)
        return ZevString();
    ZevString text(' ', static_cast<size_t>(length));
    std::vsnprintf(text.Buffer(), static_cast<size_t>(length) + 1, format, arguments);
    return text;
}

} // namespace

void ZevFieldList::Note(const char* format, ...)
{
    // A file damaged throughout says so without a line per record.
    constexpr int kMostNotes = 64;
    if (!mReadNotes || mReadNotes->GetCount() > kMostNotes)
        return;
    if (mReadNotes->GetCount() == kMostNotes) {
        mReadNotes->Add("... and more records whose headers disagree with their bytes");
        return;
    }
    va_list arguments;
    va_start(arguments, format);
    const ZevString text = FormatWhole(format, arguments);
    va_end(arguments);
    mReadNotes->Add(text.Buffer());
}

void ZevFieldList::Fail(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    mFailure = FormatWhole(format, arguments);
    va_end(arguments);
}

int64_t ZevFieldList::ChainEnd(int64_t position, int64_t limit, bool wholeRecords)
{
    // Each step goes strictly forward, so the walk ends.
    while (true) {
        RecordHeader header;
        if (position + HeaderSize() > limit || !ReadHeader(position, header))
            return -1;
        if (IsNullRecord(header))
            return position;
        if (header.end <= static_cast<uint64_t>(position) || header.end > static_cast<uint64_t>(limit) ||
            (wholeRecords && !IsWholeRecord(position, header)))
            return -1;
        position = static_cast<int64_t>(header.end);
    }
}

int64_t ZevFieldList::RecoveredRecordEnd(int64_t valuesEnd, int64_t limit)
{
    // Only a child block's region ends where its null record does; the
    // top level of a section is followed by its footer.
    if (mRegionEnd <= 0)
        return -1;
    const int64_t null = ChainEnd(valuesEnd, limit);
    if (null < 0)
        return -1;
    if (null + HeaderSize() == limit)
        return valuesEnd;
    // The record's own block ended there; the block's records go on after.
    return null + HeaderSize();
}

bool ZevFieldList::ParseBinary()
{
    mFailure.Clear();
    if (!mStream || !mStream->IsOpen())
        return true;
    if (mStreamSize <= 0)
        mStreamSize = StreamSize(mStream);
    const int64_t streamSize = mStreamSize;
    int64_t regionEnd = mRegionEnd > 0 ? mRegionEnd : streamSize;
    if (regionEnd > streamSize || mStart < 0 || mStart > regionEnd) {
        Fail("the block at byte %" PRId64 " lies outside the %" PRId64 " bytes of %s", mStart,
             std::min(regionEnd, streamSize), regionEnd > streamSize ? "the file" : "its record");
        return false;
    }
    if (!mBuffer && regionEnd - mStart <= kOnePieceLimit && regionEnd > mStart) {
        const int64_t size = regionEnd - mStart;
        if (mSpareBuffer && mSpareSize >= size) {
            mBuffer = mSpareBuffer;
            mOwnedSize = mSpareSize;
            mSpareBuffer = nullptr;
            mSpareSize = 0;
        } else {
            mBuffer = static_cast<uint8_t*>(ZevTryMalloc(static_cast<size_t>(size)));
            mOwnedSize = size;
        }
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
    // One walk from record end to record end: each record must end after
    // it starts and inside the region, and the walk must meet the null
    // record (a failed parse throws the list away, fields and all).
    const int64_t limit = regionEnd;
    int64_t position = mStart;
    // The record's name and the one before, named when the walk finds no
    // header where its end offset leads: the two buffers swap roles at
    // each record.
    char names[2][256];
    char* name = names[0];
    char* before = names[1];
    int beforeLength = 0;
    int64_t beforePosition = -1;
    while (true) {
        RecordHeader header;
        if (position + HeaderSize() > limit || !ReadHeader(position, header)) {
            if (beforePosition < 0)
                Fail("the block at byte %" PRId64 " holds no record header before its end at byte %" PRId64, mStart,
                     limit);
            else {
                char beforeShown[kNameInTextSize];
                NameInText(before, beforeLength, beforeShown);
                Fail("the record \"%s\" at byte %" PRId64 " ends at byte %" PRId64
                     ", where no record header fits before byte %" PRId64,
                     beforeShown, beforePosition, position, limit);
            }
            return false;
        }
        if (IsNullRecord(header)) {
            if (EndsBlock(position)) {
                mBlockEnd = position + HeaderSize();
                return true;
            }
            if (!SayLostHeader(position, RebuildLostHeader(position, limit, header, name), header, name))
                return false;
        }
        const int64_t nameStart = position + HeaderSize();
        // Most names lie in the buffer: copied from there without a call.
        const uint8_t* nameBytes = BytesAt(nameStart, header.nameLength);
        if (nameBytes)
            std::memcpy(name, nameBytes, static_cast<size_t>(header.nameLength));
        else if (!ReadAt(nameStart, name, header.nameLength)) {
            Fail("the record at byte %" PRId64 " gives its name length as %d, past the end of its block at byte %" PRId64,
                 position, header.nameLength, limit);
            return false;
        }
        name[header.nameLength] = 0;
        // A record whose name length was changed reads its name into its
        // values or block: read back at the length its bytes fit. At the
        // top level the reader would find no section of its name; a record
        // in a block whose name length reads 0 makes its name's bytes
        // values that may parse ("Default" as a double). Any other record
        // in a block is read back only at the one other length its bytes
        // fit ("LayerElement" one byte longer would lose a layer's
        // element); else its own damage is named where it lies.
        char misfit[kMisfitSize];
        const bool anyReading = mRegionEnd <= 0 || header.nameLength == 0;
        // A name that fits its record holds no 0 byte: its length is the
        // header's.
        bool nameWhole = header.end != 0;
        if (header.end != 0 && !RecordFitsNameLength(position, header, name, limit, misfit)) {
            nameWhole = false;
            char given[kNameInTextSize];
            NameInText(name, header.nameLength, given);
            const int givenLength = header.nameLength;
            bool givenValuesWhole = false;
            const int readings = RebuildNameLength(position, header, name, givenValuesWhole);
            if ((anyReading || readings == 1) &&
                !SayNameLength(position, header, givenLength, given, misfit, readings, name, givenValuesWhole))
                return false;
        }
        // The name as messages show it, made only when one is said.
        char shownText[kNameInTextSize];
        bool shownMade = false;
        const auto shown = [&]() -> const char* {
            if (!shownMade) {
                NameInText(name, header.nameLength, shownText);
                shownMade = true;
            }
            return shownText;
        };
        const int64_t valuesStart = nameStart + header.nameLength;
        const bool lengthsFit = header.valueCount <= 0x7FFFFFFF && header.valueLength <= 0xFFFFFFFFu;
        const int64_t valuesEnd = valuesStart + static_cast<int64_t>(lengthsFit ? header.valueLength : 0);
        if (header.end == 0) {
            // A name or values under it: no null record but a record that
            // lost its end offset. Its end is found from what follows when
            // the block's bounds tell; otherwise the file cannot be read
            // past it.
            const int64_t end = lengthsFit && valuesEnd <= limit ? RecoveredRecordEnd(valuesEnd, limit) : -1;
            if (end < 0) {
                Fail("the record \"%s\" at byte %" PRId64 " gives its end offset as 0 and is no null record", shown(),
                     position);
                return false;
            }
            header.end = static_cast<uint64_t>(end);
            if (end > valuesEnd)
                Note("\"%s\" at byte %" PRId64 " gives its end offset as 0: read to the end of its block at byte %" PRId64,
                     shown(), position, end);
            else
                Note("\"%s\" at byte %" PRId64 " gives its end offset as 0: read to the end of its values at byte %" PRId64,
                     shown(), position, end);
        }
        if (header.end <= static_cast<uint64_t>(position) || header.end > static_cast<uint64_t>(limit)) {
            if (mRegionEnd <= 0 && header.end > static_cast<uint64_t>(limit))
                Fail("the record \"%s\" at byte %" PRId64 " gives its end offset as %" PRIu64
                     ", past the file's end at byte %" PRId64,
                     shown(), position, header.end, limit);
            else
                Fail("the record \"%s\" at byte %" PRId64 " gives its end offset as %" PRIu64
                     ", outside its block's bytes %" PRId64 " to %" PRId64,
                     shown(), position, header.end, position, limit);
            return false;
        }
        if (!lengthsFit || static_cast<uint64_t>(valuesStart) + header.valueLength > header.end) {
            Fail("the record \"%s\" at byte %" PRId64 " gives its values as %" PRIu64 " bytes from byte %" PRId64
                 ", past its end at byte %" PRIu64,
                 shown(), position, header.valueLength, valuesStart, header.end);
            return false;
        }
        ZevField* field = AddField(name, nameWhole ? static_cast<size_t>(header.nameLength) : std::strlen(name));
        if (!field) {
            Fail("no memory for the record \"%s\" at byte %" PRId64, shown(), position);
            return false;
        }
        field->SetRecordStart(position);
        // The byte length bounds the values inside the record; the count
        // only repeats how many there are.
        if (header.valueCount > 0 || header.valueLength > 0) {
            const uint32_t length = static_cast<uint32_t>(header.valueLength);
            const int32_t announced = static_cast<int32_t>(header.valueCount);
            const uint8_t* data = nullptr;
            bool owned = false;
            if (mBuffer && valuesStart >= mBufferBase && valuesEnd <= mBufferBase + mBufferSize) {
                data = mBuffer + (valuesStart - mBufferBase);
            } else if (length >= ZevStreamedArray::kMinimumLength && announced == 1 &&
                       LeaveArrayInFile(*field, valuesStart, length)) {
                // Read when asked for, in runs or whole.
            } else if (length >= ZevStreamedValues::kMinimumLength &&
                       LeaveInFile(*field, valuesStart, announced, length)) {
                // Its values are read through a window as they are asked for.
            } else {
                // A short list (an object record's id and names) goes into
                // the pool, freed with the fields; a longer one into memory
                // of its own, freed with its field.
                const bool pooled = length <= kPooledValuesLength;
                auto* block = static_cast<uint8_t*>(pooled ? PoolAllocate(ZevField::kOwnedValuesLead + length)
                                                           : ZevTryMalloc(ZevField::kOwnedValuesLead + length));
                if (!block) {
                    Fail("no memory for the %u bytes of values of the record \"%s\" at byte %" PRId64, length, shown(),
                         position);
                    return false;
                }
                uint8_t* copy = block + ZevField::kOwnedValuesLead;
                if (!ReadAt(valuesStart, copy, length)) {
                    if (!pooled)
                        ZevFree(block);
                    Fail("the values of the record \"%s\" at byte %" PRId64 " cannot be read from byte %" PRId64,
                         shown(), position, valuesStart);
                    return false;
                }
                data = copy;
                owned = !pooled;
            }
            if (data && !field->ParseBinaryValues(announced, length, data, mBigEndian, owned)) {
                // Another count than the list holds: the values the bytes
                // hold whole are the list. Bytes past the values announced
                // that are no whole values leave those values read.
                uint32_t stop = 0;
                const int64_t whole = ZevWholeBinaryValues(data, length, mBigEndian, stop);
                const int64_t held = stop == length && whole <= 0x7FFFFFFF ? whole : -1;
                if (held > 0 && held != announced &&
                    field->ParseBinaryValues(static_cast<int32_t>(held), length, data, mBigEndian, owned)) {
                    Note("\"%s\" at byte %" PRId64 " announces %d values and holds %" PRId64 ": the %" PRId64
                         " held read",
                         shown(), position, announced, held, held);
                } else if (announced > 0 && whole >= announced &&
                           field->ParseBinaryValues(announced, length, data, mBigEndian, owned, false)) {
                    Note("\"%s\" at byte %" PRId64 " holds bytes past its %d values that are no values: the %d read",
                         shown(), position, announced, announced);
                } else {
                    FailValues(shown(), position, valuesStart, data, length, stop, announced);
                    return false;
                }
            }
        }
        if (static_cast<uint64_t>(valuesEnd) < header.end) {
            field->SetChildBlockOffset(valuesEnd);
            field->SetRecordEnd(static_cast<int64_t>(header.end));
        }
        std::swap(name, before);
        beforeLength = header.nameLength;
        beforePosition = position;
        position = static_cast<int64_t>(header.end);
    }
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
        ClearGroups();
        mBufferSize = 0;
        if (found) {
            mStart = firstPosition;
            mInsideBlock = true;
        }
        return found;
    }
    const int64_t size = StreamSize(mStream);
    mStreamSize = size;
    RecordHeader header;
    if (!ReadHeader(mStart, header))
        return false;
    char recordName[256];
    if (IsNullRecord(header)) {
        // A header written as zeros where the file goes on: the extension
        // when its bytes read back as it.
        if (EndsBlock(mStart) || RebuildLostHeader(mStart, size, header, recordName) != 1 ||
            std::strcmp(recordName, name) != 0)
            return false;
        SayLostHeader(mStart, 1, header, recordName);
    } else {
        if (header.end == 0 || !ReadAt(mStart + HeaderSize(), recordName, header.nameLength))
            return false;
        recordName[header.nameLength] = 0;
        // A name length changed reads the name short or into the block: the
        // extension when its bytes fit its name alone, said as the section
        // walk says any top-level record's.
        char misfit[kMisfitSize];
        RecordHeader rebuilt = header;
        if (std::strcmp(recordName, name) != 0 && !RecordFitsNameLength(mStart, header, recordName, size, misfit)) {
            char given[kNameInTextSize];
            NameInText(recordName, header.nameLength, given);
            bool givenValuesWhole = false;
            if (RebuildNameLength(mStart, rebuilt, recordName, givenValuesWhole) != 1 ||
                std::strcmp(recordName, name) != 0)
                return false;
            SayNameLength(mStart, rebuilt, header.nameLength, given, misfit, 1, recordName, givenValuesWhole);
            header = rebuilt;
        }
    }
    if (std::strcmp(recordName, name) != 0)
        return false;
    const uint64_t valuesEnd = static_cast<uint64_t>(mStart) + HeaderSize() + header.nameLength + header.valueLength;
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
    mLineStarts.SetCount(0);
    mOpenBraces.SetCount(0);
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
    int64_t lineBegin = position;
    bool lineNamed = false;
    int64_t quoteAt = -1;
    // Where the last text stood: the file's end is named by its line.
    int64_t lastText = position;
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
                lineBegin = position + 1;
                lineNamed = false;
                continue;
            }
            lastText = position;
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
                quoteAt = position;
            } else if (!quoted && c == '{') {
                if (mOpenBraces.Add(position) < 0)
                    return false;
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
                mOpenBraces.RemoveLast();
                if (depth < 0) {
                    // At the file's top level a closing brace closes nothing:
                    // taken as the end, it would drop the rest of the file
                    // unsaid, so the file reads as corrupted.
                    if (mTopLevel) {
                        Fail("line %" PRId64 ": a closing brace closes no block",
                             ZevLineCounter().LineAt(mStream, position));
                        return false;
                    }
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
            // The first name of a line tells where its fields start: the
            // colon's place in the text, with the line's in the file; the
            // block's first text starts the values before any name.
            if (depth == 0 && (mLineStarts.IsEmpty() || (c == ':' && !quoted && !lineNamed))) {
                lineNamed = lineNamed || c == ':';
                const LineStart start = {mBufferSize + (static_cast<int64_t>(i) - keepFrom), lineBegin};
                if (mLineStarts.Add(start) < 0)
                    return false;
            }
        }
        if (keepFrom >= 0 && !AppendText(chunk + keepFrom, static_cast<int64_t>(got) - keepFrom))
            return false;
    }
    mEndPosition = position;
    // Every block a file opens it closes, and every text its quote: a file
    // that stops inside either was cut short and reads as corrupted, as a
    // cut binary file does, rather than as a smaller scene.
    if (quoted) {
        FailAtLines(lastText, quoteAt, "inside the quoted text opened on line");
        return false;
    }
    if (depth > 0) {
        FailAtLines(lastText, mOpenBraces.IsEmpty() ? -1 : mOpenBraces[mOpenBraces.GetCount() - 1],
                    "inside the block opened on line");
        return false;
    }
    if (mInsideBlock) {
        // The brace that opened this block stands just before its start.
        FailAtLines(lastText, mStart - 1, "inside the block opened on line");
        return false;
    }
    return true;
}

void ZevFieldList::FailAtLines(int64_t end, int64_t opened, const char* inside)
{
    ZevLineCounter lines;
    const int64_t openedLine = opened >= 0 ? lines.LineAt(mStream, opened) : 0;
    const int64_t endLine = lines.LineAt(mStream, end);
    if (openedLine > 0)
        Fail("line %" PRId64 ": the file ends %s %" PRId64, endLine, inside, openedLine);
    else
        Fail("line %" PRId64 ": the file ends inside a block", endLine);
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
    // A field starts where the line of its name does (mLineStarts, in the
    // text's order as the names are).
    int lineStart = -1;
    const auto addField = [&](const char* name, int64_t at) {
        while (lineStart + 1 < mLineStarts.GetCount() && mLineStarts[lineStart + 1].textOffset <= at)
            ++lineStart;
        ZevField* field = AddField(name, name ? std::strlen(name) : 0);
        if (field)
            field->SetRecordStart(lineStart >= 0 ? mLineStarts[lineStart].position : -1);
        return field;
    };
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
            current = addField(token, cursor - 1 - text);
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
                current = addField("", token - text);
            if (!current)
                return false;
            if (position > 0)
                current->SetChildBlockOffset(position);
        } else {
            if (!current)
                current = addField("", token - text);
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
