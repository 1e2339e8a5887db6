/*
 * Reads and writes the binary parts of a C3D file: header block, parameter records and points.
 * Reading goes through a one-block buffer: Fetch hands out contiguous bytes, the typed readers
 * convert them by the file's processor type, and ReadHeaderBlock, ReadParameter and ReadPoint
 * build on those. That type must therefore be set before multi-byte values are read, and
 * BeginParameterSection must run before ReadParameter, whose section end and disagreement notes it
 * resets. Writing bypasses the buffer, goes straight to the stream in DEC form, and keeps file
 * offsets so that fields can be filled in later.
 */
#include "scene/formats/motion/zev_c3d_file.h"

#include "scene/core/zev_alloc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace {

// Larger values are not read: a parameter's data live in one record of at
// most 65535 bytes, so anything bigger is a corrupt dimension list.
constexpr int64_t kC3dLargestValueBytes = 1 << 20;

float C3dFloatFromBits(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

// A DEC single real: a word of sign, an 8-bit exponent and the fraction's
// top 7 bits, then a word of its low 16 bits, each word little-endian; the
// value is 0.1fraction x 2^(exponent - 128). An exponent of 0 is zero (with
// the sign set, an operand the DEC machines reserved: read as zero too).
float DecRealValue(const uint8_t bytes[4])
{
    // The sign and exponent sit in the second byte of the file, not the fourth as in a
    // little-endian IEEE real. The bytes 80 40 00 00 give high = 0x4080, so exponent 129 and
    // mantissa 0x800000, which is 2^23 x 2^(129 - 128 - 24) = 1.0.
    const uint32_t high = static_cast<uint32_t>(bytes[0]) | (static_cast<uint32_t>(bytes[1]) << 8);
    const uint32_t low = static_cast<uint32_t>(bytes[2]) | (static_cast<uint32_t>(bytes[3]) << 8);
    const int exponent = static_cast<int>((high >> 7) & 0xFFu);
    if (exponent == 0)
        return 0.0f;
    const uint32_t mantissa = 0x800000u | ((high & 0x7Fu) << 16) | low;
    // Exact for every exponent above 2; the two below are a float's
    // subnormals, rounded as the conversion rounds.
    const double magnitude = std::ldexp(static_cast<double>(mantissa), exponent - ZevC3dFile::kDecExponentBias - 24);
    return static_cast<float>((high & 0x8000u) ? -magnitude : magnitude);
}

// Rounds to the nearest integer with halves going up, so 2.5 gives 3 and -2.5 gives -2. The clamp
// comes before the cast because converting an out-of-range double to an integer is undefined; a
// NaN would pass through no clamp reliably and is answered with 0 first.
int16_t C3dSaturatingInt16(double value)
{
    if (!(value == value))
        return 0;
    return static_cast<int16_t>(std::max(-32768.0, std::min(32767.0, std::floor(value + 0.5))));
}

} // namespace

ZevC3dParameter::~ZevC3dParameter()
{
    // The ownership bits decide what is freed, so a record can point at a value on the caller's
    // stack, as WritePointGroup's records do. An owned value was built by placement new in
    // ZevMalloc memory and needs its destructor run before the memory is freed.
    if ((ownership & eOwnsValue) && value) {
        value->~ZevC3dValue();
        ZevFree(value);
    }
    if (ownership & eOwnsDescription)
        ZevFree(description);
}

ZevC3dFile::ZevC3dFile() = default;

ZevC3dFile::~ZevC3dFile()
{
    ZevFree(mWordOnePatch);
    ZevFree(mWordNinePatch);
}

// ---- block buffer

bool ZevC3dFile::Refill()
{
    // A missing stream counts as the end of the file. The last block may come back short; it is
    // still usable, and mBlockFill then holds its true length.
    const size_t read = mStream ? std::fread(Block(), 1, kBlockSize, mStream) : 0;
    mBlockPosition = 0;
    mBlockFill = static_cast<int32_t>(read);
    if (read == 0) {
        mEndOfFile = true;
        return false;
    }
    // Counted up only after a successful read, so the number names the block now in the buffer,
    // which Tell and SeekBlock rely on.
    ++mCurrentBlock;
    return true;
}

const uint8_t* ZevC3dFile::Fetch(int count)
{
    // Once the end has been met nothing more is handed out until SeekBlock clears the flag. The
    // returned pointer is into the buffer and holds only until the next fetch or seek.
    if (mEndOfFile)
        return nullptr;
    const int left = mBlockFill - mBlockPosition;
    if (left >= count) {
        const uint8_t* bytes = Block() + mBlockPosition;
        mBlockPosition += count;
        return bytes;
    }
    // The bytes left move into the carry area right in front of the block,
    // so the value is contiguous once the next block is loaded.
    if (left > 0)
        std::memmove(Block() - left, Block() + mBlockPosition, static_cast<size_t>(left));
    if (!Refill())
        return nullptr;
    if (mBlockFill < count - left) {
        // The next block is too short to complete the value. Setting the flag makes later reads
        // fail too, instead of resuming in the middle of a value.
        mEndOfFile = true;
        return nullptr;
    }
    // For a 4-byte real with 1 byte left, that byte now lies just before the block, 3 come from
    // the new block, and reading goes on at position 3.
    mBlockPosition = count - left;
    return Block() - left;
}

