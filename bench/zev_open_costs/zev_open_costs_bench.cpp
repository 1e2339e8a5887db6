// Opening files built to be costly for the block parser, each at n and 4n
// records: one ASCII line of n words, one quoted value of n escapes, a
// binary block of n distinct names in descending order, a binary file of
// n sections. Linear parsing takes about 4 times as long at 4n; a parser
// that rescans, moves or inserts per record takes 16 times as long. Each
// file is built once, outside the timing; the timing covers opening it
// from memory and reading one value of the block (which parses it whole).
#include "scene/io/zevfile/zev_stream_field_file.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <unistd.h>

namespace {

const char* const kBanner = "; ZEV 7.5.0 project file\n";

std::string WordsLine(int n)
{
    std::string text = kBanner;
    text += "Words: ";
    for (int i = 0; i < n; ++i)
        text += "w" + std::to_string(i) + " ";
    text += "\nLast: 1\n";
    return text;
}

std::string Escapes(int n)
{
    std::string text = kBanner;
    text += "Last: 1\nText: \"";
    for (int i = 0; i < n; ++i)
        text += "&quot;ab";
    text += "\"\n";
    return text;
}

// A binary file written through the field file and read back whole.
template <typename Body>
std::string WrittenFile(int version, Body body)
{
    const std::string path =
        (std::filesystem::temp_directory_path() / ("zev_open_costs_" + std::to_string(getpid()) + ".zev")).string();
    {
        ZevStreamFieldFile file;
        file.SetZev7Mode(true);
        ZevFileHeaderInfo info;
        info.mFileVersion = version;
        if (!file.Create(path.c_str(), nullptr, true, false, &info))
            return std::string();
        body(file);
        if (!file.Close())
            return std::string();
    }
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::remove(path.c_str());
    return bytes;
}

std::string DescendingNames(int n)
{
    return WrittenFile(7400, [n](ZevStreamFieldFile& file) {
        for (int i = 0; i < n; ++i)
            file.FieldWriteNamedInt(("N" + std::to_string(10000000 - i)).c_str(), i);
        file.FieldWriteNamedInt("Last", 1);
    });
}

std::string Sections(int n)
{
    return WrittenFile(6100, [n](ZevStreamFieldFile& file) {
        file.FieldWriteNamedInt("Last", 1);
        file.CloseSection();
        for (int i = 0; i < n; ++i) {
            file.CreateExtraSection(false);
            file.FieldWriteNamedInt("Value", i);
            file.CloseSection();
        }
    });
}

// Each input is built once per size.
const std::string& Input(std::string (*make)(int), int n)
{
    static std::map<std::pair<std::string (*)(int), int>, std::string> inputs;
    auto found = inputs.find({make, n});
    if (found == inputs.end())
        found = inputs.emplace(std::make_pair(make, n), make(n)).first;
    return found->second;
}

void OpenAndRead(benchmark::State& state, std::string (*make)(int), bool zev7)
{
    const int n = static_cast<int>(state.range(0));
    const std::string& bytes = Input(make, n);
    if (bytes.empty()) {
        state.SkipWithError("input not built");
        return;
    }
    for (auto _ : state) {
        ZevStreamFieldFile file;
        file.SetZev7Mode(zev7);
        if (!file.OpenMemory(bytes.data(), static_cast<int64_t>(bytes.size())) || file.FieldReadNamedInt("Last", 0) != 1) {
            state.SkipWithError("file not read");
            return;
        }
        benchmark::DoNotOptimize(file.GetExtraSectionCount());
    }
    state.counters["records"] = n;
    state.counters["bytes"] = static_cast<double>(bytes.size());
}

void BM_WordsLine(benchmark::State& state) { OpenAndRead(state, WordsLine, true); }
void BM_Escapes(benchmark::State& state) { OpenAndRead(state, Escapes, true); }
void BM_DescendingNames(benchmark::State& state) { OpenAndRead(state, DescendingNames, true); }
void BM_Sections(benchmark::State& state) { OpenAndRead(state, Sections, false); }

}  // namespace

BENCHMARK(BM_WordsLine)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Escapes)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DescendingNames)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Sections)->Arg(20000)->Arg(80000)->Unit(benchmark::kMillisecond);
