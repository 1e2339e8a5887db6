/*
 * Gives each cache test a scratch folder and helpers that build paths, write PC2 files with
 * predictable contents and read files back as raw bytes. The folder path is filled in during
 * SetUp, so the helpers work only after it has run, and a fixture that overrides SetUp has to call
 * this one first.
 */
#pragma once

// A scratch folder for the cache back ends' tests, with small PC2 helpers.

#include "scene/cache/point_cache_file.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace cache_backend_test {

class CacheFileFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = scratch.Path();
    }

    std::string PathOf(const std::string& name) const { return (folder / name).string(); }
    std::string FolderWithSlash() const { return folder.string() + "/"; }
    std::string BytesOf(const std::string& name) const
    {
        // A file that cannot be opened gives an empty string and no failure.
        std::ifstream in(PathOf(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // A PC2 file of the given samples; point i of sample s is (s, i, 0.5).
    void WritePointCache(const std::string& name, int points, int samples, float start, float rate) const
    {
        // A failed assertion ends only this helper; the calling test carries on.
        PointCacheFile file;
        ASSERT_TRUE(file.Open(PathOf(name).c_str(), true));
        ASSERT_TRUE(file.WriteHeader(points, samples, start, rate));
        for (int s = 0; s < samples; ++s)
            ASSERT_TRUE(file.WriteSample(s, PointCacheSample(s, points).data()));
        ASSERT_TRUE(file.Close());
    }
    static std::vector<float> PointCacheSample(int sample, int points)
    {
        // The points lie one after another as x, y, z. Sample 2 with two points is 2, 0, 0.5, 2,
        // 1, 0.5.
        std::vector<float> values;
        for (int i = 0; i < points; ++i)
            values.insert(values.end(), {float(sample), float(i), 0.5f});
        return values;
    }

    test_support::ScratchFolder scratch;

    std::filesystem::path folder;
};

} // namespace cache_backend_test
