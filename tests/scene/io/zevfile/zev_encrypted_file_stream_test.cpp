/*
 * Checks a stream layer that enciphers a file with Twofish from a given start offset on, in
 * 16-byte blocks counted from that offset, and leaves the bytes before it plain. The layer keeps
 * one block in memory; a write changes that copy, which reaches the file when another block is
 * touched, when the layer is closed or when it is destroyed. The fixture makes writing and reading
 * layers over one scratch file, and Decipher looks at the stored bytes without the layer, so
 * writing is tested apart from reading.
 */
#include "scene/io/zevfile/zev_encrypted_file_stream.h"
#include "scene/io/zevfile/zev_twofish.h"

#include "counting_bytes.h"
#include "tests/scene/core/scratch_folder.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <cstring>
#include <memory>
#include <string>

namespace {

const uint8_t kTestKey[16] = {0x5A, 0x01, 0x77, 0x3C, 0x10, 0xEE, 0x42, 0x09,
                              0x81, 0x6B, 0xD4, 0x2F, 0x00, 0x99, 0xC3, 0x18};
// Not a multiple of the block size, so block and file positions differ.
constexpr int64_t kStart = 24;
const std::string kHeader = "plain header, 24 bytes!\n";

// Deciphers without the layer under test. Codebook mode treats each block by itself, which is why
// no initial vector is passed and a block can be rewritten without touching its neighbours.
std::string Decipher(const std::string& ciphered)
{
    TwofishKey key;
    TwofishMakeKey(&key, eTwofishDecrypt, 128, kTestKey);
    TwofishCipher cipher;
    TwofishCipherInit(&cipher, eTwofishModeCodebook, nullptr);
    // Rounds down to whole blocks, so 20 bytes give 16; the cipher call below takes its length in
    // bits, hence the factor 8.
    std::string plain(ciphered.size() / 16 * 16, '\0');
    TwofishBlockDecrypt(&cipher, &key, reinterpret_cast<const uint8_t*>(ciphered.data()),
                        static_cast<int>(plain.size() * 8), reinterpret_cast<uint8_t*>(plain.data()));
    return plain;
}

class EncryptedStreamTest : public ::testing::Test {
protected:
    // The tests use kStart as the length of the header, so a changed header text has to stop them
    // here.
    void SetUp() override { ASSERT_EQ(kHeader.size(), static_cast<size_t>(kStart)); }

    // A new file with the header, and a writing layer from its end.
    std::unique_ptr<ZevEncryptedFileStream> CreateForWriting()
    {
        auto* plain = new ZevFieldStream;
        EXPECT_TRUE(plain->Open(path.c_str(), ZevFile::eWriteRead, true, 0));
        plain->Write(kHeader.data(), kHeader.size());
        return std::make_unique<ZevEncryptedFileStream>(kTestKey, kStart, plain, ZevFieldStream::eWriteFile, true);
    }
    // The file opened again, read from the first enciphered byte.
    std::unique_ptr<ZevEncryptedFileStream> OpenForReading()
    {
        auto* plain = new ZevFieldStream;
        EXPECT_TRUE(plain->Open(path.c_str(), ZevFile::eRead, true, 0));
        // The plain stream is placed at the start offset before the layer is put on it, just as
        // the header leaves it there in CreateForWriting.
        plain->Seek(kStart, 0);
        return std::make_unique<ZevEncryptedFileStream>(kTestKey, kStart, plain, ZevFieldStream::eRead, true);
    }
    // What the file holds after the header, deciphered.
    std::string Deciphered() const { return Decipher(ScratchFolder::ReadFile(path).substr(kStart)); }