bool ZevC3dFile::ReadByte(uint8_t& value)
{
    const uint8_t* bytes = Fetch(1);
    if (!bytes)
        return false;
    value = bytes[0];
    return true;
}

int ZevC3dFile::ReadChars(char* buffer, int count)
{
    // The buffer must have room for count + 1 bytes, as the NUL is added even when the file ends
    // early. Callers compare the result with count to notice that.
    int read = 0;
    uint8_t byte = 0;
    while (read < count && ReadByte(byte))
        buffer[read++] = static_cast<char>(byte);
    buffer[read] = '\0';
    return read;
}

bool ZevC3dFile::ReadInt16(uint16_t& value)
{
    const uint8_t* bytes = Fetch(2);
    if (!bytes)
        return false;
    // On an Intel host the bytes 01 02 give 0x0102 from a MIPS file and 0x0201 from an Intel or
    // DEC one.
    const bool swap = mFileProcessorType != mHostProcessorType &&
                      (mFileProcessorType == eMips || mHostProcessorType == eMips);
    value = swap ? static_cast<uint16_t>(bytes[1] | (bytes[0] << 8)) : static_cast<uint16_t>(bytes[0] | (bytes[1] << 8));
    return true;
}

bool ZevC3dFile::ReadInt16(int16_t& value)
{
    uint16_t raw = 0;
    if (!ReadInt16(raw))
        return false;
    value = static_cast<int16_t>(raw);
    return true;
}

float ZevC3dFile::ConvertReal(const uint8_t bytes[4], int processorType)
{
    // DEC reals have their own exponent bias and word order, so they are decoded arithmetically.
    // The other two types are IEEE singles that differ in byte order alone; MIPS bytes are
    // reversed first.
    if (processorType == eDec)
        return DecRealValue(bytes);
    uint8_t result[4] = {bytes[0], bytes[1], bytes[2], bytes[3]};
    if (processorType == eMips) {
        result[0] = bytes[3];
        result[1] = bytes[2];
        result[2] = bytes[1];
        result[3] = bytes[0];
    }
    const uint32_t bits = static_cast<uint32_t>(result[0]) | (static_cast<uint32_t>(result[1]) << 8) |
                          (static_cast<uint32_t>(result[2]) << 16) | (static_cast<uint32_t>(result[3]) << 24);
    return C3dFloatFromBits(bits);
}

bool ZevC3dFile::ReadReal(float& value)
{
    const uint8_t* bytes = Fetch(4);
    if (!bytes)
        return false;
    value = ConvertReal(bytes, mFileProcessorType);
    return true;
}

int ZevC3dFile::Skip(int count)
{
    // Walks through the blocks with Refill instead of seeking, so the block number stays right. A
    // result below count means the file ended first; a count of zero or less skips nothing.
    int skipped = 0;
    while (skipped < count) {
        if (mEndOfFile)
            break;
        int left = mBlockFill - mBlockPosition;
        if (left <= 0) {
            if (!Refill())
                break;
            left = mBlockFill;
        }
        const int step = std::min(left, count - skipped);
        mBlockPosition += step;
        skipped += step;
    }
    return skipped;
}

bool ZevC3dFile::SeekBlock(int block, int origin)
{
    if (!mStream || block < 0)
        return false;
    if (block != mCurrentBlock) {
        size_t read = 0;
        // After a full block has been read the stream already stands at the following one, so a
        // seek is saved. A short block rules this out, and other blocks are reached by an absolute
        // seek; block numbers here start at 0.
        if (block == mCurrentBlock + 1 && mBlockFill == kBlockSize && origin == SEEK_SET) {
            read = std::fread(Block(), 1, kBlockSize, mStream);
        } else if (std::fseek(mStream, static_cast<long>(block) * kBlockSize, SEEK_SET) == 0) {
            read = std::fread(Block(), 1, kBlockSize, mStream);
        }
        if (read == 0) {
            // The buffer no longer holds a known block, so its number is dropped and a later seek
            // to any block has to read again.
            mEndOfFile = true;
            mCurrentBlock = -1;
            mBlockFill = 0;
            return false;
        }
        mBlockFill = static_cast<int32_t>(read);
        mCurrentBlock = block;
    }
    // Also reached when the block is already loaded: the seek then just rewinds to its first byte
    // and lifts an earlier end of file.
    mEndOfFile = false;
    mBlockPosition = 0;
    return true;
}

long ZevC3dFile::Tell() const
{
    if (!mStream)
        return -1;
    // With no block loaded the stream's own position is the answer. Otherwise the stream stands
    // behind the loaded block, ahead of the reader, so the position is worked out from the block
    // number and the place in the buffer.
    if (mCurrentBlock < 0)
        return std::ftell(mStream);
    return static_cast<long>(mCurrentBlock) * kBlockSize + mBlockPosition;
}

