// The model converter over generated sources: each source is the model
// converter's sample scene (a level-of-detail group of meshes with normals,
// UVs and materials, a skin, a blend shape, a stack with curves) in its own
// ZEV 7 binary file. BM_ConvertSources/N converts the N files and writes
// their models and materials; BM_ReadSourceBytes/N only reads the same files'
// bytes. Compare the bytes_per_second of BM_ConvertSources/100 with
// BM_ReadSourceBytes/100 (target: at least 25%), and the time of
// BM_ConvertSources/1000 with /100 (target: within 12x). Both run after a
// warm-up pass over the files; read the "_min" rows.
//
// Those samples are tiny (two quads), so fixed per-conversion costs decide
// them. A game model is a mesh of thousands of polygons: BM_ConvertRealModels
// and BM_ReadRealModelBytes do the same over 100 binary sources each holding
// one textured, lit model of 18,432 triangles (a 96 x 96 quad grid split in
// two, a normal per corner, UVs indexed per corner, one material with a file
// texture inside the asset folder).

#include "support/scene_samples/zev7_converter_scene.h"

#include "scene/core/zev_manager.h"
#include "scene/core/zev_status.h"
#include "scene/formats/zev7/zev7_file_writer.h"
#include "scene/model/zev_scene.h"
#include "tools/converter/zev/zev_model_converter.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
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

// Makes sources in `folder` until `sources` holds `count`, each a scene
// filled by `build` and written as a binary file; gives their total size.
template <typename Build>
const std::vector<std::filesystem::path>& MakeSources(std::vector<std::filesystem::path>& sources,
                                                      const std::string& folder, const std::string& stem,
                                                      std::size_t count, std::uint64_t& bytes, Build build)
{
    static ZevManager* manager = ZevManager::Create();
    std::filesystem::create_directories(ConverterBenchFolder() / folder);
    while (sources.size() < count) {
        const std::filesystem::path file =
            ConverterBenchFolder() / folder / (stem + std::to_string(sources.size()) + ".zev");
        ZevScene* scene = ZevScene::Create(manager, "source");
        build(scene, sources.size());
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

// The first `count` generated sources (made once, shared by every run), and
// their total size.
const std::vector<std::filesystem::path>& GeneratedSources(std::size_t count, std::uint64_t& bytes)
{
    static std::vector<std::filesystem::path> sources;
    return MakeSources(sources, "Sources", "model", count, bytes, [](ZevScene* scene, std::size_t index) {
        Zev7BuildConverterModel(scene, std::to_string(index));
    });
}

// A node with a grid mesh of triangles, normals and UVs per corner, and one
// textured material.
void BuildRealModel(ZevScene* scene, const std::string& texture)
{
    using LE = ZevLayerElement;
    constexpr int kQuads = 96;
    constexpr int kSide = kQuads + 1;
    ZevNode* node = ZevNode::Create(scene, "body");
    scene->GetRootNode()->AddChild(node);
    ZevMesh* mesh = ZevMesh::Create(scene, "body_mesh");
    mesh->InitControlPoints(kSide * kSide);
    for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x)
            mesh->SetControlPointAt(ZevVector4(x * 0.1, y * 0.1, 0.05 * ((x * 7 + y * 3) % 5), 0.0), y * kSide + x);
    }
    if (mesh->GetLayerCount() == 0)
        mesh->CreateLayer();
    ZevLayerElementNormal* normals = ZevLayerElementNormal::Create(mesh, "");
    normals->SetMappingMode(LE::ByPolygonVertex);
    normals->SetReferenceMode(LE::Direct);
    ZevLayerElementUV* uvs = ZevLayerElementUV::Create(mesh, "map1");
    uvs->SetMappingMode(LE::ByPolygonVertex);
    uvs->SetReferenceMode(LE::IndexToDirect);
    for (int point = 0; point < kSide * kSide; ++point)
        uvs->GetDirectArray().Add(ZevVector2(double(point % kSide) / kQuads, double(point / kSide) / kQuads));
    for (int y = 0; y < kQuads; ++y) {
        for (int x = 0; x < kQuads; ++x) {
            const int a = y * kSide + x;
            const std::array<std::array<int, 3>, 2> triangles{
                {{a, a + 1, a + kSide + 1}, {a, a + kSide + 1, a + kSide}}};
            for (const std::array<int, 3>& triangle : triangles) {
                mesh->BeginPolygon();
                for (int corner : triangle) {
                    mesh->AddPolygon(corner);
                    normals->GetDirectArray().Add(ZevVector4(0.0, 0.0, 1.0, 0.0));
                    uvs->GetIndexArray().Add(corner);
                }
                mesh->EndPolygon();
            }
        }
    }
    ZevLayer* layer = mesh->GetLayer(0);
    layer->SetNormals(normals);
    layer->SetUVs(uvs, LE::TextureDiffuse);
    ZevLayerElementMaterial* materials = ZevLayerElementMaterial::Create(mesh, "");
    materials->SetMappingMode(LE::AllSame);
    materials->SetReferenceMode(LE::IndexToDirect);
    materials->GetIndexArray().Add(0);
    layer->SetMaterials(materials);
    node->SetNodeAttribute(mesh);

    ZevSurfacePhong* phong = ZevSurfacePhong::Create(scene, "bodySurface");
    phong->Diffuse.Set(ZevDouble3(0.6, 0.5, 0.4));
    phong->Shininess.Set(20.0);
    ZevFileTexture* albedo = ZevFileTexture::Create(scene, "bodyAlbedo");
    albedo->SetFileName(texture.c_str());
    phong->Diffuse.ConnectSrcObject(albedo);
    node->AddMaterial(phong);
}

