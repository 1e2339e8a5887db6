// Keyframe curve speed against plain loops over the same data, measured in
// the same run:
// - sequential evaluation, four times per key with the caller's cache,
//   against a cubic Hermite loop over the same values and slopes (target:
//   within 3x);
// - evaluation at random times on 1M keys against 10k keys (target: within
//   3x per call), with keys of their own attributes and with shared ones;
// - 1M KeyAppendFast against appending to a vector (target: within 4x);
// - sequential evaluation of automatic-tangent keys, for reference.

#include "scene/animation/kfcurve.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Times the keyframe curve against hand-written baselines and reports nanoseconds per operation
// plus a ratio of the two. CubicData builds a curve and matching plain arrays from one random
// sequence, and Data keeps each built set for later benchmarks, so construction stays outside the
// timed loops. Each ratio benchmark runs both sides once untimed, then times them in turn within
// every iteration, so a change in machine load tends to hit both. Key i sits at i * kStep
// throughout, and the 64-bit type of kStep keeps those products from overflowing int.
constexpr int64_t kStep = ZevTime::kTicksPerSecond / 30;

struct Pools {
    Pools() { KFCurve::InitPools(); }
};

// The function-local static runs InitPools on the first call only. It has to come before the first
// KFCurve::Create, so both CubicData and the append benchmark call it.
void EnsurePools()
{
    static Pools pools;
}

// The same cubic keys as a curve and as plain arrays.
struct CubicData {
    std::vector<int64_t> times;
    std::vector<float> values;
    std::vector<float> slopes;
    KFCurve* curve = nullptr;

    CubicData(int count, bool automatic)
    {
        EnsurePools();
        // The fixed seed repeats the same keys on every run. Each key draws its value and then its
        // slope, even in automatic mode where the curve gets zero slopes, so both modes hold the
        // same values.
        std::mt19937 random(11);
        std::uniform_real_distribution<float> value(-10.0f, 10.0f);
        curve = KFCurve::Create();
        curve->ReserveKeyBlocks(count, false);
        // Handed to every KeyAdd in turn; the keys arrive in ascending time order.
        int cache = 0;
        for (int i = 0; i < count; ++i) {
            times.push_back(i * kStep);
            values.push_back(value(random));
            slopes.push_back(value(random));
            KFCurveKeyData data;
            const uint32_t mode = automatic ? KFCurveKeyFlag::TangeantAuto : KFCurveKeyFlag::TangeantUser;
            KFCurve::FillKeyData(data, ZevTime(times.back()), values.back(), KFCurveKeyFlag::Cubic, mode,
                                 automatic ? 0.0f : slopes.back(), automatic ? 0.0f : slopes.back(), 0,
                                 kKFCurveOneThird, kKFCurveOneThird, 0.0f, 0.0f);
            curve->KeyAdd(ZevTime(times.back()), data, &cache);
        }
        // Equal neighbouring attributes (all of them for automatic keys)
        // become one shared attribute, as a curve's owner would leave it.
        curve->KeyShrink();
    }
    ~CubicData() { curve->Destroy(); }
    // The destructor destroys the curve through a raw pointer, so a copy would destroy it twice.
    CubicData(const CubicData&) = delete;
    CubicData& operator=(const CubicData&) = delete;
};

// Returns the set for this size and tangent mode, building it on first request. The slot depends
// only on whether count exceeds 10000, so 10000 uses row 0 and 1000000 row 1. Stick to one count
// per row: a second one would get the set already built for the first.
CubicData& Data(int count, bool automatic = false)
{
    static CubicData* cache[2][2] = {};
    CubicData*& slot = cache[count > 10000][automatic];
    if (!slot)
        slot = new CubicData(count, automatic);
    return *slot;
}

// Four evaluations per key, walking forwards.
float EvaluateCurve(KFCurve& curve, int count)
{
    float sum = 0.0f;
    int cache = 0;
    // Stops a quarter step before the last key, so 10,000 keys give 39,996 evaluations.
    // Multiplying by kStep before dividing by 4 keeps the quarter positions.
    for (int64_t q = 0; q < int64_t(count - 1) * 4; ++q)
        sum += curve.Evaluate(ZevTime(q * kStep / 4), &cache);
    return sum;
}

