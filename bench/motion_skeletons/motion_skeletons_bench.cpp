// Skeleton imports (BVH and HTR) of 100 joints at 1k and 10k frames: the
// scene built, every frame keyed, the curves filtered. The baseline is the
// 1k-frame import of the same format; the 10k-frame import should cost
// about ten times as much (the target is within 12x). "keys_per_s" counts
// translation and rotation keys set. Both sizes are warmed the same way: a
// manager kept for the whole run holds the curve pools, and one untimed
// import comes first, so neither size pays for first-touching memory the
// other found ready.

#include "scene/core/zev_manager.h"
#include "scene/formats/motion/zev_bvh_file.h"
#include "scene/formats/motion/zev_htr_file.h"
#include "scene/io/zev_builtin_io_options.h"
#include "scene/io/zev_io_settings.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "bench/skeleton_motion_files.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>

namespace {

// Generated files, removed again when the program ends.
struct SkeletonBenchFiles {
    ~SkeletonBenchFiles()
    {
        for (const auto& file : paths)
            std::remove(file.second.c_str());
    }
    const std::string& Get(bool bvh, int frames)
    {
        std::string& path = paths[(bvh ? 1 : -1) * frames];
        if (path.empty()) {
            path = "/tmp/motion_skeletons_bench_" + std::to_string(getpid()) + "_" + std::to_string(frames) +
                   (bvh ? ".bvh" : ".htr");
            if (bvh)
                WriteSkeletonBvh(path, frames);
            else
                WriteSkeletonHtr(path, frames);
        }
        return path;
    }
    std::map<int, std::string> paths;
};

SkeletonBenchFiles& SkeletonFiles()
{
    static SkeletonBenchFiles files;
    return files;
}

template <typename Import>
void RunSkeletonImport(benchmark::State& state, bool bvh, Import import)
{
    const int frames = static_cast<int>(state.range(0));
    const std::string& path = SkeletonFiles().Get(bvh, frames);
    // A manager that outlives the imports keeps the process-wide curve
    // pools, as a running program does; one untimed import first, so the
    // timed ones measure steady work, not the first touch of pool memory.
    ZevManager* keeper = ZevManager::Create();
    {
        ZevManager* manager = ZevManager::Create();
        ZevScene* scene = ZevScene::Create(manager, "warm-up");
        ZevIOSettings* settings = ZevIOSettings::Create(manager, "IOSRoot");
        ZevDeclareMotionImportBase(*settings);
        if (!import(*manager, *scene, *settings, path))
            state.SkipWithError("warm-up import failed");
        manager->Destroy();
    }
    for (auto _ : state) {
        state.PauseTiming();
        ZevManager* manager = ZevManager::Create();
        ZevScene* scene = ZevScene::Create(manager, "bench");
        ZevIOSettings* settings = ZevIOSettings::Create(manager, "IOSRoot");
        ZevDeclareMotionImportBase(*settings);
        state.ResumeTiming();
        if (!import(*manager, *scene, *settings, path))
            state.SkipWithError("import failed");
        state.PauseTiming();
        manager->Destroy();
        state.ResumeTiming();
    }
    keeper->Destroy();
    // Translation and rotation keys before reduction: 6 per joint per frame
    // for HTR; 3 per joint plus the root's 3 translations for BVH.
    const double keys = bvh ? (3.0 * kSkeletonJoints + 3.0) * frames : 6.0 * kSkeletonJoints * frames;
    state.counters["keys_per_s"] = benchmark::Counter(keys * state.iterations(), benchmark::Counter::kIsRate);
}

void BM_BvhImport(benchmark::State& state)
{
    RunSkeletonImport(state, true, [](ZevManager& manager, ZevScene& scene, ZevIOSettings& settings,
                                      const std::string& path) {
        ZevBvhFile file;
        file.SetIOSettings(&settings);
        return file.Open(path.c_str(), "r") && file.ReadFrameInfo() && file.ReadHierarchy() &&
               file.BuildScene(manager, scene, *scene.GetRootNode(), "Take 001") && file.ReadMotion();
    });
}

void BM_HtrImport(benchmark::State& state)
{
    RunSkeletonImport(state, false, [](ZevManager& manager, ZevScene& scene, ZevIOSettings& settings,
                                       const std::string& path) {
        ZevHtrFile file;
        file.SetIOSettings(&settings);
        return file.Open(path.c_str(), "r") && file.ReadOptions() && file.ReadStructure() &&
               file.BuildScene(manager, scene, *scene.GetRootNode(), "Take 001") &&
               file.ReadFrames(*scene.GetRootNode());
    });
}

} // namespace

// The 1k-frame runs come first and warm the file cache for both sizes.
BENCHMARK(BM_BvhImport)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);
BENCHMARK(BM_HtrImport)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinWarmUpTime(0.2);
