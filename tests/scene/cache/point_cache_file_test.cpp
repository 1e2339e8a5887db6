/*
 * Checks PointCacheFile by writing small files, reading them back and damaging them. A writer goes
 * through Open, WriteHeader, WriteSample in index order and Close; a reader then opens the same
 * path and must report the same header and floats. The last test edits the raw bytes of a good
 * file through Bytes and WriteBytes to see which headers the reader refuses.
 */
#include "scene/cache/point_cache_file.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

class PointCacheFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = scratch.Path();
        path = (folder / "c.pc2").string();
    }

    // Gives every component its own value, so a mixed-up sample or point shows: sample 2,
    // component 3 is (200 + 3) * 0.5 = 101.5. Halves are exact in a float, which lets the tests
    // compare with ==. Samples stay distinct up to 100 components; the tests use at most 12.
    std::vector<float> Sample(int index, int points) const
    {
        std::vector<float> values(size_t(points) * 3);
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = float(index * 100 + int(i)) * 0.5f;
        return values;
    }

    std::string Bytes() const
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    void WriteBytes(const std::string& bytes) const
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), std::streamsize(bytes.size()));
    }

    test_support::ScratchFolder scratch;

    std::filesystem::path folder;
    std::string path;
};

TEST_F(PointCacheFileTest, ThreeSamplesOfFourPointsRoundTrip)
{
    PointCacheFile writer;
    ASSERT_TRUE(writer.Open(path.c_str(), true));
    // The arguments are points, samples, start frame and rate, while the file stores the sample
    // count last.
    ASSERT_TRUE(writer.WriteHeader(4, 3, 10.0f, 0.5f));
    EXPECT_FALSE(std::filesystem::exists(path)) << "the target appears only on close";
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(writer.WriteSample(i, Sample(i, 4).data()));
    ASSERT_TRUE(writer.Close());

    const std::string bytes = Bytes();
    // 32 header bytes plus 3 samples * 4 points * 12 bytes = 176.
    ASSERT_EQ(bytes.size(), 176u);
    EXPECT_EQ(std::memcmp(bytes.data(), "POINTCACHE2\0", 12), 0);

    PointCacheFile reader;
    ASSERT_TRUE(reader.Open(path.c_str(), false));
    EXPECT_EQ(reader.GetPointCount(), 4);
    EXPECT_EQ(reader.GetSampleCount(), 3);
    EXPECT_FLOAT_EQ(reader.GetStartFrame(), 10.0f);
    EXPECT_FLOAT_EQ(reader.GetSampleRate(), 0.5f);
    // Reading backwards shows that samples can be fetched in any order, unlike writing.
    for (int i = 2; i >= 0; --i) {
        std::vector<float> values(12);
        int points = 4;
        ASSERT_TRUE(reader.ReadSample(i, values.data(), points));
        EXPECT_EQ(values, Sample(i, 4));
    }
    std::vector<float> values(12);
    int points = 4;
    EXPECT_FALSE(reader.ReadSample(3, values.data(), points));
    // The count is passed in and out: asking for 5 points in a 4-point file fails, and the
    // variable comes back as 4.
    points = 5;
    EXPECT_FALSE(reader.ReadSample(0, values.data(), points));
    EXPECT_EQ(points, 4);
}

TEST_F(PointCacheFileTest, WriterRefusesBadHeadersAndSamplesOutOfOrder)
{
    PointCacheFile writer;
    ASSERT_TRUE(writer.Open(path.c_str(), true));
    // A zero rate and a negative point count are refused, yet the writer stays usable and accepts
    // a valid header afterwards.
    EXPECT_FALSE(writer.WriteHeader(4, 3, 0.0f, 0.0f));
    EXPECT_FALSE(writer.WriteHeader(-1, 3, 0.0f, 1.0f));
    ASSERT_TRUE(writer.WriteHeader(2, 2, 0.0f, 1.0f));
    const std::vector<float> sample = Sample(0, 2);
    // Samples must arrive as 0, 1 and so on. The refused sample 1 does not advance the writer, so
    // 0 is still accepted next, and index 2 is past the two announced.
    EXPECT_FALSE(writer.WriteSample(1, sample.data()));
    EXPECT_TRUE(writer.WriteSample(0, sample.data()));
    EXPECT_TRUE(writer.WriteSample(1, sample.data()));
    EXPECT_FALSE(writer.WriteSample(2, sample.data()));
}

TEST_F(PointCacheFileTest, ClosingEarlyKeepsOnlyTheWrittenSamplesAnnounced)
{
    PointCacheFile writer;
    ASSERT_TRUE(writer.Open(path.c_str(), true));
    ASSERT_TRUE(writer.WriteHeader(2, 5, 0.0f, 1.0f));
    ASSERT_TRUE(writer.WriteSample(0, Sample(0, 2).data()));
    ASSERT_TRUE(writer.WriteSample(1, Sample(1, 2).data()));
    // Close has to lower the announced 5 samples to the 2 written, since the reader refuses a
    // header that promises more samples than the file has bytes for.
    ASSERT_TRUE(writer.Close());
    PointCacheFile reader;
    ASSERT_TRUE(reader.Open(path.c_str(), false));
    EXPECT_EQ(reader.GetSampleCount(), 2);
}

TEST_F(PointCacheFileTest, ReaderRefusesHeadersThatDoNotFitTheFile)
{
    PointCacheFile writer;
    ASSERT_TRUE(writer.Open(path.c_str(), true));
    ASSERT_TRUE(writer.WriteHeader(2, 2, 0.0f, 1.0f));
    ASSERT_TRUE(writer.WriteSample(0, Sample(0, 2).data()));
    ASSERT_TRUE(writer.WriteSample(1, Sample(1, 2).data()));
    ASSERT_TRUE(writer.Close());
    const std::string good = Bytes();

    struct Case {
        const char* what;
        size_t offset;
        int32_t value;
    };
    float zero = 0.0f;
    int32_t zeroRate;
    std::memcpy(&zeroRate, &zero, 4);
    // Each case overwrites four bytes of the good 80-byte file (32 + 2 * 24). Three samples would
    // need 104 bytes, and 0x7fffffff points need about 25.8 billion bytes a sample, more than 32
    // bits can hold.
    const Case cases[] = {
        {"magic", 0, 0x50494f51},         {"version", 12, 2},   {"no points", 16, 0},
        {"rate", 24, zeroRate},           {"no samples", 28, 0}, {"more samples than bytes", 28, 3},
        {"huge point count", 16, 0x7fffffff},
    };
    for (const Case& c : cases) {
        // Starting again from the good bytes keeps one field wrong at a time, so a refusal is due
        // to that field alone.
        std::string bytes = good;
        std::memcpy(&bytes[c.offset], &c.value, 4);
        WriteBytes(bytes);
        PointCacheFile reader;
        EXPECT_FALSE(reader.Open(path.c_str(), false)) << c.what;
    }
    // 20 bytes end inside the 32-byte header, right after the point count.
    WriteBytes(good.substr(0, 20));
    PointCacheFile reader;
    EXPECT_FALSE(reader.Open(path.c_str(), false));
    EXPECT_FALSE(reader.Open((folder / "missing.pc2").string().c_str(), false));
}

} // namespace
