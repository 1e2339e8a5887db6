// One write scenario, with seeks and rewrites, over every stack of streams
// the field file builds; what is read back must be what was written.

#include "scene/core/zev_alloc.h"
#include "scene/io/zevfile/zev_crc_field_stream.h"
#include "scene/io/zevfile/zev_encrypted_file_stream.h"
#include "scene/io/zevfile/zev_field_stream.h"

#include "counting_bytes.h"
#include "tests/scene/core/scratch_folder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Both the writing and the reading enciphered stacks take this key, so what one enciphers the
// other can undo.
const uint8_t kRoundTripKey[16] = {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0xF0, 0xE1, 0xD2, 0xC3, 0xB4, 0xA5};
// Must stand before kDataStart, which is computed from its size. The text is 24 bytes long, not a
// multiple of 16, so the data start off a block boundary of the file.
const std::string kRoundTripHeader = "header before the data:\n";
const int64_t kDataStart = static_cast<int64_t>(kRoundTripHeader.size());

// The scenario covers 14036 bytes without a gap: the steps at 0, 5000, 14000 and 14033 extend the
// data and the others rewrite it. A step with -1 writes where the last one ended, for example at
// 8197 after the 7 bytes at 8190.
struct WriteStep {
    int64_t seekTo; // from the data's start; -1 stays
    size_t size;
};

// Sizes around the block (16) and buffer (8192) sizes, seeks back into
// written data and past the end of it.
const WriteStep kScenario[] = {
    {-1, 5000}, {100, 50}, {5000, 9000}, {4000, 16}, {13, 1}, {14000, 33}, {8190, 7},
    {-1, 1},    {16, 16},  {14033, 3},   {3, 8200},  {-1, 2},
};

// One way of building the streams, held as functions so that nothing opens until the test calls
// them. The order of use is openForWriting, finish, check, openForReading; the file stacks share
// one path, so one must be done before the next starts.
struct Stack {
    const char* name;
    // Opens for writing; the header is written and the top stands at the data.
    std::function<ZevFieldStream*()> openForWriting;
    // Closes and destroys the stack and finishes what was written.
    std::function<void(ZevFieldStream*)> finish;
    // Opens what was written for reading; the top stands at the data.
    std::function<ZevFieldStream*()> openForReading;
    // Checks the file as a whole (the CRC) before it is read.
    std::function<bool()> check;
};

class StreamRoundTrip : public ::testing::Test {
protected:
    // Matters when a failed ASSERT leaves the test with the memory stack's block still held; the
    // normal path has freed it and set the pointer to null.
    void TearDown() override { ZevFree(memoryBlock); }

    ZevFieldStream* PlainOnPath(int fileMode, int cacheKb)
    {
        auto* plain = new ZevFieldStream;
        EXPECT_TRUE(plain->Open(path.c_str(), fileMode, true, cacheKb));
        return plain;
    }
    ZevFieldStream* WithHeader(ZevFieldStream* top)
    {
        top->Write(kRoundTripHeader.data(), kRoundTripHeader.size());
        return top;
    }
    ZevFieldStream* SkipHeader(ZevFieldStream* top)
    {
        top->Seek(kDataStart, 0);
        return top;
    }
    // For writing, the header has already gone through the plain stream, so it stays unenciphered.
    // For reading, the seek is what passes the header. Callers close or delete just the returned
    // top.
    ZevFieldStream* Enciphering(ZevFieldStream* plain, int mode)
    {
        plain->Seek(kDataStart, 0);
        return new ZevEncryptedFileStream(kRoundTripKey, kDataStart, plain, mode, true);
    }
    bool CrcOfFile()
    {
        ZevCrcFieldStream check(0, PlainOnPath(ZevFile::eRead, 0), ZevFieldStream::eRead, true);
        return check.IsValid();
    }
    void AppendCrc()
    {
        ZevCrcFieldStream append(0, PlainOnPath(ZevFile::eReadWrite, 0), ZevFieldStream::eWriteFile, true);
        append.Close();
    }

