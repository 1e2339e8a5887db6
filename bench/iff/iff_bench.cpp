// 100 MB as 1,000 groups of 10 chunks of 10,000 bytes, written and read
// back through the IFF file objects of both widths, beside a plain
// sequential write and read of the same bytes in the same run. The 32-bit
// width commits its file to disk when it closes, so its baseline does too.
// The IFF runs should keep at least half the plain throughput.
// OpenWriteStreams reports the memory of 100 write streams open at once.
#include "scene/formats/iff/aw_iff_file.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kGroups = 1000;
constexpr int kChunksPerGroup = 10;
constexpr int kChunkBytes = 10000;
// The cast comes first, so this product and the later ones with the iteration count are worked out
// in 64 bits: 1,000 * 10 * 10,000 = 100,000,000.
constexpr int64_t kTotalBytes = int64_t(kGroups) * kChunksPerGroup * kChunkBytes;

const awIffTag kBenchCach('C', 'A', 'C', 'H');
const awIffTag kBenchData('D', 'A', 'T', 'A');

// The process id in the name keeps runs at the same time from writing to one file.
std::string BenchPath(const char* name)
{
    return (std::filesystem::temp_directory_path() / (std::string(name) + "_" + std::to_string(::getpid()))).string();
}

// A repeating byte pattern, the same for the IFF and the plain runs. The last byte is 9,999 * 7 =
// 69,993, which leaves 105 in eight bits.
std::vector<char> BenchChunk()
{
    std::vector<char> bytes(kChunkBytes);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i * 7);
    return bytes;
}

// Writes and reads the whole file once per iteration, with opening and closing inside the timing.
// File is one of the two widths; both must offer the same calls.
template <typename File>
void IffWriteRead(benchmark::State& state)
{
    const std::string path = BenchPath("bench_iff.iff");
    const std::vector<char> chunk = BenchChunk();
    int64_t checksum = 0;
    for (auto _ : state) {
        File writer;
        if (!writer.Open(path.c_str(), "w", 0, 0)) {
            state.SkipWithError("open for writing failed");
            return;
        }
        // An outer group encloses the thousand inner ones. The reader has to enter it first,
        // before its loop can step through the groups inside.
        writer.BeginGroup(writer.GroupTag(0), kBenchCach);
        for (int g = 0; g < kGroups; ++g) {
            writer.BeginGroup(writer.GroupTag(0), kBenchCach);
            for (int c = 0; c < kChunksPerGroup; ++c)
                writer.WriteChunk(kBenchData, kChunkBytes, chunk.data());
            writer.EndGroup();
        }
        writer.EndGroup();
        // A nonzero result from Close ends the benchmark here, before anything is read back.
        if (writer.Close() != 0) {
            state.SkipWithError("write failed");
            return;
        }
        File reader;
        reader.Open(path.c_str(), "r", 0, 0);
        reader.EnterGroup(nullptr, nullptr);
        int chunks = 0;
        // Zero means a group was entered, so the loop ends at the first other result, after the
        // last inner group.
        while (reader.EnterGroup(nullptr, nullptr) == 0) {
            int32_t size = 0;
            // A null pointer ends the chunks of this group. Adding up the last byte of the chunks
            // makes the run use the data it read.
            while (const void* data = reader.ReadChunk(nullptr, &size)) {
                checksum += static_cast<const char*>(data)[size - 1];
                ++chunks;
            }
            reader.LeaveGroup();
        }
        reader.Close();
        // A full pass finds 10,000 chunks; an open or a read that failed shows up here as a
        // smaller count.
        if (chunks != kGroups * kChunksPerGroup)
            state.SkipWithError("read back fewer chunks");
    }
    benchmark::DoNotOptimize(checksum);
    // Times two because the bytes are both written and read in an iteration.
    state.SetBytesProcessed(state.iterations() * kTotalBytes * 2);
    std::remove(path.c_str());
}

