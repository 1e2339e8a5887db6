/*
 * Deflates arrays of values into a Sink and inflates them back, both over zlib. Writing goes
 * BeginDeflate, Deflate once or more, then FinishDeflate, or AbortDeflate to give up; Compress
 * runs that whole sequence for one array. Reading goes through Inflate, which stages its output
 * for a sink, or InflateExactly, which fills the caller's memory directly. mDeflater and mInflater
 * name the streams in use, and the two spare slots each hold at most one idle stream while keeping
 * is on. Because a successful Deflate may have written nothing yet, failure is told by mLastFailed
 * and not by the count.
 */
#include "scene/io/zevfile/zev_compressed_array_stream.h"

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_fallible_alloc.h"
#include "scene/io/zevfile/zev_adler32.h"
#include "scene/io/zevfile/zev_field_stream.h"

#include <zlib.h>

#include <climits>
#include <cstring>

// Must stay at one address while in use, since zlib's internal state points back to its z_stream;
// hence it is handed around by pointer only.
struct CompressedArrayStream::Compressor {
    z_stream stream;
    // The level the stream was made with: a kept one serves only that.
    int level;
    uint8_t output[kOutputSize];
};

struct CompressedArrayStream::Decompressor {
    z_stream stream;
    uint8_t output[kOutputSize];
};

namespace {

voidpf ZevZlibAlloc(voidpf, uInt items, uInt size)
{
    // Multiplied in 64 bits because two 32-bit counts can wrap: 65536 items of 65536 bytes would
    // come out as 0. The null return reaches zlib as an ordinary memory failure.
    const uint64_t bytes = static_cast<uint64_t>(items) * size;
    return bytes > SIZE_MAX ? nullptr : ZevTryMalloc(static_cast<size_t>(bytes));
}

void ZevZlibFree(voidpf, voidpf block) { ZevFree(block); }

template <typename Block>
Block* NewZlibBlock()
{
    auto* block = static_cast<Block*>(ZevTryMalloc(sizeof(Block)));
    if (!block)
        return nullptr;
    // The init calls read zalloc, zfree and opaque, and inflateInit also next_in and avail_in, so
    // these must hold defined values beforehand.
    std::memset(block, 0, sizeof(Block));
    block->stream.zalloc = ZevZlibAlloc;
    block->stream.zfree = ZevZlibFree;
    return block;
}

} // namespace

int64_t CompressedArrayStream::StreamSink::Write(const void* bytes, int64_t n)
{
    if (!mStream || !bytes || n <= 0)
        return 0;
    return static_cast<int64_t>(mStream->Write(bytes, static_cast<uint64_t>(n)));
}

int64_t CompressedArrayStream::MemorySink::Write(const void* bytes, int64_t n)
{
    if (!bytes || n < 0 || !mBuffer)
        return 0;
    // With a capacity of 10 and 8 bytes written, a write of 5 takes 2 and returns 2. The callers
    // in this class treat such a short count as failure, though the 2 bytes stay in the buffer.
    const int64_t room = mCapacity - mWritten;
    const int64_t taken = n < room ? n : room;
    if (taken > 0) {
        std::memcpy(mBuffer + mWritten, bytes, static_cast<size_t>(taken));
        mWritten += taken;
    }
    return taken;
}

CompressedArrayStream::~CompressedArrayStream()
{
    // Cleared first so that the two calls below free the open streams instead of parking them as
    // spares.
    mKeepStreams = false;
    AbortDeflate(mDeflater);
    EndInflate(mInflater);
    ReleaseStreams();
}

void CompressedArrayStream::SetKeepStreams(bool keep)
{
    mKeepStreams = keep;
    // Only idle streams are freed here. One still in use is freed when it ends, because the flag
    // is looked at again then.
    if (!keep)
        ReleaseStreams();
}

void CompressedArrayStream::ReleaseStreams()
{
    if (mSpareDeflater) {
        deflateEnd(&mSpareDeflater->stream);
        ZevFree(mSpareDeflater);
        mSpareDeflater = nullptr;
    }
    if (mSpareInflater) {
        inflateEnd(&mSpareInflater->stream);
        ZevFree(mSpareInflater);
        mSpareInflater = nullptr;
    }
}

void CompressedArrayStream::SetLevel(int level)
{
    // A new level counts from the next BeginDeflate on; a compressor already open goes on with its
    // own.
    if (level >= 0 && level <= 9)
        mLevel = level;
}

bool CompressedArrayStream::ShouldCompress(const void*, int64_t count, int components, int elementSize)
{
    // The product is formed in 64 bits because count comes first. 85 items of 3 four-byte
    // components make 1020 bytes and stay plain; 86 make 1032 and are compressed.
    return count * components * elementSize >= kMinimumSize;
}