    std::vector<Stack> Stacks()
    {
        auto close = [](ZevFieldStream* top) {
            top->Close();
            delete top;
        };
        auto noCheck = [] { return true; };
        return {
            {"plain", [this] { return WithHeader(PlainOnPath(ZevFile::eWriteRead, 0)); }, close,
             [this] { return SkipHeader(PlainOnPath(ZevFile::eRead, 0)); }, noCheck},
            {"buffered", [this] { return WithHeader(PlainOnPath(ZevFile::eWrite, 8)); }, close,
             [this] { return SkipHeader(PlainOnPath(ZevFile::eRead, 8)); }, noCheck},
            {"memory",
             [this] {
                 auto* plain = new ZevFieldStream;
                 EXPECT_TRUE(plain->OpenMemory(ZevMalloc(1), 0));
                 return WithHeader(plain);
             },
             [this](ZevFieldStream* top) {
                 // The block and its size are taken while the stream is still open; from here on
                 // the test holds the block, reads from it and frees it.
                 top->GetMemoryBuffer(&memoryBlock);
                 memorySize = top->GetSize();
                 top->Close();
                 delete top;
             },
             [this] {
                 auto* plain = new ZevFieldStream;
                 EXPECT_TRUE(plain->OpenMemory(memoryBlock, memorySize));
                 return SkipHeader(plain);
             },
             noCheck},
            {"crc",
             [this] {
                 return WithHeader(
                     new ZevCrcFieldStream(0, PlainOnPath(ZevFile::eWriteRead, 0), ZevFieldStream::eWriteFile, true));
             },
             close, [this] { return SkipHeader(PlainOnPath(ZevFile::eRead, 8)); }, [this] { return CrcOfFile(); }},
            {"enciphered",
             [this] { return Enciphering(WithHeader(PlainOnPath(ZevFile::eWriteRead, 0)), ZevFieldStream::eWriteFile); },
             close, [this] { return Enciphering(PlainOnPath(ZevFile::eRead, 0), ZevFieldStream::eRead); }, noCheck},
            {"enciphered with crc",
             [this] { return Enciphering(WithHeader(PlainOnPath(ZevFile::eWriteRead, 0)), ZevFieldStream::eWriteFile); },
             [this](ZevFieldStream* top) {
                 top->Close();
                 delete top;
                 // The enciphering stream must be closed and gone first, since the CRC is added in
                 // a second pass over the file it wrote.
                 AppendCrc();
             },
             [this] { return Enciphering(PlainOnPath(ZevFile::eRead, 0), ZevFieldStream::eRead); },
             [this] { return CrcOfFile(); }},
        };
    }

    ScratchFolder scratch;
    std::string path = scratch.Sub("round_trip.bin");
    void* memoryBlock = nullptr;
    int64_t memorySize = 0;
};

TEST_F(StreamRoundTrip, EveryStackReadsBackWhatWasWritten)
{
    for (const Stack& stack : Stacks()) {
        SCOPED_TRACE(stack.name);
        std::string model;
        ZevFieldStream* writer = stack.openForWriting();
        int start = 0;
        for (const WriteStep& step : kScenario) {
            if (step.seekTo >= 0)
                writer->Seek(kDataStart + step.seekTo, 0);
            // Positions count from the start of the file on the enciphering stacks too, so the 24
            // header bytes are taken off to get the place in the model.
            const size_t at = static_cast<size_t>(writer->Tell() - kDataStart);
            // start grows before the call, so the first step gets 13 and the second 26; rewritten
            // bytes thus differ from those they replace.
            const std::string bytes = CountingBytes(step.size, start += 13);
            ASSERT_EQ(writer->Write(bytes.data(), bytes.size()), bytes.size());
            if (model.size() < at + bytes.size())
                model.resize(at + bytes.size(), '\0');
            model.replace(at, bytes.size(), bytes);
        }
        stack.finish(writer);
        EXPECT_TRUE(stack.check());

        std::unique_ptr<ZevFieldStream> reader(stack.openForReading());
        std::string back(model.size(), '\0');
        ASSERT_EQ(reader->Read(back.data(), back.size()), back.size());
        EXPECT_EQ(back, model);
        // The places jump back and forth. 8190 to 8198 passes 8192, 13 to 21 passes 16, and 14025
        // to 14033 takes in the first byte of the last write that extended the data.
        for (int64_t at : {int64_t{8190}, int64_t{13}, int64_t{14025}, int64_t{4000}}) {
            reader->Seek(kDataStart + at, 0);
            std::string piece(9, '\0');
            ASSERT_EQ(reader->Read(piece.data(), piece.size()), piece.size()) << at;
            EXPECT_EQ(piece, model.substr(static_cast<size_t>(at), 9)) << at;
        }
        // The memory stack's reader was opened over memoryBlock, so it must go before the block is
        // freed.
        reader.reset();
        ZevFree(memoryBlock);
        memoryBlock = nullptr;
    }
}

} // namespace
