#pragma once

// The scene's handle on a point cache: files beside the scene holding
// per-point values over time for a deformed geometry. It picks the format,
// resolves the file names (the absolute name, else the relative one against
// the current folder), opens and closes the files through the back ends of
// zev_cache_backends.h, converts between PC2 and MC, answers channel
// queries and reads and writes samples. A format whose back end is not
// installed fails to open with a message.

#include "scene/core/zev_array.h"
#include "scene/core/zev_property_types.h"
#include "scene/core/zev_registered_class.h"
#include "scene/core/zev_status.h"
#include "scene/core/zev_string.h"
#include "scene/core/zev_time.h"

#include <cstdint>

class ZevPointCacheBackend;
class ZevCacheMCFile;
class ZevCacheAlembicReader;

class ZevCache : public ZevRegisteredClass<ZevCache, ZevObject> {
public:
    enum EFileFormat { FormatUnknown = 0, FormatPC2 = 1, FormatMC = 2, FormatAlembic = 3 };
    enum EMCFileCount { MCOneFile = 0, MCOneFilePerFrame = 1 };
    // 32-bit ("mcc") or 64-bit ("mcx") data files.
    enum EMCFileWidth { MC32 = 0, MC64 = 1 };
    enum EMCDataType {
        UnknownData = 0,
        Double = 1,
        DoubleArray = 2,
        DoubleVectorArray = 3,
        Int32Array = 4,
        FloatArray = 5,
        FloatVectorArray = 6,
    };
    enum EOpenMode { eRead = 0, eWrite = 1 };
    enum ESamplingType { eSamplingRegular = 0, eSamplingIrregular = 1 };

    // Values per point and bytes per value of an MC data type (0 for types
    // this class cannot read).
    static int GetMCComponentCount(int dataType);
    static int GetMCElementSize(int dataType);
    static bool IsMCFloatType(int dataType) { return dataType == FloatArray || dataType == FloatVectorArray; }

    // Toolkit ticks and MC units of 1/6000 s.
    static int ToMCTime(const ZevTime& time);
    static ZevTime FromMCTime(int units);

    using ZevRegisteredClass::ZevRegisteredClass;
    ~ZevCache() override { ReleaseFiles(); }
    void Construct(const ZevObject* cloneSource) override;
    void ConstructProperties(bool forceSet) override;
    // Finishes an MC cache still open for writing.
    void Destruct(bool recursive) override;

    void SetCacheFileName(const char* relativeName, const char* absoluteName, ZevStatus* status = nullptr);
    void GetCacheFileName(ZevString& relativeName, ZevString& absoluteName) const;
    void SetCacheFileFormat(int format, ZevStatus* status = nullptr);
    int GetCacheFileFormat() const { return CacheFileType.Get(); }

    // ---- files
    bool OpenFileForRead(ZevStatus* status = nullptr);
    // MC: a new cache of one channel (named after the file without a name,
    // interpreted as "Points" without one).
    bool OpenFileForWrite(int fileCount, double samplingFrameRate, const char* channelName = nullptr,
                          int fileWidth = MC64, int dataType = DoubleVectorArray,
                          const char* interpretation = nullptr, ZevStatus* status = nullptr);
    // PC2: the sampling rate is checked and stored in the header.
    bool OpenFileForWrite(double startFrame, double samplingFrameRate, unsigned sampleCount, unsigned pointCount,
                          ZevStatus* status = nullptr);
    bool IsOpen(ZevStatus* status = nullptr) const;
    // Always true; a written PC2 file replaces its target here, a written
    // MC cache gets its description.
    bool CloseFile(ZevStatus* status = nullptr);
    // Whole-file conversions beside the cache's file; the cache object
    // itself is unchanged.
    bool ConvertFromPC2ToMC(int fileCount, double samplingFrameRate, int fileWidth, ZevStatus* status = nullptr);
    bool ConvertFromMCToPC2(double samplingFrameRate, int channel, ZevStatus* status = nullptr);
    // MC data files (the description not counted).
    int GetCacheDataFileCount(ZevStatus* status = nullptr) const;
    bool GetCacheDataFileName(int index, ZevString& relativeName, ZevString& absoluteName,
                              ZevStatus* status = nullptr) const;

    // ---- channels
    int GetChannelCount(ZevStatus* status = nullptr) const;
    bool GetChannelName(int channel, ZevString& name, ZevStatus* status = nullptr) const;
    // 0 for a null or empty name; -1 for an unknown one.
    int GetChannelIndex(const char* name, ZevStatus* status = nullptr) const;
    bool GetChannelDataType(int channel, int& dataType, ZevStatus* status = nullptr) const;
    bool GetChannelInterpretation(int channel, ZevString& interpretation, ZevStatus* status = nullptr) const;
    bool GetChannelSamplingType(int channel, int& samplingType, ZevStatus* status = nullptr) const;
    // The time between samples of a regular channel.
    bool GetChannelSamplingRate(int channel, ZevTime& rate, ZevStatus* status = nullptr) const;
    bool GetChannelSampleCount(int channel, unsigned& count, ZevStatus* status = nullptr) const;
    bool GetChannelPointCount(int channel, ZevTime time, unsigned& count, ZevStatus* status = nullptr) const;
    bool GetAnimationRange(int channel, ZevTime& start, ZevTime& end, ZevStatus* status = nullptr) const;
    // 1 for one data file per frame, else 0.
    bool GetCacheType(int& type, ZevStatus* status = nullptr) const;
    // channel -1 looks over all channels.
    bool GetNextTimeWithData(ZevTime current, ZevTime& next, int channel = -1, ZevStatus* status = nullptr) const;
    unsigned GetDataCount(int channel, ZevStatus* status = nullptr) const;
    bool GetDataTime(int channel, unsigned dataIndex, ZevTime& time, ZevStatus* status = nullptr) const;
    double GetSamplingFrameRate(ZevStatus* status = nullptr) const;
    // One frame at the whole part of the sampling frame rate; 0 below 1.
    ZevTime GetCacheTimePerFrame(ZevStatus* status = nullptr) const;
    // PC2 header of a file open for reading.
    unsigned GetSampleCount(ZevStatus* status = nullptr) const;
    unsigned GetValuesPerSample(ZevStatus* status = nullptr) const;
    double GetStartFrame(ZevStatus* status = nullptr) const;
    bool PrepareChannelData(bool prepare, ZevStatus* status = nullptr);
    bool AddChannel(const char* name, int dataType, const char* interpretation, int& index,
                    ZevStatus* status = nullptr);

