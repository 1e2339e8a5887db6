#pragma once

// The state of a field file behind ZevStreamFieldFile: streams, the block
// being read, the records being written, sections, settings, paths and the
// set of embedded files; and the array writers and readers, one per element
// type. The two widths differ only in the size of record header words.

#include "scene/core/zev_array.h"
#include "scene/core/zev_sorted_map.h"
#include "scene/core/zev_status.h"
#include "scene/core/zev_string.h"
#include "scene/io/zevfile/zev_compressed_array_stream.h"
#include "scene/io/zevfile/zev_file_format.h"

#include <cstdint>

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
    bool CanWrite() const;
    // An open field; else code 3 "Field not opened".
    bool RequireOpenField();
    bool Put(const void* bytes, uint64_t size);
    bool PutText(const char* text) ;
    bool PutTabs(int count);
    // The words of a record header, in the file's byte order.
    bool PutHeaderWords(int64_t end, int64_t values, int64_t length);
    bool PutNullRecord();
    // Rewrites the header of the record begun at the level.
    bool FixUpLevel(int level);
    // A binary value: code and payload, counted in the level's record.
    void PutBinaryValue(char code, const void* payload, int size);
    // An ASCII value with the separator its kind needs; text is counted
    // for line wrapping with visibleLength.
    enum AsciiKind { eNumber, eString, eRaw };
    void PutAsciiValue(const char* text, int64_t length, AsciiKind kind, int64_t visibleLength);
    // Sets code 1 when the stream reports an error.
    void CheckStreamError(const char* message = nullptr);

    template <typename T>
    void WriteArray(int count, const T* data, int components, int stride, char typeCode);
    // The element bytes written, deflated through compressor when it is
    // not null (it is finished then).
    uint64_t WriteArrayElements(int64_t count, const void* data, int components, int64_t stride, int elementSize,
                                CompressedArrayStream* arrays, CompressedArrayStream::Compressor* compressor);
    uint64_t WriteArrayElementsSwapped(int64_t count, const void* data, int components, int64_t stride,
                                       int elementSize, CompressedArrayStream* arrays,
                                       CompressedArrayStream::Compressor* compressor);

    // ---- reading helpers
    // The current field and the index of its next value (moved past it);
    // null when there is none.
    ZevField* NextValue(int& index);
    template <typename T>
    const T* ReadArray(int& count, char typeCode);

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

    // writing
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
};

class ZevFieldFileImpl32 : public ZevFieldFileImpl {
public:
    ZevFieldFileImpl32() : ZevFieldFileImpl(false) {}
};

class ZevFieldFileImpl64 : public ZevFieldFileImpl {
public:
    ZevFieldFileImpl64() : ZevFieldFileImpl(true) {}
};
