#pragma once

// What the point-cache object needs of the geometry-cache library. The
// library implements these and installs its factories, so this library
// never links it; without an installed factory the format cannot open.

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

using ZevPointCacheFactory = ZevPointCacheBackend* (*)();

// Null uninstalls.
void ZevSetPointCacheFactory(ZevPointCacheFactory factory);
ZevPointCacheFactory ZevGetPointCacheFactory();
