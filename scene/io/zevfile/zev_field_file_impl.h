#pragma once

// The state of a field file behind ZevStreamFieldFile: streams, the block
// being read, the records being written, sections, settings, paths and the
// set of embedded files; and the array writers and readers, one per element
// type. The two widths differ only in the size of record header words.

#include "scene/core/zev_array.h"
#include "scene/core/zev_sorted_map.h"
#include "scene/core/zev_status.h"
#include "scene/core/zev_string.h"
#include "scene/core/zev_string_list.h"
#include "scene/io/zevfile/zev_compressed_array_stream.h"
#include "scene/io/zevfile/zev_field_values.h"
#include "scene/io/zevfile/zev_file_format.h"
#include "scene/io/zevfile/zev_line_counter.h"

#include <cstdint>
#include <cstring>

class ZevArrayItemSource;
class ZevArrayRuns;
class ZevExternalRefResolver;
class ZevField;
class ZevFieldList;
class ZevFieldStream;

class ZevFieldFileImpl {
public:
    enum OpenMode { eRead = 0, eWrite = 1, eReadWrite = 2 };

    struct LevelRecord {
        int64_t start;
        int64_t end;
        int64_t values;
        int64_t length;
    };

    explicit ZevFieldFileImpl(bool wide);
    virtual ~ZevFieldFileImpl();
    ZevFieldFileImpl(const ZevFieldFileImpl&) = delete;
    ZevFieldFileImpl& operator=(const ZevFieldFileImpl&) = delete;
    static void* operator new(size_t size);
    static void operator delete(void* block);

    int RecordWidth() const { return mWide ? 1 : 0; }
    int WordSize() const { return mWide ? 8 : 4; }
    int NullRecordSize() const { return mWide ? 25 : 13; }

    // ---- writing helpers
    // No error yet, a stream open for writing.
    bool CanWrite() const
    {
        return mStatus && !mStatus->IsError() && mOpenMode != eRead && (mWriteBuffer || StreamIsOpen());
    }
    // An open field; else code 3 "Field not opened".
    bool RequireOpenField() { return mValueCounter > 0 || ReportFieldNotOpen(); }
    // Appends at the writing position: into the write buffer when there is
    // one and the bytes fit, else to the stream.
    bool Put(const void* bytes, uint64_t size)
    {
        if (mWriteBufferUsed > 0 && size <= static_cast<uint64_t>(kWriteBufferSize - mWriteBufferUsed)) {
            std::memcpy(mWriteBuffer + mWriteBufferUsed, bytes, size);
            mWriteBufferUsed += static_cast<int64_t>(size);
            return true;
        }
        return PutPastBuffer(bytes, size);
    }
    // Items stride bytes apart, written next to each other; the bytes
    // written.
    uint64_t PutStridedItems(const uint8_t* bytes, int64_t count, int64_t item, int64_t stride);
    // Items (of at most 4 KB) the source gathers, straight into the write
    // buffer when there is one; the bytes written.
    uint64_t PutGatheredItems(ZevArrayItemSource& items, int64_t count, int64_t item);
    bool PutText(const char* text);
    bool PutTabs(int count);
    // The words of a record header, in the file's byte order.
    bool PutHeaderWords(int64_t end, int64_t values, int64_t length);
    bool PutNullRecord();
    // Rewrites the header of the record begun at the level.
    bool FixUpLevel(int level);
    // A binary value: code and payload, counted in the level's record.
    void PutBinaryValue(char code, const void* payload, int size)
    {
        // Straight into the buffer: gathering the value in a local array
        // first costs a stalled load per value.
        if (mWriteBufferUsed > 0 && mWriteBufferUsed + 1 + size <= kWriteBufferSize) {
            uint8_t* at = mWriteBuffer + mWriteBufferUsed;
            at[0] = static_cast<uint8_t>(code);
            std::memcpy(at + 1, payload, static_cast<size_t>(size));
            mWriteBufferUsed += 1 + size;
        } else {
            uint8_t bytes[16];
            bytes[0] = static_cast<uint8_t>(code);
            std::memcpy(bytes + 1, payload, static_cast<size_t>(size));
            if (!PutPastBuffer(bytes, static_cast<uint64_t>(size) + 1))
                ReportWriteError();
        }
        mLevels[mLevel].values += 1;
        mLevels[mLevel].length += 1 + size;
        ++mValueCounter;
    }
    // An ASCII value with the separator its kind needs; text is counted
    // for line wrapping with visibleLength.
    enum AsciiKind { eNumber, eString, eRaw };
    void PutAsciiValue(const char* text, int64_t length, AsciiKind kind, int64_t visibleLength);
    // Sets code 1 when the stream reports an error.
    void CheckStreamError(const char* message = nullptr);
    // Code 1 with what failed ("Write error" when not given) and the
    // system's reason (an errno value), unless an error is already reported.
    // Without either the code stays bare, for the writer to word.
    void ReportWriteError(int error = 0, const char* what = nullptr);

