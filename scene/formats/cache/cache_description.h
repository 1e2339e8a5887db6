#pragma once

// The XML description of a geometry cache: how its data files are laid
// out, their binary format, the time range and time per frame, a version,
// free extra texts and the channels. Read through the toolkit's safe XML
// reader (no network, no entities, no DTD).

#include "scene/core/zev_array.h"
#include "scene/formats/cache/cache_wide_string.h"
#include "scene/formats/cache/cache_wide_string_list.h"

#include <cstdint>

struct CacheChannelDescription {
    CacheWideString name;
    int32_t dataType = 0;
    CacheWideString interpretation;
    int32_t samplingType = 0;
    int32_t samplingRate = 0;
    int32_t startTime = 0;
    int32_t endTime = 0;
};

class CacheDescription {
public:
    // Ticks per frame at 24 frames per second, for a description that
    // gives none.
    static constexpr int32_t kDefaultTimePerFrame = 250;
    // A description file larger than this is not read.
    static constexpr long kMaxFileBytes = 64L << 20;

    explicit CacheDescription(const CacheWideString& path);
    virtual ~CacheDescription();
    CacheDescription(const CacheDescription&) = delete;
    CacheDescription& operator=(const CacheDescription&) = delete;

    // False for a missing, malformed or incomplete file, or a time per
    // frame not above 0; what was read before the failure stays.
    bool Read();
    // Parses a description held in memory, as Read does a file.
    bool ReadText(const char* data, size_t size);
    // False for an invalid cache or sampling type, or when the file could
    // not be written (the old file then stays whole).
    bool Write();

    const CacheWideString& GetPath() const { return mPath; }
    int32_t GetCacheType() const { return mCacheType; }
    void SetCacheType(int32_t type) { mCacheType = type; }
    const CacheWideString& GetFormat() const { return mFormat; }
    void SetFormat(const CacheWideString& format) { mFormat = format; }
    const CacheWideString& GetVersion() const { return mVersion; }
    void SetVersion(const CacheWideString& version) { mVersion = version; }
    bool HasTimeRange() const { return mHasTimeRange; }
    int32_t GetStartTime() const { return mStartTime; }
    int32_t GetEndTime() const { return mEndTime; }
    void SetTimeRange(int32_t start, int32_t end);
    int32_t GetTimePerFrame() const { return mTimePerFrame; }
    void SetTimePerFrame(int32_t ticks) { mTimePerFrame = ticks; }

    void AddExtra(const CacheWideString& text) { mExtras.Append(text); }
    int GetExtraCount() const { return mExtras.Count(); }
    // The output is left alone out of range.
    void GetExtra(int index, CacheWideString& text) const;

    // Names are not checked for duplicates.
    void AddChannel(const CacheWideString& name, int32_t type, const CacheWideString& interpretation,
                    int32_t samplingType, int32_t samplingRate, int32_t start, int32_t end);
    int GetChannelCount() const { return mChannels.GetCount(); }
    // Null out of range.
    const CacheChannelDescription* GetChannel(int index) const;
    bool GetChannelName(int index, CacheWideString& name) const;
    bool GetChannelInterpretation(int index, CacheWideString& interpretation) const;
    bool GetChannelType(int index, int32_t& type) const;
    // 1 out of range.
    int32_t GetChannelSamplingType(int index) const;
    // -1 out of range.
    int32_t GetChannelSamplingRate(int index) const;
    int32_t GetChannelStartTime(int index) const;
    int32_t GetChannelEndTime(int index) const;

    // "UnknownData" for codes without a name of their own (0 and 5).
    static const char* DataTypeName(int32_t type);
    // 0 for every name that is not one of the stored types.
    static int32_t DataTypeFromName(const char* name);

private:
    void ClearChannels();

    CacheWideString mPath;
    ZevArray<CacheChannelDescription*> mChannels;
    CacheWideString mVersion;
    CacheWideStringList mExtras;
    int32_t mCacheType = 2;
    int32_t mStartTime = 0;
    int32_t mEndTime = 0;
    int32_t mTimePerFrame = kDefaultTimePerFrame;
    bool mHasTimeRange = false;
    CacheWideString mFormat;
};
