// Refusing a damaged binary file against reading a valid one of the same
// size, in the same run. The valid file holds one top-level record of
// one-byte values, every byte of them 'C', and a block with one string
// record; the damaged one is the same file with the record's name length
// made 255 (its name running into its values) and its block's bytes
// overwritten, so that no name length fits and each length tried starts a
// walk over the values; or the same file with the record's header written as
// zeros, which every name length reads back over the values, too many
// readings for one record. Both files are read once untimed, then in turns; "ratio" is the
// refusal's processor time over the read's ("wall_ratio" the same of wall
// times).
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "support/scene_samples/zev_one_byte_values.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <time.h>
#include <unistd.h>

namespace {

constexpr int kNameLengthTaken = 255;

// The run's folder, removed at exit.
const std::filesystem::path& RefusalBenchFolder()
{
    static const std::filesystem::path folder = [] {
        const std::filesystem::path made =
            std::filesystem::temp_directory_path() / ("zev_refusal_" + std::to_string(getpid()));
        std::filesystem::create_directories(made);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(RefusalBenchFolder(), ignored);
        });
        return made;
    }();
    return folder;
}

int ValueCountFor(int64_t megabytes) { return static_cast<int>(megabytes * (1 << 20) / 2); }

bool WriteValidFile(const std::string& path, int count)
{
    ZevStreamFieldFile file;
    file.SetZev7Mode(true);
    ZevFileHeaderInfo info;
    info.mFileVersion = 7400;
    if (!file.Create(path.c_str(), nullptr, true, false, &info))
        return false;
    WriteOneByteValuesRecord(file, count);
    return file.Close() && !file.GetStatus().IsError();
}

enum class Damage { NameLength, LostHeader };

// The valid file's bytes with the record's name length and block damaged,
// or with its header written as zeros.
bool WriteDamagedFile(const std::string& validPath, const std::string& path, Damage damage)
{
    std::ifstream in(validPath, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const OneByteValuesPlaces places = FindOneByteValuesRecord(bytes, false);
    if (places.record == std::string::npos)
        return false;
    if (damage == Damage::LostHeader) {
        std::memset(&bytes[places.record], 0, places.nameLength + 1 - places.record);
    } else {
        bytes[places.nameLength] = static_cast<char>(kNameLengthTaken);
        std::memset(&bytes[places.block], 1, places.end - places.block);
    }
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Opens the file and reads every value and the block; the values' sum.
int64_t ReadValidFile(const std::string& path, int count)
{
    ZevStreamFieldFile file;
    file.SetZev7Mode(true);
    if (!file.OpenFile(path.c_str()) || !file.FieldReadBegin("Values"))
        return -1;
    int64_t sum = 0;
    for (int i = 0; i < count; ++i)
        sum += file.FieldReadCharacter();
    if (file.FieldReadBlockBegin()) {
        sum += static_cast<int64_t>(std::strlen(file.FieldReadNamedString("Tail", "")));
        file.FieldReadBlockEnd();
    }
    file.FieldReadEnd();
    return sum;
}

bool OpensDamagedFile(const std::string& path)
{
    ZevStreamFieldFile file;
    file.SetZev7Mode(true);
    return file.OpenFile(path.c_str());
}

// The thread's processor time and the wall time of work, added to the
// sums: the files are in the page cache, so the processor time is the work
// and stays steady on a loaded machine where the wall time does not.
struct Spent {
    double cpu = 0;
    double wall = 0;
};

double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

template <typename Work>
void AddTimeOf(Spent& spent, Work work)
{
    const double cpuStart = ThreadSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    work();
    spent.wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    spent.cpu += ThreadSeconds() - cpuStart;
}

void BM_RefusedAgainstRead(benchmark::State& state)
{
    const int64_t megabytes = state.range(0);
    const int count = ValueCountFor(megabytes);
    const std::string tag = std::to_string(megabytes);
    const std::string valid = (RefusalBenchFolder() / ("valid" + tag + ".zev")).string();
    const std::string damaged = (RefusalBenchFolder() / ("damaged" + tag + ".zev")).string();
    const auto damage = static_cast<Damage>(state.range(1));
    if (!WriteValidFile(valid, count) || !WriteDamagedFile(valid, damaged, damage)) {
        state.SkipWithError("the files could not be written");
        return;
    }
    if (ReadValidFile(valid, count) != int64_t{'C'} * count + 400 || OpensDamagedFile(damaged)) {
        state.SkipWithError("the valid file did not read whole or the damaged one was not refused");
        return;
    }
    Spent read;
    Spent refused;
    for (auto _ : state) {
        AddTimeOf(read, [&] { benchmark::DoNotOptimize(ReadValidFile(valid, count)); });
        AddTimeOf(refused, [&] { benchmark::DoNotOptimize(OpensDamagedFile(damaged)); });
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["file_bytes"] = static_cast<double>(std::filesystem::file_size(valid));
    state.counters["read_ms"] = read.cpu / runs * 1e3;
    state.counters["refuse_ms"] = refused.cpu / runs * 1e3;
    state.counters["ratio"] = refused.cpu / read.cpu;
    state.counters["wall_ratio"] = refused.wall / read.wall;
    std::filesystem::remove(valid);
    std::filesystem::remove(damaged);
}

} // namespace

BENCHMARK(BM_RefusedAgainstRead)->Args({1, 0})->Args({9, 0})->Args({1, 1})->Args({9, 1})->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

BENCHMARK_MAIN();