// ---- header block

int ZevC3dFile::ReadProcessorType(std::FILE* stream)
{
    mStream = stream;
    int byte = -1;
    if (stream && std::fseek(stream, 0, SEEK_END) == 0)
        mFileSize = std::ftell(stream);
    // Offset 515 is the fourth byte of the second 512-byte block, where a parameter section
    // starting there keeps 83 plus the processor type. If it can't be read, byte stays or becomes
    // -1 and the result is -84, which is no type.
    if (stream && std::fseek(stream, 515, SEEK_SET) == 0)
        byte = std::fgetc(stream);
    // The stream was moved behind the buffer's back. Forgetting the block and its fill makes
    // SeekBlock take the absolute seek and really read block 0, not reuse old contents or read on
    // from offset 516.
    mCurrentBlock = -1;
    mBlockFill = 0;
    SeekBlock(0);
    return byte - 83;
}

bool ZevC3dFile::ReadHeaderBlock(std::FILE* stream)
{
    mStream = stream;
    const uint8_t* word = Fetch(2);
    // The key is checked on the raw bytes, since it has to be recognised whatever byte order the
    // file uses. In 0x5002 the upper four bits are the 5 tested here and the lower twelve give
    // parameter block 2.
    if (!word || (word[1] >> 4) != 5)
        return false;
    mParameterBlock = (word[0] | (word[1] << 8)) & 0x0FFF;
    uint16_t values[5] = {};
    for (uint16_t& value : values) {
        if (!ReadInt16(value))
            return false;
    }
    mPointCount = values[0];
    mAnalogPerFrame = values[1];
    mFirstFrame = values[2];
    mLastFrame = values[3];
    mMaxGap = values[4];
    // A last frame before the first would make a count of zero or less out of last - first + 1.
    // Equal numbers are one frame and pass.
    if (mLastFrame < mFirstFrame)
        return false;
    float scale = 0.0f;
    if (!ReadReal(scale))
        return false;
    mStoredScaleFactor = scale;
    // Negative factors are left alone because the sign selects points stored as reals in
    // ReadPoint. Zero, tiny and huge positive factors are replaced, while mStoredScaleFactor keeps
    // what the file said.
    if (scale >= 0.0f && (scale <= 0.001f || scale >= 1000.0f))
        scale = 0.1449f;
    // A NaN fails every comparison, so the range test above lets it through and it needs this test
    // of its own.
    if (!(scale == scale))
        scale = 0.1449f;
    mScaleFactor = scale;
    uint16_t dataStart = 0;
    uint16_t analogSamples = 0;
    float rate = 0.0f;
    if (!ReadInt16(dataStart) || !ReadInt16(analogSamples) || !ReadReal(rate))
        return false;
    mDataStartBlock = dataStart;
    mAnalogSamplesPerFrame = analogSamples;
    mStoredFrameRate = rate;
    // Unlike the scale, a negative rate has no meaning and falls back to 30 with the other
    // unusable ones. The stored rate stays available in mStoredFrameRate.
    mFrameRate = (rate <= 0.001f || rate >= 1000.0f || !(rate == rate)) ? 30.0f : rate;
    uint16_t key = 0;
    uint16_t events = 0;
    if (Skip(274) != 274 || !ReadInt16(key) || !ReadInt16(events))
        return false;
    // The file must hold four bytes for each event counted, even where they run past the header's
    // own block; otherwise the header is refused.
    return Skip(events * 4) == events * 4;
}

void ZevC3dFile::WriteInt16(uint16_t value)
{
    const uint8_t bytes[2] = {static_cast<uint8_t>(value & 0xFF), static_cast<uint8_t>(value >> 8)};
    std::fwrite(bytes, 1, 2, mStream);
}

void ZevC3dFile::EncodeDecReal(float value, uint8_t bytes[4])
{
    bytes[0] = bytes[1] = bytes[2] = bytes[3] = 0;
    // No DEC real holds a NaN; zero, and what lies below the smallest DEC
    // real, are four zero bytes. Past the largest (infinities too) the
    // largest of the value's sign is written.
    if (!(value == value) || value == 0.0f)
        return;
    // The clamp keeps the exponent within its 8 bits; without it a large value would spill into
    // the sign bit.
    const double magnitude = std::min(std::fabs(static_cast<double>(value)), static_cast<double>(kLargestDecReal));
    int exponent = 0;
    // frexp returns a fraction from 0.5 up to but not including 1, which is the DEC normal form,
    // so only the bias has to be added. For -0.25 it gives 0.5 and -1, hence exponent 127 and the
    // bytes 80 BF 00 00.
    const double fraction = std::frexp(magnitude, &exponent);
    const int decExponent = exponent + kDecExponentBias;
    if (decExponent < 1)
        return;
    // A float's mantissa has 24 bits, the hidden one first: exact.
    const uint32_t mantissa = static_cast<uint32_t>(std::ldexp(fraction, 24));
    // The mask 0x7F drops the mantissa's leading bit, which is always 1 after frexp and is put
    // back by DecRealValue.
    const uint32_t high = (value < 0.0f ? 0x8000u : 0u) | (static_cast<uint32_t>(decExponent) << 7) |
                          ((mantissa >> 16) & 0x7Fu);
    bytes[0] = static_cast<uint8_t>(high);
    bytes[1] = static_cast<uint8_t>(high >> 8);
    bytes[2] = static_cast<uint8_t>(mantissa);
    bytes[3] = static_cast<uint8_t>(mantissa >> 8);
}

