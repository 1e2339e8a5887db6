/*
 * Writes and reads geometry cache data files as nested IFF groups, through a stream object that
 * holds either the 32-bit or the 64-bit form. A writer calls Open, then WriteHeader, then for each
 * time BeginBlock, WriteTime, a name and an array per channel, and EndBlock. A reader gets the
 * header checked by Open, enters a block with FindNextBlock or SeekBlock, finds a channel, asks
 * ReadSize for the count and then reads the array. Reading goes forward only, and going back means
 * reopening the file. Reads share two flags: mInBlock for a block still entered, and mLost for a
 * stream whose position is unknown.
 */
#include "scene/formats/cache/cache_file_iff_io.h"

#include "scene/core/zev_alloc.h"
#include "scene/formats/iff/iff_engine.h"
#include "scene/formats/iff/iff_error.h"

#include <cstdio>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

const awIffTag& CacheTag(ZevCacheChunk which) { return awIffCacheTag(which); }

// Reverses the bytes of each word. Input and output may be the same buffer, because each step
// loads its bytes before it stores them at the same offset, but they must not overlap in any other
// way.
template <typename Word, Word (*Swap)(Word)>
void SwapWords(unsigned char* out, const unsigned char* in, uint32_t scalars)
{
    uint32_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes a step: the swap of every sample read is otherwise a
    // fifth of reading a frame. Bytes swap inside 16-bit lanes, then the
    // lanes reverse inside each word.
    constexpr int kLaneOrder = sizeof(Word) == 8 ? 0x1B : 0xB1;
    // Four 32-bit or two 64-bit words fit one step, and the lane order has to match: 0xB1 swaps
    // neighbouring lanes, 0x1B reverses all four lanes of a half.
    constexpr uint32_t kWordsPerStep = 16 / sizeof(Word);
    // The sum cannot wrap: both array paths stay below 2^31 bytes, so there are fewer than 2^29
    // scalars.
    for (; i + kWordsPerStep <= scalars; i += kWordsPerStep) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + size_t(i) * sizeof(Word)));
        // For a 32-bit word with bytes 01 02 03 04 this gives 02 01 04 03, and the lane shuffle
        // below then gives 04 03 02 01.
        block = _mm_or_si128(_mm_slli_epi16(block, 8), _mm_srli_epi16(block, 8));
        block = _mm_shufflehi_epi16(_mm_shufflelo_epi16(block, kLaneOrder), kLaneOrder);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + size_t(i) * sizeof(Word)), block);
    }
#endif
    // Takes what the wide steps left over, such as the last 2 of 10 floats, or everything without
    // SSE2. The memcpy calls allow for buffers that are not aligned to the word size.
    for (; i < scalars; ++i) {
        Word word;
        std::memcpy(&word, in + size_t(i) * sizeof(Word), sizeof(Word));
        word = Swap(word);
        std::memcpy(out + size_t(i) * sizeof(Word), &word, sizeof(Word));
    }
}

// Wrapped in functions because a compiler builtin has no address and so cannot be a template
// argument itself.
uint32_t SwapWord32(uint32_t word) { return __builtin_bswap32(word); }
uint64_t SwapWord64(uint64_t word) { return __builtin_bswap64(word); }

// Every scalar byte-reversed: the files are big-endian, this machine is not.
void StoreBigEndian(void* dest, const void* source, uint32_t scalars, int scalarBytes)
{
    auto* out = static_cast<unsigned char*>(dest);
    const auto* in = static_cast<const unsigned char*>(source);
    // The same swap serves both directions, since reversing the bytes twice restores them. Any
    // scalar size other than 8 is handled as 4.
    if (scalarBytes == 8)
        SwapWords<uint64_t, SwapWord64>(out, in, scalars);
    else
        SwapWords<uint32_t, SwapWord32>(out, in, scalars);
}

void PutBigInt32(unsigned char* at, int32_t value)
{
    // Shifting the unsigned form keeps negative values well defined: -2 is stored as FF FF FF FE.
    const uint32_t bits = uint32_t(value);
    at[0] = uint8_t(bits >> 24);
    at[1] = uint8_t(bits >> 16);
    at[2] = uint8_t(bits >> 8);
    at[3] = uint8_t(bits);
}

