#pragma once

// One parsed block of a scene file: the fields of one level grouped by name
// (case-insensitive, groups ordered by name, instances in file order), with
// their values left as the file's bytes or text until they are read. Child
// blocks are parsed only when the reader enters them; a binary child list
// works inside its parent's bytes.
//
// Everything read from the file is checked against the bytes present:
// end offsets must increase and stay inside the block, value lists inside
// their records, a block must end in a null record. No recursion follows
// the file's nesting.

#include "scene/core/zev_string.h"
#include "scene/io/zevfile/zev_field_values.h"
#include "scene/io/zevfile/zev_file_format.h"

#include <cstdint>
#include <cstring>

class CompressedArrayStream;
class ZevFieldStream;
class ZevStringList;

class ZevFieldList {
public:
    // Blocks up to this size are read in one piece. A larger block reads
    // each value list by itself, so that a big array is read once, into
    // memory of its own, and handed out from there (an array inside a
    // shared block buffer would need an aligned copy: twice the memory).
    static constexpr int64_t kOnePieceLimit = 4 << 20;
    // A larger block's record headers, names and short value lists are
    // read through a window of this size: a seek and a read each would
    // cost a system call and, at a buffered file, its whole buffer again.
    static constexpr int64_t kWindowBytes = 64 << 10;
    static constexpr int kAsciiInitialCapacity = 10240;
    static constexpr int kAsciiChunk = 65536;
    // A value list read apart from the block's buffer up to this size is
    // held in the list's pool.
    static constexpr uint32_t kPooledValuesLength = 1024;

    // regionEnd: where a binary block must end at the latest (a child's
    // record end), 0 when only the stream's size bounds it.
    ZevFieldList(ZevFieldStream* stream, int64_t start, bool binary, bool bigEndian, int recordWidth,
                 int64_t regionEnd = 0);
    ~ZevFieldList();
    ZevFieldList(const ZevFieldList&) = delete;
    ZevFieldList& operator=(const ZevFieldList&) = delete;
    static void* operator new(size_t size);
    static void operator delete(void* block);

    bool Parse();
    // The bytes of the file under every layer (the enciphering layer keeps
    // the positions of the file it sits on).
    static int64_t StreamSize(ZevFieldStream* stream);
    // On the first top-level record: a "ZEVHeaderExtension" record with a
    // child block moves this list's start to that block. position gets
    // where the next top-level content starts.
    bool LocateHeaderExtension(const char* name, int64_t& position);

    ZevFieldGroup* FindGroup(const char* name, int* index = nullptr);
    ZevFieldGroup* GetGroupAt(int index) { return index >= 0 && index < mGroupCount ? mGroups[index].group : nullptr; }
    const char* GetGroupName(int index);
    int GetGroupCount() const { return mGroupCount; }
    int GetCurrentGroupIndex() const { return mCurrentGroup; }
    void SetCurrentGroupIndex(int index) { mCurrentGroup = index; }
    ZevFieldGroup* GetCurrentGroup() { return GetGroupAt(mCurrentGroup); }
    void Rewind();

    // The child list of field (replacing any previous one), not parsed.
    ZevFieldList* CreateChildList(ZevField* field);
    // The child list is kept for the next one: its memory (pool, group
    // array, block buffer, window) serves that one instead of being freed
    // and taken again for every block a reader enters.
    void FreeChildList();
    ZevFieldList* GetChild() const { return mChild; }
    ZevFieldList* GetParent() const { return mParent; }
    ZevFieldStream* GetStream() const { return mStream; }
    // The open file's zlib streams, shared by every array read in it and
    // handed on to child lists; null where each array makes its own.
    void SetArrayStreams(CompressedArrayStream* arrays) { mArrays = arrays; }
    CompressedArrayStream* GetArrayStreams() const { return mArrays; }
    // Where a binary parse notes what it read otherwise than a record's
    // header announces (a value count, an end offset of 0), for the
    // reader to say; handed on to child lists. Null: nothing noted.
    void SetReadNotes(ZevStringList* notes) { mReadNotes = notes; }
    // ASCII: the list is a section of the file's top level, where a closing
    // brace closes nothing and the file reads as corrupted.
    void SetTopLevel() { mTopLevel = true; }
    ZevStringList* GetReadNotes() const { return mReadNotes; }
    // Why the last parse failed, when it could name the place; "" else.
    const char* GetFailure() const { return mFailure.Buffer(); }
    int64_t GetStart() const { return mStart; }
    // Binary: where the block must end (a child's record end), 0 for a
    // section's top level.
    int64_t GetRegionEnd() const { return mRegionEnd; }
    // ASCII: the position just after the brace that closed the block, or
    // the end of the stream.
    int64_t GetEndPosition() const { return mEndPosition; }
    // Binary: the position after the block's null record.
    int64_t GetBlockEnd() const { return mBlockEnd; }
    bool IsBinary() const { return mBinary; }
    bool IsBigEndian() const { return mBigEndian; }