void ZevC3dFile::WriteReal(float value)
{
    uint8_t bytes[4];
    EncodeDecReal(value, bytes);
    std::fwrite(bytes, 1, 4, mStream);
}

void ZevC3dFile::WriteBytes(uint8_t value, int count)
{
    for (int i = 0; i < count; ++i)
        std::fputc(value, mStream);
}

void ZevC3dFile::Patch(ZevC3dPatch* record, std::FILE* stream, int16_t value)
{
    if (!record || !stream)
        return;
    // The position at the call is remembered and restored at the end, so a field can be patched in
    // the middle of sequential writing. The stream must be seekable.
    const long end = std::ftell(stream);
    record->value = value;
    if (std::fseek(stream, record->offset, SEEK_SET) == 0) {
        mStream = stream;
        WriteInt16(static_cast<uint16_t>(value));
    }
    std::fseek(stream, end, SEEK_SET);
}

bool ZevC3dFile::WriteHeaderBlock(std::FILE* stream)
{
    mStream = stream;
    if (!stream)
        return false;
    // The two patch records are made once and reused when a header is written again; the
    // destructor frees them.
    if (!mWordOnePatch)
        mWordOnePatch = new (ZevMalloc(sizeof(ZevC3dPatch))) ZevC3dPatch();
    if (!mWordNinePatch)
        mWordNinePatch = new (ZevMalloc(sizeof(ZevC3dPatch))) ZevC3dPatch();
    // The offset is taken before the word is written, so it points at the word itself and Patch
    // can overwrite it.
    mWordOnePatch->offset = std::ftell(stream);
    mWordOnePatch->value = 0x5002;
    WriteInt16(0x5002);
    WriteInt16(static_cast<uint16_t>(mPointCount));
    WriteInt16(static_cast<uint16_t>(mAnalogPerFrame));
    WriteInt16(static_cast<uint16_t>(mFirstFrame));
    WriteInt16(static_cast<uint16_t>(mLastFrame));
    WriteInt16(static_cast<uint16_t>(mMaxGap));
    WriteReal(mScaleFactor);
    mWordNinePatch->offset = std::ftell(stream);
    // The word is written as 10 whatever mDataStartBlock holds; the offset kept above lets Patch
    // replace it.
    mWordNinePatch->value = 10;
    WriteInt16(10);
    WriteInt16(static_cast<uint16_t>(mAnalogSamplesPerFrame));
    WriteReal(mFrameRate);
    // The fields come to 302 bytes with these zeros and the two words below, so the header does
    // not fill its 512-byte block by itself.
    WriteBytes(0, 274);
    WriteInt16(12345);
    WriteInt16(0);
    return std::ferror(stream) == 0;
}

// ---- parameter section

bool ZevC3dFile::BeginParameterSection()
{
    // Clears what an earlier walk left; with the flag still set ReadParameter would return
    // nothing.
    mSectionEnded = false;
    mDisagreement = ZevC3dRecordDisagreement();
    const long start = Tell();
    for (uint8_t& byte : mSectionHeader)
        byte = 0;
    for (uint8_t& byte : mSectionHeader) {
        if (!ReadByte(byte))
            return false;
    }
    // The third byte counts the section's blocks, this header included: a section at offset 512
    // with 3 blocks of 512 bytes ends at 2048. An end of 0 stands for unknown and switches off the
    // checks against it.
    mSectionEnd = mSectionHeader[2] > 0 && start >= 0 ? start + static_cast<long>(mSectionHeader[2]) * kBlockSize : 0;
    return true;
}

bool ZevC3dFile::IsParameterSectionHeader() const
{
    // The first two bytes are reserved: writers put 1 and the key 0x50
    // there, or leave both 0.
    return (mSectionHeader[1] == 0x50 || mSectionHeader[1] == 0) && GetSectionProcessorType() != 0;
}

int ZevC3dFile::GetSectionProcessorType() const
{
    // The byte holds 83 plus the type, so 85 gives 2. Anything outside the known types becomes 0,
    // which IsParameterSectionHeader takes as no section.
    const int type = mSectionHeader[3] - 83;
    return type >= eIntel && type <= eMips ? type : 0;
}

