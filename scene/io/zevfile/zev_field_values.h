#pragma once

// One parsed field of a block: its values kept as the file had them (the
// bytes of a binary value list, or the text tokens of an ASCII line) and
// the position of its child block, with the typed reads that convert them
// on demand. Fields of one name in a block form a group, in file order,
// with a cursor telling which instance is read next.

#include "scene/core/zev_array.h"
#include "scene/io/zevfile/zev_file_format.h"

#include <cstddef>
#include <cstdint>

class CompressedArrayStream;
class ZevArrayRuns;
class ZevFieldList;
class ZevStreamedArray;
class ZevStreamedValues;

// Memory an open file lends to array reads whose elements are taken
// before the next such read (a reader taking them in runs): kept and grown
// by doubling, not allocated and freed for every array.
class ZevArrayRoom {
public:
    ZevArrayRoom() = default;
    ~ZevArrayRoom() { Release(); }
    ZevArrayRoom(const ZevArrayRoom&) = delete;
    ZevArrayRoom& operator=(const ZevArrayRoom&) = delete;
    // Larger arrays get memory of their own, given back when their block
    // is left: memory kept to the file's close stays small.
    static constexpr size_t kMostLent = size_t{1} << 20;
    // At least bytes of memory, 16-byte aligned; null when there is none.
    void* Reserve(size_t bytes);
    void Release();

private:
    void* mData = nullptr;
    size_t mSize = 0;
};

// A pointer to array elements and their count.
template <typename T>
struct ZevFieldArray {
    int count;
    const T* data;
};

struct ZevFieldValues {
    // ASCII: one text per value, inside the block's text buffer.
    ZevArray<char*> tokens;
    // Binary: the value list; null for an ASCII field and for a list left
    // in the file.
    const uint8_t* data = nullptr;
    // Binary: a long list of equal-width numbers left in the file.
    ZevStreamedValues* streamed = nullptr;
    // Binary: one big array value left in the file.
    ZevStreamedArray* streamedArray = nullptr;
    int32_t count = 0;
    // Per value, the offset of its payload (one past its type code). A
    // property record's seven values need no allocation of their own.
    int32_t* offsets = nullptr;
    int32_t inlineOffsets[4] = {};
    bool ownsData = false;
    uint32_t length = 0;
    int64_t childOffset = 0;
    // Binary: the end offset of the field's record, where its block ends.
    int64_t recordEnd = 0;
    // Where the field's record starts (binary), or the line of its name
    // (ASCII; -1 when not known), for a message naming it.
    int64_t recordStart = 0;
    // The result of the last read that had to convert or copy.
    void* scratch = nullptr;
    size_t scratchSize = 0;
    // A string read that fits here needs no memory of its own.
    char shortText[32] = {};
};

class ZevField {
public:
    ZevField() = default;
    // Inline: a block's fields are destroyed with it, and most hold no
    // memory of their own.
    ~ZevField()
    {
        if (mValues.tokens.GetArray() || (mValues.offsets && mValues.offsets != mValues.inlineOffsets) ||
            mValues.ownsData || mValues.streamed || mValues.streamedArray || mValues.scratch)
            ReleaseMemory();
    }
    ZevField(const ZevField&) = delete;
    ZevField& operator=(const ZevField&) = delete;
    static void* operator new(size_t size);
    static void operator delete(void* block);

    // A value list the field owns starts this many bytes into its
    // allocation: an array first in the list (type code and 12-byte
    // header before its elements) then has its elements 16-byte aligned
    // and is handed out where it lies.
    static constexpr int kOwnedValuesLead = 3;

    // ---- filled by the parser
    // Ignored once the field has binary data.
    void AddAsciiToken(char* text);
    // Indexes a value list; false when a value is unknown or does not lie
    // whole inside the list, and (exact) when the count leaves bytes of
    // the list over. Owned data (kOwnedValuesLead bytes into its
    // allocation) is freed with the field.
    bool ParseBinaryValues(int32_t count, uint32_t length, const uint8_t* data, bool bigEndian, bool ownsData,
                           bool exact = true);
    // Takes a scanned list left in the file (owned from here on).
    void SetStreamedValues(ZevStreamedValues* values);
    // Takes a scanned array value left in the file (owned from here on).
    void SetStreamedArray(ZevStreamedArray* array);
    void SetChildBlockOffset(int64_t position) { mValues.childOffset = position; }
    int64_t GetChildBlockOffset() const { return mValues.childOffset; }
    void SetRecordEnd(int64_t position) { mValues.recordEnd = position; }
    int64_t GetRecordEnd() const { return mValues.recordEnd; }
    void SetRecordStart(int64_t position) { mValues.recordStart = position; }
    int64_t GetRecordStart() const { return mValues.recordStart; }
    bool IsBinary() const
    {
        return mValues.data != nullptr || mValues.streamed != nullptr || mValues.streamedArray != nullptr;
    }

