/*
 * Checks a CRC-32 stream layer in both directions. A reading layer over bytes in memory runs its
 * register over the whole content and compares the result with one constant; a writing layer over
 * a file appends four check bytes when it is closed. WithCheck builds data plus those four bytes
 * through the layer's own Update, and serves both as passing input and as the expected file
 * content.
 */
#include "scene/io/zevfile/zev_crc_field_stream.h"

#include "counting_bytes.h"
#include "tests/scene/core/scratch_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A reading CRC layer over a plain stream on the bytes.
class CrcOverMemory {
public:
    // The plain stream is opened on mBytes.data(), so the string has to outlive the layer: the
    // destructor deletes the layer first, and the members go after that.
    explicit CrcOverMemory(std::string bytes) : mBytes(std::move(bytes))
    {
        auto* plain = new ZevFieldStream;
        plain->OpenMemory(mBytes.data(), static_cast<int64_t>(mBytes.size()));
        mLayer = new ZevCrcFieldStream(0, plain, ZevFieldStream::eRead, true);
    }
    ~CrcOverMemory() { delete mLayer; }
    ZevCrcFieldStream& Layer() { return *mLayer; }

private:
    std::string mBytes;
    ZevCrcFieldStream* mLayer;
};

std::string WithCheck(const std::string& data)
{
    const uint32_t check = ~ZevCrcFieldStream::Update(0xFFFFFFFFu, data.data(), data.size());
    std::string out = data;
    // Highest byte first, so a check of 0xFC891918 is appended as FC 89 19 18. In this order the
    // register ends at the same constant whatever the data was.
    for (int shift = 24; shift >= 0; shift -= 8)
        out += static_cast<char>((check >> shift) & 0xFF);
    return out;
}

TEST(ZevCrcFieldStream, TheStandardCheckStringLeavesItsRegister)
{
    CrcOverMemory crc("123456789");
    EXPECT_EQ(crc.Layer().ComputeCrc(), 0x0376E6E7u);
    EXPECT_FALSE(crc.Layer().IsValid());
}

TEST(ZevCrcFieldStream, DataWithItsComplementedCrcPassesAndAnyChangedByteFails)
{
    const std::string good = WithCheck(CountingBytes(200000));
    {
        CrcOverMemory crc(good);
        crc.Layer().Seek(1234, 0);
        EXPECT_TRUE(crc.Layer().IsValid());
        EXPECT_EQ(crc.Layer().ComputeCrc(), ZevCrcFieldStream::kValidRegister);
        EXPECT_EQ(crc.Layer().Tell(), 1234) << "the position is kept";
    }
    // Of 200004 bytes these are the first, one inside, the last data byte (199999) and the last
    // check byte.
    for (size_t at : {size_t{0}, size_t{70000}, good.size() - 5, good.size() - 1}) {
        std::string damaged = good;
        damaged[at] = static_cast<char>(damaged[at] ^ 0x10);
        CrcOverMemory crc(damaged);
        EXPECT_FALSE(crc.Layer().IsValid()) << "byte " << at;
    }
}

TEST(ZevCrcFieldStream, ShortStreamsAndWritingLayersNeverPass)
{
    // Four bytes that are the check of nothing pass; three never do.
    CrcOverMemory four(WithCheck(""));
    EXPECT_TRUE(four.Layer().IsValid());
    CrcOverMemory three(WithCheck("").substr(1));
    EXPECT_FALSE(three.Layer().IsValid());

    std::string good = WithCheck("abc");
    auto* plain = new ZevFieldStream;
    plain->OpenMemory(good.data(), static_cast<int64_t>(good.size()));
    ZevCrcFieldStream writing(0, plain, ZevFieldStream::eWriteFile, true);
    EXPECT_FALSE(writing.IsValid());
}

TEST(ZevCrcFieldStream, ClosingAWritingLayerAppendsTheCheck)
{
    ScratchFolder scratch;
    const std::string path = scratch.Sub("checked.bin");
    const std::string data = CountingBytes(70001);
    {
        auto* plain = new ZevFieldStream;
        ASSERT_TRUE(plain->Open(path.c_str(), ZevFile::eWriteRead, true, 0));
        ZevCrcFieldStream layer(0, plain, ZevFieldStream::eWriteFile, true);
        ASSERT_EQ(layer.Write(data.data(), data.size()), data.size());
        // Moving back to 10 shows that Close appends at the end of the data and not at the current
        // position.
        layer.Seek(10, 0);
        layer.Close();
    }
    EXPECT_EQ(ScratchFolder::ReadFile(path), WithCheck(data));
    auto* plain = new ZevFieldStream;
    ASSERT_TRUE(plain->Open(path.c_str(), ZevFile::eRead, true, 8));
    ZevCrcFieldStream check(0, plain, ZevFieldStream::eRead, true);
    EXPECT_TRUE(check.IsValid());
}

} // namespace
