#pragma once

// The cache object's archive reader over an importer that keeps the
// hierarchy: channels are the importer's cache channels, times are toolkit
// ticks, values are floats.

#include "scene/geometry/zev_cache_backends.h"

class AlembicSceneImporter;

class AlembicCacheReader : public ZevCacheAlembicReader {
public:
    AlembicCacheReader() = default;
    ~AlembicCacheReader() override;
    AlembicCacheReader(const AlembicCacheReader&) = delete;
    AlembicCacheReader& operator=(const AlembicCacheReader&) = delete;

    bool Open(const char* path) override;
    int GetPointChannelCount() const override;
    // index is -1 when false.
    bool GetPointChannelIndex(const char* name, int& index) const override;
    bool GetPointChannelName(int index, ZevString& name) const override;
    int GetPointChannelSampleCount(int index) const override;
    bool GetPointChannelTimeRange(int index, int64_t& start, int64_t& end) const override;
    int GetPointChannelBytesPerPoint(int index) const override;
    int GetPointChannelComponents(int index) const override;
    int GetPointChannelPointCount(int index) const override;
    bool IsPointChannelFloat(int index) const override;
    bool ReadPointChannel(int index, void* buffer, int pointCount, int64_t time) override;

private:
    // Its channel queries move the current object, hence not const.
    AlembicSceneImporter* mImporter = nullptr;
};
