// Renaming the names of a large export: the reversible name-clash renamer
// (case pass, then numbering pass, as a writer runs it) against the plain
// unique-suffix renamer on the same names as the baseline. Time per name
// should not grow with the number of names; the ratio is the price of
// reversibility.

#include "scene/core/zev_manager.h"
#include "scene/io/zev_name_clash_renamer.h"
#include "scene/io/zev_scene_name_renamer.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/zev_renaming_strategy_zev5.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

// A third of the names repeat, a third differ from another only in case,
// and a few hold characters the renamer replaces.
std::vector<std::string> ExportNames(size_t count)
{
    std::vector<std::string> names;
    names.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        std::string name = "Mesh" + std::to_string(i / 3);
        if (i % 3 == 1)
            name[0] = 'm';
        if (i % 17 == 0)
            name += " part!";
        names.push_back(name);
    }
    return names;
}

void BM_UniqueSuffixes(benchmark::State& state)
{
    const std::vector<std::string> names = ExportNames(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        ZevUniqueNameRenamer renamer;
        for (const std::string& name : names) {
            ZevObjectName record(name.c_str());
            benchmark::DoNotOptimize(renamer.Rename(record));
        }
    }
    state.counters["per_name"] = benchmark::Counter(static_cast<double>(names.size()),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

void BM_ReversibleClashTags(benchmark::State& state)
{
    const std::vector<std::string> names = ExportNames(static_cast<size_t>(state.range(0)));
    std::vector<ZevObjectName> records(names.size());
    for (auto _ : state) {
        for (size_t i = 0; i < names.size(); ++i)
            records[i] = ZevObjectName(names[i].c_str());
        ZevNameClashRenamer renamer(ZevNameClashRenamer::eEncode, false);
        for (int mode : {ZevNameClashRenamer::eCasePass, ZevNameClashRenamer::eNumberingPass}) {
            renamer.SetClashMode(mode);
            for (ZevObjectName& record : records)
                benchmark::DoNotOptimize(renamer.Rename(record));
        }
    }
    state.counters["per_name"] = benchmark::Counter(static_cast<double>(names.size()),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

// The repeated-name counting the ZEV writers run over every object name.
void BM_RenamingStrategyRepeats(benchmark::State& state)
{
    const std::vector<std::string> names = ExportNames(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        ZevRenamingStrategyZev5 strategy;
        for (const std::string& name : names) {
            ZevObjectName record(name.c_str());
            benchmark::DoNotOptimize(strategy.EncodeString(record, false));
        }
    }
    state.counters["per_name"] = benchmark::Counter(static_cast<double>(names.size()),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

// A scene of nodes under the root named as ExportNames gives them, each in a
// namespace of two parts of its own ("gK:sK:"), as a writer's name pass
// meets them. The names are put back before each timed pass.
class NamedScene {
public:
    explicit NamedScene(size_t count)
        : mManager(ZevManager::Create()), mScene(ZevScene::Create(mManager, "bench")), mNames(ExportNames(count))
    {
        for (size_t i = 0; i < mNames.size(); ++i) {
            const std::string nameSpace = "g" + std::to_string(i) + ":s" + std::to_string(i);
            mNames[i] = nameSpace + ":" + mNames[i];
            mNameSpaces.push_back(nameSpace);
            ZevNode* node = ZevNode::Create(mScene, mNames[i].c_str());
            mScene->GetRootNode()->AddChild(node);
            mNodes.push_back(node);
        }
    }
    ~NamedScene() { mManager->Destroy(); }
    NamedScene(const NamedScene&) = delete;
    NamedScene& operator=(const NamedScene&) = delete;

    void Reset()
    {
        for (size_t i = 0; i < mNodes.size(); ++i) {
            mNodes[i]->SetName(mNames[i].c_str());
            mNodes[i]->SetNameSpace(mNameSpaces[i].c_str());
        }
    }
    ZevScene* Scene() const { return mScene; }
    size_t Count() const { return mNodes.size(); }

private:
    ZevManager* mManager;
    ZevScene* mScene;
    std::vector<std::string> mNames;
    std::vector<std::string> mNameSpaces;
    std::vector<ZevNode*> mNodes;
};

// The whole pass the OBJ, DXF and 3DS writers run (kind 3): both clash
// passes over every class, then the namespace pass.
void BM_SceneNamesForWriters(benchmark::State& state)
{
    NamedScene scene(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        scene.Reset();
        state.ResumeTiming();
        ZevSceneNameRenamer(scene.Scene()).RenameFor(3);
    }
    state.counters["per_name"] = benchmark::Counter(static_cast<double>(scene.Count()),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

// The namespace pass alone: every part is looked up in the parts met.
void BM_NameSpaceClashes(benchmark::State& state)
{
    NamedScene scene(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        scene.Reset();
        state.ResumeTiming();
        ZevNameClashRenamer renamer(ZevNameClashRenamer::eEncode, false);
        benchmark::DoNotOptimize(renamer.ResolveNameSpaceClashes(scene.Scene()->GetRootNode(), true));
    }
    state.counters["per_name"] = benchmark::Counter(static_cast<double>(scene.Count()),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

} // namespace

// The baseline first so both run warm on the same machine state.
BENCHMARK(BM_UniqueSuffixes)->Arg(1000)->Arg(20000);
BENCHMARK(BM_ReversibleClashTags)->Arg(1000)->Arg(20000);
BENCHMARK(BM_RenamingStrategyRepeats)->Arg(2000)->Arg(20000);
BENCHMARK(BM_SceneNamesForWriters)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NameSpaceClashes)->Arg(2000)->Arg(20000)->Unit(benchmark::kMillisecond);
