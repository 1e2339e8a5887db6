/*
 * Converts between sample indices and times for uniform, cyclic and acyclic samplings, and
 * resolves sample selectors to an index. getSampleTime() is the base of the lookups: floorIndex()
 * estimates an index and corrects it against the times of nearby samples, and the ceil and near
 * lookups start from that floor. Times within a small tolerance count as equal. Lookups expect the
 * stored times in ascending order, and without samples they return index 0.
 */
#include "scene/formats/alembic/archive/abc_time_sampling.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zev_alembic {
namespace AbcCoreAbstract {

namespace {

constexpr chrono_t kTimeTolerance = 1e-5;

bool TimesClose(chrono_t a, chrono_t b) { return std::fabs(a - b) <= kTimeTolerance; }

// A double turned into an index in [0, last] without overflowing the cast.
index_t ClampedIndex(double value, index_t last)
{
    // Written as a negated test so that NaN also lands on 0.
    if (!(value > 0.0))
        return 0;
    if (value >= double(last))
        return last;
    return index_t(value);
}

} // namespace

TimeSamplingType::TimeSamplingType(uint32_t samplesPerCycle, chrono_t timePerCycle)
    : m_samplesPerCycle(samplesPerCycle == 0 ? 1 : samplesPerCycle), m_timePerCycle(timePerCycle)
{
}

TimeSamplingType::TimeSamplingType(AcyclicFlag)
    : m_samplesPerCycle(AcyclicNumSamples()), m_timePerCycle(AcyclicTimePerCycle())
{
}

uint32_t TimeSamplingType::AcyclicNumSamples() { return std::numeric_limits<uint32_t>::max(); }

chrono_t TimeSamplingType::AcyclicTimePerCycle() { return std::numeric_limits<chrono_t>::max() / 32.0; }

// Only the exact acyclic marker value selects acyclic sampling; otherwise one stored time means
// uniform and several mean cyclic. At least one time is kept because getSampleTime() reads the
// first element unchecked. The cap of UINT32_MAX - 1 keeps a cyclic count distinct from the
// acyclic marker.
TimeSampling::TimeSampling(chrono_t timePerCycle, std::vector<chrono_t> storedTimes)
    : m_storedTimes(std::move(storedTimes))
{
    if (m_storedTimes.empty())
        m_storedTimes.push_back(0.0);
    if (timePerCycle == TimeSamplingType::AcyclicTimePerCycle())
        m_type = TimeSamplingType(TimeSamplingType::kAcyclic);
    else if (m_storedTimes.size() == 1)
        m_type = TimeSamplingType(timePerCycle);
    else
        m_type = TimeSamplingType(uint32_t(std::min<size_t>(m_storedTimes.size(), UINT32_MAX - 1)), timePerCycle);
}

chrono_t TimeSampling::getSampleTime(index_t index) const
{
    index = std::max<index_t>(index, 0);
    const index_t stored = index_t(m_storedTimes.size());
    if (m_type.isAcyclic())
        return m_storedTimes[size_t(std::min(index, stored - 1))];
    const chrono_t timePerCycle = m_type.getTimePerCycle();
    if (m_type.isUniform())
        return m_storedTimes[0] + chrono_t(index) * timePerCycle;
    // Stored times describe the first cycle and later ones are shifted by whole cycles. With times
    // 0 and 0.25 and a cycle of 1, index 3 gives 0.25 + 1 = 1.25.
    return m_storedTimes[size_t(index % stored)] + timePerCycle * chrono_t(index / stored);
}

index_t TimeSampling::floorIndex(chrono_t time, index_t numSamples) const
{
    if (numSamples < 1 || std::isnan(time))
        return 0;
    const index_t last = numSamples - 1;
    // Times outside the sampled range are settled here, so the branches below deal only with times
    // strictly between the first and last sample.
    if (time <= getSampleTime(0))
        return 0;
    if (time >= getSampleTime(last))
        return last;

    if (m_type.isAcyclic()) {
        const index_t usable = std::min<index_t>(numSamples, index_t(m_storedTimes.size()));
        auto begin = m_storedTimes.begin();
        // upper_bound finds the first later time, so the floor is one before it. With times 0, 1,
        // 2, the time 1.999995 first gives index 1, then moves to 2 because it lies within the
        // tolerance.
        auto after = std::upper_bound(begin, begin + usable, time);
        index_t index = std::max<index_t>(index_t(after - begin) - 1, 0);
        if (index + 1 < usable && TimesClose(time, m_storedTimes[size_t(index + 1)]))
            ++index;
        return index;
    }

    const chrono_t timePerCycle = m_type.getTimePerCycle();
    if (!(timePerCycle > 0.0) || !std::isfinite(timePerCycle))
        return 0;
    if (m_type.isUniform()) {
        // The division can land one sample off through rounding, so the estimate is checked: step
        // back if its sample is clearly later than `time`, step forward if the next one is
        // practically reached.
        index_t index = ClampedIndex(std::trunc((time - getSampleTime(0)) / timePerCycle), last);
        const chrono_t at = getSampleTime(index);
        if (at > time && index > 0 && !TimesClose(time, at))
            --index;
        else if (index < last && TimesClose(time, getSampleTime(index + 1)))
            ++index;
        return index;
    }

    const index_t perCycle = index_t(m_storedTimes.size());
    const double cycles = (time - getSampleTime(0)) / timePerCycle;
    double wholeCycles = std::floor(cycles);
    // A time just short of a cycle's end counts as the start of the next cycle, so rounding does
    // not leave it in the old one.
    if (cycles - wholeCycles >= 1.0 - kTimeTolerance)
        wholeCycles += 1.0;
    const index_t cycle = ClampedIndex(wholeCycles, last / perCycle);
    // With times 0 and 0.25, a cycle of 1 and 4 samples, time 1.1 gives cycle 1 and remainder 0.1.
    // The first stored time not below that is slot 1, but its time 1.25 is too late, so the slot
    // drops to 0 and the index is 2.
    const chrono_t remainder = time - chrono_t(cycle) * timePerCycle;
    index_t slot = perCycle - 1;
    for (index_t j = 0; j < perCycle; ++j) {
        if (m_storedTimes[size_t(j)] >= remainder) {
            slot = j;
            break;
        }
    }
    const chrono_t slotTime = m_storedTimes[size_t(slot)] + chrono_t(cycle) * timePerCycle;
    if (!TimesClose(slotTime, time) && slot > 0 && time < slotTime)
        --slot;
    return std::clamp<index_t>(cycle * perCycle + slot, 0, last);
}

std::pair<index_t, chrono_t> TimeSampling::getFloorIndex(chrono_t time, index_t numSamples) const
{
    const index_t index = floorIndex(time, numSamples);
    return {index, getSampleTime(index)};
}

std::pair<index_t, chrono_t> TimeSampling::getCeilIndex(chrono_t time, index_t numSamples) const
{
    if (numSamples < 1 || std::isnan(time))
        return {0, getSampleTime(0)};
    const index_t last = numSamples - 1;
    if (time <= getSampleTime(0))
        return {0, getSampleTime(0)};
    if (time >= getSampleTime(last))
        return {last, getSampleTime(last)};
    const index_t floor = floorIndex(time, numSamples);
    // A time that practically equals the floor sample stays on it; otherwise the next sample is
    // taken. With samples at 0, 1 and 2, time 1.3 gives 2.
    const index_t index = (floor == last || TimesClose(time, getSampleTime(floor))) ? floor : floor + 1;
    return {index, getSampleTime(index)};
}

std::pair<index_t, chrono_t> TimeSampling::getNearIndex(chrono_t time, index_t numSamples) const
{
    if (numSamples < 1 || std::isnan(time))
        return {0, getSampleTime(0)};
    const index_t floor = floorIndex(time, numSamples);
    // Without this exit, floor + 1 below would pass the last sample.
    if (floor == numSamples - 1)
        return {floor, getSampleTime(floor)};
    const chrono_t before = getSampleTime(floor);
    const chrono_t after = getSampleTime(floor + 1);
    // Ties go to the earlier sample: 0.5 between samples at 0 and 1 gives index 0.
    const index_t index = std::fabs(time - before) <= std::fabs(after - time) ? floor : floor + 1;
    return {index, getSampleTime(index)};
}

} // namespace AbcCoreAbstract

namespace Abc {

index_t ISampleSelector::getIndex(const TimeSamplingPtr& timeSampling, index_t numSamples) const
{
    if (numSamples < 1)
        return 0;
    index_t index = m_index;
    if (m_byTime) {
        TimeSampling fallback;
        const TimeSampling& sampling = timeSampling ? *timeSampling : fallback;
        if (m_rule == kFloorIndex)
            index = sampling.getFloorIndex(m_time, numSamples).first;
        else if (m_rule == kCeilIndex)
            index = sampling.getCeilIndex(m_time, numSamples).first;
        else
            index = sampling.getNearIndex(m_time, numSamples).first;
    }
    // Explicit indices are not checked before this point, so -2 becomes 0 and 10 of 4 samples
    // becomes 3.
    return std::clamp<index_t>(index, 0, numSamples - 1);
}

} // namespace Abc
} // namespace zev_alembic
