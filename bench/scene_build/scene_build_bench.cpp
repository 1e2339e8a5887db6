// A 10-ary node tree of 10k and 100k nodes built in a scene, then every
// member node fetched by index and the tree walked through GetChild. The
// per-node time of each phase should stay flat as the tree grows; the
// toolkit's peak bytes per node are reported beside it.

#include "scene/core/zev_alloc.h"
#include "scene/core/zev_manager.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <vector>

namespace {

// Live and peak toolkit bytes while a counting scope is open.
struct ByteCount {
    // Both counts use malloc_usable_size, the room a block really has, so they include the
    // allocator's rounding and can exceed the bytes asked for.
    size_t live = 0;
    size_t peak = 0;
};
ByteCount gBytes;

void* CountedMalloc(size_t size)
{
    void* block = std::malloc(size);
    if (block) {
        gBytes.live += malloc_usable_size(block);
        if (gBytes.live > gBytes.peak)
            gBytes.peak = gBytes.live;
    }
    return block;
}

void* CountedCalloc(size_t count, size_t size)
{
    void* block = std::calloc(count, size);
    if (block) {
        gBytes.live += malloc_usable_size(block);
        if (gBytes.live > gBytes.peak)
            gBytes.peak = gBytes.live;
    }
    return block;
}

void* CountedRealloc(void* block, size_t size)
{
    // The old size must be read before realloc, which may free the block. If live is 1,000 and a
    // block grows from 64 to 136 usable bytes, live becomes 1,000 - 64 + 136 = 1,072. When realloc
    // fails the old block stays allocated, so live is left alone.
    const size_t before = block ? malloc_usable_size(block) : 0;
    void* grown = std::realloc(block, size);
    if (grown) {
        gBytes.live = gBytes.live - before + malloc_usable_size(grown);
        if (gBytes.live > gBytes.peak)
            gBytes.peak = gBytes.live;
    }
    return grown;
}

void CountedFree(void* block)
{
    if (block)
        gBytes.live -= malloc_usable_size(block);
    std::free(block);
}

// Swaps the counting handlers in for its lifetime. The member initialisers save the current
// handlers before the body replaces them, and the destructor puts them back. Blocks obtained
// inside the scope should be freed inside it too, so that they go back through CountedFree and
// leave the live count.
class CountingHooks {
public:
    CountingHooks()
        : mMalloc(ZevGetMallocHandler()), mCalloc(ZevGetCallocHandler()), mRealloc(ZevGetReallocHandler()),
          mFree(ZevGetFreeHandler())
    {
        gBytes = ByteCount();
        ZevSetMallocHandler(CountedMalloc);
        ZevSetCallocHandler(CountedCalloc);
        ZevSetReallocHandler(CountedRealloc);
        ZevSetFreeHandler(CountedFree);
    }
    ~CountingHooks()
    {
        ZevSetMallocHandler(mMalloc);
        ZevSetCallocHandler(mCalloc);
        ZevSetReallocHandler(mRealloc);
        ZevSetFreeHandler(mFree);
    }

private:
    ZevMallocHandler mMalloc;
    ZevCallocHandler mCalloc;
    ZevReallocHandler mRealloc;
    ZevFreeHandler mFree;
};

// Node i's parent is node (i - 1) / 10; node 0 is the scene's root node.
void BuildTree(ZevScene& scene, int count, std::vector<ZevNode*>& nodes)
{
    nodes.clear();
    // The vector's storage comes from operator new and not from the toolkit's handlers, so it
    // stays out of the byte count.
    nodes.reserve(static_cast<size_t>(count));
    nodes.push_back(scene.GetRootNode());
    char name[32];
    for (int i = 1; i < count; ++i) {
        std::snprintf(name, sizeof(name), "n%d", i);
        ZevNode* node = ZevNode::Create(&scene, name);
        // The parent's index is always below i, so the parent is already in the vector: nodes 1 to
        // 10 go under node 0, and node 25 goes under node 2.
        nodes[static_cast<size_t>(i - 1) / 10]->AddChild(node);
        nodes.push_back(node);
    }
}

// Counts the node itself plus its subtrees, so the root's result is the size of the whole tree.
// The recursion is shallow here: 100,000 nodes at ten children each fill six levels.
int WalkChildren(ZevNode* node)
{
    int visited = 1;
    const int children = node->GetChildCount();
    for (int i = 0; i < children; ++i)
        visited += WalkChildren(node->GetChild(i));
    return visited;
}

void PerNode(benchmark::State& state, int count)
{
    // The library multiplies the value by the iterations, divides by the time and then inverts,
    // which leaves nanoseconds per node. With 10,000 nodes at 2 ms per iteration, 1e-5 / 0.002 =
    // 0.005, inverted 200.
    state.counters["ns_per_node"] =
        benchmark::Counter(static_cast<double>(count) * 1e-9,
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void SceneBuild(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    std::vector<ZevNode*> nodes;
    size_t peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            CountingHooks hooks;
            ZevManager* manager = ZevManager::Create();
            ZevScene* scene = ZevScene::Create(manager, "scene");
            // Bytes held by the manager and the empty scene, taken off the peak below so that only
            // the tree's share is reported.
            const size_t before = gBytes.live;
            state.ResumeTiming();
            BuildTree(*scene, count, nodes);
            state.PauseTiming();
            peak = gBytes.peak - before;
            // Runs while the timer is paused and the hooks are still in place, so the teardown is
            // not timed and its frees are counted by the same handlers as the allocations.
            manager->Destroy();
        }
        state.ResumeTiming();
    }
    PerNode(state, count);
    state.counters["peak_bytes_per_node"] = static_cast<double>(peak) / count;
}

// A scene of the given size built once per run; the queries are timed.
class BuiltScene {
public:
    explicit BuiltScene(int count) : mManager(ZevManager::Create()), mScene(ZevScene::Create(mManager, "scene"))
    {
        BuildTree(*mScene, count, mNodes);
    }
    ~BuiltScene() { mManager->Destroy(); }
    ZevScene& Scene() { return *mScene; }

private:
    // The manager is declared first because members are initialised in this order and the scene is
    // created from it. The node pointers are only borrowed; the destructor destroys the manager
    // alone.
    ZevManager* mManager;
    ZevScene* mScene;
    std::vector<ZevNode*> mNodes;
};

void SceneGetNode(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    BuiltScene built(count);
    // The count includes the root node, which BuildTree uses as node 0. A mismatch ends the run
    // before the loop, as GetNode would then be asked for the wrong range.
    if (built.Scene().GetNodeCount() != count) {
        state.SkipWithError("the scene does not hold every node");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < count; ++i)
            benchmark::DoNotOptimize(built.Scene().GetNode(i));
    }
    PerNode(state, count);
}

void SceneChildWalk(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    BuiltScene built(count);
    for (auto _ : state) {
        const int visited = WalkChildren(built.Scene().GetRootNode());
        if (visited != count) {
            state.SkipWithError("the walk missed nodes");
            break;
        }
    }
    PerNode(state, count);
}

} // namespace

// Iterations are fixed because the library would otherwise choose them from the timed part alone,
// while each one also carries an untimed setup and teardown.
BENCHMARK(SceneBuild)->Arg(10000)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(SceneGetNode)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(SceneChildWalk)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