CompressedArrayStream::Compressor* CompressedArrayStream::BeginDeflate()
{
    if (mDeflater)
        return nullptr;
    // A kept compressor of this level, reset: the same bytes as a new one.
    Compressor* compressor = mSpareDeflater;
    // The slot is emptied before the spare is tested, so it cannot keep pointing at a block freed
    // below.
    mSpareDeflater = nullptr;
    if (compressor && (compressor->level != mLevel || deflateReset(&compressor->stream) != Z_OK)) {
        deflateEnd(&compressor->stream);
        ZevFree(compressor);
        compressor = nullptr;
    }
    if (!compressor) {
        compressor = NewZlibBlock<Compressor>();
        if (!compressor)
            return nullptr;
        if (deflateInit(&compressor->stream, mLevel) != Z_OK) {
            ZevFree(compressor);
            return nullptr;
        }
        compressor->level = mLevel;
    }
    mDeflater = compressor;
    return compressor;
}

bool CompressedArrayStream::FeedPiece(Sink& sink, const uint8_t* bytes, uint64_t size, int64_t& written)
{
    z_stream& stream = mDeflater->stream;
    // zlib counts input in 32 bits: larger pieces go in parts.
    while (true) {
        // A piece of 6000000000 bytes goes in as 4294967295 and then 1705032705.
        const uInt part = size > UINT_MAX ? UINT_MAX : static_cast<uInt>(size);
        stream.next_in = const_cast<Bytef*>(bytes);
        stream.avail_in = part;
        bool outputFull;
        do {
            stream.next_out = mDeflater->output;
            stream.avail_out = kOutputSize;
            // Z_BUF_ERROR is no failure here: it comes when the last turn filled the output
            // exactly and zlib had nothing more to give. That turn produces 0 bytes and ends the
            // loop.
            if (deflate(&stream, Z_NO_FLUSH) == Z_STREAM_ERROR)
                return false;
            const int64_t produced = kOutputSize - stream.avail_out;
            if (produced > 0 && sink.Write(mDeflater->output, produced) != produced)
                return false;
            written += produced;
            // A full buffer may mean that more output is waiting, so zlib is called again even
            // with all input taken. What it still holds back after that comes out in later calls
            // or in FinishDeflate.
            outputFull = stream.avail_out == 0;
        } while (outputFull || stream.avail_in > 0);
        bytes += part;
        size -= part;
        if (size == 0)
            return true;
    }
}

int64_t CompressedArrayStream::Deflate(Compressor* compressor, Sink& sink, const void* data, int64_t count,
                                       int components, int64_t stride, int elementSize)
{
    mLastFailed = false;
    if (!data || count <= 0 || !compressor || compressor != mDeflater || components < 1 || elementSize < 1)
        return 0;
    const int64_t item = static_cast<int64_t>(components) * elementSize;
    const auto* bytes = static_cast<const uint8_t*>(data);
    int64_t written = 0;
    bool ok = true;
    // A stride of 0 means packed. Packed data goes to zlib in place, large strided items go one by
    // one, and small ones are gathered first to spare a zlib call per item.
    if (stride == 0 || stride == item) {
        ok = FeedPiece(sink, bytes, static_cast<uint64_t>(count * item), written);
    } else if (item >= kMinimumSize) {
        for (int64_t i = 0; ok && i < count; ++i)
            ok = FeedPiece(sink, bytes + i * stride, static_cast<uint64_t>(item), written);
    } else {
        uint8_t gathered[kGatherSize];
        // Items here are under 1024 bytes, so a batch holds at least 4. With 12-byte items it
        // holds 341, and 1000 of them go as 341, 341 and 318.
        const int64_t perBatch = kGatherSize / item;
        for (int64_t first = 0; ok && first < count; first += perBatch) {
            const int64_t batch = count - first < perBatch ? count - first : perBatch;
            for (int64_t i = 0; i < batch; ++i)
                std::memcpy(gathered + i * item, bytes + (first + i) * stride, static_cast<size_t>(item));
            ok = FeedPiece(sink, gathered, static_cast<uint64_t>(batch * item), written);
        }
    }
    mLastFailed = !ok;
    // A failure before any output gives 0, which looks like success; callers must ask
    // LastFailed().
    return ok ? written : -written;
}

