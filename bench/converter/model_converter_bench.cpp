// The model converter over generated sources: each source is the model
// converter's sample scene (a level-of-detail group of meshes with normals,
// UVs and materials, a skin, a blend shape, a stack with curves) in its own
// ZEV 7 binary file. BM_ConvertSources/N converts the N files and writes
// their models and materials; BM_ReadSourceBytes/N only reads the same files'
// bytes. Compare the bytes_per_second of BM_ConvertSources/100 with
// BM_ReadSourceBytes/100 (target: at least 25%), and the time of
// BM_ConvertSources/1000 with /100 (target: within 12x). Both run after a
// warm-up pass over the files; read the "_min" rows.

#include "support/scene_samples/zev7_converter_scene.h"

#include "scene/core/zev_manager.h"
#include "scene/core/zev_status.h"
#include "scene/formats/zev7/zev7_file_writer.h"
#include "scene/model/zev_scene.h"
#include "tools/converter/zev/zev_model_converter.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::filesystem::path ConverterBenchFolder()
{
    return std::filesystem::temp_directory_path() / ("model_converter_bench_" + std::to_string(getpid()));
}

// The first `count` generated sources (made once, shared by every run), and
// their total size.
const std::vector<std::filesystem::path>& GeneratedSources(std::size_t count, std::uint64_t& bytes)
{
    static std::vector<std::filesystem::path> sources;
    static ZevManager* manager = ZevManager::Create();
    std::filesystem::create_directories(ConverterBenchFolder() / "Sources");
    while (sources.size() < count) {
        const std::filesystem::path file =
            ConverterBenchFolder() / "Sources" / ("model" + std::to_string(sources.size()) + ".zev");
        ZevScene* scene = ZevScene::Create(manager, "source");
        Zev7BuildConverterModel(scene, std::to_string(sources.size()));
        ZevStatus status;
        {
            Zev7FileWriter writer(*manager, nullptr, 1, 0, status);
            writer.SetFileExportVersion(ZevString("ZEV201900"));
            if (writer.FileCreate(file.string().c_str()))
                writer.Write(scene);
            writer.FileClose();
        }
        status.Clear();
        scene->Destroy();
        sources.push_back(file);
    }
    bytes = 0;
    for (std::size_t i = 0; i < count; ++i)
        bytes += std::filesystem::file_size(sources[i]);
    return sources;
}

bool ConvertAll(ZevModelConverter& converter, const std::vector<std::filesystem::path>& sources, std::size_t count,
                const std::filesystem::path& assets)
{
    for (std::size_t i = 0; i < count; ++i) {
        const std::shared_ptr<geometry::CMF> model = converter.ImportZev(sources[i], nullptr);
        if (!model || model->GetLodGroups().empty())
            return false;
        ModelConverter::WriteModelFiles(*model, assets);
    }
    return true;
}

std::uint64_t ReadAll(const std::vector<std::filesystem::path>& sources, std::size_t count)
{
    std::uint64_t total = 0;
    std::vector<char> buffer;
    for (std::size_t i = 0; i < count; ++i) {
        std::ifstream in(sources[i], std::ios::binary);
        buffer.resize(std::filesystem::file_size(sources[i]));
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        total += static_cast<std::uint64_t>(in.gcount());
    }
    return total;
}

void BM_ConvertSources(benchmark::State& state)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    std::uint64_t bytes = 0;
    const std::vector<std::filesystem::path>& sources = GeneratedSources(count, bytes);
    const std::filesystem::path assets = ConverterBenchFolder() / "Assets";
    std::filesystem::create_directories(assets);
    ZevModelConverter converter(assets);
    converter.SetDumpOutput({});
    if (!ConvertAll(converter, sources, count, assets)) { // warm-up
        state.SkipWithError("a source did not convert");
        return;
    }
    for (auto _ : state) {
        if (!ConvertAll(converter, sources, count, assets))
            state.SkipWithError("a source did not convert");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}

void BM_ReadSourceBytes(benchmark::State& state)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    std::uint64_t bytes = 0;
    const std::vector<std::filesystem::path>& sources = GeneratedSources(count, bytes);
    ReadAll(sources, count); // warm-up
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadAll(sources, count));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}

double ConverterBenchMin(const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

// Removes the generated files when the program ends.
struct ConverterBenchCleanup {
    ~ConverterBenchCleanup()
    {
        std::error_code ignored;
        std::filesystem::remove_all(ConverterBenchFolder(), ignored);
    }
} converterBenchCleanup;

} // namespace

BENCHMARK(BM_ReadSourceBytes)
    ->Arg(100)
    ->Repetitions(3)
    ->ComputeStatistics("min", ConverterBenchMin)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertSources)
    ->Arg(100)
    ->Arg(1000)
    ->Repetitions(3)
    ->ComputeStatistics("min", ConverterBenchMin)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
