// Skeleton motion through the registry's plug-ins, 100 joints x 10k frames
// as BVH and HTR, files generated into a temporary folder.
// Import: each iteration times the plug-in import and a plain pass over the
// same file (read, split on white space, std::from_chars every number);
// "import_ratio" is import / plain pass (target within 3x). The readers
// spread frame reading over the hardware threads; the "OneThread" runs
// keep them on the calling thread, for the single-threaded figure.
// Export: the imported scene is written at 1k and 10k frames in each
// iteration; "export_per_frame_ratio" is the 10k per-frame time over the 1k
// one (target within 1.5x). Both sides run once untimed before the loop, so
// neither pays for first-touching memory or a cold file cache.

#include "scene/core/zev_manager.h"
#include "scene/formats/motion/zev_motion_parallel.h"
#include "scene/io/zev_builtin_io_options.h"
#include "scene/io/zev_io_base.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "bench/skeleton_motion_files.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace {

constexpr int kMocapFrames = 10000;

// The generated files in their own temporary folder, removed at exit.
struct MocapBenchFolder {
    MocapBenchFolder()
    {
        folder = std::filesystem::temp_directory_path() / ("mocap_bench_" + std::to_string(getpid()));
        std::filesystem::create_directories(folder);
        WriteSkeletonBvh(Path("motion.bvh"), kMocapFrames);
        WriteSkeletonHtr(Path("motion.htr"), kMocapFrames);
    }
    ~MocapBenchFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::string Path(const char* name) const { return (folder / name).string(); }
    std::filesystem::path folder;
};

MocapBenchFolder& MocapFolder()
{
    static MocapBenchFolder folder;
    return folder;
}

// The baseline: the file read whole, split on white space, every token
// given to std::from_chars; words that are no number are skipped.
double PlainNumberPass(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    double sum = 0.0;
    const char* at = text.data();
    const char* end = at + text.size();
    while (at < end) {
        while (at < end && (*at == ' ' || *at == '\t' || *at == '\n' || *at == '\r'))
            ++at;
        const char* word = at;
        while (at < end && *at != ' ' && *at != '\t' && *at != '\n' && *at != '\r')
            ++at;
        double value = 0.0;
        if (std::from_chars(word, at, value).ec == std::errc())
            sum += value;
    }
    return sum;
}

// A manager, settings with the format's options, an empty scene.
struct MocapSession {
    explicit MocapSession(void (*declare)(ZevIOSettings&))
    {
        manager = ZevManager::Create();
        scene = ZevScene::Create(manager, "bench");
        settings = ZevIOSettings::Create(manager, "IOSRoot");
        declare(*settings);
    }
    ~MocapSession() { manager->Destroy(); }
    MocapSession(const MocapSession&) = delete;
    MocapSession& operator=(const MocapSession&) = delete;

    bool Import(const std::string& path)
    {
        ZevImporter* importer = ZevImporter::Create(manager, "");
        const bool imported = importer->Initialize(path.c_str(), -1, settings) && importer->GetImportOptions(0) &&
                              importer->Import(scene, false);
        importer->Destroy();
        return imported;
    }

    bool Export(const std::string& path, int frames)
    {
        ZevExporter* exporter = ZevExporter::Create(manager, "");
        bool exported = exporter->Initialize(path.c_str(), -1, settings) && exporter->GetExportOptions();
        settings->SetIntProp("Export|AdvOptGrp|FileFormat|Motion_Base|MotionFrameCount", frames);
        exported = exported && exporter->Export(scene, false);
        lastError = exporter->GetStatus().GetErrorText();
        exporter->Destroy();
        return exported;
    }

    ZevManager* manager = nullptr;
    ZevScene* scene = nullptr;
    ZevIOSettings* settings = nullptr;
    std::string lastError;
};