    ScratchFolder scratch;
    // Initialized from scratch, so it has to be declared after it.
    std::string path = scratch.Sub("protected.bin");
};

TEST_F(EncryptedStreamTest, FiveBytesInsideANewBlockMakeOneWholeBlock)
{
    auto layer = CreateForWriting();
    EXPECT_EQ(layer->Tell(), kStart);
    layer->Seek(kStart + 3, 0);
    EXPECT_EQ(layer->Write("abcde", 5), 5u);
    EXPECT_EQ(layer->Tell(), kStart + 8) << "inside the block";
    layer->Close();
    // Only bytes 3 to 7 of block 0 were written, yet the file grows by all 16, to 40 bytes; the
    // untouched bytes are zero.
    EXPECT_EQ(std::filesystem::file_size(path), static_cast<uintmax_t>(kStart + 16));
    EXPECT_EQ(ScratchFolder::ReadFile(path).substr(0, kStart), kHeader);
    std::string expected(16, '\0');
    expected.replace(3, 5, "abcde");
    EXPECT_EQ(Deciphered(), expected);
}

TEST_F(EncryptedStreamTest, ABlockReachesTheFileWhenTheNextOneIsTouched)
{
    auto layer = CreateForWriting();
    const std::string data = CountingBytes(20, 1);
    EXPECT_EQ(layer->Write(data.data(), 16), 16u);
    EXPECT_EQ(std::filesystem::file_size(path), static_cast<uintmax_t>(kStart)) << "block 0 still cached";
    EXPECT_EQ(layer->Write(data.data() + 16, 4), 4u);
    layer->GetInner()->GetFile()->Truncate(static_cast<uint64_t>(kStart + 16));  // flushes the C library's buffer
    EXPECT_EQ(std::filesystem::file_size(path), static_cast<uintmax_t>(kStart + 16)) << "block 0 written, block 1 not";
    // The size alone could come from the Truncate above, so the content is compared as well.
    EXPECT_EQ(Deciphered(), data.substr(0, 16));
    layer->Close();
    EXPECT_EQ(std::filesystem::file_size(path), static_cast<uintmax_t>(kStart + 32));
    EXPECT_EQ(Deciphered(), data + std::string(12, '\0'));
}

TEST_F(EncryptedStreamTest, RewritingPartOfAWrittenBlockKeepsTheRest)
{
    auto layer = CreateForWriting();
    const std::string data = CountingBytes(48, 3);
    layer->Write(data.data(), data.size());
    // Offset 18 is byte 2 of block 1. Bytes 16, 17 and 22 to 31 have to be read back and
    // deciphered before the block can be enciphered again, or they would be lost.
    layer->Seek(kStart + 18, 0);
    EXPECT_EQ(layer->Write("WXYZ", 4), 4u);
    layer->Close();
    std::string expected = data;
    expected.replace(18, 4, "WXYZ");
    EXPECT_EQ(Deciphered(), expected);
}

TEST_F(EncryptedStreamTest, ReadsStopAtTheLastWholeBlock)
{
    auto layer = CreateForWriting();
    const std::string data = CountingBytes(48, 5);
    layer->Write(data.data(), data.size());
    layer->Close();

    auto reader = OpenForReading();
    EXPECT_EQ(reader->GetLastBlock(), 2);
    std::string out(64, '#');
    EXPECT_EQ(reader->Read(out.data(), 64), 48u);
    EXPECT_EQ(out.substr(0, 48), data);
    EXPECT_EQ(reader->Tell(), kStart + 48);
    // Offset 21 lies in block 1 at byte 5, so the layer has to load that block and start inside
    // it.
    reader->Seek(kStart + 21, 0);
    EXPECT_EQ(reader->Tell(), kStart + 21);
    char four[4];
    EXPECT_EQ(reader->Read(four, 4), 4u);
    EXPECT_EQ(std::string(four, 4), data.substr(21, 4));
    // Nothing is read before the enciphered part.
    reader->Seek(3, 0);
    EXPECT_EQ(reader->Read(four, 4), 0u);
}

TEST_F(EncryptedStreamTest, TruncatedDataGivesOnlyItsWholeBlocks)
{
    auto layer = CreateForWriting();
    const std::string data = CountingBytes(48, 9);
    layer->Write(data.data(), data.size());
    layer->Close();
    const std::string whole = ScratchFolder::ReadFile(path);
    // Cuts of 40 and 33 bytes both leave two whole blocks, 32 bytes, and 15 bytes leave none; the
    // broken block at the end is dropped, not returned in part.
    for (size_t cut : {size_t{40}, size_t{33}, size_t{15}}) {
        ScratchFolder::WriteFile(path, whole.substr(0, kStart + cut));
        auto reader = OpenForReading();
        std::string out(64, '#');
        const uint64_t got = reader->Read(out.data(), 64);
        EXPECT_EQ(got, cut / 16 * 16) << cut;
        EXPECT_EQ(out.substr(0, got), data.substr(0, got));
    }
}

TEST_F(EncryptedStreamTest, AFileEndingAtTheStartHasNoBlocks)
{
    // Nothing was written through the layer, so Close must not add a block of zeros.
    CreateForWriting()->Close();
    auto reader = OpenForReading();
    EXPECT_EQ(reader->GetLastBlock(), -1);
    char out[8];
    EXPECT_EQ(reader->Read(out, 8), 0u);
    char line[8];
    EXPECT_EQ(reader->ReadString(line, 8, false), nullptr);
}

TEST_F(EncryptedStreamTest, LinesAreReadAByteAtATime)
{
    auto layer = CreateForWriting();
    EXPECT_TRUE(layer->Print("first line\nsecond %d\n", 2));
    layer->Close();
    auto reader = OpenForReading();
    char line[64];
    ASSERT_NE(reader->ReadString(line, sizeof(line), true), nullptr);
    EXPECT_STREQ(line, "first line\n");
    // The size includes the terminator: 5 gives four characters, 1 gives an empty line, and 0
    // leaves no room even for the terminator, so the result is null.
    ASSERT_NE(reader->ReadString(line, 5, false), nullptr);
    EXPECT_STREQ(line, "seco");
    ASSERT_NE(reader->ReadString(line, 1, false), nullptr);
    EXPECT_STREQ(line, "");
    EXPECT_EQ(reader->ReadString(line, 0, false), nullptr);
}

TEST_F(EncryptedStreamTest, NothingIsWrittenBeforeTheEncipheredPart)
{
    auto layer = CreateForWriting();
    layer->Seek(2, 0);
    EXPECT_EQ(layer->Write("xx", 2), 0u);
    layer->Seek(-5, 0);
    EXPECT_EQ(layer->Tell(), 2) << "a position before the file is refused";
    layer->Close();
    EXPECT_EQ(ScratchFolder::ReadFile(path), kHeader);
}

TEST_F(EncryptedStreamTest, ReadingWhileWritingSeesTheCachedBlock)
{
    auto layer = CreateForWriting();
    const std::string data = CountingBytes(40, 11);
    layer->Write(data.data(), data.size());
    // Blocks 0 and 1 have left the cache by now and block 2 holds bytes 32 to 39. Reading 30 to 39
    // goes back to block 1 and then into block 2, so the changed block must be written before it
    // is replaced.
    layer->Seek(kStart + 30, 0);
    char out[10];
    EXPECT_EQ(layer->Read(out, 10), 10u);
    EXPECT_EQ(std::string(out, 10), data.substr(30, 10));
    layer->Seek(kStart, 0);
    EXPECT_EQ(layer->Read(out, 10), 10u);
    EXPECT_EQ(std::string(out, 10), data.substr(0, 10));
    layer->Close();
    EXPECT_EQ(Deciphered().substr(0, 40), data);
}

TEST_F(EncryptedStreamTest, TheCachedBlockIsWrittenWhenTheLayerGoes)
{
    // The returned pointer is a temporary, so the layer is destroyed at the end of this statement,
    // with no Close, and the next line already sees the file.
    CreateForWriting()->Write("kept", 4);
    EXPECT_EQ(Deciphered().substr(0, 4), "kept");
}

TEST_F(EncryptedStreamTest, BlocksBeyondFourGibibytesKeepTheirPlace)
{
    // A sparse file: only the header and one block take room on disk.
    const int64_t far = kStart + (int64_t{5} << 30) + 7;
    {
        auto layer = CreateForWriting();
        layer->Seek(far, 0);
        EXPECT_EQ(layer->Tell(), far);
        EXPECT_EQ(layer->Write("far away", 8), 8u);
        layer->Close();
    }
    if (std::filesystem::file_size(path) != static_cast<uintmax_t>(far - 7 + 16))
        GTEST_SKIP() << "the temporary folder's file system keeps no such file";
    auto reader = OpenForReading();
    EXPECT_EQ(reader->GetLastBlock(), (far - kStart) / 16);
    reader->Seek(far, 0);
    char out[16] = {};
    // The block ends 9 bytes after offset 7: the eight written ones and one zero.
    EXPECT_EQ(reader->Read(out, 16), 9u) << "to the end of the block";
    EXPECT_EQ(std::string(out, 8), "far away");
}

TEST_F(EncryptedStreamTest, OpeningThroughTheLayerKeepsReadingAndMakesWritingReadBack)
{
    {
        // Here the layer starts with no inner stream and opens the file itself, with enciphering
        // from offset 0.
        ZevEncryptedFileStream layer(kTestKey, 0, nullptr, ZevFieldStream::eClosed, true);
        ASSERT_TRUE(layer.Open(path.c_str(), ZevFile::eWrite, true, 0));
        EXPECT_EQ(layer.GetFileMode(), ZevFile::eWriteRead) << "partly written blocks are read back";
        EXPECT_EQ(layer.GetMode(), ZevFieldStream::eWriteFile);
        layer.Write("0123456789", 10);
        layer.Seek(4, 0);
        layer.Write("ab", 2);
        layer.Close();
    }
    ZevEncryptedFileStream layer(kTestKey, 0, nullptr, ZevFieldStream::eClosed, true);
    ASSERT_TRUE(layer.Open(path.c_str(), ZevFile::eRead, true, 0));
    EXPECT_EQ(layer.GetLastBlock(), 0);
    char out[16];
    EXPECT_EQ(layer.Read(out, 16), 16u);
    EXPECT_EQ(std::string(out, 10), "0123ab6789");
    // The layer is still open on the first file. A failed Open must not leave that state behind,
    // so the calls below answer as for a closed stream.
    EXPECT_FALSE(layer.Open(scratch.Sub("missing").c_str(), ZevFile::eRead, true, 0));
    EXPECT_EQ(layer.GetLastBlock(), -1);
    EXPECT_EQ(layer.Tell(), 0) << "not open";
    EXPECT_FALSE(layer.EndOfFile());
    EXPECT_EQ(layer.GetSize(), 0);
    EXPECT_FALSE(layer.Truncate(0));
}

} // namespace