    // ---- the write buffer
    // A file created by name gathers its small writes here (values are
    // written one at a time, and every stream write is a chain of calls
    // ending in a system call) and hands them to the stream in pieces of
    // kWriteBufferSize. Nothing else may move or use the stream while
    // bytes wait: StreamForWriting hands it out with the buffer emptied.
    // 256 KB: the kernel's copy into the page cache costs a third less per
    // byte than in 64 KB pieces, while the buffer still stays in the
    // processor's cache (4 MB was slower again).
    static constexpr int64_t kWriteBufferSize = 256 << 10;
    // False when the buffer cannot be had; writes then go straight on.
    bool BeginWriteBuffer();
    // Hands the waiting bytes to the stream; false (and code 1) when it
    // took fewer.
    bool FlushWriteBuffer();
    // Flushes and releases the buffer; what FlushWriteBuffer returns.
    bool EndWriteBuffer();
    // The stream, with nothing waiting in front of it.
    ZevFieldStream* StreamForWriting()
    {
        FlushWriteBuffer();
        return mStream;
    }
    // The position the next Put writes at.
    int64_t WriteTell();
    // Rewrites bytes written earlier at position; the writing position
    // stays.
    bool PutAt(int64_t position, const void* bytes, int size);

    template <typename T>
    void WriteArray(int count, const T* data, int components, int stride, char typeCode);
    // An array of count items of components T (int32_t or double) the
    // source gathers: a raw binary one straight into the write buffer;
    // deflated, byte-swapped and ASCII ones, whose writers pass over a
    // copy anyway, from one gathered whole.
    template <typename T>
    void WriteGatheredArray(int count, int components, ZevArrayItemSource& items);
    // True, with code 3, when such an array cannot be written.
    bool RefuseArray(int count, const void* data, int components, int stride);
    // Refuses (code 3) an array whose stored bytes do not fit the 32-bit
    // length of the array header; true when refused.
    bool RefuseArrayBytes(uint64_t storedBytes);
    // Whether a binary array of these is deflated (data may be null: not
    // gathered yet).
    bool DeflatesArray(const void* data, int64_t count, int components, int elementSize) const;
    // The type code and header of a binary array; the header's position.
    int64_t BeginBinaryArray(char code, int64_t elements, int64_t plainBytes, bool deflated, bool& ok);
    // Sets the stored length when it is not plainBytes and counts the
    // value in its record.
    void EndBinaryArray(int64_t headerPosition, uint64_t written, int64_t plainBytes, bool ok);
    // The element bytes written, deflated through compressor when it is
    // not null (it is finished then).
    uint64_t WriteArrayElements(int64_t count, const void* data, int components, int64_t stride, int elementSize,
                                CompressedArrayStream* arrays, CompressedArrayStream::Compressor* compressor);
    uint64_t WriteArrayElementsSwapped(int64_t count, const void* data, int components, int64_t stride,
                                       int elementSize, CompressedArrayStream* arrays,
                                       CompressedArrayStream::Compressor* compressor);

    // ---- reading helpers
    // The current field and the index of its next value (moved past it);
    // null when there is none. Inline: every value read asks for it.
    ZevField* NextValue(int& index)
    {
        ZevField* field = mCurrentField;
        if (!field || field->valueCursor >= field->GetValueCount())
            return nullptr;
        index = field->valueCursor++;
        return field;
    }
    // room: memory for the elements when they are taken before the next
    // read, else the field's own.
    template <typename T>
    const T* ReadArray(int& count, char typeCode, ZevArrayRoom* room = nullptr);
    // The next array value handed to runs: a big raw array left in the
    // file through a window, any other in one run from ReadArray (in
    // mRunRoom).
    template <typename T>
    bool ReadArrayRuns(int itemElements, ZevArrayRuns& runs);

