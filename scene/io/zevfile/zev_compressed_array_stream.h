#pragma once

// The deflate and inflate of array values: a thin layer over zlib with
// 65536-byte output buffers that feeds strided arrays without copying
// contiguous data, and hands its output to a sink (the file stream, or a
// caller's buffer). One object serves one array, written or read, or,
// keeping its zlib streams, every array of an open file.

#include <cstdint>

class ZevFieldStream;

class CompressedArrayStream {
public:
    static constexpr int kOutputSize = 65536;
    static constexpr int kMinimumSize = 1024;
    static constexpr int kGatherSize = 4096;

    class Sink {
    public:
        virtual ~Sink() = default;
        // The number of bytes taken.
        virtual int64_t Write(const void* bytes, int64_t n) = 0;
    };
    class StreamSink : public Sink {
    public:
        explicit StreamSink(ZevFieldStream* stream) : mStream(stream) {}
        int64_t Write(const void* bytes, int64_t n) override;

    private:
        ZevFieldStream* mStream;
    };
    // Fills a caller's buffer; what does not fit is refused.
    class MemorySink : public Sink {
    public:
        MemorySink(void* buffer, int64_t capacity) : mBuffer(static_cast<uint8_t*>(buffer)), mCapacity(capacity) {}
        int64_t Write(const void* bytes, int64_t n) override;
        int64_t GetWritten() const { return mWritten; }

    private:
        uint8_t* mBuffer;
        int64_t mCapacity;
        int64_t mWritten = 0;
    };

    // Opaque zlib stream plus its output buffer, in one block.
    struct Compressor;
    struct Decompressor;

    CompressedArrayStream() = default;
    ~CompressedArrayStream();
    CompressedArrayStream(const CompressedArrayStream&) = delete;
    CompressedArrayStream& operator=(const CompressedArrayStream&) = delete;

    // Kept, the compressor and decompressor outlive their array: the next
    // array resets them instead of building new ones (a zlib stream with
    // its window and tables costs more to make than a small array costs to
    // inflate), and a stream that failed is reset like any other. Release
    // frees what is kept; so does destruction.
    void SetKeepStreams(bool keep);
    void ReleaseStreams();

    // Levels outside 0..9 keep the current one.
    void SetLevel(int level);
    int GetLevel() const { return mLevel; }
    static bool ShouldCompress(const void* data, int64_t count, int components, int elementSize);

    // Null when one exists already or none can be made.
    Compressor* BeginDeflate();
    // Bytes written to the sink so far (positive), 0 for nothing to do,
    // minus the bytes written on failure.
    int64_t Deflate(Compressor* compressor, Sink& sink, const void* data, int64_t count, int components,
                    int64_t stride, int elementSize);
    // Flushes, ends and releases; counts only the bytes written here.
    int64_t FinishDeflate(Compressor* compressor, Sink& sink);
    void AbortDeflate(Compressor* compressor);
    // Whether the last Deflate or FinishDeflate failed (a call that wrote
    // nothing yet may still have succeeded).
    bool LastFailed() const { return mLastFailed; }
    // The whole sequence for one array.
    int64_t Compress(Sink& sink, const void* data, int64_t count, int components, int64_t stride, int elementSize);

    Decompressor* BeginInflate();
    // Compressed bytes consumed (positive) when the stream ended within
    // them and all its output went to the sink; negative otherwise. The
    // decompressor is always ended.
    int64_t Inflate(Sink& sink, const void* data, int64_t n);
    // The whole of `data` inflated straight into `out` in one call, with no
    // staging buffer and no window kept: true only when the stream ends
    // exactly at the input's end with exactly `size` bytes out and its
    // check value matching (computed here, faster than zlib's). What the
    // general path with a MemorySink of `size` bytes accepts, and nothing
    // else.
    bool InflateExactly(void* out, int64_t size, const void* data, int64_t n);
    void EndInflate(Decompressor* decompressor);

private:
    // A kept decompressor reset, or a new one; null when none can be made.
    Decompressor* TakeDecompressor();
    // Kept for the next array, or ended and freed.
    void PutBackDecompressor(Decompressor* decompressor);
    // Feeds one contiguous piece; false on failure.
    bool FeedPiece(Sink& sink, const uint8_t* bytes, uint64_t size, int64_t& written);

    Compressor* mDeflater = nullptr;
    Decompressor* mInflater = nullptr;
    // Kept between arrays, reset when taken again.
    Compressor* mSpareDeflater = nullptr;
    Decompressor* mSpareInflater = nullptr;
    bool mKeepStreams = false;
    int mLevel = 3;
    bool mLastFailed = false;
};