// Visits the same times as EvaluateCurve, with j as the left key of the current segment. Needs at
// least two keys, because it reads j + 1 unconditionally.
float EvaluateHermite(const CubicData& data, int count)
{
    float sum = 0.0f;
    size_t j = 0;
    for (int64_t q = 0; q < int64_t(count - 1) * 4; ++q) {
        const int64_t t = q * kStep / 4;
        // Moves on once t reaches the right-hand key: at q = 4, t equals times[1] and j becomes 1.
        // The size test keeps j + 1 inside the arrays.
        while (j + 2 < data.times.size() && t >= data.times[j + 1])
            ++j;
        const double span = static_cast<double>(data.times[j + 1] - data.times[j]);
        const float u = static_cast<float>((t - data.times[j]) / span);
        // Slopes are per second while u runs from 0 to 1 over a segment, so they are scaled by the
        // segment length in seconds, about 1/30 here.
        const float seconds = static_cast<float>(span / ZevTime::kTicksPerSecond);
        const float u2 = u * u, u3 = u2 * u;
        // The four Hermite weights belong to the left value, left slope, right value and right
        // slope. At u = 0.5 they are 0.5, 0.125, 0.5 and -0.125; at u = 0 only the left value
        // remains.
        sum += (2 * u3 - 3 * u2 + 1) * data.values[j] + (u3 - 2 * u2 + u) * seconds * data.slopes[j] +
               (-2 * u3 + 3 * u2) * data.values[j + 1] + (u3 - u2) * seconds * data.slopes[j + 1];
    }
    return sum;
}

