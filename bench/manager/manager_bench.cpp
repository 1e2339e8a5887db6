// The cost of one toolkit manager cycle with none alive before it: the
// first manager registers the 97 classes, the data types and the process-wide
// tables, makes its three libraries, and its destruction tears all of it
// down again. The model converter pays this once per converted file.

#include "scene/core/zev_manager.h"

#include <benchmark/benchmark.h>

namespace {

void ManagerCreateDestroyCycle(benchmark::State& state)
{
    for (auto _ : state) {
        ZevManager* manager = ZevManager::Create();
        benchmark::DoNotOptimize(manager);
        if (manager->GetClassCount() != 97 || manager->GetDocumentCount() != 3) {
            state.SkipWithError("the manager did not register the built-in classes");
            manager->Destroy();
            break;
        }
        manager->Destroy();
    }
    state.counters["cycles"] = static_cast<double>(state.iterations());
}

} // namespace

BENCHMARK(ManagerCreateDestroyCycle)->Iterations(1000)->Unit(benchmark::kMicrosecond);
