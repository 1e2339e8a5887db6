// Connecting many objects to one root and disconnecting them again, as a
// scene does when it is filled and torn down. Time per object should not
// grow with the number of objects.

#include "scene/core/zev_connection_point.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// Shows every other object, like a class criterion on a mixed scene.
class EveryOtherFilter : public ZevConnectionPointFilter {
public:
    // Goes by address alone. Neighbours in a vector lie sizeof(ZevConnectionPoint) apart, so the
    // quotient rises by one per element and its parity alternates wherever the array starts.
    bool IsValid(ZevConnectionPoint* point) const override
    {
        return (reinterpret_cast<uintptr_t>(point) / sizeof(ZevConnectionPoint)) % 2 == 0;
    }
};

// Creation order removes the oldest remaining connection each time, reverse order the newest.
enum class Teardown { EachInCreationOrder, EachInReverseOrder, RootDisconnectsAll };

void ConnectAndDisconnect(benchmark::State& state, Teardown teardown, bool withView)
{
    const auto count = static_cast<size_t>(state.range(0));
    // Sized once and never resized: the root is handed pointers to these elements, and the
    // filter's answers depend on their addresses.
    std::vector<ZevConnectionPoint> objects(count);
    EveryOtherFilter filter;
    for (auto _ : state) {
        // A new root per iteration, so its construction and destruction are timed too.
        ZevConnectionPoint root;
        // Requested while the root is still empty, so the view is there for every connect and
        // disconnect that follows.
        if (withView)
            benchmark::DoNotOptimize(root.GetSubConnect(&filter));
        for (ZevConnectionPoint& object : objects)
            object.ConnectDst(&root, 0);
        switch (teardown) {
        case Teardown::EachInCreationOrder:
            for (ZevConnectionPoint& object : objects)
                object.DisconnectDst(&root);
            break;
        case Teardown::EachInReverseOrder:
            // Tests before decrementing, so a count of 3 visits 2, 1, 0 and a count of 0 visits
            // nothing. A condition of i >= 0 would never fail for an unsigned index.
            for (size_t i = count; i-- > 0;)
                objects[i].DisconnectDst(&root);
            break;
        case Teardown::RootDisconnectsAll:
            root.DisconnectAllSrc();
            break;
        }
        // An incomplete teardown is reported as an error instead of a time.
        if (root.GetSrcCount() != 0)
            state.SkipWithError("objects left connected");
    }
    // Seconds per object (connect plus disconnect).
    state.counters["per_object"] = benchmark::Counter(static_cast<double>(count),
                                                      benchmark::Counter::kIsIterationInvariantRate |
                                                          benchmark::Counter::kInvert);
}

void BM_DisconnectInCreationOrder(benchmark::State& state)
{
    ConnectAndDisconnect(state, Teardown::EachInCreationOrder, false);
}
void BM_DisconnectInReverseOrder(benchmark::State& state)
{
    ConnectAndDisconnect(state, Teardown::EachInReverseOrder, false);
}
void BM_RootDisconnectsAll(benchmark::State& state) { ConnectAndDisconnect(state, Teardown::RootDisconnectsAll, false); }
void BM_DisconnectInCreationOrderWithView(benchmark::State& state)
{
    ConnectAndDisconnect(state, Teardown::EachInCreationOrder, true);
}

}  // namespace

// The two sizes show the growth: 10000 objects in 1 ms is 100 ns per object, and 100000 should
// stay near that, at about 10 ms. A cost linear in the number connected would give about 1 us.
BENCHMARK(BM_DisconnectInCreationOrder)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisconnectInReverseOrder)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RootDisconnectsAll)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisconnectInCreationOrderWithView)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
