// A per-frame MC cache of 1,000 frames of 10,000 points (float vectors):
// reading every frame in order through the cache beside a plain read of
// the same files' bytes (within 2x), backward playback beside forward
// (within 1.5x), and the data-file names of every frame at 1,000 frames
// beside 100 (within 12x: linear, not quadratic). The caches are written
// here before the runs and removed at exit.
#include "scene/cache/mc_cache_file.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// One frame holds 10,000 points of three 4-byte floats, 120,000 bytes, so a pass over 1,000 frames
// moves 120 MB of point data.
constexpr int kBenchPoints = 10000;
constexpr int kBenchFrames = 1000;
constexpr int kBenchFewFrames = 100;
// The spacing of the samples in time: the writer and the readers both turn a frame into a time by
// this factor, so frame 3 sits at 750. Changing it on one side alone would make the reads ask for
// times that were not written.
constexpr int kBenchTicksPerFrame = 250;

// Owns a temporary folder with both caches in it; the destructor deletes the whole folder.
struct BenchCacheFolder {
    BenchCacheFolder()
    {
        // The process id keeps two runs at once out of each other's files. The slash at the end is
        // needed because file paths are made by plain appending.
        folder = (std::filesystem::temp_directory_path() / ("bench_geometry_cache_" + std::to_string(::getpid())))
                     .string() +
                 "/";
        std::filesystem::create_directories(folder);
        // A failed first cache skips the second and leaves valid false, which the cache benchmarks
        // test before they start.
        valid = Write("many", kBenchFrames) && Write("few", kBenchFewFrames);
        // The plain read opens the files without the cache reader, so their names are spelled out
        // here, from manyFrame0.mc to manyFrame999.mc. They have to match what the
        // one-file-per-frame layout writes.
        for (int frame = 0; frame < kBenchFrames; ++frame)
            framePaths.push_back(folder + "manyFrame" + std::to_string(frame) + ".mc");
    }
    ~BenchCacheFolder() { std::filesystem::remove_all(folder); }

    bool Write(const char* base, int frames) const
    {
        MCCacheFile writer;
        int channel = -1;
        if (!writer.OpenForWrite(folder.c_str(), base, MCCacheFile::kLayoutOneFilePerFrame, "mcc",
                                 kBenchTicksPerFrame) ||
            !writer.AddChannel("skin", "Points", CacheChannel::kFloatVectorArray, channel))
            return false;
        std::vector<float> points(size_t(kBenchPoints) * 3);
        for (int frame = 0; frame < frames; ++frame) {
            // The first float of a frame equals its frame number (0 * 0.5 + frame), and ReadFrames
            // relies on that to tell the frames apart.
            for (size_t i = 0; i < points.size(); ++i)
                points[i] = float(i % 997) * 0.5f + float(frame);
            const int time = frame * kBenchTicksPerFrame;
            if (!writer.BeginWrite(time) || !writer.Write(channel, time, points.data(), kBenchPoints))
                return false;
            writer.EndWrite();
        }
        return writer.Finish();
    }

    std::string folder;
    std::vector<std::string> framePaths;
    bool valid = false;
};

const BenchCacheFolder& SharedBenchCache()
{
    // Built on the first call, which the benchmarks make ahead of their timed loops, and destroyed
    // at normal exit.
    static const BenchCacheFolder cache;
    return cache;
}

void PlainFrameFilesRead(benchmark::State& state)
{
    const BenchCacheFolder& cache = SharedBenchCache();
    // Twelve bytes a point plus 4,096 spare for what the file holds besides the points, so that
    // one fread can take in the file.
    std::vector<char> buffer(size_t(kBenchPoints) * 12 + 4096);
    for (auto _ : state) {
        for (const std::string& path : cache.framePaths) {
            std::FILE* file = std::fopen(path.c_str(), "rb");
            const size_t got = file ? std::fread(buffer.data(), 1, buffer.size(), file) : 0;
            if (file)
                std::fclose(file);
            // A file that did not open leaves got at 0 and ends in the same error as a short one.
            if (got < size_t(kBenchPoints) * 12)
                state.SkipWithError("plain read failed");
            benchmark::DoNotOptimize(buffer.data());
        }
    }
    // Counts the point data alone, as ReadFrames does, so the two throughputs can be compared
    // directly.
    state.SetBytesProcessed(state.iterations() * int64_t(kBenchFrames) * kBenchPoints * 12);
}

void ReadFrames(benchmark::State& state, bool backward)
{
    const BenchCacheFolder& cache = SharedBenchCache();
    MCCacheFile reader;
    if (!cache.valid || !reader.OpenForRead("many", cache.folder.c_str())) {
        state.SkipWithError("cache did not open");
        return;
    }
    reader.PrepareChannelData(true);
    std::vector<float> points(size_t(kBenchPoints) * 3);
    for (auto _ : state) {
        for (int n = 0; n < kBenchFrames; ++n) {
            // Backward playback maps n = 0 to frame 999 and n = 999 to frame 0.
            const int frame = backward ? kBenchFrames - 1 - n : n;
            unsigned count = kBenchPoints;
            // The comparison also catches a read that reports success but leaves the previous
            // frame in the buffer, since neighbouring frames start with different values.
            if (!reader.ReadChannel(0, frame * kBenchTicksPerFrame, points.data(), count) ||
                points[0] != float(frame))
                state.SkipWithError("frame not read");
            benchmark::DoNotOptimize(points.data());
        }
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kBenchFrames) * kBenchPoints * 12);
}

void CacheFramesForward(benchmark::State& state) { ReadFrames(state, false); }
void CacheFramesBackward(benchmark::State& state) { ReadFrames(state, true); }

// One iteration asks for the whole list of names, so the time of "many" against "few" shows how
// the cost grows with the frame count. File 0 is left out.
void FileNames(benchmark::State& state, const char* base)
{
    const BenchCacheFolder& cache = SharedBenchCache();
    MCCacheFile reader;
    if (!cache.valid || !reader.OpenForRead(base, cache.folder.c_str())) {
        state.SkipWithError("cache did not open");
        return;
    }
    ZevString name;
    for (auto _ : state) {
        const int files = reader.GetFileCount();
        for (int i = 1; i < files; ++i) {
            if (!reader.GetFileName(i, name))
                state.SkipWithError("no name");
            benchmark::DoNotOptimize(name.Buffer());
        }
    }
}

void FileNamesOfHundredFrames(benchmark::State& state) { FileNames(state, "few"); }
void FileNamesOfThousandFrames(benchmark::State& state) { FileNames(state, "many"); }

} // namespace

// Plain first and last, so every run meets a warm page cache.
BENCHMARK(PlainFrameFilesRead)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(CacheFramesForward)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(CacheFramesBackward)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(PlainFrameFilesRead)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(FileNamesOfHundredFrames)->Unit(benchmark::kMicrosecond);
BENCHMARK(FileNamesOfThousandFrames)->Unit(benchmark::kMicrosecond);