    bool mWide;
    ZevStatus* mStatus = nullptr;
    ZevFieldStream* mOwnStream = nullptr;
    ZevFieldStream* mStream = nullptr;
    ZevFieldStream* mCipherLayer = nullptr;
    ZevFieldList* mTopList = nullptr;
    ZevFieldList* mBlock = nullptr;
    ZevFieldList* mSection0List = nullptr;
    bool mSection0Cached = false;
    ZevField* mCurrentField = nullptr;
    // One compressor and one decompressor for every array of the open
    // file, reset between arrays; freed when it closes.
    CompressedArrayStream mArrays;
    // Where arrays handed to runs in one piece are inflated or copied,
    // reused from array to array; freed when the file closes.
    ZevArrayRoom mRunRoom;
    // ASCII arrays read as their element lists hold them where those
    // disagree with the length announced ("Vertices: *12 holds 9 values"),
    // for the reader to say; kept until it takes them.
    ZevStringList mRecountedArrays;
    // Why the file was last found corrupted, when a list named the place.
    ZevString mCorruption;
    // ASCII: the lines of the places readers name, counted on as asked.
    ZevLineCounter mLines;
    // The version a text's first line names; -1 for none (a binary file).
    int mBannerVersion = -1;
    // Where the field begun last starts, and the one begun last when the
    // status took the error it holds (-1: none), with that error's text: a
    // reader's refusal of an ASCII file is given the line it stood on.
    int64_t mLastFieldStart = -1;
    int64_t mErrorFieldStart = -1;
    bool mErrorNoted = false;
    ZevString mErrorText;

    // writing
    uint8_t* mWriteBuffer = nullptr;
    int64_t mWriteBufferUsed = 0;
    // The file position of the buffer's first byte.
    int64_t mWriteBufferStart = 0;
    int mValueCounter = 0;
    int mLevel = 0;
    int mDepth = 0;
    int mIndent = 0;
    int64_t mColumn = 0;
    int mLineWidth = 120;
    LevelRecord mLevels[zevformat::kMaxLevels] = {};

    ZevArray<int64_t> mSectionStarts;
    ZevArray<int> mSectionVersions;
    int mCurrentSection = -1;
    bool mWritingSection = false;
    // Whether the walk back over the section footers reached the main
    // section's own footer: when it did not, anything after the main
    // section is a section the file's end cut off.
    bool mSectionWalkComplete = true;

    bool mVersion2000 = false;
    bool mBinary = true;
    bool mBigEndian = false;
    bool mEncrypted = false;
    bool mZev7Mode = false;
    bool mCompression = false;
    bool mLegacyLayout = false;
    bool mMediaExtracted = false;
    int mCacheSize = 8;
    int mCompressionMinimum = 1024;
    int mCompressionLevel = 3;
    int mFileVersion = 7500;
    int mOpenMode = eRead;
    // The system's error of the first write that failed, 0 for none.
    int mWriteError = 0;

    ZevString mFolder;
    ZevString mGivenName;
    ZevString mFileName;
    ZevString mFullPath;
    ZevString mScratchPath;
    ZevString mMediaFolder;
    // Safe save: the file written and the name it gets on a good close.
    ZevString mTemporaryPath;
    ZevString mTargetPath;

    void* mUserData = nullptr;
    void* mWriter = nullptr;
    ZevExternalRefResolver* mResolver = nullptr;
    zevformat::TimeStamp mTime;
    bool mPasswordProtected = false;
    ZevString mStoredPassword;
    ZevSortedNameMap mEmbeddedNames{20};
    // Source paths of extracted files, each with its target (a ZevMalloc
    // copy owned here).
    ZevSortedNameMap mExtractedSources{20};

private:
    bool StreamIsOpen() const;
    bool ReportFieldNotOpen();
    // Writes to the stream, reporting a short write.
    bool StreamWrite(const void* bytes, uint64_t size);
    // A binary array that fails its own checks: code 7, as for a block
    // that cannot be parsed.
    void ReportDamagedArray(const ZevField& field);
    // An ASCII array whose element list the field's last read found of
    // another length than announced: noted in mRecountedArrays.
    void NoteRecountedArray(const ZevField& field, int held);
    // The current array's name as messages show it (ZevFieldList::NameInText,
    // kNameInTextSize bytes); unnamed outside a block.
    void ShownArrayName(char* text, const char* unnamed) const;
    // Put when the bytes do not go at the end of a non-empty buffer.
    bool PutPastBuffer(const void* bytes, uint64_t size);
    // The header words' bytes in the file's width and order; their size.
    int HeaderWordBytes(int64_t end, int64_t values, int64_t length, uint8_t* bytes) const;
};

class ZevFieldFileImpl32 : public ZevFieldFileImpl {
public:
    ZevFieldFileImpl32() : ZevFieldFileImpl(false) {}
};

class ZevFieldFileImpl64 : public ZevFieldFileImpl {
public:
    ZevFieldFileImpl64() : ZevFieldFileImpl(true) {}
};