// The baseline moves the same chunks through stdio. With commit set, fsync has to come after
// fflush, since it can commit only what has left the stdio buffer, and before fclose, while the
// descriptor is still open.
void PlainWriteRead(benchmark::State& state, bool commit)
{
    const std::string path = BenchPath("bench_iff_plain.bin");
    const std::vector<char> chunk = BenchChunk();
    std::vector<char> back(kChunkBytes);
    int64_t checksum = 0;
    for (auto _ : state) {
        std::FILE* out = std::fopen(path.c_str(), "wb");
        for (int i = 0; i < kGroups * kChunksPerGroup; ++i)
            std::fwrite(chunk.data(), 1, chunk.size(), out);
        std::fflush(out);
        if (commit)
            ::fsync(::fileno(out));
        std::fclose(out);
        std::FILE* in = std::fopen(path.c_str(), "rb");
        for (int i = 0; i < kGroups * kChunksPerGroup; ++i) {
            std::fread(back.data(), 1, back.size(), in);
            checksum += back.back();
        }
        std::fclose(in);
    }
    benchmark::DoNotOptimize(checksum);
    state.SetBytesProcessed(state.iterations() * kTotalBytes * 2);
    std::remove(path.c_str());
}

void PlainWriteReadCommitted(benchmark::State& state) { PlainWriteRead(state, true); }
void PlainWriteReadUncommitted(benchmark::State& state) { PlainWriteRead(state, false); }
void Iff32WriteRead(benchmark::State& state) { IffWriteRead<awIffFile4>(state); }
void Iff64WriteRead(benchmark::State& state) { IffWriteRead<awIffFile8>(state); }

// Resident and peak memory of the process in KiB, from /proc.
int64_t BenchStatusKiB(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t length = std::strlen(field);
    // The text after the field name and its colon goes to stoll, which skips the blanks and stops
    // at the unit: "VmRSS:   1234 kB" gives 1234. A field that is not found gives 0.
    while (std::getline(status, line))
        if (line.compare(0, length, field) == 0)
            return std::stoll(line.substr(length + 1));
    return 0;
}

void OpenWriteStreams(benchmark::State& state)
{
    const std::vector<char> chunk = BenchChunk();
    for (auto _ : state) {
        const int64_t before = BenchStatusKiB("VmRSS");
        // The writers stay in this vector, still open and inside their group, until the counters
        // are taken; closing them sooner would empty the measurement.
        std::vector<std::unique_ptr<awIffFile4>> writers;
        for (int i = 0; i < 100; ++i) {
            writers.push_back(std::make_unique<awIffFile4>());
            writers.back()->Open(BenchPath(("bench_iff_stream_" + std::to_string(i)).c_str()).c_str(), "w", 0, 0);
            writers.back()->BeginGroup(writers.back()->GroupTag(0), kBenchCach);
            // Ten chunks put 100,000 bytes into a stream, about 10 MB over the hundred.
            for (int c = 0; c < kChunksPerGroup; ++c)
                writers.back()->WriteChunk(kBenchData, kChunkBytes, chunk.data());
        }
        int64_t overhead = 0;
        const int64_t blocks = FlMemoryStats(nullptr, &overhead);
        state.counters["rss_growth_MiB"] = double(BenchStatusKiB("VmRSS") - before) / 1024.0;
        state.counters["peak_rss_MiB"] = double(BenchStatusKiB("VmHWM")) / 1024.0;
        state.counters["stream_blocks_MiB"] = double(blocks + overhead) / (1024.0 * 1024.0);
        for (int i = 0; i < 100; ++i) {
            writers[size_t(i)]->Close();
            std::remove(BenchPath(("bench_iff_stream_" + std::to_string(i)).c_str()).c_str());
        }
    }
}

} // namespace

// Runs first because VmHWM is the peak of the whole process and does not fall again: memory used
// by an earlier benchmark would show in it.
BENCHMARK(OpenWriteStreams)->Unit(benchmark::kMillisecond)->Iterations(1);
// The plain runs stand on both sides of the IFF runs, so a drift of the disk's speed during the
// run can be seen.
BENCHMARK(PlainWriteReadUncommitted)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(PlainWriteReadCommitted)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Iff32WriteRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Iff64WriteRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(PlainWriteReadUncommitted)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(PlainWriteReadCommitted)->Unit(benchmark::kMillisecond)->Iterations(3);