void ZevC3dFile::NoteDisagreement(const ZevC3dParameter& record, ZevC3dRecordDisagreement::Kind kind)
{
    // Later disagreements are counted but don't overwrite the first. Callers test for a count of 1
    // afterwards to add details to that first one only.
    if (mDisagreement.count++ > 0)
        return;
    mDisagreement.kind = kind;
    mDisagreement.groupNumber = record.groupNumber;
    std::memcpy(mDisagreement.name, record.name, sizeof(mDisagreement.name));
}

bool ZevC3dFile::ReadBounded(uint8_t* target, int count, int& remaining)
{
    // The bytes are taken one at a time so that remaining stays exact when the bound or the file
    // ends midway. Both cases answer false; mEndOfFile tells them apart. Without a target the
    // bytes are just passed over.
    for (int i = 0; i < count; ++i) {
        uint8_t byte = 0;
        if (remaining <= 0 || !ReadByte(byte))
            return false;
        --remaining;
        if (target)
            target[i] = byte;
    }
    return true;
}

// needed counts the bytes the value's own fields declare (type, dimension
// count, dimensions, data); cut is set when the bound ends them early.
bool ZevC3dFile::ReadValue(ZevC3dValue& value, int& remaining, int64_t& needed, bool& cut)
{
    uint8_t typeByte = 0;
    if (remaining <= 0 || !ReadBounded(&typeByte, 1, remaining))
        return true;
    needed += 1;
    if (typeByte == 0)
        return true;
    uint32_t type = 0;
    switch (typeByte) {
    case 255: type = ZevC3dValue::eText; break;
    case 1: type = ZevC3dValue::eByte; break;
    case 2: type = ZevC3dValue::eInt16; break;
    case 4: type = ZevC3dValue::eReal; break;
    default: type = 0; break;
    }
    uint8_t count = 0;
    needed += 1;
    if (!ReadBounded(&count, 1, remaining)) {
        cut = true;
        return true;
    }
    int32_t dimensions[256] = {};
    int dimensionCount = count;
    // A dimension count of 0 is a single value, held as one dimension of 1 so that the rest of the
    // code needs no special case. WriteValue turns it back into 0.
    if (count == 0) {
        dimensions[0] = 1;
        dimensionCount = 1;
    } else {
        needed += count;
        for (int i = 0; i < count; ++i) {
            uint8_t dimension = 0;
            if (!ReadBounded(&dimension, 1, remaining)) {
                cut = true;
                return true;
            }
            // The order is reversed, as the file puts the fastest-running dimension first. Text
            // stored with dimensions 4, 20 becomes {20, 4}: 20 rows of 4 characters.
            dimensions[count - 1 - i] = dimension;
        }
    }
    int64_t elements = 1;
    // Stops multiplying once the limit is passed; with up to 255 dimensions of up to 255 the
    // product would otherwise overflow.
    for (int i = 0; i < dimensionCount && elements <= kC3dLargestValueBytes; ++i)
        elements *= dimensions[i];
    const int size = static_cast<int>(type & 0xFu);
    needed += elements * size;
    // Nothing is allocated for such a value. Marking it cut makes the caller report the record and
    // find the next one by its offset.
    if (elements * size > kC3dLargestValueBytes) {
        value.type = type;
        cut = true;
        return true;
    }
    value.Allocate(type, dimensions, dimensionCount);
    uint8_t* data = static_cast<uint8_t*>(value.data);
    if (elements * size > remaining)
        cut = true;
    for (int64_t e = 0; e < elements && data && remaining > 0; ++e) {
        uint8_t* element = data + e * size;
        if (type == ZevC3dValue::eInt16) {
            // An element that straddles the bound is not read: taking its bytes would run into the
            // next record.
            if (remaining < 2)
                break;
            uint16_t word = 0;
            // False is returned only when the file ends inside a word or real. A value ended by
            // the record's bound answers true with cut set, so the record is kept.
            if (!ReadInt16(word))
                return false;
            remaining -= 2;
            std::memcpy(element, &word, sizeof(word));
        } else if (type == ZevC3dValue::eReal) {
            if (remaining < 4)
                break;
            float real = 0.0f;
            if (!ReadReal(real))
                return false;
            remaining -= 4;
            std::memcpy(element, &real, sizeof(real));
        } else if (!ReadBounded(element, size, remaining)) {
            break;
        }
    }
    return true;
}