    // A name as every refusal and note shows it: bytes outside printable
    // ASCII, quotes and backslashes as \xNN, a long one cut with "...".
    static constexpr int kNameInTextSize = 48;
    static void NameInText(const char* name, int length, char* text);

private:
    struct RecordHeader {
        uint64_t end;
        uint64_t valueCount;
        uint64_t valueLength;
        int nameLength;
    };
    int HeaderSize() const { return mRecordWidth ? 25 : 13; }
    // A null record ends a block: every byte of its header is 0. An end
    // offset of 0 under a name or values is a damaged record.
    static bool IsNullRecord(const RecordHeader& header)
    {
        return header.end == 0 && header.valueCount == 0 && header.valueLength == 0 && header.nameLength == 0;
    }
    // Where the chain of records from position ends, end offset to end
    // offset: the position of the null record it meets, or -1 when a
    // header cannot be read, does not lead forward or passes limit.
    // wholeRecords: every record on the way must be one as written
    // (IsWholeRecord).
    int64_t ChainEnd(int64_t position, int64_t limit, bool wholeRecords = false);
    // Whether a null record at position ends the block: in a child block
    // where its parent record ends; at a section's top level where the
    // section's footer follows it (or the file ends, its closing code at
    // most after it).
    bool EndsBlock(int64_t position);
    // A null record that does not end its block heads a record whose header
    // was lost (written as zeros). Its bytes are taken for the record they
    // hold when one reading fits: a printable name, the fewest whole values
    // after which (or after a block of the record's own) records lead to
    // the block's end; readings that differ only in where the name stops
    // are one; all the name lengths walk the bytes together
    // (ZevJoinedWalks). How many readings fit (2: more than one); header and
    // name get the one.
    int RebuildLostHeader(int64_t position, int64_t limit, RecordHeader& header, char* name);
    // Whether a record's header fits a record as written: a printable name,
    // a value list inside the record, values for its length.
    bool IsWholeRecord(int64_t position, const RecordHeader& header);
    // The bytes of the value at at, code included, when it is one as
    // written (an array's encoding 0 or 1, its raw bytes all its elements);
    // -1 else.
    int64_t PlausibleValueSize(int64_t at, int64_t limit);
    // Whether the bytes from..to read as whole values other than letters
    // (numbers of 4 or 8 printable bytes): a character after a name is a
    // value, "Index" after "PolygonVertex" is the name's.
    bool NameTailIsValues(int64_t from, int64_t to, int64_t limit);
    // The record that fits the values of a reading ending at valuesEnd: its
    // end, or -1.
    int64_t LostRecordEnd(int64_t valuesEnd, int64_t limit);
    // Says the rebuilt record, or fails the parse naming the null record.
    bool SayLostHeader(int64_t position, int readings, const RecordHeader& header, const char* name);
    // Whether a top-level record's bytes fit its name length: a name
    // without a 0 byte, its values end inside it, and a block after
    // them starts with a record (or its null record) and ends with its null
    // record at the record's end. A record whose end offset is out of
    // bounds is left to the walk. misfit (kMisfitSize) gets what does not
    // fit.
    static constexpr int kMisfitSize = 112;
    // Inline: nearly every record is one without a block whose name and
    // values fit; the rest, and every misfit's words, are the walk's.
    bool RecordFitsNameLength(int64_t position, const RecordHeader& header, const char* name, int64_t limit,
                              char* misfit)
    {
        const int64_t valuesStart = position + HeaderSize() + header.nameLength;
        if (header.end > static_cast<uint64_t>(position) && header.end <= static_cast<uint64_t>(limit) &&
            static_cast<uint64_t>(valuesStart) <= header.end &&
            header.valueLength == header.end - static_cast<uint64_t>(valuesStart) &&
            !std::memchr(name, 0, static_cast<size_t>(header.nameLength)))
            return true;
        return RecordFitsNameLengthWalk(position, header, name, limit, misfit);
    }
    bool RecordFitsNameLengthWalk(int64_t position, const RecordHeader& header, const char* name, int64_t limit,
                                  char* misfit);
    // Whether the bytes from first + i to first + i + length hold whole
    // values, stepped over by their codes and sizes (reach[i], i in
    // 0 .. count-1), walked together (ZevJoinedWalks): all of them cost one
    // walk over the bytes at most.
    void ValuesReachFrom(int64_t first, int count, int64_t length, bool* reach);
    // For the blocks from first + i to end where walked[i] (i in
    // 0 .. count-1), walked together: whether the block leads record by
    // record as written to its null record at end, or, past one record at
    // least, to a record the block's own parse reads back when it is
    // entered: a header of zeros before end, or an end offset of 0 under a
    // printable name (leads[i]).
    void BlocksLeadToEnd(int64_t first, int count, int64_t end, const bool* walked, bool* leads);
    // Whether a record header at position, inside end, heads a printable
    // name, whatever its words say.
    bool StartsWithNamedRecord(int64_t position, int64_t end);
    // The name lengths a top-level record's bytes fit: a printable name,
    // values that end where the announced length puts them, and a block
    // after them that leads to its end (BlocksLeadToEnd). How many fit (2:
    // more than one); header and name get the one. givenValuesWhole: whether
    // the values after the name as given are whole values (a walk the
    // lengths tried take in).
    int RebuildNameLength(int64_t position, RecordHeader& header, char* name, bool& givenValuesWhole);
    // Says the name length read back (given: the name as the header's
    // length read it, shown; misfit: what did not fit it), or fails the
    // parse naming the record; a printable name that no other length fits
    // is read on as given when the damage lies past it where its place is
    // named: values (header's length) that are no whole values (not
    // givenValuesWhole), or a block that starts with a named record.
    bool SayNameLength(int64_t position, const RecordHeader& header, int givenLength, const char* given,
                       const char* misfit, int readings, const char* name, bool givenValuesWhole);
    // Fails the parse naming the byte where a value list stops being values
    // (stop, below length), or the count its whole values do not reach.
    void FailValues(const char* shown, int64_t position, int64_t valuesStart, const uint8_t* data, uint32_t length,
                    uint32_t stop, int32_t announced);
    // The end of a record whose end offset is 0 in a child block, from
    // where its values end (valuesEnd): the chain from there reaches the
    // block's null record, which ends the block's region, when the record
    // has no block of its own; otherwise it reaches the record's own null
    // record. -1 when neither holds.
    int64_t RecoveredRecordEnd(int64_t valuesEnd, int64_t limit);
    void Note(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void Fail(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Bytes at an absolute position, from the buffer or the window when
    // they hold them; false when they are not all there.
    bool ReadAt(int64_t position, void* out, int64_t size);
    // The same bytes where they lie in the buffer or the window, valid
    // until the next read; null when neither can hold them. Inline: walks
    // over damaged bytes take a few at a time.
    const uint8_t* BytesAt(int64_t position, int64_t size)
    {
        if (mBuffer && position >= mBufferBase && size >= 0 && position + size <= mBufferBase + mBufferSize)
            return mBuffer + (position - mBufferBase);
        if (mWindow && position >= mWindowBase && size >= 0 && position + size <= mWindowBase + mWindowSize)
            return mWindow + (position - mWindowBase);
        return BytesOutsideBuffer(position, size);
    }
    // The window's part of BytesAt: moved to position when it does not hold
    // the bytes.
    const uint8_t* BytesOutsideBuffer(int64_t position, int64_t size);
    // Moves the window to start at position; false when it cannot.
    bool FillWindow(int64_t position);
    // Inline: every record's header is read, and walks over damaged bytes
    // read one at every value.
    bool ReadHeader(int64_t position, RecordHeader& header)
    {
        if (mBuffer && position >= mBufferBase && position + HeaderSize() <= mBufferBase + mBufferSize) {
            DecodeHeader(mBuffer + (position - mBufferBase), header);
            return true;
        }
        return ReadHeaderOutsideBuffer(position, header);
    }
    // ReadHeader's part for a header the block's buffer does not hold.
    bool ReadHeaderOutsideBuffer(int64_t position, RecordHeader& header);
    void DecodeHeader(const uint8_t* bytes, RecordHeader& header) const
    {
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
    }
    bool ParseBinary();
    // While parsing, a field whose name differs from the last one's opens a
    // group of its own, appended; MergeGroups then sorts once and joins
    // groups of one name (a sorted insert per name would be quadratic), and
    // indexes the names by hash for lookups. length: the name's, without
    // its 0.
    ZevField* AddField(const char* name, size_t length);
    bool MergeGroups();
    void BuildIndex();
    // Destroys every group and field and gives the pool back; keepMemory
    // keeps its newest (largest) block and the group array for a reuse.
    void ClearGroups(bool keepMemory = false);
    // Empties a list for reuse as another block's, keeping its memory.
    void Recycle();
    void Reset(ZevFieldStream* stream, int64_t start, bool binary, bool bigEndian, int recordWidth,
               int64_t regionEnd);
    // Memory for names, groups and fields, 16-byte aligned, freed with the
    // list: one allocation for many of them instead of several per field.
    // Inline: a parse takes two or three pieces per field.
    void* PoolAllocate(size_t size)
    {
        size = (size + 15) & ~size_t{15};
        if (mPool && mPool->size - mPool->used >= size) {
            void* memory = reinterpret_cast<uint8_t*>(mPool) + mPool->used;
            mPool->used += size;
            return memory;
        }
        return PoolAllocateBlock(size);
    }
    // PoolAllocate's part when the newest block has no room: a block twice
    // the last.
    void* PoolAllocateBlock(size_t size);
    // A long list of equal-width numbers outside the block's buffer is
    // left in the file, read through a window; false when it is not such
    // a list (the caller copies it).
    bool LeaveInFile(ZevField& field, int64_t valuesStart, int32_t count, uint32_t length);
    // A big array value outside the block's buffer is left in the file
    // too; false when the list is not one array value.
    bool LeaveArrayInFile(ZevField& field, int64_t valuesStart, uint32_t length);

    // ASCII: gathers the block's own text; with stopAtFirstBrace only up to
    // the first child block. False when the stream ends inside a block or a
    // quoted text: the file was cut there.
    bool ReadAsciiBlock(bool stopAtFirstBrace);
    // Fails the parse of a block the file's end cut inside a block or a
    // quoted text opened at opened (-1: not known), naming both lines (the
    // end's by end, where the file's last text stands).
    void FailAtLines(int64_t end, int64_t opened, const char* inside);
    bool AppendText(const char* text, int64_t length);
    bool ParseAsciiTokens(const char** firstName = nullptr, int64_t* firstPosition = nullptr);
    bool ParseAscii();

    struct GroupEntry {
        const char* name; // in the pool
        ZevFieldGroup* group;
        uint32_t hash;
        uint32_t length;
    };
    struct PoolBlock {
        PoolBlock* next;
        size_t size;
        size_t used;
    };

    int mCurrentGroup = 0;
    // Groups ordered by name (case-insensitive), after MergeGroups.
    GroupEntry* mGroups = nullptr;
    int mGroupCount = 0;
    int mGroupCapacity = 0;
    // Open addressing over mGroups: entry index + 1, 0 for a free slot.
    int32_t* mIndex = nullptr;
    uint32_t mIndexMask = 0;
    PoolBlock* mPool = nullptr;
    ZevFieldStream* mStream;
    CompressedArrayStream* mArrays = nullptr;
    ZevStringList* mReadNotes = nullptr;
    ZevString mFailure;
    int64_t mStart;
    int64_t mRegionEnd;
    // The stream's size as the first parse of the list or of a parent found
    // it (0 until then): asking a buffered file seeks to its end and back,
    // dropping what it had buffered, once per entered block otherwise.
    int64_t mStreamSize = 0;
    int64_t mEndPosition = 0;
    int64_t mBlockEnd = 0;
    bool mBinary;
    bool mBigEndian;
    int mRecordWidth;
    // Binary: bytes of the file from mBufferBase on; ASCII: the block's text.
    uint8_t* mBuffer = nullptr;
    int64_t mBufferBase = 0;
    int64_t mBufferSize = 0;
    int64_t mCapacity = 0;
    bool mOwnsBuffer = false;
    // Binary: bytes of the file from mWindowBase on, for reads outside
    // mBuffer of up to a quarter of its size; made at the first such read.
    uint8_t* mWindow = nullptr;
    int64_t mWindowBase = 0;
    int64_t mWindowSize = 0;
    // ASCII: per line holding a name, where its first name's colon stands
    // in the block's text and where the line starts in the file; first, the
    // same of the block's first text (values before any name).
    struct LineStart {
        int64_t textOffset;
        int64_t position;
    };
    ZevArray<LineStart> mLineStarts;
    // ASCII: where the braces still open while the block is read stand.
    ZevArray<int64_t> mOpenBraces;
    bool mEndOfBlock = false;
    // ASCII: the list is a block's, which only its closing brace ends (the
    // top level ends with the stream).
    bool mInsideBlock = false;
    bool mTopLevel = false;
    bool mParsed = false;
    ZevFieldList* mChild = nullptr;
    ZevFieldList* mParent = nullptr;
    // A freed child kept for the next child.
    ZevFieldList* mSpare = nullptr;
    // Binary: the size of an owned block buffer.
    int64_t mOwnedSize = 0;
    // An owned buffer of a recycled list, for its next block.
    uint8_t* mSpareBuffer = nullptr;
    int64_t mSpareSize = 0;
};
