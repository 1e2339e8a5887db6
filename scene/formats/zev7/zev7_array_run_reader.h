#pragma once

// Reading an array field of a ZEV 7 record straight into where its values
// go: a big array is taken a window at a time from the file rather than
// copied whole into memory first.

#include "scene/io/zevfile/zev_array_runs.h"
#include "scene/io/zevfile/zev_stream_field_file.h"

#include <cstdint>
#include <type_traits>

template <typename T, typename BeginRuns, typename TakeRun>
class Zev7ArrayRunsOf final : public ZevArrayRuns {
public:
    Zev7ArrayRunsOf(BeginRuns& begin, TakeRun& take) : mBegin(begin), mTake(take) {}
    bool Begin(int64_t elements) override { return mBegin(elements); }
    bool Take(const void* elements, int64_t first, int64_t count) override
    {
        return mTake(static_cast<const T*>(elements), first, count);
    }

private:
    BeginRuns& mBegin;
    TakeRun& mTake;
};

// The current field's next array of T (double or int32_t): begin(count)
// before any values (false refuses them), then take(values, first, count)
// per run, in order, each run holding whole items of itemElements values
// but for the last. False when refused or a read fails.
template <typename T, typename BeginRuns, typename TakeRun>
bool Zev7ReadArrayRuns(ZevStreamFieldFile& file, int itemElements, BeginRuns begin, TakeRun take)
{
    Zev7ArrayRunsOf<T, BeginRuns, TakeRun> runs(begin, take);
    if constexpr (std::is_same_v<T, double>)
        return file.FieldReadArrayDoubleRuns(itemElements, runs);
    else
        return file.FieldReadArrayIntRuns(itemElements, runs);
}