    // ---- reads by index; an index past the last value gives zero
    // Inline: a value list in memory (nearly every field) answers at once.
    int GetValueCount() const
    {
        if (mValues.streamed || mValues.streamedArray)
            return StreamedValueCount();
        return mValues.data ? mValues.count : mValues.tokens.GetCount();
    }
    char GetValueType(int index) const;
    char GetChar(int index) const;
    int GetByte(int index) const;
    int16_t GetShort(int index, bool bigEndian) const;
    uint16_t GetUShort(int index, bool bigEndian) const;
    int32_t GetInt(int index, bool bigEndian) const;
    uint32_t GetUInt(int index, bool bigEndian) const;
    int64_t GetInt64(int index, bool bigEndian) const;
    uint64_t GetUInt64(int index, bool bigEndian) const;
    float GetFloat(int index, bool bigEndian) const;
    double GetDouble(int index, bool bigEndian) const;
    // count values from first on, each as GetDouble (GetInt) gives it.
    void GetDoubles(int first, int count, bool bigEndian, double* out) const;
    void GetInts(int first, int count, bool bigEndian, int32_t* out) const;
    // Never null.
    const char* GetString(int index, bool bigEndian);
    const uint8_t* GetRawData(int index, bool bigEndian, int& size);
    // The elements of an array value with elementSize bytes each (or an
    // ASCII array parsed with convert); count 0 on any failure. The data
    // lives in the scratch buffer until the next such read, or in room
    // when one is given.
    using AsciiElementConverter = void (*)(const char* token, void* out);
    bool GetArray(int index, bool bigEndian, ZevFieldList* list, int elementSize, AsciiElementConverter convert,
                  int& count, const void*& data, ZevArrayRoom* room = nullptr);
    // Whether the array value at index lies in the file as elements of
    // elementSize bytes that ReadArrayRuns hands out through a window.
    bool CanRunArray(int index, int elementSize) const;
    // Hands them to runs (see ZevStreamedArray::ReadRuns).
    bool ReadArrayRuns(int index, int elementSize, int itemElements, ZevArrayRuns& runs) const;
    // Whether the last array read failed because the value contradicts
    // itself (raw bytes other than count x size, a deflated stream that
    // fails its check or gives another length): a damaged file, not an
    // empty array.
    bool ArrayWasDamaged() const { return mArrayDamaged; }
    // Whether the last array read holds another number of values than it
    // announces (an ASCII "*N", any N, also a negative one; a binary count
    // of 0 over raw elements that are there): the values held were read.
    bool ArrayRecounted() const { return mArrayRecounted; }
    // The number that array announced.
    int64_t ArrayAnnouncedOtherwise() const { return mArrayAnnounced; }

    int valueCursor = 0;

private:
    // What the destructor gives back of the memory the field holds.
    void ReleaseMemory();
    int StreamedValueCount() const;
    // The payload of a binary value, with the bytes left in the list.
    // Inline: a value list in memory first, the common case (an array left
    // in the file answers with its head even once loaded).
    const uint8_t* Payload(int index, uint32_t& available) const
    {
        if (mValues.data && !mValues.streamed && !mValues.streamedArray) {
            if (index < 0 || index >= mValues.count) {
                available = 0;
                return nullptr;
            }
            const uint32_t offset = static_cast<uint32_t>(mValues.offsets[index]);
            available = mValues.length - offset;
            return mValues.data + offset;
        }
        return PayloadLeftInFile(index, available);
    }
    // Payload's part for a value list left in the file (or none).
    const uint8_t* PayloadLeftInFile(int index, uint32_t& available) const;
    const char* Token(int index) const;
    void* NewScratch(size_t size);
    // room's memory when given and the array small enough, else the
    // scratch.
    void* ArrayScratch(size_t size, ZevArrayRoom* room)
    {
        return room && size <= ZevArrayRoom::kMostLent ? room->Reserve(size) : NewScratch(size);
    }
    // Room for a string read of size bytes: the short text or the scratch.
    char* TextScratch(size_t size);
    // Reads an array value left in the file into memory of the field's
    // own, for reads that want it in one piece.
    bool LoadStreamedArray(bool bigEndian);
    // arrays: the open file's zlib streams, or null for streams of its own.
    bool GetBinaryArray(int index, bool bigEndian, int elementSize, CompressedArrayStream* arrays, int& count,
                        const void*& data, ZevArrayRoom* room);
    bool GetAsciiArray(int index, ZevFieldList* list, int elementSize, AsciiElementConverter convert, int& count,
                       const void*& data, ZevArrayRoom* room);

    ZevFieldValues mValues;
    mutable bool mArrayDamaged = false;
    int64_t mArrayAnnounced = -1;
    bool mArrayRecounted = false;
};

