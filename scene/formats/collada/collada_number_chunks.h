#pragma once

// Large number texts read in pieces on several threads. A text is cut at
// blanks into pieces of at least kChunkBytes, no more pieces than the
// machine runs threads at once; each piece's words are counted first, so
// that every piece knows the index of its first number and writes its
// values straight into their final places. Smaller texts stay in one piece
// on the calling thread.

#include "scene/formats/collada/collada_number_scan.h"

#include <cstddef>
#include <thread>

namespace ColladaNumberScan {

// Below this many bytes per piece, starting a thread costs more than it saves.
constexpr std::ptrdiff_t kChunkBytes = std::ptrdiff_t{1} << 18;
constexpr int kMostChunks = 64;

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

// work(i) for every piece i, piece 0 on the calling thread and the others
// on threads of their own (on the calling thread too when no thread can be
// started); returns when all are done.
template <typename Work>
void RunChunks(int count, const Work& work)
{
    std::thread threads[kMostChunks];
    for (int i = 1; i < count; ++i) {
        try {
            threads[i] = std::thread([&work, i] { work(i); });
        } catch (...) {
            work(i);
        }
    }
    work(0);
    for (int i = 1; i < count; ++i) {
        if (threads[i].joinable())
            threads[i].join();
    }
}

} // namespace ColladaNumberScan
