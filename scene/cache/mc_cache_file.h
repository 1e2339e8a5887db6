#pragma once

// The point-cache object's handle on an MC cache (an XML description with
// IFF data files): owns one GeometryCache and forwards the object's
// questions and writes to it. Texts come in as UTF-8; times are ticks of
// 1/6000 s.

#include "scene/formats/cache/geometry_cache.h"
#include "scene/geometry/zev_cache_backends.h"

class MCCacheFile : public ZevCacheMCFile {
public:
    // File layouts of OpenForWrite.
    static constexpr int kLayoutOneFile = 0;
    static constexpr int kLayoutOneFilePerFrame = 1;

    // Makes the point-cache object open MC caches through this class and
    // installs the PC2/MC conversions.
    static void Install();

    MCCacheFile();
    ~MCCacheFile() override;
    MCCacheFile(const MCCacheFile&) = delete;
    MCCacheFile& operator=(const MCCacheFile&) = delete;

    // The base name must be one path component.
    bool OpenForRead(const char* baseName, const char* directory);
    // format is "mcc" or "mcx"; the directory and base name stay set even
    // when the layout is refused.
    bool OpenForWrite(const char* directory, const char* baseName, int layout, const char* format,
                      int ticksPerFrame);

    bool OpenDescription(const char* name, const char* folder) override { return OpenForRead(name, folder); }
    bool Create(const char* folder, const char* name, bool oneFilePerFrame, const char* extension,
                int samplingStep) override;
    bool AddChannel(const char* name, const char* interpretation, int dataType, int& index) override;

    int GetChannelCount() const override { return mCache->GetChannelCount(); }
    bool GetChannelIndex(const char* name, int& index) const override;
    bool GetChannelName(int index, ZevString& name) const override;
    bool GetChannelInterpretation(int index, ZevString& interpretation) const override;
    bool GetChannelDataType(int index, int& dataType) const override;
    bool IsChannelSamplingRegular(int index) const override { return mCache->IsChannelRegular(index); }
    bool GetChannelSamplingStep(int index, int& step) const override;
    int GetSamplingStep() const override { return mCache->GetTimePerFrame(); }
    bool GetChannelStartTime(int index, int& time) const override;
    bool GetChannelEndTime(int index, int& time) const override;
    int GetChannelSampleCount(int index) const override;
    bool GetChannelDataTime(int index, int n, int& time) const override;
    bool GetNextTimeWithData(int index, int time, int& next) const override;
    bool GetNextTimeWithData(int time, int& next) const override;
    bool GetChannelPointCount(int index, int time, unsigned& count) const override;
    bool ReadChannel(int index, int time, void* buffer, unsigned& pointCount) override;

    bool BeginWrite(int time) override { return mCache->BeginWriteTime(time); }
    bool Write(int index, int time, const void* values, unsigned pointCount) override;
    void EndWrite() override { mCache->EndWriteTime(); }
    bool Finish() override { return mCache->WriteDescription(); }

    int GetFileCount() const override { return mCache->GetFileCount(); }
    bool GetFileName(int n, ZevString& name) const override;
    bool IsOneFilePerFrame() const override { return mCache->GetCacheType() != GeometryCache::kOneFile; }
    bool PrepareChannelData(bool prepare) override;

    ZevString GetDirectory() const;
    ZevString GetBaseName() const;
    // A write-mode data-file object of the cache's format for a per-frame
    // cache; false (nothing changed) for other caches.
    bool UsePerFrameFileAccess();
    void SetReadAheadSize(int size) { mCache->SetReadAheadSize(size < 0 ? 0u : uint32_t(size)); }
    static bool CopySample(MCCacheFile& source, int sourceIndex, MCCacheFile& target, int targetIndex, int time);

    GeometryCache& Cache() const { return *mCache; }

private:
    GeometryCache* mCache;
};
