// Sample selection by time on uniform, cyclic and acyclic samplings, and
// the metadata text rules.
#include "scene/formats/alembic/archive/abc_core_types.h"
#include "scene/formats/alembic/archive/abc_time_sampling.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace zev_alembic;

// Drops the time half of the returned pair so that the tests can compare plain indices. The count
// bounds the answer.
Abc::index_t NearestOf(const Abc::TimeSampling& sampling, double time, Abc::index_t count)
{
    return sampling.getNearIndex(time, count).first;
}

TEST(AbcTimeSampling, UniformNearestFloorAndCeiling)
{
    // Three samples of this sampling lie at 0, about 0.0417 and about 0.0833 seconds.
    const Abc::TimeSampling uniform(1.0 / 24.0, {0.0});
    EXPECT_TRUE(uniform.getTimeSamplingType().isUniform());
    // The switch from sample 0 to sample 1 comes at half the spacing, about 0.02083, so 0.020 and
    // 0.021 sit on either side of it.
    EXPECT_EQ(NearestOf(uniform, 0.020, 3), 0);
    EXPECT_EQ(NearestOf(uniform, 0.021, 3), 1);
    // Unclamped, 5 seconds would be sample 120; the count of 3 holds it at index 2. Times before
    // the start give index 0.
    EXPECT_EQ(NearestOf(uniform, 5.0, 3), 2);
    EXPECT_EQ(NearestOf(uniform, -1.0, 3), 0);
    EXPECT_EQ(uniform.getFloorIndex(0.06, 3).first, 1);
    EXPECT_EQ(uniform.getCeilIndex(0.06, 3).first, 2);
    // Within the tolerance of a sample time counts as that sample.
    EXPECT_EQ(uniform.getCeilIndex(1.0 / 24.0 + 1e-6, 3).first, 1);
    EXPECT_EQ(uniform.getFloorIndex(2.0 / 24.0 - 1e-6, 3).first, 2);
    // With no samples the index is still 0, so a caller has to check the count before using it.
    EXPECT_EQ(NearestOf(uniform, 0.5, 0), 0);
}

TEST(AbcTimeSampling, AcyclicTiesGoToTheEarlierSample)
{
    const Abc::TimeSampling acyclic(Abc::TimeSamplingType::AcyclicTimePerCycle(), {0.0, 0.5, 2.0});
    EXPECT_TRUE(acyclic.getTimeSamplingType().isAcyclic());
    // 0.25 and 1.25 are the exact midpoints of their gaps and have exact binary values, so these
    // are true ties. The neighbours 0.3 and 1.3 show that the later sample wins just past the
    // middle.
    EXPECT_EQ(NearestOf(acyclic, 0.25, 3), 0);
    EXPECT_EQ(NearestOf(acyclic, 0.3, 3), 1);
    EXPECT_EQ(NearestOf(acyclic, 1.25, 3), 1);
    EXPECT_EQ(NearestOf(acyclic, 1.3, 3), 2);
    // More samples than stored times: the last stored time holds.
    EXPECT_EQ(acyclic.getSampleTime(10), 2.0);
}

TEST(AbcTimeSampling, CyclicRepeatsTheStoredTimesEachCycle)
{
    // Two times per one-second cycle put the samples at 0, 0.25, 1, 1.25, 2 and 2.25.
    const Abc::TimeSampling cyclic(1.0, {0.0, 0.25});
    EXPECT_TRUE(cyclic.getTimeSamplingType().isCyclic());
    EXPECT_EQ(cyclic.getTimeSamplingType().getNumSamplesPerCycle(), 2u);
    // Sample 3 is the second slot of the second cycle: 1.0 + 0.25.
    EXPECT_EQ(cyclic.getSampleTime(3), 1.25);
    EXPECT_EQ(cyclic.getFloorIndex(1.1, 6).first, 2);
    EXPECT_EQ(NearestOf(cyclic, 1.2, 6), 3);
    EXPECT_EQ(cyclic.getFloorIndex(2.25, 6).first, 5);
}

TEST(AbcTimeSampling, SelectorsClampToTheSampleCount)
{
    // Four samples at 1.0, 1.5, 2.0 and 2.5 seconds; the count of 4 makes 3 the highest index.
    const auto sampling = std::make_shared<Abc::TimeSampling>(0.5, std::vector<double>{1.0});
    // The index_t casts pick selection by index, while a double such as 2.0 selects by time.
    EXPECT_EQ(Abc::ISampleSelector(Abc::index_t(9)).getIndex(sampling, 4), 3);
    EXPECT_EQ(Abc::ISampleSelector(Abc::index_t(-3)).getIndex(sampling, 4), 0);
    EXPECT_EQ(Abc::ISampleSelector(2.0).getIndex(sampling, 4), 2);
    // Floor takes 1.74 back to 1.5 and ceiling takes 1.26 up to 1.5, so both give index 1.
    EXPECT_EQ(Abc::ISampleSelector(1.74, Abc::kFloorIndex).getIndex(sampling, 4), 1);
    EXPECT_EQ(Abc::ISampleSelector(1.26, Abc::kCeilIndex).getIndex(sampling, 4), 1);
    EXPECT_EQ(Abc::ISampleSelector().getIndex(sampling, 4), 0);
    // Damaged samplings (no spacing, non-numbers) still give an index.
    const auto flat = std::make_shared<Abc::TimeSampling>(0.0, std::vector<double>{0.0});
    EXPECT_EQ(Abc::ISampleSelector(3.0).getIndex(flat, 4), 3);
    EXPECT_EQ(Abc::ISampleSelector(std::nan("")).getIndex(sampling, 4), 0);
}

TEST(AbcMetaDataText, ParsingFollowsTheStoredRules)
{
    // A pair splits at its first equals sign, the first of two equal keys wins, and an entry
    // without an equals sign keeps later pairs from being stored. The size column tells a stored
    // empty value ("k=", size 1) from a missing key, since get returns an empty string for both.
    const struct {
        const char* text;
        const char* key;
        const char* value;
        size_t size;
    } cases[] = {
        {"a=b;c=d", "c", "d", 2},
        {"a=b=c", "a", "b=c", 1},
        {"a=1;a=2", "a", "1", 1},
        {"a=1;broken;c=3", "c", "", 1},
        {"", "a", "", 0},
        {"k=", "k", "", 1},
    };
    for (const auto& entry : cases) {
        Abc::MetaData metaData;
        metaData.deserialize(entry.text);
        EXPECT_EQ(metaData.get(entry.key), entry.value) << entry.text;
        EXPECT_EQ(metaData.size(), entry.size) << entry.text;
    }
    // The keys are set as b, then a, yet come out as a, then b, and the key with an empty value is
    // left out of the text.
    Abc::MetaData written;
    written.set("b", "2");
    written.set("a", "1");
    written.set("empty", "");
    EXPECT_EQ(written.serialize(), "a=1;b=2");
}

} // namespace