// Wall time of one call, from a steady clock that system time changes cannot move backwards.
template <typename Work>
double Seconds(Work work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_SequentialCurveVsHermite(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    CubicData& data = Data(count);
    const double evaluations = double(count - 1) * 4;
    // Untimed first passes, so that neither side pays for cold memory inside the measured loop.
    benchmark::DoNotOptimize(EvaluateCurve(*data.curve, count));
    benchmark::DoNotOptimize(EvaluateHermite(data, count));
    double curveSeconds = 0.0, hermiteSeconds = 0.0;
    for (auto _ : state) {
        curveSeconds += Seconds([&] { benchmark::DoNotOptimize(EvaluateCurve(*data.curve, count)); });
        hermiteSeconds += Seconds([&] { benchmark::DoNotOptimize(EvaluateHermite(data, count)); });
    }
    const double runs = static_cast<double>(state.iterations());
    // Total seconds over iterations and evaluations, in nanoseconds: 4 ms for 39,996 evaluations
    // is about 100 ns. The ratio needs no such division, as both sides do equal numbers of
    // evaluations.
    state.counters["curve_ns"] = curveSeconds / runs / evaluations * 1e9;
    state.counters["hermite_ns"] = hermiteSeconds / runs / evaluations * 1e9;
    state.counters["ratio"] = curveSeconds / hermiteSeconds;
}
BENCHMARK(BM_SequentialCurveVsHermite)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_SequentialAutoTangents(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    CubicData& data = Data(count, true);
    benchmark::DoNotOptimize(EvaluateCurve(*data.curve, count));
    for (auto _ : state)
        benchmark::DoNotOptimize(EvaluateCurve(*data.curve, count));
    // Counts evaluations rather than keys, so items per second is the evaluation rate.
    state.SetItemsProcessed(state.iterations() * int64_t(count - 1) * 4);
}
BENCHMARK(BM_SequentialAutoTangents)->Arg(10000)->Arg(1000000)->Unit(benchmark::kMillisecond);

float EvaluateAt(KFCurve& curve, const std::vector<int64_t>& times)
{
    float sum = 0.0f;
    // One cache is carried through all queries, but with shuffled times it comes from an unrelated
    // position and seldom helps the next call.
    int cache = 0;
    for (const int64_t t : times)
        sum += curve.Evaluate(ZevTime(t), &cache);
    return sum;
}

// Uniform times from the first key to the last, both ends included. The fixed seed makes the
// queries repeatable, and drawing them beforehand keeps the generator out of the timing.
std::vector<int64_t> RandomTimes(int count, int queries)
{
    std::mt19937_64 random(5);
    std::uniform_int_distribution<int64_t> time(0, int64_t(count - 1) * kStep);
    std::vector<int64_t> times(static_cast<size_t>(queries));
    for (int64_t& t : times)
        t = time(random);
    return times;
}

// Argument 0: user tangents, every key with an attribute of its own;
// argument 1: automatic tangents sharing one attribute.
void BM_RandomTimes1MVs10k(benchmark::State& state)
{
    constexpr int kQueries = 200000;
    const bool automatic = state.range(0) != 0;
    CubicData& small = Data(10000, automatic);
    CubicData& large = Data(1000000, automatic);
    const std::vector<int64_t> smallTimes = RandomTimes(10000, kQueries);
    const std::vector<int64_t> largeTimes = RandomTimes(1000000, kQueries);
    benchmark::DoNotOptimize(EvaluateAt(*small.curve, smallTimes));
    benchmark::DoNotOptimize(EvaluateAt(*large.curve, largeTimes));
    double smallSeconds = 0.0, largeSeconds = 0.0;
    for (auto _ : state) {
        smallSeconds += Seconds([&] { benchmark::DoNotOptimize(EvaluateAt(*small.curve, smallTimes)); });
        largeSeconds += Seconds([&] { benchmark::DoNotOptimize(EvaluateAt(*large.curve, largeTimes)); });
    }
    // Both sizes answer the same number of queries, so the ratio compares cost per call. A search
    // that walked the keys would push it towards 100; one that halves the range needs roughly 20
    // steps against 14.
    const double runs = static_cast<double>(state.iterations());
    state.counters["10k_ns"] = smallSeconds / runs / kQueries * 1e9;
    state.counters["1M_ns"] = largeSeconds / runs / kQueries * 1e9;
    state.counters["ratio"] = largeSeconds / smallSeconds;
}
BENCHMARK(BM_RandomTimes1MVs10k)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Baseline element with just a time and a value, without interpolation or tangent data.
struct PlainKey {
    int64_t time;
    float value;
};

void BM_AppendFastVsVector(benchmark::State& state)
{
    // No CubicData is built here, and a benchmark filter may make this the only one to run, so the
    // pools are set up directly.
    EnsurePools();
    constexpr int kCount = 1000000;
    // Creating and destroying the curve is part of the timed work, matched by the vector's own
    // construction and release below. Neither side reserves space, so both include the cost of
    // growing.
    auto appendCurve = [] {
        KFCurve* curve = KFCurve::Create();
        for (int i = 0; i < kCount; ++i)
            curve->KeyAppendFast(ZevTime(i * kStep), static_cast<float>(i));
        benchmark::DoNotOptimize(curve->KeyGetCount());
        curve->Destroy();
    };
    auto appendVector = [] {
        std::vector<PlainKey> keys;
        for (int i = 0; i < kCount; ++i)
            keys.push_back({i * kStep, static_cast<float>(i)});
        benchmark::DoNotOptimize(keys.data());
    };
    appendCurve();
    appendVector();
    double curveSeconds = 0.0, vectorSeconds = 0.0;
    for (auto _ : state) {
        curveSeconds += Seconds(appendCurve);
        vectorSeconds += Seconds(appendVector);
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["curve_ns"] = curveSeconds / runs / kCount * 1e9;
    state.counters["vector_ns"] = vectorSeconds / runs / kCount * 1e9;
    state.counters["ratio"] = curveSeconds / vectorSeconds;
}
BENCHMARK(BM_AppendFastVsVector)->Unit(benchmark::kMillisecond);

} // namespace
