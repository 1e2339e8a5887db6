// Writes and reads back 1,000 samples of 100k points as a PC2 file, beside a
// plain sequential write and read of the same bytes; the point cache should
// stay within twice the plain time.
#include "scene/cache/point_cache_file.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// One sample is 100,000 points of three floats, 1,200,000 bytes, so 1,000 samples come to about
// 1.2 GB on disk. Both benchmarks take their loops and buffers from these two constants, which
// keeps their sample bytes equal.
constexpr int kPoints = 100000;
constexpr int kSamples = 1000;

std::string FilePath(const char* name)
{
    return (std::filesystem::temp_directory_path() / name).string();
}

std::vector<float> SampleValues()
{
    std::vector<float> values(size_t(kPoints) * 3);
    // The values repeat every 1,000 floats, running from 0 to 249.75 in steps of 0.25, which a
    // float holds exactly.
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = float(i % 1000) * 0.25f;
    return values;
}

void PointCacheWriteRead(benchmark::State& state)
{
    const std::string path = FilePath("bench_point_cache.pc2");
    std::vector<float> values = SampleValues();
    std::vector<float> back(values.size());
    for (auto _ : state) {
        PointCacheFile writer;
        writer.Open(path.c_str(), true);
        writer.WriteHeader(kPoints, kSamples, 0.0f, 1.0f);
        for (int i = 0; i < kSamples; ++i)
            writer.WriteSample(i, values.data());
        if (!writer.Close())
            state.SkipWithError("write failed");
        PointCacheFile reader;
        reader.Open(path.c_str(), false);
        for (int i = 0; i < kSamples; ++i) {
            // Set afresh for each sample, so each call starts from the full count whatever the
            // call before did with the variable.
            int points = kPoints;
            reader.ReadSample(i, back.data(), points);
        }
        benchmark::DoNotOptimize(back.data());
    }
    // 12 is the size of three floats and 2 counts the write and the read: 2.4 billion bytes per
    // iteration, header left out. That is too large for a 32-bit int, so the product must stay
    // 64-bit.
    state.SetBytesProcessed(state.iterations() * int64_t(kSamples) * kPoints * 12 * 2);
    std::remove(path.c_str());
}

void PlainWriteRead(benchmark::State& state)
{
    const std::string path = FilePath("bench_point_cache_plain.bin");
    std::vector<float> values = SampleValues();
    std::vector<float> back(values.size());
    const size_t count = values.size();
    for (auto _ : state) {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        // Zero bytes, kHeaderSize of them, hold the header's place; the read below has to consume
        // them before the first sample.
        char header[PointCacheFile::kHeaderSize] = {};
        std::fwrite(header, 1, sizeof header, out);
        for (int i = 0; i < kSamples; ++i)
            std::fwrite(values.data(), sizeof(float), count, out);
        std::fclose(out);
        std::FILE* in = std::fopen(path.c_str(), "rb");
        std::fread(header, 1, sizeof header, in);
        for (int i = 0; i < kSamples; ++i)
            std::fread(back.data(), sizeof(float), count, in);
        std::fclose(in);
        benchmark::DoNotOptimize(back.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kSamples) * kPoints * 12 * 2);
    std::remove(path.c_str());
}

} // namespace

// The plain run is registered before and after the point cache run, so a drift in disk or page
// cache speed shows as a gap between the two plain results.
BENCHMARK(PlainWriteRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(PointCacheWriteRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(PlainWriteRead)->Unit(benchmark::kMillisecond)->Iterations(3);
