// Taking objects out of the manager's lists as they are destroyed: 25k and
// 200k plain objects destroyed one by one in creation order, and scenes of
// 10k and 80k nodes destroyed with ZevObject::Destroy, and objects taken out
// of lists of 10k and 160k and put back at the end (only the list's own
// work, nothing freed). The small size is the baseline of the large one: per
// object the 200k run should cost at most 1.5 times the 25k run, per node
// the 80k scene at most twice the 10k scene, per removal the 160k list at
// most eight times the 10k list (a list too long for the caches makes each
// removal a few times dearer on its own; a search or shift would make it
// about sixteen times dearer). Each size runs once untimed first; the ratios of the median
// repetitions are printed after the runs.

#include "scene/core/zev_manager.h"
#include "scene/core/zev_object.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr const char* kPerObject = "us_per_object";

void ReportPerObject(benchmark::State& state, int count)
{
    state.counters[kPerObject] = benchmark::Counter(static_cast<double>(count) * 1e-6,
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

// One round on a new manager: make, then destroy (timed only when the
// state is given; the warm-up round passes none).
template <typename Make, typename Destroy>
void Round(benchmark::State* state, Make make, Destroy destroy)
{
    ZevManager* manager = ZevManager::Create();
    auto made = make(*manager);
    if (state)
        state->ResumeTiming();
    destroy(made);
    if (state)
        state->PauseTiming();
    manager->Destroy();
}

template <typename Make, typename Destroy>
void Measure(benchmark::State& state, Make make, Destroy destroy)
{
    Round(nullptr, make, destroy);
    for (auto _ : state) {
        state.PauseTiming();
        Round(&state, make, destroy);
        state.ResumeTiming();
    }
    ReportPerObject(state, static_cast<int>(state.range(0)));
}

void DestroyPlainObjects(benchmark::State& state)
{
    const size_t count = static_cast<size_t>(state.range(0));
    Measure(
        state,
        [count](ZevManager& manager) {
            std::vector<ZevObject*> objects(count);
            for (ZevObject*& object : objects)
                object = ZevObject::Create(&manager, "object");
            return objects;
        },
        [](const std::vector<ZevObject*>& objects) {
            for (ZevObject* object : objects)
                object->Destroy();
        });
}

// Ten children per node under the root node.
ZevScene* BuildScene(ZevManager& manager, int nodeCount)
{
    ZevScene* scene = ZevScene::Create(&manager, "scene");
    std::vector<ZevNode*> nodes{scene->GetRootNode()};
    nodes.reserve(static_cast<size_t>(nodeCount));
    for (int i = 1; i < nodeCount; ++i) {
        ZevNode* node = ZevNode::Create(scene, "node");
        nodes[static_cast<size_t>(i - 1) / 10]->AddChild(node);
        nodes.push_back(node);
    }
    return scene;
}

void DestroyScene(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    Measure(
        state, [count](ZevManager& manager) { return BuildScene(manager, count); },
        [](ZevScene* scene) { scene->Destroy(true); });
}

void RemoveAndAddBack(benchmark::State& state)
{
    const size_t count = static_cast<size_t>(state.range(0));
    constexpr size_t kSteps = 200000;
    ZevManager* manager = ZevManager::Create();
    std::vector<ZevObject*> objects(count);
    for (ZevObject*& object : objects)
        object = ZevObject::Create(manager, "listed");
    auto round = [&] {
        for (size_t step = 0; step < kSteps; ++step) {
            ZevObject* object = objects[step % count];
            manager->RemoveObject(object);
            manager->AddObject(object);
        }
    };
    round();
    for (auto _ : state)
        round();
    state.counters[kPerObject] = benchmark::Counter(static_cast<double>(kSteps) * 1e-6,
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
    for (ZevObject* object : objects)
        object->Destroy();
    manager->Destroy();
}

// Keeps the per-object figure of every repetition; the ratios compare the
// medians, so neither a busy moment nor a lucky one decides.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            const auto counter = run.counters.find(kPerObject);
            if (run.run_type == Run::RT_Iteration && counter != run.counters.end())
                perObject[run.run_name.function_name + "/" + run.run_name.args].push_back(counter->second.value);
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void PrintRatio(const char* what, const std::string& small, const std::string& large, double limit)
    {
        const double a = Median(perObject[small]);
        const double b = Median(perObject[large]);
        if (a <= 0.0 || b <= 0.0)
            return;
        const double ratio = b / a;
        std::printf("%s: %.3f us then %.3f us, ratio %.2f (at most %.1f): %s\n", what, a, b, ratio, limit,
                    ratio <= limit ? "ok" : "TOO SLOW");
    }

private:
    static double Median(std::vector<double> values)
    {
        if (values.empty())
            return 0.0;
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }

    std::map<std::string, std::vector<double>> perObject;
};

} // namespace

BENCHMARK(DestroyPlainObjects)->Arg(25000)->Arg(200000)->Iterations(3)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(DestroyScene)->Arg(10000)->Arg(80000)->Iterations(3)->Repetitions(5)->Unit(benchmark::kMillisecond);
BENCHMARK(RemoveAndAddBack)->Arg(10000)->Arg(160000)->Iterations(3)->Repetitions(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("destroying objects, per object, 25k then 200k", "DestroyPlainObjects/25000",
                        "DestroyPlainObjects/200000", 1.5);
    reporter.PrintRatio("destroying a scene, per node, 10k then 80k", "DestroyScene/10000", "DestroyScene/80000", 2.0);
    reporter.PrintRatio("taking an object out and back, per removal, 10k then 160k", "RemoveAndAddBack/10000",
                        "RemoveAndAddBack/160000", 8.0);
    benchmark::Shutdown();
    return 0;
}
