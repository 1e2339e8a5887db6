#pragma once

// Large number texts read in pieces on several threads. A text is cut at
// blanks into pieces of at least kChunkBytes, no more pieces than the
// machine runs threads at once; each piece's words are counted first, so
// that every piece knows the index of its first number and writes its
// values straight into their final places. Texts below SplitBytes() stay
// in one piece on the calling thread.

#include "scene/formats/collada/collada_number_scan.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <thread>

namespace ColladaNumberScan {

// Below this many bytes per piece, starting a thread costs more than it saves.
constexpr std::ptrdiff_t kChunkBytes = std::ptrdiff_t{1} << 18;
constexpr int kMostChunks = 64;
// Texts are cut in pieces only from this size on: on a busy machine the
// threads' start and the waits for them cost more than they save below it
// (measured: twice as slow at 3.5 MB, about even at 30 MB).
constexpr std::ptrdiff_t kSplitBytes = std::ptrdiff_t{16} << 20;

// The size from which texts are cut in pieces (kSplitBytes unless set;
// the piece tests set it lower). Process-wide.
inline std::atomic<std::ptrdiff_t>& SplitBytesSetting()
{
    static std::atomic<std::ptrdiff_t> bytes{kSplitBytes};
    return bytes;
}
inline std::ptrdiff_t SplitBytes() { return SplitBytesSetting().load(std::memory_order_relaxed); }
inline void SetSplitBytes(std::ptrdiff_t bytes) { SplitBytesSetting().store(bytes, std::memory_order_relaxed); }

struct TextChunks {
    int count = 1;
    // Piece i is [bounds[i], bounds[i + 1]); every inner bound is a blank.
    const char* bounds[kMostChunks + 1] = {};
};

inline int ChunkThreadsAvailable()
{
    const unsigned threads = std::thread::hardware_concurrency();
    return threads == 0 ? 1 : threads > unsigned(kMostChunks) ? kMostChunks : static_cast<int>(threads);
}

// [from, limit) cut into at most threads pieces of at least kChunkBytes.
inline TextChunks SplitAtBlanks(const char* from, const char* limit, int threads)
{
    TextChunks chunks;
    const std::ptrdiff_t length = limit - from;
    std::ptrdiff_t pieces = length / kChunkBytes;
    if (pieces > threads)
        pieces = threads;
    if (pieces < 1)
        pieces = 1;
    chunks.bounds[0] = from;
    int count = 0;
    for (std::ptrdiff_t i = 1; i < pieces; ++i) {
        const char* bound = from + length / pieces * i;
        if (bound <= chunks.bounds[count])
            continue;
        while (bound < limit && !IsSpace(*bound))
            ++bound;
        if (bound >= limit)
            break;
        chunks.bounds[++count] = bound;
    }
    chunks.bounds[++count] = limit;
    chunks.count = count;
    return chunks;
}

// work(i) for every piece i, each piece taken by whichever of the calling
// thread and the started threads comes to it first; returns when all are
// done. The caller waits only for pieces a thread has begun: a thread the
// machine has not run yet finds none left and ends on its own, so a busy
// machine never holds the caller up for a thread that has not started.
template <typename Work>
void RunChunks(int count, const Work& work)
{
    if (count < 2) {
        if (count == 1)
            work(0);
        return;
    }
    struct Shared {
        std::atomic<int> next{0};
        std::atomic<int> done{0};
        std::mutex mutex;
        std::condition_variable finished;
        const Work* work = nullptr;
        int count = 0;
        void Run()
        {
            for (int i = next++; i < count; i = next++) {
                (*work)(i);
                if (++done == count) {
                    std::lock_guard<std::mutex> lock(mutex);
                    finished.notify_all();
                }
            }
        }
    };
    // Threads that start late hold the shared part alive; they never touch
    // work once every piece is taken.
    const std::shared_ptr<Shared> shared = std::make_shared<Shared>();
    shared->work = &work;
    shared->count = count;
    for (int i = 1; i < count; ++i) {
        try {
            std::thread([shared] { shared->Run(); }).detach();
        } catch (...) {
            break;
        }
    }
    shared->Run();
    std::unique_lock<std::mutex> lock(shared->mutex);
    shared->finished.wait(lock, [&shared] { return shared->done == shared->count; });
}

} // namespace ColladaNumberScan