// The first `count` realistic sources, made once, and their total size.
const std::vector<std::filesystem::path>& RealModelSources(std::size_t count, std::uint64_t& bytes)
{
    static std::vector<std::filesystem::path> sources;
    const std::string texture = (ConverterBenchFolder() / "Assets" / "Textures" / "body.png").string();
    return MakeSources(sources, "RealSources", "body", count, bytes,
                       [&texture](ZevScene* scene, std::size_t) { BuildRealModel(scene, texture); });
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

// Quiets the converter and runs one untimed pass over the sources into the
// asset folder; false (the benchmark marked failed) when a source did not
// convert.
bool WarmedUp(benchmark::State& state, ZevModelConverter& converter, const std::vector<std::filesystem::path>& sources,
              std::size_t count, const std::filesystem::path& assets)
{
    std::filesystem::create_directories(assets);
    converter.SetDumpOutput({});
    if (ConvertAll(converter, sources, count, assets))
        return true;
    state.SkipWithError("a source did not convert");
    return false;
}

using SourceMaker = const std::vector<std::filesystem::path>& (*)(std::size_t, std::uint64_t&);

void ConvertSourcesOf(benchmark::State& state, SourceMaker make)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    std::uint64_t bytes = 0;
    const std::vector<std::filesystem::path>& sources = make(count, bytes);
    const std::filesystem::path assets = ConverterBenchFolder() / "Assets";
    ZevModelConverter converter(assets);
    if (!WarmedUp(state, converter, sources, count, assets))
        return;
    for (auto _ : state) {
        if (!ConvertAll(converter, sources, count, assets))
            state.SkipWithError("a source did not convert");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}

void ReadSourceBytesOf(benchmark::State& state, SourceMaker make)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    std::uint64_t bytes = 0;
    const std::vector<std::filesystem::path>& sources = make(count, bytes);
    ReadAll(sources, count); // warm-up
    for (auto _ : state)
        benchmark::DoNotOptimize(ReadAll(sources, count));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}

void BM_ConvertSources(benchmark::State& state) { ConvertSourcesOf(state, GeneratedSources); }
void BM_ReadSourceBytes(benchmark::State& state) { ReadSourceBytesOf(state, GeneratedSources); }
void BM_ConvertRealModels(benchmark::State& state) { ConvertSourcesOf(state, RealModelSources); }
void BM_ReadRealModelBytes(benchmark::State& state) { ReadSourceBytesOf(state, RealModelSources); }

double ConverterBenchMin(const std::vector<double>& values)
{
    return values.empty() ? 0.0 : *std::min_element(values.begin(), values.end());
}