ZevC3dParameter* ZevC3dFile::ReadParameter()
{
    if (mSectionEnded)
        return nullptr;
    uint8_t header[2] = {};
    const long start = Tell();
    if (!ReadByte(header[0]) || !ReadByte(header[1]))
        return nullptr;
    if (header[0] == 0 || header[1] == 0) {
        // The section ends with both bytes 0; one of them alone is a
        // damaged record, and the records behind it are not read.
        if (header[0] != header[1]) {
            ZevC3dParameter ending;
            ending.groupNumber = static_cast<int8_t>(header[1]);
            NoteDisagreement(ending, ZevC3dRecordDisagreement::eHalfEnd);
            if (mDisagreement.count == 1) {
                mDisagreement.start = start;
                mDisagreement.nameLength = static_cast<int8_t>(header[0]);
            }
        }
        mSectionEnded = true;
        return nullptr;
    }
    ZevC3dParameter* record = new (ZevMalloc(sizeof(ZevC3dParameter))) ZevC3dParameter();
    // The sign of the name length is the lock flag and its magnitude the length, so 0xFC is a
    // locked name of 4 characters. The second byte is negative for a group and positive for a
    // parameter of that group.
    const int nameLength = std::abs(static_cast<int8_t>(header[0]));
    record->locked = static_cast<int8_t>(header[0]) < 0 ? 1 : 0;
    record->groupNumber = static_cast<int8_t>(header[1]);
    // The file ending inside a record ends the section; that is noted, as
    // the records the file would have held after it are lost.
    auto endedInside = [&]() -> ZevC3dParameter* {
        NoteDisagreement(*record, ZevC3dRecordDisagreement::eFileEnd);
        if (mDisagreement.count == 1)
            mDisagreement.start = start;
        ReleaseParameter(record);
        mSectionEnded = true;
        return nullptr;
    };
    // -128 is a locked name of 128 characters: the field holds it and its NUL.
    uint16_t offset = 0;
    if (ReadChars(record->name, nameLength) != nameLength || !ReadInt16(offset))
        return endedInside();

    // The offset counts from its own field, so its two bytes come off. An unlocked or locked int16
    // scalar without a description has offset 7: type, dimension count, 2 data bytes and
    // description length make the 5 left here.
    int remaining = static_cast<int>(offset) - 2;
    const bool markedLast = offset < 2;
    if (markedLast) {
        // The last record of the section: read it without a bound of its own.
        remaining = 0xFFFF;
        mSectionEnded = true;
    }
    const int offsetBytes = remaining;
    // The bytes the record's own fields take behind the next offset field;
    // a description length byte the offset leaves no room for is no loss.
    int64_t needed = 0;
    bool cut = false;
    if (record->groupNumber >= 0) {
        // Group records have no value; their description follows the offset directly.
        record->value = new (ZevMalloc(sizeof(ZevC3dValue))) ZevC3dValue();
        record->ownership |= ZevC3dParameter::eOwnsValue;
        if (!ReadValue(*record->value, remaining, needed, cut))
            return endedInside();
    }
    // Remembered apart from cut, which a shortened description may still set. After a cut value
    // the true length of the description is unknown, so needed is only a lower bound and is
    // reported as such.
    bool valueCut = cut;
    uint8_t descriptionLength = 0;
    if (!cut && remaining <= 0) {
        // No room for the description length the record ends with.
        needed += 1;
        cut = valueCut = true;
    } else if (remaining > 0 && ReadBounded(&descriptionLength, 1, remaining)) {
        if (!cut)
            needed += 1 + descriptionLength;
        record->description = static_cast<char*>(ZevMalloc(static_cast<size_t>(descriptionLength) + 1));
        record->ownership |= ZevC3dParameter::eOwnsDescription;
        int read = 0;
        while (read < descriptionLength && ReadBounded(reinterpret_cast<uint8_t*>(record->description + read), 1, remaining))
            ++read;
        record->description[read] = '\0';
        if (read < descriptionLength)
            cut = true;
    }
    // The flag is set by a read that failed, not by reaching the last byte, so a record that ends
    // exactly with the file does not come here.
    if (mEndOfFile) {
        // What the record holds is kept; nothing follows it.
        NoteDisagreement(*record, ZevC3dRecordDisagreement::eFileEnd);
        if (mDisagreement.count == 1)
            mDisagreement.start = start;
        mSectionEnded = true;
        return record;
    }
    if (markedLast) {
        // The last record has no length of its own to disagree with: it
        // must end inside the section's blocks, and no record may follow
        // it. The section still ends there, as the mark asks.
        const long end = Tell();
        uint8_t next[2] = {};
        // The two bytes are looked at only if they lie inside the section, as whatever follows its
        // blocks is not a record. Reading them moves the position, which does no harm because the
        // walk has ended.
        const bool inside = mSectionEnd <= 0 || end + 2 <= mSectionEnd;
        if (inside && ReadByte(next[0]) && ReadByte(next[1]) && next[0] != 0 && next[1] != 0) {
            NoteDisagreement(*record, ZevC3dRecordDisagreement::eNotLast);
            if (mDisagreement.count == 1)
                mDisagreement.start = start;
        } else if (mSectionEnd > 0 && end > mSectionEnd) {
            NoteDisagreement(*record, ZevC3dRecordDisagreement::ePastSection);
            if (mDisagreement.count == 1) {
                mDisagreement.end = end;
                mDisagreement.sectionEnd = mSectionEnd;
            }
        }
    } else if (cut || needed != offsetBytes) {
        // Both directions count: an offset of 9 on a record that needs 7 leaves 2 unused bytes,
        // and a smaller one cuts its contents.
        NoteDisagreement(*record, ZevC3dRecordDisagreement::eLengths);
        if (mDisagreement.count == 1) {
            mDisagreement.contentBytes = static_cast<long>(std::min<int64_t>(needed, INT32_MAX));
            mDisagreement.atLeast = valueCut;
            mDisagreement.offsetBytes = offsetBytes;
        }
    }
    // The offset, not the contents, decides where the next record starts, so unused bytes are
    // passed over. If the file ends among them there is no next record to read.
    if (!markedLast && remaining > 0 && Skip(remaining) != remaining)
        mSectionEnded = true;
    return record;
}