    // ---- samples
    // The sample at a time as floats in this cache's read buffer, valid
    // until the next read or destruction; without data only the count is
    // computed. PC2 ignores the channel and counts frames from its start
    // frame. Failures give null and 0.
    bool Read(float** data, unsigned& count, const ZevTime* time, int channel = 0);
    // MC (the float form also Alembic) into a buffer of pointCount points.
    bool Read(int channel, const ZevTime* time, double* buffer, unsigned pointCount, ZevStatus* status = nullptr);
    bool Read(int channel, const ZevTime* time, float* buffer, unsigned pointCount, ZevStatus* status = nullptr);
    bool Read(int channel, const ZevTime* time, int* buffer, unsigned pointCount, ZevStatus* status = nullptr);
    // PC2 sample by index.
    bool Read(unsigned sampleIndex, double* buffer, unsigned pointCount, ZevStatus* status = nullptr);

    bool BeginWriteAt(const ZevTime* time, ZevStatus* status = nullptr);
    // MC; a cache of one channel needs no BeginWriteAt.
    bool Write(int channel, const ZevTime* time, const double* data, unsigned pointCount,
               ZevStatus* status = nullptr);
    bool Write(int channel, const ZevTime* time, const float* data, unsigned pointCount,
               ZevStatus* status = nullptr);
    bool Write(int channel, const ZevTime* time, const int* data, unsigned pointCount, ZevStatus* status = nullptr);
    bool EndWriteAt(ZevStatus* status = nullptr);
    // PC2 sample by index, in order.
    bool Write(unsigned sampleIndex, const double* data, ZevStatus* status = nullptr);

    ZevTypedProperty<ZevString> CacheFileName;
    ZevTypedProperty<ZevString> CacheAbsoluteFileName;
    ZevTypedProperty<int> CacheFileType;

private:
    enum EValueKind { eDoubles, eFloats, eInts };
    // The kind an MC data type stores, or -1 for types no buffer form reads.
    static int ValueKindOf(int dataType);

    bool OpenFile(int mode, int fileCount, double samplingFrameRate, const char* channelName,
                  const char* interpretation, unsigned sampleCount, unsigned pointCount, double startFrame,
                  ZevStatus* status, int dataType, int fileWidth);
    bool OpenPC2(int mode, const ZevString& path, const ZevString& folder, const ZevString& base,
                 unsigned sampleCount, unsigned pointCount, double startFrame, double rate, ZevStatus* status);
    bool OpenMC(int mode, const ZevString& folder, const ZevString& base, int fileCount, int step,
                const char* channelName, const char* interpretation, int dataType, int fileWidth,
                ZevStatus* status);
    // The resolved absolute name, or "" after the not-found message.
    // checkGivenName tests the absolute name itself rather than the folder,
    // base and extension made of it.
    ZevString ResolveFileName(bool reading, bool checkGivenName, const char* extension, ZevString& folder,
                              ZevString& base, ZevStatus* status) const;

    // The cache's file of the format for a conversion and the step of the
    // rate; "" when refused.
    ZevString ConversionSource(double samplingFrameRate, int format, const char* extension, int& step,
                               ZevString& folder, ZevString& base, ZevStatus* status) const;
    // A PC2 file open in the mode; otherwise false with the message.
    bool CanUsePC2(int mode, ZevStatus* status) const;
    // The MC file when the format is MC and it is open; otherwise null with
    // the format or not-opened message.
    ZevCacheMCFile* OpenMCFile(ZevStatus* status) const;
    // Also refuses a channel outside the cache's (code 4).
    ZevCacheMCFile* OpenMCChannel(int channel, ZevStatus* status) const;
    bool ReadMC(int channel, const ZevTime* time, void* buffer, EValueKind kind, unsigned pointCount,
                ZevStatus* status);
    bool WriteMC(int channel, const ZevTime* time, const void* data, EValueKind kind, unsigned pointCount,
                 ZevStatus* status);
    bool ReadPC2Generic(float** data, unsigned& count, const ZevTime& time);
    bool ReadMCGeneric(float** data, unsigned& count, const ZevTime& time, int channel);
    bool ReadAlembicGeneric(float** data, unsigned& count, const ZevTime& time, int channel);
    bool PrepareReadBuffer(int elementSize, int components, int points, bool conversionNeeded);
    bool GrowScratch(size_t floats);
    void ReleaseFiles();

    // The file record: one file object per format, null until opened.
    ZevPointCacheBackend* mPC2File = nullptr;
    ZevCacheMCFile* mMCFile = nullptr;
    ZevCacheAlembicReader* mAlembicReader = nullptr;
    int mOpenMode = eRead;
    bool mWriteBegun = false;
    ZevArray<float> mScratch;

    // The generic read's buffers.
    ZevArray<unsigned char> mReadBytes;
    ZevArray<float> mConverted;
    int mElementSize = 0;
    int mComponents = 0;
    int mPoints = 0;
    unsigned mValueCount = 0;
};
