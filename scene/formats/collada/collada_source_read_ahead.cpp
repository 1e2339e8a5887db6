#include "scene/formats/collada/collada_source_read_ahead.h"

#include "scene/formats/collada/collada_interpolation_kinds.h"
#include "scene/formats/collada/collada_number_chunks.h"
#include "scene/formats/collada/collada_source_data.h"
#include "scene/formats/collada/collada_sources.h"

#include <cstring>
#include <new>
#include <system_error>

namespace {

// Texts from here on are left to the sampler's own parse (in pieces on
// several threads when large enough).
constexpr size_t kReadAheadTextLimit = 2 * static_cast<size_t>(ColladaNumberScan::kChunkBytes);
// Values held ahead at most (32 MB): past this, samplers parse for themselves.
constexpr long long kMostReadAheadValues = 1LL << 22;

enum ColladaJobState : int { kJobWaiting, kJobTaken, kJobDone };

} // namespace

struct ColladaSourceReadAhead::Job {
    // Owns the text when it had to be copied out of the element.
    std::unique_ptr<ColladaSourceData> data;
    const char* text = nullptr;
    int wanted = 0;
    bool names = false;
    // Samplers that will take the values: freed after the last.
    int uses = 1;
    std::atomic<int> state{kJobWaiting};
    // Set by the parsing thread when every wanted value was read (plain
    // storage: the threads allocate nothing of the toolkit's).
    std::unique_ptr<double[]> values;
    std::unique_ptr<unsigned char[]> kinds;

    // Runs on whichever thread took the job.
    void Parse()
    {
        if (names) {
            std::unique_ptr<unsigned char[]> parsed(new (std::nothrow) unsigned char[static_cast<size_t>(wanted)]);
            if (parsed && ColladaParseInterpolationKinds(text, wanted, parsed.get()))
                kinds = std::move(parsed);
            return;
        }
        const size_t length = strnlen(text, kReadAheadTextLimit);
        if (length >= kReadAheadTextLimit || length < static_cast<size_t>(2LL * wanted - 1))
            return;
        std::unique_ptr<double[]> parsed(new (std::nothrow) double[static_cast<size_t>(wanted)]);
        if (parsed && ColladaSupport::ParseDoublesInto(text, length, parsed.get(), wanted))
            values = std::move(parsed);
    }
};

ColladaSourceReadAhead::ColladaSourceReadAhead() = default;

ColladaSourceReadAhead::~ColladaSourceReadAhead() { Reset(); }

void ColladaSourceReadAhead::Add(const xmlNode* source, std::unique_ptr<ColladaSourceData> data, long long wanted,
                                 bool names)
{
    if (!source || !data || !data->GetText() || wanted <= 0 ||
        static_cast<unsigned long long>(wanted) > kReadAheadTextLimit / 2)
        return;
    const auto key = std::make_tuple(source, static_cast<int>(wanted), names);
    const auto found = mIndex.find(key);
    if (found != mIndex.end()) {
        ++found->second->uses;
        return;
    }
    auto job = std::make_unique<Job>();
    job->text = data->GetText();
    job->data = std::move(data);
    job->wanted = static_cast<int>(wanted);
    job->names = names;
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
        Add(input, std::move(times), keys, false);
        auto outputs = std::make_unique<ColladaSourceData>(output, ColladaSourceKind::Reals);
        const long long outputCount = outputs->CheckedValueCount();
        if (outputs->stride < 1 || outputs->count != keys || outputCount < 0)
            continue;
        values += outputCount;
        Add(output, std::move(outputs), outputCount, false);
        if (const xmlNode* interpolation = ColladaSupport::FindInputSource(sampler, "INTERPOLATION", sources)) {
            auto names = std::make_unique<ColladaSourceData>(interpolation, ColladaSourceKind::Names);
            const long long wanted = static_cast<long long>(names->stride) * keys;
            if (names->stride >= 1 && wanted > 0) {
                values += wanted / 8;
                Add(interpolation, std::move(names), wanted, true);
            }
        }
        for (const char* semantic : kTangents) {
            const xmlNode* tangents = ColladaSupport::FindInputSource(sampler, semantic, sources);
            if (!tangents)
                continue;
            auto data = std::make_unique<ColladaSourceData>(tangents, ColladaSourceKind::Reals);
            const long long count = data->CheckedValueCount();
            values += count > 0 ? count : 0;
            Add(tangents, std::move(data), count, false);
        }
    }
}

