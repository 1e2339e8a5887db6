#pragma once

// A fresh folder under the system's temporary folder for one test, removed
// with everything in it afterwards, and whole-file helpers.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

class ZevFileScratch {
public:
    ZevFileScratch()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "zevfile_XXXXXX").string();
        if (mkdtemp(pattern.data()))
            mPath = pattern;
        EXPECT_FALSE(mPath.empty()) << "cannot make a scratch folder";
    }
    ~ZevFileScratch()
    {
        std::error_code ignored;
        if (!mPath.empty())
            std::filesystem::remove_all(mPath, ignored);
    }
    ZevFileScratch(const ZevFileScratch&) = delete;
    ZevFileScratch& operator=(const ZevFileScratch&) = delete;

    std::string File(const std::string& name) const { return (mPath / name).string(); }

    static void Write(const std::string& path, const std::string& bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << bytes;
    }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static uintmax_t Size(const std::string& path) { return std::filesystem::file_size(path); }

private:
    std::filesystem::path mPath;
};

// Bytes 0, 1, 2 ... wrapping at 251 (a prime, so no power-of-two pattern
// hides a misplaced block).
inline std::string CountingBytes(size_t count, int start = 0)
{
    std::string bytes(count, '\0');
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<char>((start + i) % 251);
    return bytes;
}