int64_t CompressedArrayStream::FinishDeflate(Compressor* compressor, Sink& sink)
{
    // Set before the check, so a compressor that is not the open one counts as a failure.
    mLastFailed = true;
    if (!compressor || compressor != mDeflater)
        return 0;
    z_stream& stream = compressor->stream;
    stream.next_in = nullptr;
    stream.avail_in = 0;
    int64_t written = 0;
    bool ok = true;
    int result;
    do {
        stream.next_out = compressor->output;
        stream.avail_out = kOutputSize;
        // Z_FINISH has to be repeated while it fills the buffer. Leaving the loop with room to
        // spare but without Z_STREAM_END means the stream is incomplete.
        result = deflate(&stream, Z_FINISH);
        if (result == Z_STREAM_ERROR) {
            ok = false;
            break;
        }
        const int64_t produced = kOutputSize - stream.avail_out;
        if (produced > 0 && sink.Write(compressor->output, produced) != produced) {
            ok = false;
            break;
        }
        written += produced;
    } while (result != Z_STREAM_END && stream.avail_out == 0);
    if (result != Z_STREAM_END)
        ok = false;
    // Also the normal way to end: it parks or frees the compressor, so neither it nor its stream
    // may be used after this line.
    AbortDeflate(compressor);
    mLastFailed = !ok;
    return ok ? written : -written;
}

void CompressedArrayStream::AbortDeflate(Compressor* compressor)
{
    if (!compressor || compressor != mDeflater)
        return;
    mDeflater = nullptr;
    // Parked in whatever state it is in, even in the middle of an array; BeginDeflate resets it
    // before reuse.
    if (mKeepStreams && !mSpareDeflater) {
        mSpareDeflater = compressor;
        return;
    }
    // For an unfinished stream deflateEnd returns an error but still frees its memory, so the
    // result is not needed.
    deflateEnd(&compressor->stream);
    ZevFree(compressor);
}

int64_t CompressedArrayStream::Compress(Sink& sink, const void* data, int64_t count, int components, int64_t stride,
                                        int elementSize)
{
    if (!data || count <= 0)
        return 0;
    Compressor* compressor = BeginDeflate();
    if (!compressor)
        return 0;
    const int64_t fed = Deflate(compressor, sink, data, count, components, stride, elementSize);
    // Deflate leaves the compressor open when it fails, so it is released here. FinishDeflate
    // releases it by itself.
    if (LastFailed()) {
        AbortDeflate(compressor);
        return fed < 0 ? fed : -fed;
    }
    const int64_t finished = FinishDeflate(compressor, sink);
    if (!LastFailed())
        return fed + finished;
    // finished is zero or negative here, so the result is minus the total: 65536 bytes fed and a
    // finish failing after 100 give -65636.
    return finished - fed;
}

CompressedArrayStream::Decompressor* CompressedArrayStream::BeginInflate()
{
    if (mInflater)
        return nullptr;
    mInflater = TakeDecompressor();
    return mInflater;
}

CompressedArrayStream::Decompressor* CompressedArrayStream::TakeDecompressor()
{
    // A kept one, reset: whatever a failed array left in it is gone.
    Decompressor* decompressor = mSpareInflater;
    mSpareInflater = nullptr;
    if (decompressor && inflateReset(&decompressor->stream) == Z_OK)
        return decompressor;
    if (decompressor) {
        inflateEnd(&decompressor->stream);
        ZevFree(decompressor);
    }
    decompressor = NewZlibBlock<Decompressor>();
    if (!decompressor)
        return nullptr;
    if (inflateInit(&decompressor->stream) != Z_OK) {
        ZevFree(decompressor);
        return nullptr;
    }
    return decompressor;
}

void CompressedArrayStream::PutBackDecompressor(Decompressor* decompressor)
{
    // The slot can be taken already: InflateExactly may build a second decompressor while one from
    // BeginInflate is open. Whichever comes back second is freed.
    if (mKeepStreams && !mSpareInflater) {
        mSpareInflater = decompressor;
        return;
    }
    inflateEnd(&decompressor->stream);
    ZevFree(decompressor);
}