int32_t GetBigInt32(const unsigned char* at)
{
    // Each byte is widened to unsigned before the shift, as a first byte of 0x80 or more would
    // overflow a signed int.
    return int32_t((uint32_t(at[0]) << 24) | (uint32_t(at[1]) << 16) | (uint32_t(at[2]) << 8) | uint32_t(at[3]));
}

// 0 when the file has no usable first four bytes.
bool FileStartsWithNarrowGroup(const char* path)
{
    std::FILE* file = std::fopen(path, "rb");
    if (!file)
        return false;
    char head[4] = {0, 0, 0, 0};
    const size_t got = std::fread(head, 1, 4, file);
    std::fclose(file);
    // A file shorter than four bytes counts as not narrow, just like one that cannot be opened, so
    // Open then takes the 64-bit form.
    return got == 4 && std::memcmp(head, "FOR4", 4) == 0;
}

} // namespace

// For any other format mFile stays null until Open has looked at a file, which is why the methods
// here test it before use.
awCacheFileIffIO::awCacheFileIffIO(int32_t mode, const CacheWideString& format) : awCacheFileIO(mode), mFormat(format)
{
    if (mFormat == CacheWideString(u"mcc"))
        mFile = new awIffFile4();
    else if (mFormat == CacheWideString(u"mcx"))
        mFile = new awIffFile8();
}

awCacheFileIffIO::~awCacheFileIffIO()
{
    Close();
    delete mFile;
}

// The cast of a null mFile gives null, so the answer is also false while no form has been chosen.
bool awCacheFileIffIO::IsWide() const { return dynamic_cast<awIffFile8*>(mFile) != nullptr; }

bool awCacheFileIffIO::Open(const CacheWideString& path)
{
    if (path.IsEmpty())
        return false;
    // Ends any earlier file first, then clears mLost, as a freshly opened stream has a known
    // position again.
    Close();
    mLost = false;
    mPath = path;
    CacheWideString narrow(path);
    const char* name = narrow.Utf8Text();
    // The form is chosen once. A later Open on the same object keeps it, whatever that file starts
    // with.
    if (!mFile) {
        if (FileStartsWithNarrowGroup(name))
            mFile = new awIffFile4();
        else
            mFile = new awIffFile8();
    }
    const char* mode = mMode == kWrite ? "w" : mMode == kAppend ? "r+" : "r";
    if (!mFile->Open(name, mode, 0, 0) || !mFile->IsOpen())
        return false;
    // New blocks go behind those already in the file. The header is not read in this mode, so the
    // version and the times keep their earlier values.
    if (mMode == kAppend) {
        mFile->Seek(0, SEEK_END);
        return true;
    }
    if (mMode == kWrite)
        return true;
    return ReadHeader();
}

void awCacheFileIffIO::Close()
{
    // An entered block belongs to the stream being closed. Left set, the flag would make the next
    // FindNextBlock leave a group it never entered. The stream object itself is kept for
    // reopening.
    mInBlock = false;
    if (mFile && mFile->IsOpen())
        mFile->Close();
}

// Turns false as soon as the stream is lost, which stops the read methods. The write methods ask
// mFile directly instead.
bool awCacheFileIffIO::IsOpen() { return mFile && mFile->IsOpen() && !mLost; }

bool awCacheFileIffIO::Rewind()
{
    // Asks the stream rather than IsOpen(), so a lost stream can still be recovered by reopening
    // it.
    if (!mFile || !mFile->IsOpen())
        return false;
    Close();
    // Open assigns its argument to mPath, so it is handed a copy instead of a reference to that
    // same member.
    return Open(CacheWideString(mPath));
}

CacheWideString awCacheFileIffIO::Extension()
{
    return mFormat == CacheWideString(u"mcx") ? CacheWideString(u"mcx") : CacheWideString(u"mc");
}

// On kChunk the header is only looked at, and the caller must finish the chunk with SkipCurrent,
// directly or through ReadChunkText. Otherwise the next call meets the same chunk again.
awCacheFileIffIO::Item awCacheFileIffIO::NextChunk(awIffTag& tag, int32_t& size)
{
    if (mLost)
        return Item::kEnd;
    const int status = mFile->ReadChunkHeader(&tag, &size);
    if (status == kFlPlainChunk)
        return Item::kChunk;
    if (status == kFlGroupHeader) {
        // Entering a group and leaving it at once passes over its whole content.
        if (mFile->EnterGroup(nullptr, nullptr) != 0 || mFile->LeaveGroup() != 0)
            return Item::kEnd;
        return Item::kGroupSkipped;
    }
    return Item::kEnd;
}

