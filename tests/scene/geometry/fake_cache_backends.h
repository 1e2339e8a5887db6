/*
 * Both fakes find their data through a static pointer, Current(), that starts null and has to be
 * set before a cache is created or opened. A cache is written by Create, AddChannel, then
 * BeginWrite, Write and EndWrite for each time, and last Finish, without which OpenDescription
 * will not find it. The file object holds a pointer into the store, so what it writes is in the
 * store at once and what it reads is never a copy taken at opening. The archive reader only reads,
 * and takes its layout, point count and bytes from the current FakeArchive.
 */
#pragma once

// In-memory stand-ins for the MC cache library and the archive reader the
// point-cache object opens through its installable factories. Caches live
// in a store keyed by folder and name, so a cache written through one file
// object reads back through another, and tests can look inside.

#include "scene/geometry/zev_cache.h"
#include "scene/geometry/zev_cache_backends.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

struct FakeMCChannel {
    std::string name;
    std::string interpretation;
    int dataType = ZevCache::UnknownData;
    bool regular = true;
    // MC time -> values of the sample as bytes, and its point count.
    std::map<int, std::vector<unsigned char>> samples;
    // Write fills this and samples for the same time. ReadChannel looks the count up with at(),
    // which throws for a time that is in samples alone.
    std::map<int, unsigned> points;
};

struct FakeMCCache {
    bool oneFilePerFrame = false;
    std::string extension;
    int step = 0;
    bool finished = false;
    std::vector<FakeMCChannel> channels;
};

// Keys are folder and name joined with nothing between, so "dir/" and "hair" give "dir/hair" while
// "dir" gives "dirhair". A std::map keeps its elements in place when others are added, which keeps
// the pointers held by open files valid.
struct FakeMCStore {
    std::map<std::string, FakeMCCache> caches;
    bool refuseCreate = false;
    bool lastPrepare = false;
    // Counts BeginWrite calls from every file object on this store, whether or not a Write
    // follows.
    int writesBegun = 0;

    // Returned by reference so that a test can set the pointer as well as read it.
    static FakeMCStore*& Current()
    {
        static FakeMCStore* store = nullptr;
        return store;
    }
};

class FakeMCFile : public ZevCacheMCFile {
public:
    static ZevCacheMCFile* Make() { return new FakeMCFile(); }

    // The arguments come in the opposite order to Create but make the same key. A cache that was
    // created and not finished counts as absent, and a failed open leaves the object on the cache
    // it had.
    bool OpenDescription(const char* name, const char* folder) override
    {
        auto found = Store().caches.find(std::string(folder) + name);
        if (found == Store().caches.end() || !found->second.finished)
            return false;
        mCache = &found->second;
        mKey = found->first;
        return true;
    }
    bool Create(const char* folder, const char* name, bool oneFilePerFrame, const char* extension,
                int samplingStep) override
    {
        // Refuses before the map is touched, so a failed Create leaves no empty entry behind.
        if (Store().refuseCreate)
            return false;
        mKey = std::string(folder) + name;
        FakeMCCache& cache = Store().caches[mKey];
        // Creating over an existing key replaces the cache in place: old channels and samples go,
        // and finished is false again until the next Finish.
        cache = FakeMCCache{oneFilePerFrame, extension, samplingStep, false, {}};
        mCache = &cache;
        return true;
    }
    bool AddChannel(const char* name, const char* interpretation, int dataType, int& index) override
    {
        if (!mCache)
            return false;
        FakeMCChannel channel;
        channel.name = name;
        channel.interpretation = interpretation;
        channel.dataType = dataType;
        mCache->channels.push_back(channel);
        // The index is the position in the vector. Names are not checked for duplicates, and
        // GetChannelIndex finds the first of two equal ones.
        index = int(mCache->channels.size()) - 1;
        return true;
    }

