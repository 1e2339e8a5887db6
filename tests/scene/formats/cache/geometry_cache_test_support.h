#pragma once

// Scratch folders and small helpers shared by the geometry-cache tests.

#include "scene/formats/cache/cache_wide_string.h"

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
        mFolder = std::filesystem::temp_directory_path() /
                  ("geometry_cache_test_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(mFolder);
        std::filesystem::create_directories(mFolder);
    }
    void TearDown() override { std::filesystem::remove_all(mFolder); }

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

    std::filesystem::path mFolder;
};

} // namespace geometry_cache_test