void awCacheFileIffIO::SkipCurrent()
{
    if (mFile->SkipChunk() != 0)
        mLost = true;
}

// Finishes the chunk on success and on failure alike. A size of 0 gives an empty text and still
// counts as success.
bool awCacheFileIffIO::ReadChunkText(int32_t size, CacheWideString& text)
{
    std::string bytes;
    if (size > 0) {
        const auto* data = static_cast<const char*>(mFile->ReadChunkData(size));
        if (!data) {
            SkipCurrent();
            return false;
        }
        size_t length = 0;
        // Stops at a zero byte or line end, and at the chunk's end for text without either: the
        // four bytes of "2.0" with its zero give "2.0".
        while (length < size_t(size) && data[length] != '\0' && data[length] != '\n' && data[length] != '\r')
            ++length;
        // Copied before the skip, since the data lies in the stream's own chunk block.
        bytes.assign(data, length);
    }
    SkipCurrent();
    text = CacheWideString(bytes.c_str(), CacheWideString::kUtf8);
    return true;
}

bool awCacheFileIffIO::ReadHeader()
{
    if (mMode == kWrite || !IsOpen())
        return false;
    awIffTag groupTag;
    awIffTag type;
    if (mFile->EnterGroup(&groupTag, &type) != 0)
        return false;
    if (type != CacheTag(ZevCacheChunk::Cach)) {
        mFile->LeaveGroup();
        return false;
    }
    awIffTag tag;
    int32_t size = 0;
    Item item = NextChunk(tag, size);
    mVersion = CacheWideString();
    // The first item stands in the version's place. One with another tag is passed over and the
    // version stays empty, but the two times must follow directly after it, start before end.
    if (item == Item::kChunk && tag == CacheTag(ZevCacheChunk::Vrsn)) {
        if (!ReadChunkText(size, mVersion))
            return false;
    } else if (item == Item::kChunk) {
        SkipCurrent();
    } else if (item == Item::kEnd) {
        return false;
    }
    int32_t times[2] = {0, 0};
    const ZevCacheChunk tags[2] = {ZevCacheChunk::Stim, ZevCacheChunk::Etim};
    for (int i = 0; i < 2; ++i) {
        if (!ReadIntChunk(CacheTag(tags[i]), times[i]))
            return false;
    }
    // Stored only once both were read, so a header that fails earlier leaves the old times in
    // place.
    mStartTime = times[0];
    mEndTime = times[1];
    return mFile->LeaveGroup() == 0 && !mLost;
}

bool awCacheFileIffIO::WriteHeader(const CacheWideString& version, int32_t start, int32_t end)
{
    if (!mFile)
        return false;
    bool ok = BeginGroup(CacheTag(ZevCacheChunk::Cach));
    ok = ok && WriteTextChunk(CacheTag(ZevCacheChunk::Vrsn), version);
    ok = ok && WriteIntChunk(CacheTag(ZevCacheChunk::Stim), start);
    ok = ok && WriteIntChunk(CacheTag(ZevCacheChunk::Etim), end);
    // EndGroup comes first so that a failed chunk cannot keep it from running.
    return EndGroup() && ok;
}

bool awCacheFileIffIO::BeginGroup(awIffTag type)
{
    // Taking the group tag from the stream lets the same code write both forms.
    return mFile && mFile->IsOpen() && mFile->BeginGroup(mFile->GroupTag(0), type) == 0;
}

bool awCacheFileIffIO::EndGroup() { return mFile && mFile->IsOpen() && mFile->EndGroup() == 0; }

void awCacheFileIffIO::BeginBlock() { BeginGroup(CacheTag(ZevCacheChunk::Mych)); }

void awCacheFileIffIO::EndBlock() { EndGroup(); }

// Leaves the group only if one was entered. Callers check the stream first, as mFile is used here
// without a test.
void awCacheFileIffIO::LeaveBlock()
{
    if (mInBlock) {
        mFile->LeaveGroup();
        mInBlock = false;
    }
}