    int GetChannelCount() const override { return mCache ? int(mCache->channels.size()) : 0; }
    bool GetChannelIndex(const char* name, int& index) const override
    {
        for (int i = 0; i < GetChannelCount(); ++i) {
            if (mCache->channels[size_t(i)].name == name) {
                index = i;
                return true;
            }
        }
        return false;
    }
    bool GetChannelName(int index, ZevString& name) const override
    {
        const FakeMCChannel* channel = Channel(index);
        if (channel)
            name = channel->name.c_str();
        return channel != nullptr;
    }
    bool GetChannelInterpretation(int index, ZevString& interpretation) const override
    {
        const FakeMCChannel* channel = Channel(index);
        // An empty interpretation is reported as none, with the output left as it was.
        if (!channel || channel->interpretation.empty())
            return false;
        interpretation = channel->interpretation.c_str();
        return true;
    }
    bool GetChannelDataType(int index, int& dataType) const override
    {
        const FakeMCChannel* channel = Channel(index);
        if (channel)
            dataType = channel->dataType;
        return channel != nullptr;
    }
    bool IsChannelSamplingRegular(int index) const override
    {
        const FakeMCChannel* channel = Channel(index);
        return channel && channel->regular;
    }
    bool GetChannelSamplingStep(int index, int& step) const override
    {
        if (!Channel(index))
            return false;
        // The step belongs to the whole cache; the index only decides whether the call succeeds.
        step = mCache->step;
        return true;
    }
    int GetSamplingStep() const override { return mCache ? mCache->step : 0; }
    bool GetChannelStartTime(int index, int& time) const override
    {
        const FakeMCChannel* channel = Channel(index);
        if (!channel || channel->samples.empty())
            return false;
        time = channel->samples.begin()->first;
        return true;
    }
    bool GetChannelEndTime(int index, int& time) const override
    {
        const FakeMCChannel* channel = Channel(index);
        if (!channel || channel->samples.empty())
            return false;
        time = channel->samples.rbegin()->first;
        return true;
    }
    int GetChannelSampleCount(int index) const override
    {
        const FakeMCChannel* channel = Channel(index);
        return channel ? int(channel->samples.size()) : 0;
    }
    bool GetChannelDataTime(int index, int n, int& time) const override
    {
        const FakeMCChannel* channel = Channel(index);
        if (!channel || n < 0 || n >= int(channel->samples.size()))
            return false;
        // Samples are counted in time order: with times 10, 20 and 40, n = 2 gives 40 and n = 3
        // has already failed above.
        time = std::next(channel->samples.begin(), n)->first;
        return true;
    }
    bool GetNextTimeWithData(int index, int time, int& next) const override
    {
        const FakeMCChannel* channel = Channel(index);
        if (!channel)
            return false;
        // Strictly later than the time asked for: with samples at 10 and 20, asking at 10 gives 20
        // and asking at 20 fails.
        auto found = channel->samples.upper_bound(time);
        if (found == channel->samples.end())
            return false;
        next = found->first;
        return true;
    }
    bool GetNextTimeWithData(int time, int& next) const override
    {
        bool any = false;
        for (int i = 0; i < GetChannelCount(); ++i) {
            int candidate = 0;
            // The flag lets the first hit in without comparing, because next holds nothing
            // meaningful until then. Channels whose next times are 30 and 20 give 20.
            if (GetNextTimeWithData(i, time, candidate) && (!any || candidate < next)) {
                next = candidate;
                any = true;
            }
        }
        return any;
    }
    bool GetChannelPointCount(int index, int time, unsigned& count) const override
    {
        const FakeMCChannel* channel = Channel(index);
        if (!channel || !channel->points.count(time))
            return false;
        count = channel->points.at(time);
        return true;
    }
    bool ReadChannel(int index, int time, void* buffer, unsigned& pointCount) override
    {
        const FakeMCChannel* channel = Channel(index);
        if (!channel || !channel->samples.count(time))
            return false;
        // pointCount comes in as the room in the buffer and goes out as the points copied. With 3
        // points stored, room for 5 copies 3 and room for 2 copies 2.
        const unsigned points = std::min(pointCount, channel->points.at(time));
        std::memcpy(buffer, channel->samples.at(time).data(), points * PointBytes(channel->dataType));
        pointCount = points;
        return true;
    }

    bool BeginWrite(int time) override
    {
        mBegun = true;
        mBegunAt = time;
        ++Store().writesBegun;
        return true;
    }
    bool Write(int index, int time, const void* values, unsigned pointCount) override
    {
        FakeMCChannel* channel = Channel(index);
        // Values are taken only between BeginWrite and EndWrite and only for the time announced,
        // so calls in the wrong order fail instead of storing data.
        if (!channel || !mBegun || time != mBegunAt)
            return false;
        const auto* bytes = static_cast<const unsigned char*>(values);
        // Replaces what was stored for this time, so the last of two writes counts. Two points of
        // 12 bytes each store 24 bytes.
        channel->samples[time].assign(bytes, bytes + pointCount * PointBytes(channel->dataType));
        channel->points[time] = pointCount;
        return true;
    }
    void EndWrite() override { mBegun = false; }
    bool Finish() override
    {
        if (mCache)
            mCache->finished = true;
        return mCache != nullptr;
    }

