// Marker files: copies of one name made unique (10k against 1k: linear, no
// retrying of every taken number), and a C3D file of 200 markers imported
// through the generic reader (20k frames against 2k: linear in frames).
// Each large case states its ratio to the small one, both warmed up, and the
// process's peak memory.
#include "scene/core/zev_manager.h"
#include "scene/core/zev_status.h"
#include "scene/core/zev_string_list.h"
#include "scene/formats/motion/zev_c3d_document.h"
#include "scene/formats/motion/zev_motion_file_reader.h"
#include "scene/formats/motion/zev_unique_name_table.h"
#include "scene/io/zev_builtin_io_options.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_scene.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <malloc.h>
#include <sys/resource.h>
#include <filesystem>
#include <new>
#include <string>

namespace {

constexpr int kBenchMarkers = 200;

// Processor time of the calling thread: the machine is shared.
double MotionBenchThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

template <typename Work>
double MotionBenchSeconds(Work work)
{
    const double start = MotionBenchThreadSeconds();
    work();
    return MotionBenchThreadSeconds() - start;
}

void AddIdenticalNames(int count)
{
    ZevUniqueNameTable table(8, 64);
    for (int i = 0; i < count; ++i)
        benchmark::DoNotOptimize(table.AddUnique("Marker", i + 1));
}

void UniqueNames(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    // Best of several runs on both sides, with freed memory kept for
    // reuse: otherwise the first touch of fresh pages (the larger tables
    // come from their own mappings) is what the large case measures.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 512 << 20);
    double baseline = 1e9;
    for (int run = 0; run < 10; ++run)
        baseline = std::min(baseline, MotionBenchSeconds([] { AddIdenticalNames(1000); }));
    double measured = 1e9;
    for (auto _ : state)
        measured = std::min(measured, MotionBenchSeconds([count] { AddIdenticalNames(count); }));
    state.counters["ratio_to_1k"] = measured / baseline;
}

std::string MotionBenchC3d(int frames)
{
    const std::string path =
        (std::filesystem::temp_directory_path() / ("bench_markers_" + std::to_string(frames) + ".c3d")).string();
    if (std::filesystem::exists(path))
        return path;
    ZevC3dDocument document;
    document.Open(path.c_str(), "wb");
    ZevArray<ZevString*> names;
    for (int i = 0; i < kBenchMarkers; ++i)
        names.Add(new (ZevMalloc(sizeof(ZevString))) ZevString(("M" + std::to_string(i)).c_str()));
    document.WriteHeader(kBenchMarkers, ZevTime(), frames, 120.0, 1.0);
    document.WriteMarkerNames(names);
    ZevArray<ZevVector4> points;
    points.SetCount(kBenchMarkers);
    for (int f = 0; f < frames; ++f) {
        for (int i = 0; i < kBenchMarkers; ++i)
            points[i] = ZevVector4(i * 0.5, f * 0.01, -i * 0.25, (f + i) % 97 == 0 ? 1.0 : 0.0);
        document.WriteFrame(points, kBenchMarkers, ZevTime(), f + 1);
    }
    document.EndWrite();
    ZevArrayDeleteAll(names);
    return path;
}

class MotionBenchC3dReader : public ZevMotionFileReader {
public:
    MotionBenchC3dReader(ZevManager& manager, ZevStatus& status) : ZevMotionFileReader(manager, 0, status)
    {
        mFormatName = "C3D";
    }
    ZevMotionDocument* CreateDocument(const char* path) override
    {
        ZevC3dDocument* document = new ZevC3dDocument();
        if (!document->Open(path, "rb")) {
            delete document;
            return nullptr;
        }
        return document;
    }
    bool SetDefaultOptions() override { return true; }
};

void ImportC3d(const std::string& path)
{
    ZevManager* manager = ZevManager::Create();
    ZevScene* scene = ZevScene::Create(manager, "bench");
    ZevIOSettings* settings = ZevIOSettings::Create(manager, "IOSRoot");
    ZevDeclareMotionImportBase(*settings);
    ZevStatus status;
    {
        MotionBenchC3dReader reader(*manager, status);
        reader.SetIOSettings(settings);
        const bool read = reader.FileOpen(path.c_str()) && reader.GetReadOptions(true) && reader.Read(scene);
        benchmark::DoNotOptimize(read);
    }
    manager->Destroy();
}

void C3dImport(benchmark::State& state)
{
    const int frames = static_cast<int>(state.range(0));
    const std::string baselinePath = MotionBenchC3d(2000);
    const std::string path = MotionBenchC3d(frames);
    // Both warmed up with freed memory kept: the first touch of fresh pages
    // is what would otherwise be measured on this machine.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    ImportC3d(path);
    ImportC3d(baselinePath);
    const double baseline = MotionBenchSeconds([&] { ImportC3d(baselinePath); });
    double measured = 0.0;
    for (auto _ : state)
        measured = MotionBenchSeconds([&] { ImportC3d(path); });
    state.counters["ratio_to_2k"] = measured / baseline;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MiB"] = double(usage.ru_maxrss) / 1024.0;
}

} // namespace

BENCHMARK(UniqueNames)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(C3dImport)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond)->Iterations(1);