bool awCacheFileIffIO::FindNextBlock()
{
    if (!IsOpen())
        return false;
    // Without this the search would look for groups inside the current block instead of behind it.
    LeaveBlock();
    for (;;) {
        awIffTag groupTag;
        awIffTag type;
        if (mFile->EnterGroup(&groupTag, &type) != 0)
            return false;
        if (type == CacheTag(ZevCacheChunk::Mych)) {
            mInBlock = true;
            return true;
        }
        // Groups of another type, such as a second header, are passed over.
        if (mFile->LeaveGroup() != 0)
            return false;
    }
}

void awCacheFileIffIO::EndBlockRead()
{
    if (IsOpen())
        LeaveBlock();
}

bool awCacheFileIffIO::WriteTime(int32_t time)
{
    return mFile && WriteIntChunk(CacheTag(ZevCacheChunk::Time), time);
}

// The time must be the next item in the block, so call this right after entering it, before any
// channel is read.
bool awCacheFileIffIO::ReadTime(int32_t& time)
{
    return IsOpen() && ReadIntChunk(CacheTag(ZevCacheChunk::Time), time);
}

// Searches forward and relies on blocks in ascending time. With blocks at 0, 250 and 500 and the
// stream behind the last, a search for 250 finds no block, rewinds, passes 0 and stops in 250. On
// success the stream stands behind the time, ready for FindChannel.
bool awCacheFileIffIO::SeekBlock(int32_t time, int32_t& found)
{
    bool mayRewind = true;
    for (;;) {
        if (!FindNextBlock()) {
            if (!mayRewind || !Rewind())
                return false;
            mayRewind = false;
            continue;
        }
        int32_t blockTime = 0;
        if (!ReadTime(blockTime))
            return false;
        if (blockTime == time) {
            found = blockTime;
            return true;
        }
        // A later block means the wanted one lies behind the stream or does not exist. One rewind
        // settles which, and a second would loop forever.
        if (blockTime > time) {
            if (!mayRewind || !Rewind())
                return false;
            mayRewind = false;
            continue;
        }
        // Having passed an earlier block, the search has nothing to gain from a rewind.
        mayRewind = false;
        EndBlockRead();
    }
}

// Returns 0 for a real empty array as well as for every failure. The data chunk's header stays
// pending, so the matching array read can follow directly.
uint32_t awCacheFileIffIO::ReadSize()
{
    int32_t count = 0;
    if (!IsOpen() || !ReadIntChunk(CacheTag(ZevCacheChunk::Size), count) || mLost)
        return 0;
    // Look at the data chunk without consuming it: a count it cannot hold
    // is refused here, before anyone sizes a buffer by it.
    awIffTag tag;
    int32_t size = 0;
    if (mFile->ReadChunkHeader(&tag, &size) != kFlPlainChunk)
        return 0;
    const struct {
        ZevCacheChunk chunk;
        int bytes;
    } kinds[] = {{ZevCacheChunk::Dbla, 8}, {ZevCacheChunk::Dvca, 24}, {ZevCacheChunk::Inta, 4},
                 {ZevCacheChunk::Fbca, 4}, {ZevCacheChunk::Fvca, 12}};
    for (const auto& kind : kinds) {
        // Compared in 64 bits: 10 float vectors need exactly 120 bytes, and a stored count of -1
        // becomes 4294967295, whose product no 32-bit size can equal.
        if (tag == CacheTag(kind.chunk))
            return uint64_t(uint32_t(count)) * uint64_t(kind.bytes) == uint64_t(size) ? uint32_t(count) : 0;
    }
    return 0;
}

// Writes the count chunk and then the data chunk, both even for an empty array, which is the pair
// ReadSize and ReadArray expect.
bool awCacheFileIffIO::WriteArray(uint32_t count, int elementBytes, int scalarBytes, awIffTag tag, const void* data)
{
    if (!mFile || !mFile->IsOpen())
        return false;
    const uint64_t bytes = uint64_t(count) * uint64_t(elementBytes);
    // Tested before anything is written, so a refused array leaves no lone count in the file. For
    // 24-byte vectors the limit is 89478482 elements.
    if (bytes > uint64_t(kMaxChunkBytes) || (count > 0 && !data))
        return false;
    if (!WriteIntChunk(CacheTag(ZevCacheChunk::Size), int32_t(count)))
        return false;
    // Swapping happens in a copy to leave the caller's data untouched. An empty array still asks
    // for one byte, as a null result for size 0 would look like a failure.
    void* copy = ZevMalloc(bytes > 0 ? size_t(bytes) : 1);
    if (!copy)
        return false;
    StoreBigEndian(copy, data, uint32_t(bytes / uint64_t(scalarBytes)), scalarBytes);
    const bool written = mFile->WriteChunk(tag, int32_t(bytes), copy) == 0;
    ZevFree(copy);
    return written;
}

