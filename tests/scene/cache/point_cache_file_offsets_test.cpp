/*
 * Checks PointCacheFile on three edge cases: a sample stored more than 2 GiB into the file, a
 * changed last signature byte, and a write that is given up. The files to be read are built by
 * hand with stdio from PointCacheHeader, so the reader is tested without relying on the writer.
 * Each test works on one path in its own scratch folder.
 */
#include "scene/cache/point_cache_file.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

class PointCacheOffsetsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = scratch.Path();
        path = (folder / "big.pc2").string();
    }

    // A header as the format lays it out.
    static std::string PointCacheHeader(int32_t points, float start, float rate, int32_t samples)
    {
        // The explicit length keeps the trailing NUL: 11 characters plus the NUL make 12 bytes.
        // With the five 4-byte fields below, the header is 32 bytes, the base of every sample
        // offset.
        std::string header("POINTCACHE2\0", 12);
        const int32_t version = 1;
        header.append(reinterpret_cast<const char*>(&version), 4);
        header.append(reinterpret_cast<const char*>(&points), 4);
        header.append(reinterpret_cast<const char*>(&start), 4);
        header.append(reinterpret_cast<const char*>(&rate), 4);
        header.append(reinterpret_cast<const char*>(&samples), 4);
        return header;
    }

    test_support::ScratchFolder scratch;

    std::filesystem::path folder;
    std::string path;
};

} // namespace

TEST_F(PointCacheOffsetsTest, ASamplePastTwoGibibytesReadsBack)
{
    // 1,000 points are 12,000 bytes a sample; sample 200,000 starts near
    // 2.4 GB. The file is sparse: only its header and that sample are real.
    const int32_t points = 1000;
    const int32_t samples = 200001;
    const int32_t last = samples - 1;
    const uint64_t sampleBytes = uint64_t(points) * 12u;
    // 32 + 200,000 * 12,000 = 2,400,000,032, above 2^31 = 2,147,483,648. The operands are widened
    // to 64 bits first, because the product does not fit in an int32_t.
    const uint64_t offset = 32 + uint64_t(last) * sampleBytes;
    ASSERT_GT(offset, uint64_t(1) << 31);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    const std::string header = PointCacheHeader(points, 0.0f, 1.0f, samples);
    ASSERT_EQ(std::fwrite(header.data(), 1, header.size(), file), header.size());
    std::vector<float> values(size_t(points) * 3);
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = float(i) + 0.25f;
    // Growing the file leaves a hole that reads as zeros, and the seek puts the next write at the
    // last sample. A file system that refuses this size skips the test instead of failing it.
    if (ftruncate(fileno(file), off_t(offset)) != 0 || fseeko(file, off_t(offset), SEEK_SET) != 0) {
        std::fclose(file);
        GTEST_SKIP() << "no room for a sparse file here";
    }
    ASSERT_EQ(std::fwrite(values.data(), sizeof(float), values.size(), file), values.size());
    ASSERT_EQ(std::fclose(file), 0);

    PointCacheFile reader;
    ASSERT_TRUE(reader.Open(path.c_str(), false));
    std::vector<float> read(values.size(), -1.0f);
    int count = points;
    ASSERT_TRUE(reader.ReadSample(last, read.data(), count));
    EXPECT_EQ(read, values);
    // The sample before the last lies wholly in the hole, so its first float must be 0. The buffer
    // still holds 0.25 there from the previous read, so a read that stored nothing would show.
    ASSERT_TRUE(reader.ReadSample(last - 1, read.data(), count));
    EXPECT_EQ(read[0], 0.0f);
}

TEST_F(PointCacheOffsetsTest, TheTwelfthByteOfTheSignatureIsNotExamined)
{
    std::string bytes = PointCacheHeader(1, 2.0f, 1.0f, 1);
    // Index 11 is the NUL after the "2", and changing it must not stop the file from opening.
    // Index 10, changed further down, is the "2" itself, and there the reader must refuse.
    bytes[11] = 'X';
    bytes.append(12, '\0');
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    PointCacheFile reader;
    ASSERT_TRUE(reader.Open(path.c_str(), false));
    EXPECT_EQ(reader.GetStartFrame(), 2.0f);
    bytes[10] = '3';
    file = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
    EXPECT_FALSE(reader.Open(path.c_str(), false));
}

TEST_F(PointCacheOffsetsTest, AnAbandonedWriteLeavesTheOldFileWhole)
{
    const std::string old = PointCacheHeader(1, 0.0f, 1.0f, 1) + std::string(12, '\x11');
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(old.data(), 1, old.size(), file);
    std::fclose(file);
    PointCacheFile writer;
    ASSERT_TRUE(writer.Open(path.c_str(), true));
    ASSERT_TRUE(writer.WriteHeader(5, 2, 0.0f, 1.0f));
    writer.Abandon();
    // The old file is 32 + 12 = 44 bytes and must keep that size even though a new header was
    // written. The single folder entry shows that no temporary file stays behind.
    EXPECT_EQ(std::filesystem::file_size(path), old.size());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
}