void ZevC3dFile::ReleaseParameter(ZevC3dParameter* record)
{
    if (!record)
        return;
    // Counterpart of the placement new in ReadParameter: records it returns belong to the caller
    // and must be given back here, not deleted.
    record->~ZevC3dParameter();
    ZevFree(record);
}

void ZevC3dFile::WriteDescription(const char* description)
{
    // The length is stored in one byte, so longer text is cut at 255 bytes; a null description is
    // written as length 0.
    const size_t length = description ? std::min<size_t>(std::strlen(description), 255) : 0;
    std::fputc(static_cast<int>(length), mStream);
    if (length)
        std::fwrite(description, 1, length, mStream);
}

void ZevC3dFile::WriteValue(const ZevC3dValue& value)
{
    uint8_t typeByte = 0;
    if (value.type == ZevC3dValue::eText)
        typeByte = 255;
    else if (value.type == ZevC3dValue::eReal)
        typeByte = 4;
    else if ((value.type & 0xFu) == 2)
        typeByte = 2;
    else if ((value.type & 0xFu) == 1)
        typeByte = 1;
    std::fputc(typeByte, mStream);
    if (value.dimensionCount == 1 && value.dimensions && value.dimensions[0] == 1) {
        std::fputc(0, mStream);
    } else {
        std::fputc(value.dimensionCount, mStream);
        // Written last to first, undoing the reversal made in ReadValue. Each dimension takes one
        // byte and so must not exceed 255.
        for (int i = value.dimensionCount - 1; i >= 0; --i)
            std::fputc(value.dimensions[i], mStream);
    }
    const int64_t elements = value.GetElementCount();
    const uint8_t* data = static_cast<const uint8_t*>(value.data);
    for (int64_t e = 0; e < elements && data; ++e) {
        if (value.type == ZevC3dValue::eReal) {
            float real;
            std::memcpy(&real, data + e * 4, sizeof(real));
            WriteReal(real);
        } else if ((value.type & 0xFu) == 2) {
            uint16_t word;
            std::memcpy(&word, data + e * 2, sizeof(word));
            WriteInt16(word);
        } else {
            std::fwrite(data + e * (value.type & 0xFu), 1, value.type & 0xFu, mStream);
        }
    }
}

void ZevC3dFile::WriteParameter(const ZevC3dParameter& record)
{
    const int nameLength = static_cast<int>(strnlen(record.name, kMaxNameLength));
    // For a locked record the negated length is stored as a byte: 4 becomes 0xFC. The name must
    // not be empty nor the group 0, because ReadParameter takes a zero in either byte as the
    // section's end.
    std::fputc(record.locked ? -nameLength & 0xFF : nameLength, mStream);
    std::fputc(static_cast<uint8_t>(record.groupNumber), mStream);
    std::fwrite(record.name, 1, static_cast<size_t>(nameLength), mStream);
    const long offsetField = std::ftell(mStream);
    // Holds the place of the offset, which is known only after the value and description are
    // written and is then filled in below.
    WriteInt16(0);
    if (record.groupNumber >= 0 && record.value)
        WriteValue(*record.value);
    WriteDescription(record.description);
    const long end = std::ftell(mStream);
    std::fseek(mStream, offsetField, SEEK_SET);
    // Measured from the offset field itself, as ReadParameter expects. It has 16 bits, so a
    // record's contents must stay below 64 KB.
    WriteInt16(static_cast<uint16_t>(end - offsetField));
    std::fseek(mStream, end, SEEK_SET);
}

namespace {

void NameC3dRecord(ZevC3dParameter& record, const char* name, int group)
{
    std::strncpy(record.name, name, ZevC3dFile::kMaxNameLength);
    record.groupNumber = static_cast<int8_t>(group);
}

} // namespace