    int GetFileCount() const override
    {
        if (!mCache)
            return 0;
        if (!mCache->oneFilePerFrame)
            return 2;
        // The map serves as a set, so a time shared by channels counts once: one channel at 0 and
        // 10 and another at 10 and 20 make three frame files, four with the description.
        std::map<int, int> times;
        for (const FakeMCChannel& channel : mCache->channels)
            for (const auto& sample : channel.samples)
                times[sample.first] = 1;
        return 1 + int(times.size());
    }
    // Names as another system might give them, with back slashes.
    bool GetFileName(int n, ZevString& name) const override
    {
        if (n < 0 || n >= GetFileCount())
            return false;
        // File 0 is the description. For the key "c/hair" and extension "dat", file 2 of a
        // per-frame cache ends in "hairFrame2.dat", numbered by position and not by time; a single
        // data file is "hair.dat".
        std::string text = n == 0 ? mKey + ".xml"
                                  : mKey + (mCache->oneFilePerFrame ? "Frame" + std::to_string(n) : std::string()) +
                                        "." + mCache->extension;
        std::replace(text.begin(), text.end(), '/', '\\');
        name = text.c_str();
        return true;
    }
    bool IsOneFilePerFrame() const override { return mCache && mCache->oneFilePerFrame; }
    bool PrepareChannelData(bool prepare) override
    {
        Store().lastPrepare = prepare;
        return true;
    }

private:
    static FakeMCStore& Store() { return *FakeMCStore::Current(); }
    static unsigned PointBytes(int dataType)
    {
        return unsigned(ZevCache::GetMCComponentCount(dataType) * ZevCache::GetMCElementSize(dataType));
    }
    // Null when no cache is open or the index is out of range, so callers need only test the
    // pointer. The channel is writable even from a const method, which Write relies on.
    FakeMCChannel* Channel(int index) const
    {
        return mCache && index >= 0 && index < int(mCache->channels.size()) ? &mCache->channels[size_t(index)]
                                                                             : nullptr;
    }

    // Not owned: it points at the store's entry, so the store must outlive the file object.
    FakeMCCache* mCache = nullptr;
    std::string mKey;
    bool mBegun = false;
    int mBegunAt = 0;
};

// One channel of points per archive: "points", values given per test.
struct FakeArchive {
    bool isFloat = true;
    int components = 3;
    int points = 2;
    // Must hold at least points * components * 4 bytes, or 8 for doubles; the defaults need 2 * 3
    // * 4 = 24. A read of more than is here fails.
    std::vector<unsigned char> bytes;

    static FakeArchive*& Current()
    {
        static FakeArchive* archive = nullptr;
        return archive;
    }
};

class FakeAlembicReader : public ZevCacheAlembicReader {
public:
    static ZevCacheAlembicReader* Make() { return new FakeAlembicReader(); }

    bool Open(const char*) override { return FakeArchive::Current() != nullptr; }
    int GetPointChannelCount() const override { return 1; }
    bool GetPointChannelIndex(const char* name, int& index) const override
    {
        // Set even when the name does not match, so a caller has to go by the return value.
        index = 0;
        return std::strcmp(name, "points") == 0;
    }
    bool GetPointChannelName(int index, ZevString& name) const override
    {
        name = "points";
        return index == 0;
    }
    int GetPointChannelSampleCount(int) const override { return 1; }
    bool GetPointChannelTimeRange(int, int64_t& start, int64_t& end) const override
    {
        start = 0;
        end = ZevTime::kTicksPerSecond;
        return true;
    }
    int GetPointChannelBytesPerPoint(int) const override
    {
        return Archive().components * (Archive().isFloat ? 4 : 8);
    }
    int GetPointChannelComponents(int) const override { return Archive().components; }
    int GetPointChannelPointCount(int) const override { return Archive().points; }
    bool IsPointChannelFloat(int) const override { return Archive().isFloat; }
    bool ReadPointChannel(int, void* buffer, int pointCount, int64_t) override
    {
        // Sized by the caller's point count, not the archive's: 2 points of 3 doubles ask for 48
        // bytes. A request that is too large copies nothing, and the time plays no part.
        const size_t bytes = size_t(pointCount) * size_t(GetPointChannelBytesPerPoint(0));
        if (bytes > Archive().bytes.size())
            return false;
        std::memcpy(buffer, Archive().bytes.data(), bytes);
        return true;
    }

private:
    static const FakeArchive& Archive() { return *FakeArchive::Current(); }
};