class ZevFieldGroup {
public:
    ZevFieldGroup() = default;
    ~ZevFieldGroup() { Clear(); }
    ZevFieldGroup(const ZevFieldGroup&) = delete;
    ZevFieldGroup& operator=(const ZevFieldGroup&) = delete;
    static void* operator new(size_t size);
    static void operator delete(void* block);

    // The index of a new empty field; negative when it cannot be added.
    int AddField();
    // Adds a field whose memory belongs to someone else (a block's pool):
    // the group destroys it but does not free it. Negative when it cannot
    // be added.
    int AddPooledField(ZevField* field);
    ZevField* GetLastAdded() const { return GetFieldAt(mLastAdded); }
    int GetCount() const { return mCount; }
    // Inline: every field read asks for it.
    ZevField* GetCurrentField() const { return GetFieldAt(mReadCursor); }
    ZevField* GetFieldAt(int index) const { return index >= 0 && index < mCount ? mFields[index] : nullptr; }
    void SetReadCursor(int cursor) { mReadCursor = cursor; }
    int GetReadCursor() const { return mReadCursor; }
    void AdvanceReadCursor() { ++mReadCursor; }
    void SetLastAdded(int index) { mLastAdded = index; }
    void Rewind();
    // Inline: every group of every block read is cleared with it.
    void Clear()
    {
        for (int i = 0; i < mCount; ++i) {
            if (mPooled)
                mFields[i]->~ZevField();
            else
                delete mFields[i];
        }
        if (mFields != mInline)
            FreeFields(mFields);
        mFields = mInline;
        mCapacity = kInlineFields;
        mCount = 0;
        mLastAdded = -1;
        mReadCursor = 0;
        mPooled = false;
    }
    // Moves other's fields after this group's own, in their order; false,
    // with both groups as they were, when there is no memory for them.
    // Both must hold fields of the same kind (pooled or not).
    bool TakeFieldsFrom(ZevFieldGroup& other);

private:
    bool Reserve(int count);
    int Append(ZevField* field);
    // Gives back a grown array of fields.
    static void FreeFields(ZevField** fields);

    // Most names appear once in a block, a layer's elements four times:
    // their fields need no array.
    static constexpr int kInlineFields = 4;
    ZevField* mInline[kInlineFields] = {};
    ZevField** mFields = mInline;
    int mCount = 0;
    int mCapacity = kInlineFields;
    int mLastAdded = -1;
    int mReadCursor = 0;
    bool mPooled = false;
};

// The payload bytes of a binary value of a fixed-size number code (C, Z,
// Y, I, F, L, D); 0 for any other code. Inline: value lists are walked a
// value at a time, and most values are numbers.
inline int ZevFixedPayloadWidth(char code)
{
    switch (code) {
    case 'C':
    case 'Z':
        return 1;
    case 'Y':
        return 2;
    case 'I':
    case 'F':
        return 4;
    case 'L':
    case 'D':
        return 8;
    default:
        return 0;
    }
}
// Whether the code is that of an array value (b, c, d, f, h, i, l).
bool ZevIsArrayCode(char code);
// ZevBinaryPayloadSize of a code of no fixed width.
int64_t ZevSizedPayloadSize(const uint8_t* payload, uint32_t available, char code, bool bigEndian);
// The bytes a binary value takes after its code, from the payload's first
// bytes (available of them); -1 for an unknown code or a length word that
// is not all there.
inline int64_t ZevBinaryPayloadSize(const uint8_t* payload, uint32_t available, char code, bool bigEndian)
{
    if (const int width = ZevFixedPayloadWidth(code))
        return width;
    // Strings come next to numbers: their length word read in place.
    if (code == 'S' && available >= 4)
        return 4 + static_cast<int64_t>(zevformat::LoadU32(payload, bigEndian));
    return ZevSizedPayloadSize(payload, available, code, bigEndian);
}
// How many whole values a binary value list holds from its start; stop
// gets where they end: length when they fill it, else the byte of an
// unknown code or of a value running past the end.
int64_t ZevWholeBinaryValues(const uint8_t* data, uint32_t length, bool bigEndian, uint32_t& stop);

// Replaces every occurrence of entry (such as "&quot;") by character, in
// place, never looking at a replaced character again.
void ZevReplaceEscapeSequence(char* text, const char* entry, char character);

// Text to numbers as the ASCII form writes them, in the "C" locale; a text
// that is no number gives 0. Reals that are not zero but tinier than the
// type's normal range read as 0.
double ZevAsciiToDouble(const char* text);
float ZevAsciiToFloat(const char* text);
int64_t ZevAsciiToInt64(const char* text);
uint64_t ZevAsciiToUInt64(const char* text);
// Kept to 32 bits, so "-1" gives -1 and "4294967295" gives -1 too.
int32_t ZevAsciiToInt32(const char* text);
float ZevTinyFloatToZero(float value);
double ZevTinyDoubleToZero(double value);