// Expects the count chunk to be consumed already, normally by ReadSize, and the count to match the
// chunk exactly. A chunk that does not fit is skipped, so a second try with another type meets the
// next item.
bool awCacheFileIffIO::ReadArray(uint32_t count, int elementBytes, int scalarBytes, awIffTag tag, void* dest)
{
    if (!IsOpen())
        return false;
    awIffTag found;
    int32_t size = 0;
    const Item item = NextChunk(found, size);
    if (item != Item::kChunk)
        return false;
    const uint64_t bytes = uint64_t(count) * uint64_t(elementBytes);
    if (found != tag || size < 0 || uint64_t(size) != bytes || (bytes > 0 && !dest)) {
        SkipCurrent();
        return false;
    }
    // Read straight into the caller's buffer and swap there: one pass less
    // than going through the stream's chunk block.
    if (bytes > 0) {
        // A short read fails before the swap, and dest may then hold some bytes in file order.
        if (mFile->Read(dest, size) != size) {
            SkipCurrent();
            return false;
        }
        StoreBigEndian(dest, dest, uint32_t(bytes / uint64_t(scalarBytes)), scalarBytes);
    }
    // Needed after a full read too: it ends the chunk, so that the next header is looked for
    // behind it.
    SkipCurrent();
    return true;
}

bool awCacheFileIffIO::WriteDoubleArray(const double* data, uint32_t count)
{
    return WriteArray(count, 8, 8, CacheTag(ZevCacheChunk::Dbla), data);
}
bool awCacheFileIffIO::ReadDoubleArray(double* dest, uint32_t count)
{
    return ReadArray(count, 8, 8, CacheTag(ZevCacheChunk::Dbla), dest);
}
bool awCacheFileIffIO::WriteFloatArray(const float* data, uint32_t count)
{
    return WriteArray(count, 4, 4, CacheTag(ZevCacheChunk::Fbca), data);
}
bool awCacheFileIffIO::ReadFloatArray(float* dest, uint32_t count)
{
    return ReadArray(count, 4, 4, CacheTag(ZevCacheChunk::Fbca), dest);
}
bool awCacheFileIffIO::WriteIntArray(const int32_t* data, uint32_t count)
{
    return WriteArray(count, 4, 4, CacheTag(ZevCacheChunk::Inta), data);
}
bool awCacheFileIffIO::ReadIntArray(int32_t* dest, uint32_t count)
{
    return ReadArray(count, 4, 4, CacheTag(ZevCacheChunk::Inta), dest);
}
// The count is in vectors, not doubles: 24 bytes per element at 8 per scalar means that a count of
// 10 takes 30 doubles from data.
bool awCacheFileIffIO::WriteDoubleVectorArray(const double* data, uint32_t count)
{
    return WriteArray(count, 24, 8, CacheTag(ZevCacheChunk::Dvca), data);
}
bool awCacheFileIffIO::ReadDoubleVectorArray(double* dest, uint32_t count)
{
    return ReadArray(count, 24, 8, CacheTag(ZevCacheChunk::Dvca), dest);
}
bool awCacheFileIffIO::WriteFloatVectorArray(const float* data, uint32_t count)
{
    return WriteArray(count, 12, 4, CacheTag(ZevCacheChunk::Fvca), data);
}
bool awCacheFileIffIO::ReadFloatVectorArray(float* dest, uint32_t count)
{
    return ReadArray(count, 12, 4, CacheTag(ZevCacheChunk::Fvca), dest);
}

bool awCacheFileIffIO::WriteChannelName(const CacheWideString& name)
{
    if (!mFile)
        return true;
    return WriteTextChunk(CacheTag(ZevCacheChunk::Chnm), name);
}

