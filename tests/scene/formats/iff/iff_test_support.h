#pragma once

// Scratch folders and file helpers shared by the IFF library's tests.

#include "scene/formats/iff/iff_error.h"
#include "scene/formats/iff/iff_stream.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

namespace iff_test {

// A folder of the running test's own, removed afterwards.
class ScratchFolder : public ::testing::Test {
protected:
    void SetUp() override
    {
        mFolder = scratch.Path();
        FlSetOption(kFlOptionSpecialNames, 0);
        FlSetError(0);
    }
    void TearDown() override { FlSetOption(kFlOptionSpecialNames, 0); }

    std::string PathOf(const std::string& name) const { return (mFolder / name).string(); }

    test_support::ScratchFolder scratch;

    std::filesystem::path mFolder;
};

inline std::string ReadWholeFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteWholeFile(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Everything a stream still has to give, read raw.
inline std::string ReadRestOfStream(FlStream* stream)
{
    std::string bytes;
    char block[256];
    while (const size_t got = FlRead(stream, block, sizeof block))
        bytes.append(block, got);
    return bytes;
}

} // namespace iff_test
