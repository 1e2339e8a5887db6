#include "scene/formats/collada/collada_source_read_ahead.h"

#include "scene/formats/collada/collada_number_chunks.h"
#include "scene/formats/collada/collada_source_data.h"
#include "scene/formats/collada/collada_sources.h"

#include <atomic>
#include <cstring>
#include <new>

namespace {

// Texts from here on are parsed in pieces on several threads by the
// sampler's own parse: reading them ahead would gain nothing.
constexpr size_t kReadAheadTextLimit = 2 * static_cast<size_t>(ColladaNumberScan::kChunkBytes);
// Values held ahead at most (32 MB): past this, samplers parse for themselves.
constexpr long long kMostReadAheadValues = 1LL << 22;

} // namespace

struct ColladaSourceReadAhead::Job {
    // Owns the text when it had to be copied out of the element.
    std::unique_ptr<ColladaSourceData> data;
    const char* text = nullptr;
    int wanted = 0;
    // Samplers that will take the values: freed after the last.
    int uses = 1;
    // Set by the parsing thread when every wanted value was read (plain
    // storage: the threads allocate nothing of the toolkit's).
    std::unique_ptr<double[]> values;
};

ColladaSourceReadAhead::ColladaSourceReadAhead() = default;

ColladaSourceReadAhead::~ColladaSourceReadAhead() { Reset(); }

void ColladaSourceReadAhead::Add(const xmlNode* source, std::unique_ptr<ColladaSourceData> data, long long wanted)
{
    if (!source || !data || !data->GetText() || wanted <= 0 ||
        static_cast<unsigned long long>(wanted) > kReadAheadTextLimit / 2)
        return;
    const auto key = std::make_pair(source, static_cast<int>(wanted));
    const auto found = mIndex.find(key);
    if (found != mIndex.end()) {
        ++found->second->uses;
        return;
    }
    auto job = std::make_unique<Job>();
    job->text = data->GetText();
    job->data = std::move(data);
    job->wanted = static_cast<int>(wanted);
    mIndex.emplace(key, job.get());
    mJobs.push_back(std::move(job));
}

void ColladaSourceReadAhead::Prepare(const ZevArray<xmlNode*>& animations, const ColladaElementMap& sources)
{
    Reset();
    mPendingAnimations = animations;
    mPendingSources = &sources;
}

void ColladaSourceReadAhead::Collect(const ZevArray<xmlNode*>& animations, const ColladaElementMap& sources)
{
    static const char* const kTangents[2] = {"IN_TANGENT", "OUT_TANGENT"};
    long long values = 0;
    for (xmlNode* animation : animations) {
        if (values > kMostReadAheadValues)
            break;
        // The sources the sampler reads and the counts it asks of them.
        const xmlNode* channel = ColladaSupport::FindChildElement(animation, "channel");
        if (!channel)
            continue;
        const xmlNode* sampler =
            ColladaSupport::FindChildByAttribute(animation, "id", ColladaSupport::GetSourceReference(channel), "");
        const xmlNode* input = ColladaSupport::FindInputSource(sampler, "INPUT", sources);
        const xmlNode* output = ColladaSupport::FindInputSource(sampler, "OUTPUT", sources);
        if (!input || !output)
            continue;
        auto times = std::make_unique<ColladaSourceData>(input, ColladaSourceKind::Reals);
        const int keys = times->count;
        values += keys > 0 ? keys : 0;
        Add(input, std::move(times), keys);
        auto outputs = std::make_unique<ColladaSourceData>(output, ColladaSourceKind::Reals);
        const long long outputCount = outputs->CheckedValueCount();
        if (outputs->stride < 1 || outputs->count != keys || outputCount < 0)
            continue;
        values += outputCount;
        Add(output, std::move(outputs), outputCount);
        for (const char* semantic : kTangents) {
            const xmlNode* tangents = ColladaSupport::FindInputSource(sampler, semantic, sources);
            if (!tangents)
                continue;
            auto data = std::make_unique<ColladaSourceData>(tangents, ColladaSourceKind::Reals);
            const long long count = data->CheckedValueCount();
            values += count > 0 ? count : 0;
            Add(tangents, std::move(data), count);
        }
    }
}

void ColladaSourceReadAhead::Run()
{
    const int jobs = static_cast<int>(mJobs.size());
    const int available = ColladaNumberScan::ChunkThreadsAvailable();
    std::atomic<int> next{0};
    ColladaNumberScan::RunChunks(jobs < available ? jobs : available, [&](int) {
        for (int i = next++; i < jobs; i = next++) {
            Job& job = *mJobs[static_cast<size_t>(i)];
            const size_t length = strnlen(job.text, kReadAheadTextLimit);
            if (length >= kReadAheadTextLimit || length < static_cast<size_t>(2LL * job.wanted - 1))
                continue;
            std::unique_ptr<double[]> values(new (std::nothrow) double[static_cast<size_t>(job.wanted)]);
            if (values && ColladaSupport::ParseDoublesInto(job.text, length, values.get(), job.wanted))
                job.values = std::move(values);
        }
    });
}

bool ColladaSourceReadAhead::Take(const xmlNode* source, int wanted, ZevArray<double>& values)
{
    if (mPendingSources) {
        const ColladaElementMap& sources = *mPendingSources;
        mPendingSources = nullptr;
        Collect(mPendingAnimations, sources);
        mPendingAnimations.Clear();
        Run();
        // The texts copied out of their elements are not needed again.
        for (const auto& job : mJobs) {
            job->data.reset();
            job->text = nullptr;
        }
    }
    if (mJobs.empty())
        return false;
    const auto found = mIndex.find(std::make_pair(source, wanted));
    if (found == mIndex.end() || !found->second->values)
        return false;
    Job& job = *found->second;
    if (!values.SetCountForOverwrite(wanted))
        return false;
    std::memcpy(values.GetAt(0), job.values.get(), sizeof(double) * static_cast<size_t>(wanted));
    if (--job.uses == 0)
        job.values.reset();
    return true;
}

void ColladaSourceReadAhead::Reset()
{
    mIndex.clear();
    mJobs.clear();
    mPendingAnimations.Clear();
    mPendingSources = nullptr;
}
