#pragma once
// Time samplings (uniform, cyclic, acyclic) and sample selection by index or
// by time.
#include "scene/formats/alembic/archive/abc_core_types.h"

#include <memory>
#include <utility>
#include <vector>

namespace zev_alembic {
namespace AbcCoreAbstract {

class TimeSamplingType {
public:
    enum AcyclicFlag { kAcyclic };

    // Uniform, one sample per second.
    TimeSamplingType() = default;
    explicit TimeSamplingType(chrono_t timePerCycle) : m_timePerCycle(timePerCycle) {}
    TimeSamplingType(uint32_t samplesPerCycle, chrono_t timePerCycle);
    explicit TimeSamplingType(AcyclicFlag);

    bool isUniform() const { return m_samplesPerCycle == 1; }
    bool isCyclic() const { return m_samplesPerCycle > 1 && m_samplesPerCycle != AcyclicNumSamples(); }
    bool isAcyclic() const { return m_samplesPerCycle == AcyclicNumSamples(); }
    uint32_t getNumSamplesPerCycle() const { return m_samplesPerCycle; }
    chrono_t getTimePerCycle() const { return m_timePerCycle; }

    static uint32_t AcyclicNumSamples();
    // The largest finite double divided by 32; compared exactly.
    static chrono_t AcyclicTimePerCycle();

private:
    uint32_t m_samplesPerCycle = 1;
    chrono_t m_timePerCycle = 1.0;
};

class TimeSampling {
public:
    // The default sampling: one sample per second from time 0.
    TimeSampling() = default;
    // The kind follows from the time per cycle and the number of stored
    // times (at least one; an empty list reads as {0}).
    TimeSampling(chrono_t timePerCycle, std::vector<chrono_t> storedTimes);

    const TimeSamplingType& getTimeSamplingType() const { return m_type; }
    const std::vector<chrono_t>& getStoredTimes() const { return m_storedTimes; }
    size_t getNumStoredTimes() const { return m_storedTimes.size(); }
    chrono_t getSampleTime(index_t index) const;

    // (index, time of that sample) for the last sample at or before, the
    // first at or after, and the nearest sample to a time, among numSamples.
    std::pair<index_t, chrono_t> getFloorIndex(chrono_t time, index_t numSamples) const;
    std::pair<index_t, chrono_t> getCeilIndex(chrono_t time, index_t numSamples) const;
    std::pair<index_t, chrono_t> getNearIndex(chrono_t time, index_t numSamples) const;

private:
    index_t floorIndex(chrono_t time, index_t numSamples) const;

    TimeSamplingType m_type;
    std::vector<chrono_t> m_storedTimes{0.0};
};

using TimeSamplingPtr = std::shared_ptr<TimeSampling>;

} // namespace AbcCoreAbstract

namespace Abc {

using AbcCoreAbstract::TimeSampling;
using AbcCoreAbstract::TimeSamplingPtr;
using AbcCoreAbstract::TimeSamplingType;

enum TimeIndexType { kFloorIndex, kCeilIndex, kNearIndex };

// A request for a sample by index or by time; resolved against a property's
// own time sampling and sample count, and clamped to [0, count - 1].
class ISampleSelector {
public:
    ISampleSelector() = default;
    explicit ISampleSelector(index_t index) : m_index(index) {}
    explicit ISampleSelector(chrono_t time, TimeIndexType rule = kNearIndex)
        : m_byTime(true), m_time(time), m_rule(rule) {}

    bool isByTime() const { return m_byTime; }
    index_t getRequestedIndex() const { return m_index; }
    chrono_t getRequestedTime() const { return m_time; }
    TimeIndexType getRequestedTimeIndexType() const { return m_rule; }
    index_t getIndex(const TimeSamplingPtr& timeSampling, index_t numSamples) const;

private:
    bool m_byTime = false;
    index_t m_index = 0;
    chrono_t m_time = 0.0;
    TimeIndexType m_rule = kNearIndex;
};

} // namespace Abc
} // namespace zev_alembic
