#pragma once

// Scratch folders and small helpers shared by the geometry-cache tests.

#include "scene/formats/cache/cache_wide_string.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace geometry_cache_test {

// A folder of the running test's own, removed afterwards.
class CacheScratchFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        mFolder = scratch.Path();
    }

    std::string PathOf(const std::string& name) const { return (mFolder / name).string(); }
    // The folder with its trailing separator, as the cache joins it.
    CacheWideString FolderText() const { return Wide(mFolder.string() + "/"); }

    static CacheWideString Wide(const std::string& text) { return CacheWideString(text.c_str(), CacheWideString::kUtf8); }
    static std::string Narrow(const CacheWideString& text)
    {
        CacheWideString copy(text);
        return copy.Utf8Text();
    }
    static std::string ReadBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void WriteBytes(const std::string& path, const std::string& bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }

    test_support::ScratchFolder scratch;

    std::filesystem::path mFolder;
};

} // namespace geometry_cache_test
