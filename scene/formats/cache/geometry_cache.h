#pragma once

// A geometry cache: per-point data sampled over time, stored as an XML
// description plus IFF data files, either one file for every time or one
// file per sampled time (base name + "Frame" + frame [+ "Tick" + ticks]).
// Channels are addressed by index. Reads at a time without a sample fall
// back to interpolation; a buffered mode keeps samples in memory and a
// read-ahead window fills that buffer from the files. Created with Create,
// given back with Release.

#include "scene/core/zev_array.h"
#include "scene/formats/cache/cache_channel.h"
#include "scene/formats/cache/cache_file_io.h"
#include "scene/formats/cache/cache_wide_string.h"
#include "scene/formats/cache/cache_wide_string_list.h"

#include <cstdint>

class GeometryCache {
public:
    enum CacheType : int32_t { kTypeNotSet = 0, kOneFile = 1, kOneFilePerFrame = 2 };
    static constexpr int32_t kDefaultTimePerFrame = 250;
    // A sample larger than this is never read into memory.
    static constexpr uint64_t kMaxSampleBytes = uint64_t(1) << 31;

    // Null when the block cannot be had.
    static GeometryCache* Create();
    virtual ~GeometryCache();
    GeometryCache(const GeometryCache&) = delete;
    GeometryCache& operator=(const GeometryCache&) = delete;

    void AddRef() { ++mReferences; }
    // Destroys the cache when no reference is left.
    void Release();

    // ---- settings
    const CacheWideString& GetDirectory() const { return mDirectory; }
    // Joined to the base name as it is: give it with its trailing separator.
    void SetDirectory(const CacheWideString& directory) { mDirectory = directory; }
    const CacheWideString& GetBaseName() const { return mBaseName; }
    void SetBaseName(const CacheWideString& name) { mBaseName = name; }
    const CacheWideString& GetFormat() const { return mFormat; }
    void SetFormat(const CacheWideString& format) { mFormat = format; }
    int32_t GetCacheType() const { return mCacheType; }
    void SetCacheType(int32_t type) { mCacheType = type; }
    int32_t GetTimePerFrame() const { return mTimePerFrame; }
    void SetTimePerFrame(int32_t ticks) { mTimePerFrame = ticks; }
    bool IsBuffered() const { return mBuffered; }
    void SetBuffered(bool buffered) { mBuffered = buffered; }
    void SetVerbose(bool verbose) { mVerbose = verbose; }
    bool GetLoadOption() const { return mLoadOption; }
    void SetLoadOption(bool option) { mLoadOption = option; }

    // Takes the object (destroying any previous one).
    void SetFileAccess(awCacheFileIO* access);
    awCacheFileIO* GetFileAccess() const { return mFileAccess; }
    // Per-frame caches only: takes the object and loads every channel's
    // times; false (the object not taken) otherwise.
    bool SetPerFrameFileAccess(awCacheFileIO* access);

    // True when a name is one path component: not empty, no separator, not
    // "." or "..".
    static bool IsPlainBaseName(const CacheWideString& name);

    // ---- description
    bool ReadDescription(const CacheWideString& baseName, const CacheWideString& directory);
    bool WriteDescription();
    CacheWideString DescriptionPath() const;
    // Empty without a file access object.
    CacheWideString DataFilePath() const;
    CacheWideString FramePath(int32_t time) const;

    void AddExtra(const CacheWideString& text) { mExtras.Append(text); }
    int GetExtraCount() const { return mExtras.Count(); }
    void GetExtra(int index, CacheWideString& text) const;

    // ---- channels
    // index becomes the channel count; false when the name is taken.
    bool AddChannel(const CacheWideString& name, const CacheWideString& interpretation, int32_t type, int& index);
    bool FindChannel(const CacheWideString& name, int& index) const;
    int GetChannelCount() const { return mChannels.GetCount(); }
    CacheChannel* GetChannel(int index) const;
    bool GetChannelName(int index, CacheWideString& name) const;
    bool GetChannelInterpretation(int index, CacheWideString& interpretation) const;
    bool GetChannelType(int index, int32_t& type) const;
    bool IsChannelRegular(int index) const;
    bool IsArrayChannel(int index) const;
    bool GetChannelSamplingType(int index, int32_t& type) const;
    bool SetChannelSamplingType(int index, int32_t type);
    // Regular channels only; 0 otherwise.
    bool GetChannelSamplingRate(int index, int32_t& rate) const;
    bool SetChannelSamplingRate(int index, int32_t rate);
    bool GetChannelInterpolation(int index, int32_t& mode) const;
    bool SetChannelInterpolation(int index, int32_t mode);
    bool GetChannelStartTime(int index, int32_t& time) const;
    bool SetChannelStartTime(int index, int32_t time);
    bool GetChannelEndTime(int index, int32_t& time) const;
    bool SetChannelEndTime(int index, int32_t time);
    uint32_t GetChannelSampleCount(int index);
    bool GetChannelSampleTime(int index, uint32_t i, int32_t& time);
    bool GetChannelNextTime(int index, int32_t time, int32_t& next);
    bool GetTimeRange(int32_t& start, int32_t& end) const;
    void ClipTimeRange(int32_t start, int32_t end);

