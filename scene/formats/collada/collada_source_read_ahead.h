#pragma once

// The arrays the animation samplers will read, parsed on several threads
// from when the first sampler asks: each animation's first sampler's
// INPUT, OUTPUT and tangent sources, for the count the sampler asks of each
// (one animation's arrays are too small to be cut in pieces, but there are
// many), and its interpolation names as kinds. The threads work through
// the animations in document order while the samplers are turned into
// curves; a sampler asking for arrays not parsed yet parses them itself,
// never waiting for a thread. The threads touch
// nothing but the array texts and plain storage of their own; the sampler
// takes the values instead of parsing the text again. A text the parse
// refuses is not kept, so its sampler parses it itself and fails exactly
// as it would have. Nothing is parsed while the rest of the document is
// read, so the values held never add to the memory that reading needs.

#include "scene/formats/collada/collada_support.h"

#include "scene/core/zev_array.h"

#include <atomic>
#include <map>
#include <memory>
#include <thread>
#include <tuple>
#include <vector>

class ColladaSourceData;

class ColladaSourceReadAhead {
public:
    ColladaSourceReadAhead();
    ~ColladaSourceReadAhead();
    ColladaSourceReadAhead(const ColladaSourceReadAhead&) = delete;
    ColladaSourceReadAhead& operator=(const ColladaSourceReadAhead&) = delete;

    // The animations whose sources the first Take parses (found as the
    // sampler finds them); the document and the map must stay as they are
    // until Reset.
    void Prepare(const ZevArray<xmlNode*>& animations, const ColladaElementMap& sources);
    // The wanted values of the source, parsed ahead, into values (its
    // storage kept when large enough); false when there are none: not
    // read ahead, read for another count, or refused by the parse.
    bool Take(const xmlNode* source, int wanted, ZevArray<double>& values);
    // The same for the wanted interpolation names of a names source, as
    // kinds (ColladaParseInterpolationKinds).
    bool TakeKinds(const xmlNode* source, int wanted, ZevArray<unsigned char>& kinds);
    // Stops the threads and frees every text and value.
    void Reset();
    // Threads started since construction (none when nothing was read ahead).
    int GetThreadsStarted() const { return mThreadsStarted; }

private:
    struct Job;
    void Collect(const ZevArray<xmlNode*>& animations, const ColladaElementMap& sources);
    void Add(const xmlNode* source, std::unique_ptr<ColladaSourceData> data, long long wanted, bool names);
    // Collects the jobs and starts the threads, once.
    void Start();
    void Work();
    // Whether the job is parsed: by a thread that has finished it, or here
    // when none took it; false while a thread is still at it.
    bool Finish(Job& job);
    // The job found for the request, parsed; null when there is none or a
    // thread is still at it.
    Job* Found(const xmlNode* source, int wanted, bool names);
    void Release(Job& job);

    std::vector<std::unique_ptr<Job>> mJobs;
    std::map<std::tuple<const xmlNode*, int, bool>, Job*> mIndex;
    ZevArray<xmlNode*> mPendingAnimations;
    const ColladaElementMap* mPendingSources = nullptr;
    std::vector<std::thread> mThreads;
    int mThreadsStarted = 0;
    std::atomic<int> mNext{0};
    std::atomic<bool> mStop{false};
};
