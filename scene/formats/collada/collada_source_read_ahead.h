#pragma once

// The real arrays the animation samplers will read, parsed all at once on
// several threads when the first sampler asks: each animation's first
// sampler's INPUT, OUTPUT and tangent sources, for the count the sampler
// asks of each (one animation's arrays are too small to be cut in pieces,
// but there are many). The threads touch nothing but the array texts and
// plain storage of their own; the sampler takes the values instead of
// parsing the text again. A text the parse refuses is not kept, so its
// sampler parses it itself and fails exactly as it would have. Nothing is
// parsed while the rest of the document is read, so the values held never
// add to the memory that reading needs.

#include "scene/formats/collada/collada_support.h"

#include "scene/core/zev_array.h"

#include <map>
#include <memory>
#include <utility>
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
    // Frees every text and value.
    void Reset();

private:
    struct Job;
    void Collect(const ZevArray<xmlNode*>& animations, const ColladaElementMap& sources);
    void Add(const xmlNode* source, std::unique_ptr<ColladaSourceData> data, long long wanted);
    // Parses the jobs on up to the machine's threads.
    void Run();

    std::vector<std::unique_ptr<Job>> mJobs;
    std::map<std::pair<const xmlNode*, int>, Job*> mIndex;
    ZevArray<xmlNode*> mPendingAnimations;
    const ColladaElementMap* mPendingSources = nullptr;
};