    // ---- cache-wide times and files
    bool NextTimeAfter(int32_t time, int32_t& next);
    bool PreviousTimeBefore(int32_t time, int32_t& previous);
    int GetFileCount();
    bool GetFileName(int index, CacheWideString& name);

    // ---- writing
    bool BeginWriteTime(int32_t time);
    bool WriteData(int index, int32_t time, const void* data, uint32_t count);
    void EndWriteTime();

    // ---- reading; buffers hold count elements of the channel's type
    bool HasDataAt(int index, int32_t time);
    bool ReadSize(int index, int32_t time, uint32_t& count);
    bool ReadExact(int index, int32_t time, uint32_t count, void* buffer, uint32_t& read);
    // ReadExact, else interpolated.
    bool ReadData(int index, int32_t time, uint32_t count, void* buffer, uint32_t& read);
    // count elements of the channel's type from ZevMalloc; null for types 0
    // and 1, an index out of range or a block beyond kMaxSampleBytes.
    void* AllocateSampleBuffer(int index, uint32_t count) const;

    // ---- times
    bool LoadTimes(int index);
    bool LoadAllTimes();
    bool ListFrameFiles(ZevArray<int32_t>& times) const;

    // ---- copying
    bool CopyChannelsTo(GeometryCache& other);
    static bool CopySample(GeometryCache& source, int sourceIndex, GeometryCache& target, int targetIndex,
                           int32_t time, bool fallBack);
    static bool CopySampleByName(GeometryCache& source, const CacheWideString& sourceName, GeometryCache& target,
                                 const CacheWideString& targetName, int32_t time, bool fallBack);

    // ---- interpolation and read-ahead
    bool Interpolate(int index, int32_t time, uint32_t count, void* buffer, uint32_t& read);
    bool GetValue(int index, int32_t time, double& value) const;
    bool SetValue(int index, int32_t time, double value);
    void SetReadAheadSize(uint32_t size);
    uint32_t GetReadAheadSize() const { return mReadAheadSize; }
    void ShrinkReadAhead();
    void SetReadAheadAnchor(uint32_t time);
    bool GetReadAheadAnchor(uint32_t& time) const;
    // Takes the reader (closing and destroying any previous one).
    void SetReadAheadReader(awCacheFileIO* reader);
    void CloseReadAheadReader();
    void ReadAheadWindow(int32_t anchor, ZevArray<int32_t>& times);
    bool NextTimeToFetch(int32_t& time);
    bool Prefetch(int32_t time);
    bool Fetch(int32_t time, const ZevArray<int32_t>& window, awCacheFileIO* reader);

private:
    GeometryCache() = default;

    // Positions the file access object on the channel in the block of the
    // time; a per-frame file is left open for the caller to close.
    bool LocateChannel(CacheChannel& channel, int32_t time);
    void CloseFrameFile(awCacheFileIO* access) const;
    bool ReadChannelData(awCacheFileIO& access, int32_t type, uint32_t count, void* buffer);
    bool ScanOneFileTimes(CacheChannel* only);
    bool LoadFrameTimes(CacheChannel& channel, const ZevArray<int32_t>& listed);
    bool SmallestStart(int32_t& start) const;
    // The smallest next time over all channels, times not reloaded.
    bool StepAfter(int32_t time, int32_t& next) const;
    // Changes whenever a channel's sampling changes.
    uint64_t SamplingSignature() const;
    bool CanReadFiles() const;
    bool ChannelHasSample() const;
    bool ReadTwoSamples(int index, int32_t previous, int32_t next, uint32_t count, void*& a, void*& b);
    bool InterpolateAgain(int index, int32_t time, uint32_t count, void* buffer, uint32_t& read);

    awCacheFileIO* mFileAccess = nullptr;
    awCacheFileIO* mReadAhead = nullptr;
    int32_t mCacheType = kTypeNotSet;
    bool mBuffered = false;
    CacheWideString mDirectory;
    CacheWideString mBaseName;
    CacheWideString mFormat{u"mcc"};
    int32_t mTimePerFrame = kDefaultTimePerFrame;
    CacheWideStringList mExtras;
    ZevArray<CacheChannel*> mChannels;
    int32_t mReferences = 0;
    uint32_t mReadAheadSize = 3;
    uint32_t mAnchor = 0;
    bool mAnchorSet = false;
    bool mVerbose = false;
    bool mLoadOption = false;
    // Where the last file name was found, so names asked in order step on
    // from there.
    int mNameCursorIndex = 0;
    int32_t mNameCursorTime = 0;
    uint64_t mNameCursorSignature = 0;
};
