#pragma once

// The scene's handle on a point cache: files beside the scene holding
// per-point values over time for a deformed geometry. It picks the format,
// resolves the file names (the absolute name, else the relative one against
// the current folder), opens and closes the file through the back ends of
// zev_cache_backends.h and reads and writes PC2 samples. MC caches and
// Alembic archives have no back end yet: their opens fail with a message.

#include "scene/core/zev_array.h"
#include "scene/core/zev_property_types.h"
#include "scene/core/zev_registered_class.h"
#include "scene/core/zev_status.h"
#include "scene/core/zev_string.h"

class ZevPointCacheBackend;

class ZevCache : public ZevRegisteredClass<ZevCache, ZevObject> {
public:
    enum EFileFormat { eUnknownFileFormat = 0, ePC2 = 1, eMC = 2, eAlembic = 3 };
    enum EOpenMode { eRead = 0, eWrite = 1 };

    using ZevRegisteredClass::ZevRegisteredClass;
    ~ZevCache() override { ReleaseFiles(); }
    void Construct(const ZevObject* cloneSource) override;
    void ConstructProperties(bool forceSet) override;
    void Destruct(bool recursive) override;

    void SetCacheFileName(const char* relativeName, const char* absoluteName, ZevStatus* status = nullptr);
    void GetCacheFileName(ZevString& relativeName, ZevString& absoluteName) const;
    void SetCacheFileFormat(int format, ZevStatus* status = nullptr);
    int GetCacheFileFormat() const { return CacheFileType.Get(); }

    bool OpenFileForRead(ZevStatus* status = nullptr);
    // PC2: the sampling rate is checked and stored in the header.
    bool OpenFileForWrite(double startFrame, double samplingFrameRate, unsigned sampleCount, unsigned pointCount,
                          ZevStatus* status = nullptr);
    bool IsOpen(ZevStatus* status = nullptr) const;
    // Always true; a written PC2 file replaces its target here.
    bool CloseFile(ZevStatus* status = nullptr);

    // ---- PC2: one unnamed channel of three floats per point
    int GetChannelCount(ZevStatus* status = nullptr) const;
    bool GetChannelName(int channel, ZevString& name, ZevStatus* status = nullptr) const;
    int GetChannelIndex(const char* name, ZevStatus* status = nullptr) const;
    double GetSamplingFrameRate(ZevStatus* status = nullptr) const;
    unsigned GetSampleCount(ZevStatus* status = nullptr) const;
    unsigned GetValuesPerSample(ZevStatus* status = nullptr) const;
    double GetStartFrame(ZevStatus* status = nullptr) const;
    bool Read(unsigned sampleIndex, double* buffer, unsigned pointCount, ZevStatus* status = nullptr);
    bool Write(unsigned sampleIndex, const double* data, ZevStatus* status = nullptr);

    ZevTypedProperty<ZevString> CacheFileName;
    ZevTypedProperty<ZevString> CacheAbsoluteFileName;
    ZevTypedProperty<int> CacheFileType;

private:
    bool OpenFile(int mode, double samplingFrameRate, unsigned sampleCount, unsigned pointCount, double startFrame,
                  ZevStatus* status);
    // The file to open, or "" after setting the not-found message.
    ZevString ResolveFileName(bool reading, const char* extension, ZevString& folder, ZevString& base,
                              ZevStatus* status) const;
    // A PC2 file open in the mode; otherwise false with the message.
    bool CanUsePC2(int mode, ZevStatus* status) const;
    bool GrowScratch(size_t floats);
    void ReleaseFiles();

    ZevPointCacheBackend* mPC2File = nullptr;
    int mOpenMode = eRead;
    ZevArray<float> mScratch;
};
