#pragma once

// The byte layer of the C3D marker format: 512-byte blocks holding a
// header block, a parameter section of groups and parameters and a data
// section of 3-D points per frame. Reads go through one block buffer and
// convert 16-bit integers and reals from the file's processor format
// (Intel, DEC, MIPS); writes are in the DEC format.

#include "scene/formats/motion/zev_c3d_value.h"

#include <cstdint>
#include <cstdio>

// A 16-bit header word written earlier and rewritten at the end.
struct ZevC3dPatch {
    int16_t value = 0;
    long offset = 0;
};

// One record of the parameter section: a group (negative group number) or
// a parameter of the group with that number.
struct ZevC3dParameter {
    enum Ownership { eOwnsValue = 1, eOwnsDescription = 2 };

    ZevC3dParameter() = default;
    ~ZevC3dParameter();
    ZevC3dParameter(const ZevC3dParameter&) = delete;
    ZevC3dParameter& operator=(const ZevC3dParameter&) = delete;

    // A name's length is a signed byte (negative when locked), so a name
    // holds up to 128 characters, all kept.
    static constexpr int kNameCapacity = 128;
    char name[kNameCapacity + 1] = {};
    int32_t locked = 0;
    int8_t groupNumber = 0;
    ZevC3dValue* value = nullptr;
    char* description = nullptr;
    int ownership = 0;
};

// The first record of a parameter walk whose contents disagree with where
// its next offset puts the next record, and how many records did.
struct ZevC3dRecordDisagreement {
    enum Kind {
        eLengths,     // its contents and its next offset give other lengths
        ePastSection, // the last record (next offset below 2) ends past its section
        eFileEnd,     // the file ends inside the record
        eHalfEnd,     // a name length or group number of 0 ends the section, the other not
        eNotLast,     // a next offset below 2 marks it last, but a record follows (not read)
    };
    int count = 0;
    Kind kind = eLengths;
    int8_t groupNumber = 0;
    char name[ZevC3dParameter::kNameCapacity + 1] = {};
    // eLengths: the bytes behind the next offset field by the contents (at
    // least that many when the offset cut them) and by the next offset.
    long contentBytes = 0;
    bool atLeast = false;
    long offsetBytes = 0;
    // ePastSection: where the record ends and where its section does.
    long end = 0;
    long sectionEnd = 0;
    // eFileEnd, eHalfEnd, eNotLast: where the record starts.
    long start = 0;
    // eHalfEnd: the record's name length byte (signed).
    int nameLength = 0;
};

struct ZevC3dPoint {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    double residual = 0.0;
    int32_t cameraMask = 0;
    int32_t valid = 1;
};

class ZevC3dFile {
public:
    enum ProcessorType { eIntel = 1, eDec = 2, eMips = 3 };
    static constexpr int kBlockSize = 512;
    // Names longer than this are cut when written.
    static constexpr int kMaxNameLength = 31;

    ZevC3dFile();
    virtual ~ZevC3dFile();
    ZevC3dFile(const ZevC3dFile&) = delete;
    ZevC3dFile& operator=(const ZevC3dFile&) = delete;

    // ---- reading through the block buffer
    bool ReadByte(uint8_t& value);
    // Up to n bytes and a NUL; the count read.
    int ReadChars(char* buffer, int count);
    bool ReadInt16(int16_t& value);
    bool ReadInt16(uint16_t& value);
    bool ReadReal(float& value);
    int Skip(int count);
    // 0-based block; the buffer position becomes 0.
    bool SeekBlock(int block, int origin = SEEK_SET);
    long Tell() const;

    // The byte at offset 515 minus 83; block 0 is loaded afterwards.
    int ReadProcessorType(std::FILE* stream);
    bool ReadHeaderBlock(std::FILE* stream);
    bool WriteHeaderBlock(std::FILE* stream);

