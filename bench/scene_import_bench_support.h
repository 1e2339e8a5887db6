#pragma once

// Shared by the importer benchmarks: a reader's whole import of a file into
// a fresh scene, timed without the scene's set-up and teardown, after one
// untimed import that warms the file cache and the allocator (the peers in
// the same programs get the same warm-up). The "faults" counter is the
// minor page faults of one timed import.

#include "bench/minor_faults.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_status.h"
#include "scene/model/zev_scene.h"

#include <benchmark/benchmark.h>

#include <string>

namespace scene_import_bench {

template <typename Reader>
struct ImportTarget {
    ImportTarget() : manager(ZevManager::Create()), scene(ZevScene::Create(manager, "bench")) {}
    ~ImportTarget() { manager->Destroy(); }
    ImportTarget(const ImportTarget&) = delete;
    ImportTarget& operator=(const ImportTarget&) = delete;

    bool Import(const std::string& path)
    {
        Reader reader(*manager, 0, status);
        return reader.FileOpen(path.c_str()) && reader.Read(scene);
    }

    ZevManager* manager;
    ZevScene* scene;
    ZevStatus status;
};

template <typename Reader>
void TimeImports(benchmark::State& state, const std::string& path)
{
    if (!ImportTarget<Reader>().Import(path))
        state.SkipWithError("the file did not read");
    long faults = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto* target = new ImportTarget<Reader>();
        state.ResumeTiming();
        const long before = BenchMinorFaults();
        if (!target->Import(path))
            state.SkipWithError("the file did not read");
        faults += BenchMinorFaults() - before;
        state.PauseTiming();
        delete target;
        state.ResumeTiming();
    }
    state.counters["faults"] = static_cast<double>(faults) / static_cast<double>(state.iterations());
}

} // namespace scene_import_bench