double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void RunMocapImport(benchmark::State& state, const char* file, void (*declare)(ZevIOSettings&))
{
    const std::string path = MocapFolder().Path(file);
    benchmark::DoNotOptimize(PlainNumberPass(path));
    {
        MocapSession warmUp(declare);
        if (!warmUp.Import(path)) {
            state.SkipWithError("warm-up import failed");
            return;
        }
    }
    double importSeconds = 0.0;
    double plainSeconds = 0.0;
    for (auto _ : state) {
        MocapSession session(declare);
        auto start = std::chrono::steady_clock::now();
        const bool imported = session.Import(path);
        const double imports = SecondsSince(start);
        start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(PlainNumberPass(path));
        const double plain = SecondsSince(start);
        if (!imported) {
            state.SkipWithError("import failed");
            break;
        }
        importSeconds += imports;
        plainSeconds += plain;
        state.SetIterationTime(imports);
    }
    state.counters["plain_pass_ms"] = benchmark::Counter(1000.0 * plainSeconds, benchmark::Counter::kAvgIterations);
    state.counters["import_ratio"] = plainSeconds > 0.0 ? importSeconds / plainSeconds : 0.0;
}

// The writers take the hierarchy under the root the reader marked.
void RunMocapExport(benchmark::State& state, const char* file, const char* rootName, const char* outName,
                    void (*declareImport)(ZevIOSettings&), void (*declareExport)(ZevIOSettings&))
{
    MocapSession session(declareImport);
    declareExport(*session.settings);
    ZevNode* root = session.Import(MocapFolder().Path(file)) ? session.scene->FindNodeByName(rootName) : nullptr;
    if (root == nullptr) {
        state.SkipWithError("import failed");
        return;
    }
    const std::string out = MocapFolder().Path(outName);
    if (!session.Export(out, 1000) || !session.Export(out, kMocapFrames)) {
        state.SkipWithError(("warm-up export failed: " + session.lastError).c_str());
        return;
    }
    double shortSeconds = 0.0;
    double longSeconds = 0.0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        const bool shortDone = session.Export(out, 1000);
        const double shortRun = SecondsSince(start);
        start = std::chrono::steady_clock::now();
        const bool longDone = session.Export(out, kMocapFrames);
        const double longRun = SecondsSince(start);
        if (!shortDone || !longDone) {
            state.SkipWithError("export failed");
            break;
        }
        shortSeconds += shortRun;
        longSeconds += longRun;
        state.SetIterationTime(shortRun + longRun);
    }
    state.counters["export_1k_ms"] = benchmark::Counter(1000.0 * shortSeconds, benchmark::Counter::kAvgIterations);
    state.counters["export_10k_ms"] = benchmark::Counter(1000.0 * longSeconds, benchmark::Counter::kAvgIterations);
    state.counters["export_per_frame_ratio"] =
        shortSeconds > 0.0 ? (longSeconds / kMocapFrames) / (shortSeconds / 1000.0) : 0.0;
}

void BM_MocapBvhImport(benchmark::State& state) { RunMocapImport(state, "motion.bvh", &ZevDeclareBvhImportOptions); }
void BM_MocapHtrImport(benchmark::State& state) { RunMocapImport(state, "motion.htr", &ZevDeclareHtrImportOptions); }
// The readers on the calling thread alone; the limit is lifted afterwards.
void RunMocapImportOneThread(benchmark::State& state, const char* file, void (*declare)(ZevIOSettings&))
{
    ZevSetMotionThreadLimit(1);
    RunMocapImport(state, file, declare);
    ZevSetMotionThreadLimit(0);
}
void BM_MocapBvhImportOneThread(benchmark::State& state)
{
    RunMocapImportOneThread(state, "motion.bvh", &ZevDeclareBvhImportOptions);
}
void BM_MocapHtrImportOneThread(benchmark::State& state)
{
    RunMocapImportOneThread(state, "motion.htr", &ZevDeclareHtrImportOptions);
}
void BM_MocapBvhExport(benchmark::State& state)
{
    RunMocapExport(state, "motion.bvh", "j0", "written.bvh", &ZevDeclareBvhImportOptions, &ZevDeclareBvhExportOptions);
}
void BM_MocapHtrExport(benchmark::State& state)
{
    RunMocapExport(state, "motion.htr", "s0", "written.htr", &ZevDeclareHtrImportOptions, &ZevDeclareHtrExportOptions);
}

} // namespace

BENCHMARK(BM_MocapBvhImport)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MocapHtrImport)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MocapBvhImportOneThread)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MocapHtrImportOneThread)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MocapBvhExport)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MocapHtrExport)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