int64_t CompressedArrayStream::Inflate(Sink& sink, const void* data, int64_t n)
{
    // The input is given to zlib in one go, so its size must fit the 32-bit avail_in.
    if (!data || n <= 0 || n > UINT_MAX)
        return 0;
    Decompressor* decompressor = BeginInflate();
    if (!decompressor)
        return 0;
    z_stream& stream = decompressor->stream;
    // The check value is computed here, faster than zlib's (which still
    // takes it from the end of the stream).
    inflateValidate(&stream, 0);
    // 1 is the Adler-32 of no bytes, and the value is carried from one output buffer to the next.
    uint32_t check = 1;
    stream.next_in = static_cast<Bytef*>(const_cast<void*>(data));
    stream.avail_in = static_cast<uInt>(n);
    int result = Z_OK;
    bool ok = true;
    do {
        stream.next_out = decompressor->output;
        stream.avail_out = kOutputSize;
        result = inflate(&stream, Z_NO_FLUSH);
        if (result == Z_DATA_ERROR || result == Z_MEM_ERROR || result == Z_NEED_DICT || result == Z_STREAM_ERROR) {
            ok = false;
            break;
        }
        const int64_t produced = kOutputSize - stream.avail_out;
        if (produced > 0 && sink.Write(decompressor->output, produced) != produced) {
            ok = false;
            break;
        }
        check = ZevAdler32(check, decompressor->output, static_cast<size_t>(produced));
        // Z_BUF_ERROR: no progress possible, the input ran out early.
        if (result == Z_BUF_ERROR)
            break;
    } while (result != Z_STREAM_END && stream.avail_out == 0);
    if (result != Z_STREAM_END)
        ok = false;
    // The stream's last four bytes, just taken: its check value, most
    // significant first.
    if (ok) {
        const Bytef* stored = stream.next_in - 4;
        ok = ((uint32_t(stored[0]) << 24) | (uint32_t(stored[1]) << 16) | (uint32_t(stored[2]) << 8) |
              uint32_t(stored[3])) == check;
    }
    // Bytes after the end of the stream are not counted: of 100 given with 20 left over, 80 were
    // consumed.
    const int64_t consumed = n - stream.avail_in;
    // Ended in every case: a decompressor left open would keep its memory.
    EndInflate(decompressor);
    // The extra 1 keeps a failure negative even when nothing was consumed.
    return ok ? consumed : -consumed - 1;
}

bool CompressedArrayStream::InflateExactly(void* out, int64_t size, const void* data, int64_t n)
{
    // Two header bytes, four check bytes, and at least one of deflate.
    if (!out || !data || size <= 0 || n < 7 || n > UINT_MAX)
        return false;
    // Alone, the stream lives on the stack, with no output buffer of its
    // own; a kept decompressor serves instead when streams are kept.
    z_stream local;
    // mInflater is left alone on both paths, so this works while a decompressor from BeginInflate
    // is open.
    Decompressor* kept = nullptr;
    z_stream* stream = &local;
    if (mKeepStreams) {
        kept = TakeDecompressor();
        if (!kept)
            return false;
        stream = &kept->stream;
    } else {
        std::memset(&local, 0, sizeof local);
        local.zalloc = ZevZlibAlloc;
        local.zfree = ZevZlibFree;
        if (inflateInit(&local) != Z_OK)
            return false;
    }
    // zlib still checks the header and takes the check value from the
    // end of the stream; the value is compared below, computed faster.
    inflateValidate(stream, 0);
    stream->next_in = static_cast<Bytef*>(const_cast<void*>(data));
    stream->avail_in = static_cast<uInt>(n);
    // Set only once: zlib moves it forward, so each part lands right behind the one before.
    stream->next_out = static_cast<Bytef*>(out);
    int64_t left = size;
    int result = Z_OK;
    // zlib counts output in 32 bits: a larger array is inflated in parts,
    // each call finishing into the whole of the room given so far.
    do {
        const uInt part = left > UINT_MAX ? UINT_MAX : static_cast<uInt>(left);
        stream->avail_out = part;
        // With Z_FINISH, zlib reports Z_BUF_ERROR when the room runs out before the stream ends.
        // The loop goes on only if that room was filled and some of the array is still to come.
        result = inflate(stream, Z_FINISH);
        left -= part - stream->avail_out;
    } while (result == Z_BUF_ERROR && stream->avail_out == 0 && left > 0);
    // Each test refuses a different case: a stream that is damaged, cut short or too long for the
    // array, one giving fewer than size bytes, and input left over behind the stream.
    const bool ended = result == Z_STREAM_END && left == 0 && stream->avail_in == 0;
    // The caller's memory is not kept in the stream.
    stream->next_in = nullptr;
    stream->next_out = nullptr;
    if (kept)
        PutBackDecompressor(kept);
    else
        inflateEnd(&local);
    if (!ended)
        return false;
    // The stream ended exactly at the input's end: its last four bytes
    // are the check value, most significant first.
    const auto* check = static_cast<const uint8_t*>(data) + n - 4;
    const uint32_t stored = (uint32_t(check[0]) << 24) | (uint32_t(check[1]) << 16) | (uint32_t(check[2]) << 8) |
                            uint32_t(check[3]);
    // By now out has been written, so after a false result its contents must not be used.
    return ZevAdler32(1, static_cast<const uint8_t*>(out), static_cast<size_t>(size)) == stored;
}

void CompressedArrayStream::EndInflate(Decompressor* decompressor)
{
    // Once ended, mInflater is null, so a repeated call does nothing.
    if (!decompressor || decompressor != mInflater)
        return;
    mInflater = nullptr;
    PutBackDecompressor(decompressor);
}