    // Reads the section's four header bytes before the first record; false
    // when the file ends first. Starts a new walk's disagreement record.
    bool BeginParameterSection();
    // Whether the four bytes BeginParameterSection read are a section
    // header: a processor type (84 to 86) behind the key 0x50 or a second
    // reserved byte of 0.
    bool IsParameterSectionHeader() const;
    // The blocks the section header counts.
    int GetSectionBlockCount() const { return mSectionHeader[2]; }
    // The processor type (1 to 3) the section header names; 0 for none.
    int GetSectionProcessorType() const;
    // The records of the walk since BeginParameterSection whose contents
    // disagree with their next offsets.
    const ZevC3dRecordDisagreement& GetRecordDisagreement() const { return mDisagreement; }
    // The next record, owned by the caller (destroy with ReleaseParameter);
    // null at the end of the section.
    ZevC3dParameter* ReadParameter();
    static void ReleaseParameter(ZevC3dParameter* record);
    void WriteParameter(const ZevC3dParameter& record);
    void WritePointGroup();

    bool ReadPoint(ZevC3dPoint& point, float scale, int bytesToSkip, double unit);
    void WritePoint(const ZevC3dPoint& point, float scale, const double xyz[3], double unit);

    // ---- writing
    void WriteReal(float value);
    void WriteBytes(uint8_t value, int count);
    void WriteInt16(uint16_t value);
    void Patch(ZevC3dPatch* record, std::FILE* stream, int16_t value);

    // Converts four bytes of a real in the given processor format.
    static float ConvertReal(const uint8_t bytes[4], int processorType);
    // The four DEC bytes of a value: zero below the smallest DEC real, the
    // largest of its sign past the largest (below a float's own).
    static void EncodeDecReal(float value, uint8_t bytes[4]);
    // A DEC real is 0.1fraction x 2^(exponent - 128).
    static constexpr int kDecExponentBias = 128;
    // (1 - 2^-24) x 2^127: the largest value the DEC form holds.
    static constexpr float kLargestDecReal = 0x1.fffffep126f;

protected:
    const uint8_t* Fetch(int count);
    bool Refill();
    long FileSize() const { return mFileSize; }

    std::FILE* mStream = nullptr;
    uint8_t mBuffer[4 + kBlockSize] = {};
    int32_t mBlockPosition = 0;
    int32_t mBlockFill = 0;
    int32_t mCurrentBlock = -1;
    bool mEndOfFile = false;

    int32_t mParameterBlock = 0;
    int32_t mPointCount = 0;
    int32_t mAnalogPerFrame = 0;
    int32_t mFirstFrame = 0;
    int32_t mLastFrame = 0;
    int32_t mMaxGap = 0;
    float mScaleFactor = 0.0f;
    // The scale factor as the header stores it, before a value that cannot
    // scale is replaced.
    float mStoredScaleFactor = 0.0f;
    int32_t mDataStartBlock = 0;
    int32_t mAnalogSamplesPerFrame = 0;
    float mFrameRate = 0.0f;
    // The frame rate as the header stores it, before a value that is no
    // rate is replaced.
    float mStoredFrameRate = 0.0f;

    int32_t mPointGroup = 1;
    bool mKeepPrefixes = false;
    double mUnitFactor = 0.1;
    int32_t mAxisMap[3] = {1, 3, 2};

    int32_t mFileProcessorType = eIntel;
    int32_t mHostProcessorType = eIntel;
    ZevC3dPatch* mWordOnePatch = nullptr;
    ZevC3dPatch* mWordNinePatch = nullptr;

    // Where the writer left the parameter block count and the DATA_START
    // value, patched once the data start is known.
    long mParameterBlockCountOffset = -1;
    long mDataStartValueOffset = -1;
    long mFileSize = 0;

private:
    uint8_t* Block() { return mBuffer + 4; }
    bool ReadValue(ZevC3dValue& value, int& remaining, int64_t& needed, bool& cut);
    void NoteDisagreement(const ZevC3dParameter& record, ZevC3dRecordDisagreement::Kind kind);
    bool ReadBounded(uint8_t* target, int count, int& remaining);
    void WriteValue(const ZevC3dValue& value);
    void WriteDescription(const char* description);

    // Set by a record whose next offset is below 2: the section ends after it.
    bool mSectionEnded = false;
    uint8_t mSectionHeader[4] = {};
    // The file offset where the section's blocks end (0 when unknown).
    long mSectionEnd = 0;
    ZevC3dRecordDisagreement mDisagreement;
};
