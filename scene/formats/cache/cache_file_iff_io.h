#pragma once

// Geometry-cache data files as IFF: "FOR4" groups for the format "mcc"
// (files ".mc"), "FOR8" for "mcx" (files ".mcx"). A "CACH" header group
// with "VRSN", "STIM" and "ETIM", then one "MYCH" group per time holding
// an optional "TIME" and, per channel, "CHNM", "SIZE" and the data chunk.
// Every number is big-endian. Paths are plain file names: the IFF
// library's special names stay off.

#include "scene/formats/cache/cache_file_io.h"
#include "scene/formats/iff/aw_iff_file.h"

class awCacheFileIffIO : public awCacheFileIO {
public:
    // "mcc" takes the 32-bit form, "mcx" the 64-bit one; any other format
    // takes the form of the first file opened.
    awCacheFileIffIO(int32_t mode, const CacheWideString& format);
    ~awCacheFileIffIO() override;

    // Read mode: positioned behind a checked header.
    bool Open(const CacheWideString& path) override;
    void Close() override;
    bool IsOpen() override;
    bool ReadHeader() override;
    bool WriteHeader(const CacheWideString& version, int32_t start, int32_t end) override;
    void BeginBlock() override;
    void EndBlock() override;
    bool FindNextBlock() override;
    void EndBlockRead() override;
    bool WriteTime(int32_t time) override;
    bool ReadTime(int32_t& time) override;
    bool SeekBlock(int32_t time, int32_t& found) override;
    // Reads "SIZE"; the count holds only when a data chunk of exactly that
    // many elements follows, so callers may size buffers by it.
    uint32_t ReadSize() override;
    bool WriteDoubleArray(const double* data, uint32_t count) override;
    bool ReadDoubleArray(double* dest, uint32_t count) override;
    bool WriteFloatArray(const float* data, uint32_t count) override;
    bool ReadIntArray(int32_t* dest, uint32_t count) override;
    bool WriteIntArray(const int32_t* data, uint32_t count) override;
    bool ReadFloatArray(float* dest, uint32_t count) override;
    bool WriteDoubleVectorArray(const double* data, uint32_t count) override;
    bool ReadDoubleVectorArray(double* dest, uint32_t count) override;
    bool WriteFloatVectorArray(const float* data, uint32_t count) override;
    bool ReadFloatVectorArray(float* dest, uint32_t count) override;
    bool WriteChannelName(const CacheWideString& name) override;
    bool FindChannel(const CacheWideString& name) override;
    bool ReadChannelName(CacheWideString& name) override;
    bool Rewind() override;
    CacheWideString Extension() override;

    // General chunks the cache itself does not use.
    bool WriteInt3(int32_t value) { return WriteIntChunk(awIffTag("INT3"), value); }
    bool ReadInt3(int32_t& value) { return ReadIntChunk(awIffTag("INT3"), value); }
    bool WriteBool(bool value);
    bool ReadBool(bool& value);
    bool WriteIntChunk(awIffTag tag, int32_t value);
    bool ReadIntChunk(awIffTag tag, int32_t& value);
    bool WriteTextChunk(awIffTag tag, const CacheWideString& text);
    bool ReadTextChunk(awIffTag tag, CacheWideString& text);
    bool BeginGroup(awIffTag type);
    bool EndGroup();

    int32_t GetStartTime() const { return mStartTime; }
    int32_t GetEndTime() const { return mEndTime; }
    const CacheWideString& GetPath() const { return mPath; }
    // True once the 64-bit form was chosen.
    bool IsWide() const;

    // A data chunk above this many bytes is neither written nor read.
    static constexpr int32_t kMaxChunkBytes = INT32_MAX - 64;

private:
    bool WriteArray(uint32_t count, int elementBytes, int scalarBytes, awIffTag tag, const void* data);
    bool ReadArray(uint32_t count, int elementBytes, int scalarBytes, awIffTag tag, void* dest);
    enum class Item { kChunk, kGroupSkipped, kEnd };
    // Reads the next item's header; a group is skipped whole. kEnd also
    // stands for a read error.
    Item NextChunk(awIffTag& tag, int32_t& size);
    void SkipCurrent();
    bool ReadChunkText(int32_t size, CacheWideString& text);
    void LeaveBlock();

    awIffFile* mFile = nullptr;
    CacheWideString mPath;
    CacheWideString mFormat;
    int32_t mStartTime = 0;
    int32_t mEndTime = 0;
    bool mInBlock = false;
    // A chunk could not be skipped: the stream sits inside its data, where
    // no header can be trusted, so nothing more is read until reopened.
    bool mLost = false;
};
