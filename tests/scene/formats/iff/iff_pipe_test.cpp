#include "iff_test_support.h"

#include "scene/formats/iff/iff_pipe.h"
#include "scene/formats/iff/iff_stream.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using iff_test::ReadWholeFile;
using iff_test::WriteWholeFile;


// Special names on, and stand-in "zcat" and "compress" programs
// first on "PATH": compress writes the magic bytes and the data as it is,
// zcat drops the magic bytes again.
class IffPipeTest : public iff_test::ScratchFolder {
protected:
    void SetUp() override
    {
        ScratchFolder::SetUp();
        FlSetOption(kFlOptionSpecialNames, 1);
        const std::filesystem::path tools = mFolder / "tools";
        std::filesystem::create_directories(tools);
        WriteStandIn(tools / "zcat", "#!/bin/sh\nexec tail -c +3\n");
        WriteStandIn(tools / "compress", "#!/bin/sh\nprintf '\\037\\235'\nexec cat\n");
        const char* path = std::getenv("PATH");
        mOldPath = path ? path : "";
        ::setenv("PATH", (tools.string() + ":" + mOldPath).c_str(), 1);
    }
    void TearDown() override
    {
        ::setenv("PATH", mOldPath.c_str(), 1);
        ScratchFolder::TearDown();
    }
    static void WriteStandIn(const std::filesystem::path& path, const std::string& script)
    {
        WriteWholeFile(path.string(), script);
        ::chmod(path.c_str(), 0755);
    }

    std::string mOldPath;
};

TEST_F(IffPipeTest, ReadsACommandsOutputAndWaitsForIt)
{
    FlStream* stream = FlOpen("pipe:echo hello", "r");
    ASSERT_NE(stream, nullptr);
    EXPECT_TRUE(FlIsNonSeekable(stream));
    EXPECT_STREQ(stream->link.name, "pipe:echo hello");
    EXPECT_EQ(iff_test::ReadRestOfStream(stream), "hello\n");
    EXPECT_EQ(FlClose(stream), 0);

    FlStream* bar = FlOpen("|printf abc", "r");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(iff_test::ReadRestOfStream(bar), "abc");
    EXPECT_EQ(FlClose(bar), 0);
}

TEST_F(IffPipeTest, ShellCommandsAndLongCommandLines)
{
    const std::string target = PathOf("out.txt");
    FlStream* stream = FlOpen(("pipe:cat > " + target).c_str(), "w");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(FlPuts(stream, "piped"), 0);
    EXPECT_EQ(FlClose(stream), 0);
    EXPECT_EQ(ReadWholeFile(target), "piped");

    // Well beyond the 512 bytes a command line once had.
    const std::string word(2000, 'w');
    FlStream* echo = FlOpen(("pipe:echo " + word).c_str(), "r");
    ASSERT_NE(echo, nullptr);
    EXPECT_EQ(iff_test::ReadRestOfStream(echo), word + "\n");
    EXPECT_EQ(FlClose(echo), 0);
}

TEST_F(IffPipeTest, FailuresOfTheCommand)
{
    EXPECT_EQ(FlOpen("pipe:/no/such/program", "r"), nullptr);
    EXPECT_EQ(FlGetError(), kFlSystemError);

    // The command ends with status 1 and never reads: the close reports it,
    // and writing into the dead pipe raises no signal.
    FlStream* stream = FlOpen("pipe:false", "w");
    ASSERT_NE(stream, nullptr);
    const std::string block(100000, 'x');
    FlWrite(stream, block.data(), block.size());
    EXPECT_EQ(FlClose(stream), -1);
    EXPECT_EQ(FlGetError(), kFlSystemError);
}

TEST_F(IffPipeTest, SeekingOnAPipeReadsForwardOnly)
{
    FlStream* stream = FlOpen("pipe:head -c 2000 /dev/zero", "r");
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(FlSeek(stream, 1000, 1), 0);
    EXPECT_EQ(FlTell(stream), 1000);
    EXPECT_EQ(FlSeek(stream, 0, 0), kFlSeekBackwards);
    EXPECT_EQ(iff_test::ReadRestOfStream(stream).size(), 1000u);
    EXPECT_EQ(FlClose(stream), 0);
}

TEST_F(IffPipeTest, CompressionFiltersByNameAndMagic)
{
    const std::string path = PathOf("data.Z");
    FlStream* writer = FlOpen(path.c_str(), "w");
    ASSERT_NE(writer, nullptr);
    FlWrite(writer, "payload", 7);
    EXPECT_EQ(FlClose(writer), 0);
    EXPECT_EQ(ReadWholeFile(path), std::string("\x1f\x9d") + "payload");

    FlStream* reader = FlOpen(path.c_str(), "r");
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(iff_test::ReadRestOfStream(reader), "payload");
    EXPECT_EQ(FlClose(reader), 0);

    // A "Zip" extension is no compressed name.
    const std::string zip = PathOf("data.Zip");
    FlStream* plain = FlOpen(zip.c_str(), "w");
    FlWrite(plain, "payload", 7);
    FlClose(plain);
    EXPECT_EQ(ReadWholeFile(zip), "payload");
}

TEST_F(IffPipeTest, FeederAndDrainThreadsCopyForMemoryAndPipes)
{
    // A compressed stream arriving through a pipe: zcat gets it through a
    // feeder thread, the bytes already read for the magic test first.
    const std::string compressed = PathOf("feed.bin");
    WriteWholeFile(compressed, std::string("\x1f\x9d") + std::string(50000, 'f'));
    FlStream* fed = FlOpen(("pipe:cat " + compressed).c_str(), "r");
    ASSERT_NE(fed, nullptr);
    EXPECT_EQ(iff_test::ReadRestOfStream(fed), std::string(50000, 'f'));
    EXPECT_EQ(FlClose(fed), 0);

    // A mapped image of a compressed file is fed the same way.
    FlStream* mapped = FlOpen(("mmap:" + compressed).c_str(), "r0");
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(iff_test::ReadRestOfStream(mapped), std::string(50000, 'f'));
    EXPECT_EQ(FlClose(mapped), 0);

    // Writing "w+" to a pipe with a ".Z" name: compress's output is drained
    // into the real destination.
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const std::string name = "fd:" + std::to_string(ends[1]);
    FlStream* drained = FlOpenFilter("compress", "w", FlOpen(name.c_str(), "w+"));
    ASSERT_NE(drained, nullptr);
    FlWrite(drained, "drained", 7);
    EXPECT_EQ(FlClose(drained), 0);
    char got[32] = {};
    EXPECT_EQ(::read(ends[0], got, sizeof got), 9);
    EXPECT_EQ(std::string(got, 9), std::string("\x1f\x9d") + "drained");
    ::close(ends[0]);
}

TEST_F(IffPipeTest, RunCommandReportsTheExit)
{
    EXPECT_EQ(FlRunCommand("true"), 0);
    EXPECT_EQ(FlRunCommand("false"), -1);
    EXPECT_EQ(FlRunCommand("/no/such/program"), -1);
}

} // namespace