void ZevC3dFile::WritePointGroup()
{
    std::fputc(1, mStream);
    std::fputc(0x50, mStream);
    // The offset of the section's block count is kept because the final size is not known yet; 1
    // is written for now.
    mParameterBlockCountOffset = std::ftell(mStream);
    std::fputc(1, mStream);
    // This is 83 plus 2, the processor type that matches the DEC reals WriteReal produces.
    std::fputc(85, mStream);

    ZevC3dParameter group;
    // A group record carries the negated number of the group, so the parameters below belong to it
    // through group number 1.
    NameC3dRecord(group, "POINT", -1);
    WriteParameter(group);

    const int32_t scalar[1] = {1};
    auto writeInt16 = [&](const char* name, int value) -> long {
        ZevC3dParameter record;
        NameC3dRecord(record, name, 1);
        ZevC3dValue data;
        data.Allocate(ZevC3dValue::eInt16, scalar, 1);
        data.SetFromInt64(value);
        record.value = &data;
        // The value sits behind name length, group, name, offset, type and
        // dimension count.
        const long valueOffset = std::ftell(mStream) + 2 + static_cast<long>(std::strlen(record.name)) + 4;
        WriteParameter(record);
        // The value lives on this stack frame; taking it out of the record keeps no pointer to it
        // when both are destroyed.
        record.value = nullptr;
        return valueOffset;
    };
    auto writeReal = [&](const char* name, float value) {
        ZevC3dParameter record;
        NameC3dRecord(record, name, 1);
        ZevC3dValue data;
        data.Allocate(ZevC3dValue::eReal, scalar, 1);
        data.SetFromDouble(value);
        record.value = &data;
        WriteParameter(record);
        record.value = nullptr;
    };
    auto writeText = [&](const char* name, const char* text) {
        ZevC3dParameter record;
        NameC3dRecord(record, name, 1);
        const int32_t length[1] = {static_cast<int32_t>(std::strlen(text))};
        ZevC3dValue data;
        data.Allocate(ZevC3dValue::eText, length, 1);
        data.SetText(text, length[0]);
        record.value = &data;
        WriteParameter(record);
        record.value = nullptr;
    };
    writeInt16("USED", mPointCount);
    writeInt16("FRAMES", mLastFrame - mFirstFrame + 1);
    mDataStartValueOffset = writeInt16("DATA_START", mDataStartBlock);
    writeReal("SCALE", mScaleFactor);
    writeReal("RATE", mFrameRate);
    writeText("X_SCREEN", "+X");
    writeText("Y_SCREEN", "+Z");
    // No end mark is written here, so more records can follow in the same section.
    writeText("UNITS", "mm  ");
}

// ---- points

bool ZevC3dFile::ReadPoint(ZevC3dPoint& point, float scale, int bytesToSkip, double unit)
{
    // The sign of the scale picks the form: 8 bytes of integers per point, or 16 bytes of reals
    // for a negative one, whose magnitude is not applied to the coordinates.
    if (scale >= 0.0f) {
        int16_t coordinates[3] = {};
        uint16_t last = 0;
        if (!ReadInt16(coordinates[0]) || !ReadInt16(coordinates[1]) || !ReadInt16(coordinates[2]) ||
            !ReadInt16(last))
            return false;
        point.x = coordinates[0] * static_cast<double>(scale) * unit;
        point.y = coordinates[1] * static_cast<double>(scale) * unit;
        point.z = coordinates[2] * static_cast<double>(scale) * unit;
        const int residual = last & 0xFF;
        const int camera = last >> 8;
        point.residual = residual * unit;
        point.cameraMask = camera & 0x3F;
        // The top bit of the last word marks a point that was not seen.
        point.valid = (camera & 0x80) ? 0 : 1;
    } else {
        float values[4] = {};
        for (float& value : values) {
            if (!ReadReal(value))
                return false;
        }
        point.x = values[0] * unit;
        point.y = values[1] * unit;
        point.z = values[2] * unit;
        point.residual = 0.0;
        point.cameraMask = 0;
        const double w = values[3];
        // Converting a NaN or too large a real to an integer is undefined, so these become 0. A
        // fourth value of -1 converts to all bits set, including 0x8000, and so marks the point
        // invalid.
        const int32_t word = (w == w && std::fabs(w) < 2147483647.0) ? static_cast<int32_t>(w) : 0;
        point.valid = (word & 0x8000) ? 0 : 1;
    }
    // Passes over bytes stored behind the point. The call fails if the file ends among them, even
    // though the point itself has been filled in.
    return bytesToSkip <= 0 || Skip(bytesToSkip) == bytesToSkip;
}

void ZevC3dFile::WritePoint(const ZevC3dPoint& point, float scale, const double xyz[3], double unit)
{
    if (scale < 0.0f) {
        for (int i = 0; i < 3; ++i)
            WriteReal(static_cast<float>(xyz[i] / unit));
        WriteReal(point.valid ? 0.0f : -1.0f);
        return;
    }
    // Inverse of the integer branch of ReadPoint: with scale 0.1 and unit 0.1 a coordinate of
    // 12.34 is stored as 1234. The product must not be 0, and coordinates beyond 32767 steps are
    // held at the limit.
    const double q = static_cast<double>(scale) * unit;
    for (int i = 0; i < 3; ++i)
        WriteInt16(static_cast<uint16_t>(C3dSaturatingInt16(xyz[i] / q)));
    std::fputc(0, mStream);
    // The second byte is the upper half of the word, so 128 reads back as 0x8000, the invalid
    // mark.
    std::fputc(point.valid ? 0 : 128, mStream);
}
