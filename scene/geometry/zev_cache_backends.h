#pragma once

// What the point-cache object needs of the geometry-cache library. The
// library implements these and installs its factories, so this library
// never links it; without an installed factory the format cannot open.

#include "scene/core/zev_string.h"

#include <cstdint>

// A PC2 file: one unnamed channel of three floats per point.
class ZevPointCacheBackend {
public:
    virtual ~ZevPointCacheBackend() = default;
    virtual bool Open(const char* path, bool write) = 0;
    virtual bool WriteHeader(int pointCount, int sampleCount, float startFrame, float sampleRate) = 0;
    virtual bool ReadSample(int index, float* buffer, int& pointCount) = 0;
    virtual bool WriteSample(int index, const float* values) = 0;
    virtual bool Close() = 0;
    virtual int GetPointCount() const = 0;
    virtual float GetStartFrame() const = 0;
    virtual float GetSampleRate() const = 0;
    virtual int GetSampleCount() const = 0;
};

// An MC cache: an XML description and its data files. Times are 32-bit
// counts of 1/6000 s, channels are numbered from 0, data types are the
// cache object's EMCDataType values. Buffers hold values of the channel's
// type; counts are in points.
class ZevCacheMCFile {
public:
    virtual ~ZevCacheMCFile() = default;
    // Reads <folder><name>.xml and opens the data file of a one-file cache.
    virtual bool OpenDescription(const char* name, const char* folder) = 0;
    // extension is "mcc" (32-bit) or "mcx" (64-bit data files).
    virtual bool Create(const char* folder, const char* name, bool oneFilePerFrame, const char* extension,
                        int samplingStep) = 0;
    virtual bool AddChannel(const char* name, const char* interpretation, int dataType, int& index) = 0;

    virtual int GetChannelCount() const = 0;
    virtual bool GetChannelIndex(const char* name, int& index) const = 0;
    virtual bool GetChannelName(int index, ZevString& name) const = 0;
    virtual bool GetChannelInterpretation(int index, ZevString& interpretation) const = 0;
    virtual bool GetChannelDataType(int index, int& dataType) const = 0;
    virtual bool IsChannelSamplingRegular(int index) const = 0;
    virtual bool GetChannelSamplingStep(int index, int& step) const = 0;
    virtual int GetSamplingStep() const = 0;
    virtual bool GetChannelStartTime(int index, int& time) const = 0;
    virtual bool GetChannelEndTime(int index, int& time) const = 0;
    virtual int GetChannelSampleCount(int index) const = 0;
    virtual bool GetChannelDataTime(int index, int n, int& time) const = 0;
    virtual bool GetNextTimeWithData(int index, int time, int& next) const = 0;
    virtual bool GetNextTimeWithData(int time, int& next) const = 0;
    virtual bool GetChannelPointCount(int index, int time, unsigned& count) const = 0;
    // pointCount holds the points the buffer has room for and becomes the
    // points read; never more are written.
    virtual bool ReadChannel(int index, int time, void* buffer, unsigned& pointCount) = 0;

    virtual bool BeginWrite(int time) = 0;
    virtual bool Write(int index, int time, const void* values, unsigned pointCount) = 0;
    virtual void EndWrite() = 0;
    // Writes the description of a cache that was written.
    virtual bool Finish() = 0;

    // File 0 is the description.
    virtual int GetFileCount() const = 0;
    virtual bool GetFileName(int n, ZevString& name) const = 0;
    virtual bool IsOneFilePerFrame() const = 0;
    // Stores the option and reads the channel headers of the data files.
    virtual bool PrepareChannelData(bool prepare) = 0;
};

// The point data of an archive's objects, one channel per object; read only.
// Times are toolkit ticks.
class ZevCacheAlembicReader {
public:
    virtual ~ZevCacheAlembicReader() = default;
    virtual bool Open(const char* path) = 0;
    virtual int GetPointChannelCount() const = 0;
    virtual bool GetPointChannelIndex(const char* name, int& index) const = 0;
    virtual bool GetPointChannelName(int index, ZevString& name) const = 0;
    virtual int GetPointChannelSampleCount(int index) const = 0;
    virtual bool GetPointChannelTimeRange(int index, int64_t& start, int64_t& end) const = 0;
    virtual int GetPointChannelBytesPerPoint(int index) const = 0;
    virtual int GetPointChannelComponents(int index) const = 0;
    virtual int GetPointChannelPointCount(int index) const = 0;
    virtual bool IsPointChannelFloat(int index) const = 0;
    // The buffer has room for pointCount points of the channel.
    virtual bool ReadPointChannel(int index, void* buffer, int pointCount, int64_t time) = 0;
};

using ZevPointCacheFactory = ZevPointCacheBackend* (*)();
using ZevCacheMCFileFactory = ZevCacheMCFile* (*)();
using ZevCacheAlembicReaderFactory = ZevCacheAlembicReader* (*)();
// Whole-file conversions; only channels of types 3 and 6 convert to PC2.
using ZevCachePC2ToMCConverter = bool (*)(const char* pc2Path, const char* folder, const char* name,
                                          bool oneFilePerFrame, const char* extension, int samplingStep);
using ZevCacheMCToPC2Converter = bool (*)(const char* pc2Path, const char* folder, const char* name,
                                          int channel, int samplingStep);

// Null uninstalls.
void ZevSetPointCacheFactory(ZevPointCacheFactory factory);
ZevPointCacheFactory ZevGetPointCacheFactory();
void ZevSetCacheMCFileFactory(ZevCacheMCFileFactory factory);
ZevCacheMCFileFactory ZevGetCacheMCFileFactory();
void ZevSetCacheAlembicReaderFactory(ZevCacheAlembicReaderFactory factory);
ZevCacheAlembicReaderFactory ZevGetCacheAlembicReaderFactory();
void ZevSetCacheConverters(ZevCachePC2ToMCConverter pc2ToMC, ZevCacheMCToPC2Converter mcToPC2);
ZevCachePC2ToMCConverter ZevGetCachePC2ToMCConverter();
ZevCacheMCToPC2Converter ZevGetCacheMCToPC2Converter();