// Looks only from the current position to the end of the block, so channels already passed are not
// found until the block is entered again. On a match the stream stands right behind the name,
// where ReadSize belongs.
bool awCacheFileIffIO::FindChannel(const CacheWideString& name)
{
    if (!IsOpen())
        return false;
    for (;;) {
        awIffTag tag;
        int32_t size = 0;
        const Item item = NextChunk(tag, size);
        if (item == Item::kEnd)
            return false;
        if (item == Item::kGroupSkipped)
            continue;
        if (tag != CacheTag(ZevCacheChunk::Chnm)) {
            SkipCurrent();
            continue;
        }
        CacheWideString text;
        // A name that cannot be read counts as no match. If the stream was lost with it, NextChunk
        // reports the end and the loop stops.
        if (ReadChunkText(size, text) && text == name)
            return true;
    }
}

// Walks the channels in file order. The count and data of the previous channel must be consumed
// first, because any other chunk found here is skipped and gives false.
bool awCacheFileIffIO::ReadChannelName(CacheWideString& name)
{
    if (!IsOpen())
        return false;
    awIffTag tag;
    int32_t size = 0;
    const Item item = NextChunk(tag, size);
    if (item != Item::kChunk)
        return false;
    if (tag != CacheTag(ZevCacheChunk::Chnm)) {
        SkipCurrent();
        return false;
    }
    return ReadChunkText(size, name);
}

bool awCacheFileIffIO::WriteBool(bool value)
{
    const char byte = value ? 'T' : 'F';
    return mFile && mFile->IsOpen() && mFile->WriteChunk(CacheTag(ZevCacheChunk::Bool), 1, &byte) == 0;
}

bool awCacheFileIffIO::ReadBool(bool& value)
{
    if (!IsOpen())
        return false;
    awIffTag tag;
    int32_t size = 0;
    if (NextChunk(tag, size) != Item::kChunk)
        return false;
    // Data is read only if both tag and size fit. A mismatch, or a byte other than T and F, leaves
    // value unchanged, and the chunk is consumed either way.
    const char* data = tag == CacheTag(ZevCacheChunk::Bool) && size == 1
                           ? static_cast<const char*>(mFile->ReadChunkData(1))
                           : nullptr;
    const bool ok = data && (*data == 'T' || *data == 'F');
    if (ok)
        value = *data == 'T';
    SkipCurrent();
    return ok;
}

bool awCacheFileIffIO::WriteIntChunk(awIffTag tag, int32_t value)
{
    unsigned char bytes[4];
    PutBigInt32(bytes, value);
    return mFile && mFile->IsOpen() && mFile->WriteChunk(tag, 4, bytes) == 0;
}

// Consumes the next chunk even when its tag or size is wrong, so a failed call cannot be repeated
// with another tag. The value changes only on success.
bool awCacheFileIffIO::ReadIntChunk(awIffTag tag, int32_t& value)
{
    if (!IsOpen())
        return false;
    awIffTag found;
    int32_t size = 0;
    if (NextChunk(found, size) != Item::kChunk)
        return false;
    const auto* data =
        found == tag && size == 4 ? static_cast<const unsigned char*>(mFile->ReadChunkData(4)) : nullptr;
    if (data)
        value = GetBigInt32(data);
    SkipCurrent();
    return data != nullptr;
}

bool awCacheFileIffIO::WriteTextChunk(awIffTag tag, const CacheWideString& text)
{
    if (!mFile || !mFile->IsOpen())
        return false;
    CacheWideString copy(text);
    const char* bytes = copy.Utf8Text();
    // The closing zero is stored too, so an empty text still makes a chunk of one byte. Text with
    // a line break is written whole, but ReadChunkText returns only the part before it.
    const size_t length = std::strlen(bytes) + 1;
    if (length > size_t(kMaxChunkBytes))
        return false;
    return mFile->WriteChunk(tag, int32_t(length), bytes) == 0;
}

// Accepts any size, unlike the integer read, and leaves the text alone when the tag differs.
bool awCacheFileIffIO::ReadTextChunk(awIffTag tag, CacheWideString& text)
{
    if (!IsOpen())
        return false;
    awIffTag found;
    int32_t size = 0;
    if (NextChunk(found, size) != Item::kChunk)
        return false;
    if (found != tag) {
        SkipCurrent();
        return false;
    }
    return ReadChunkText(size, text);
}