void ColladaSourceReadAhead::Start()
{
    if (!mPendingSources)
        return;
    const ColladaElementMap& sources = *mPendingSources;
    mPendingSources = nullptr;
    Collect(mPendingAnimations, sources);
    mPendingAnimations.Clear();
    // The calling thread turns samplers into curves meanwhile, and parses
    // what it needs first itself when no thread has got to it.
    const int jobs = static_cast<int>(mJobs.size());
    int threads = ColladaNumberScan::ChunkThreadsAvailable() - 1;
    if (threads > jobs)
        threads = jobs;
    for (int i = 0; i < threads; ++i) {
        try {
            mThreads.emplace_back([this] { Work(); });
            ++mThreadsStarted;
        } catch (const std::system_error&) {
            break;
        }
    }
}

void ColladaSourceReadAhead::Work()
{
    const int jobs = static_cast<int>(mJobs.size());
    for (int i = mNext++; i < jobs && !mStop; i = mNext++) {
        Job& job = *mJobs[static_cast<size_t>(i)];
        int waiting = kJobWaiting;
        if (!job.state.compare_exchange_strong(waiting, kJobTaken))
            continue;
        job.Parse();
        job.state.store(kJobDone, std::memory_order_release);
    }
}

bool ColladaSourceReadAhead::Finish(Job& job)
{
    int waiting = kJobWaiting;
    if (job.state.compare_exchange_strong(waiting, kJobTaken)) {
        job.Parse();
        job.state.store(kJobDone, std::memory_order_release);
        return true;
    }
    // A thread still at it may have been put aside by a busy machine:
    // waiting for it could take longer than parsing the text here.
    return job.state.load(std::memory_order_acquire) == kJobDone;
}

ColladaSourceReadAhead::Job* ColladaSourceReadAhead::Found(const xmlNode* source, int wanted, bool names)
{
    Start();
    if (mJobs.empty())
        return nullptr;
    const auto found = mIndex.find(std::make_tuple(source, wanted, names));
    if (found == mIndex.end())
        return nullptr;
    return Finish(*found->second) ? found->second : nullptr;
}

void ColladaSourceReadAhead::Release(Job& job)
{
    // The last sampler has it: the text copied out of its element and the
    // values are not needed again.
    if (--job.uses > 0)
        return;
    job.values.reset();
    job.kinds.reset();
    job.data.reset();
    job.text = nullptr;
}

bool ColladaSourceReadAhead::Take(const xmlNode* source, int wanted, ZevArray<double>& values)
{
    Job* job = Found(source, wanted, false);
    if (!job || !job->values || job->uses <= 0)
        return false;
    if (!values.SetCountForOverwrite(wanted))
        return false;
    std::memcpy(values.GetAt(0), job->values.get(), sizeof(double) * static_cast<size_t>(wanted));
    Release(*job);
    return true;
}

bool ColladaSourceReadAhead::TakeKinds(const xmlNode* source, int wanted, ZevArray<unsigned char>& kinds)
{
    Job* job = Found(source, wanted, true);
    if (!job || !job->kinds || job->uses <= 0)
        return false;
    if (!kinds.SetCountForOverwrite(wanted))
        return false;
    std::memcpy(kinds.GetAt(0), job->kinds.get(), static_cast<size_t>(wanted));
    Release(*job);
    return true;
}

void ColladaSourceReadAhead::Reset()
{
    mStop = true;
    for (std::thread& thread : mThreads)
        thread.join();
    mThreads.clear();
    mStop = false;
    mNext = 0;
    mIndex.clear();
    mJobs.clear();
    mPendingAnimations.Clear();
    mPendingSources = nullptr;
}