// Three repetitions reported by mean, median and min, in milliseconds.
void ConverterBenchRepeats(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Repetitions(3)
        ->ComputeStatistics("min", ConverterBenchMin)
        ->ReportAggregatesOnly(true)
        ->Unit(benchmark::kMillisecond);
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
    ->Apply(ConverterBenchRepeats);
BENCHMARK(BM_ConvertSources)
    ->Arg(100)
    ->Arg(1000)
    ->Apply(ConverterBenchRepeats)
    ->Iterations(1);
BENCHMARK(BM_ReadRealModelBytes)
    ->Arg(100)
    ->Apply(ConverterBenchRepeats);
BENCHMARK(BM_ConvertRealModels)
    ->Arg(100)
    ->Apply(ConverterBenchRepeats)
    ->Iterations(1);

namespace {

// Only the conversions of the small sources, nothing written: the fixed
// per-conversion cost without the file writes. /1 is one conversion (the
// profile's case), /100 and /1000 show what grows with the conversions done.
void BM_ImportSources(benchmark::State& state)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    std::uint64_t bytes = 0;
    const std::vector<std::filesystem::path>& sources = GeneratedSources(count, bytes);
    ZevModelConverter converter(ConverterBenchFolder() / "Assets");
    converter.SetDumpOutput({});
    const auto importAll = [&]() {
        for (std::size_t i = 0; i < count; ++i) {
            const std::shared_ptr<geometry::CMF> model = converter.ImportZev(sources[i], nullptr);
            if (!model || model->GetLodGroups().empty())
                return false;
        }
        return true;
    };
    if (!importAll()) { // warm-up
        state.SkipWithError("a source did not convert");
        return;
    }
    for (auto _ : state) {
        if (!importAll())
            state.SkipWithError("a source did not convert");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * count));
}

} // namespace

BENCHMARK(BM_ImportSources)
    ->Arg(1)
    ->Arg(100)
    ->Arg(1000)
    ->Apply(ConverterBenchRepeats)
    ->Iterations(1);

namespace {

double ConverterBenchCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

double ConverterBenchWallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// BM_ConvertSources/1000 taken apart: the conversion and the writing of each
// hundred timed on their own (wall and CPU, milliseconds), so that a cost
// growing with the conversions done shows as a later hundred slower than
// the first. Also the peak resident size after the run (kB). Argument 0
// converts only, 1 also writes.
void BM_ConvertSourcesByHundreds(benchmark::State& state)
{
    const bool write = state.range(0) != 0;
    constexpr std::size_t kCount = 1000;
    constexpr std::size_t kGroup = 100;
    std::uint64_t bytes = 0;
    const std::vector<std::filesystem::path>& sources = GeneratedSources(kCount, bytes);
    const std::filesystem::path assets = ConverterBenchFolder() / "Assets";
    ZevModelConverter converter(assets);
    if (!WarmedUp(state, converter, sources, kCount, assets))
        return;
    std::array<double, kCount / kGroup> importWall{}, importCpu{}, writeWall{}, writeCpu{};
    for (auto _ : state) {
        for (std::size_t i = 0; i < kCount; ++i) {
            const double wall0 = ConverterBenchWallSeconds(), cpu0 = ConverterBenchCpuSeconds();
            const std::shared_ptr<geometry::CMF> model = converter.ImportZev(sources[i], nullptr);
            const double wall1 = ConverterBenchWallSeconds(), cpu1 = ConverterBenchCpuSeconds();
            if (!model || model->GetLodGroups().empty()) {
                state.SkipWithError("a source did not convert");
                return;
            }
            if (write)
                ModelConverter::WriteModelFiles(*model, assets);
            const double wall2 = ConverterBenchWallSeconds(), cpu2 = ConverterBenchCpuSeconds();
            importWall[i / kGroup] += (wall1 - wall0) * 1e3;
            importCpu[i / kGroup] += (cpu1 - cpu0) * 1e3;
            writeWall[i / kGroup] += (wall2 - wall1) * 1e3;
            writeCpu[i / kGroup] += (cpu2 - cpu1) * 1e3;
        }
    }
    const double runs = double(state.iterations());
    for (std::size_t group : {std::size_t(0), kCount / kGroup / 2, kCount / kGroup - 1}) {
        const std::string name = "h" + std::to_string(group);
        state.counters[name + "_import_wall"] = importWall[group] / runs;
        state.counters[name + "_import_cpu"] = importCpu[group] / runs;
        if (write) {
            state.counters[name + "_write_wall"] = writeWall[group] / runs;
            state.counters[name + "_write_cpu"] = writeCpu[group] / runs;
        }
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_kB"] = double(usage.ru_maxrss);
}

} // namespace

BENCHMARK(BM_ConvertSourcesByHundreds)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);
