// Motion files converted by the built converter with no option given: the
// written file holds every frame of the motion read (figures from the
// manifests of tests/data/models); a file cut short keeps the frames it
// holds and the importer and the converter say how many.

#include <gtest/gtest.h>

#include "tests/tools/program_run.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

std::string MotionModel(const std::string& relative)
{
    return std::string(TEST_SOURCE_DIR) + "/../../data/models/" + relative;
}

std::string MotionText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The frames a written file says it holds and the frame lines it holds.
struct WrittenFrames {
    int announced = -1;
    int present = 0;
};

WrittenFrames TrcFrames(const std::string& text)
{
    WrittenFrames frames;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (number == 3) {
            std::istringstream fields(line);
            double rate = 0.0;
            fields >> rate >> rate >> frames.announced;
        } else if (number > 5 && !line.empty() && std::isdigit(static_cast<unsigned char>(line[0]))) {
            ++frames.present;
        }
    }
    return frames;
}

WrittenFrames BvhFrames(const std::string& text)
{
    WrittenFrames frames;
    std::istringstream lines(text);
    std::string line;
    bool inFrames = false;
    while (std::getline(lines, line)) {
        if (line.rfind("Frames:", 0) == 0) {
            frames.announced = std::atoi(line.c_str() + 7);
        } else if (line.rfind("Frame Time:", 0) == 0) {
            inFrames = true;
        } else if (inFrames && line.find_first_not_of(" \t\r") != std::string::npos) {
            ++frames.present;
        }
    }
    return frames;
}

// The header's first and last frame words; the data behind them is not
// counted here.
WrittenFrames C3dFrames(const std::string& bytes)
{
    WrittenFrames frames;
    if (bytes.size() < 512)
        return frames;
    const auto word = [&bytes](size_t at) {
        return static_cast<int>(static_cast<uint8_t>(bytes[at]) | (static_cast<uint8_t>(bytes[at + 1]) << 8));
    };
    frames.announced = word(8) - word(6) + 1;
    frames.present = frames.announced;
    return frames;
}

} // namespace

TEST(ZevconvertMotionFiles, WithoutOptionsTheWholeMotionIsWritten)
{
    char folderName[] = "/tmp/zevconvert_motionXXXXXX";
    ASSERT_NE(mkdtemp(folderName), nullptr);
    const std::string folder = folderName;
    const struct {
        const char* source;
        const char* written;
        int frames;
        WrittenFrames (*count)(const std::string&);
    } cases[] = {
        {"trc/exampleFormat.trc", "example.trc", 5, TrcFrames},
        {"trc/std_walking5_markers.trc", "walking.trc", 112, TrcFrames},
        {"c3d/walking5.c3d", "walking.c3d", 1103, C3dFrames},
        {"bvh/walk1.bvh", "walk1.bvh", 14, BvhFrames},
        {"bvh/cmu_12_01_walk.bvh", "walk.bvh", 524, BvhFrames},
    };
    for (const auto& item : cases) {
        const std::string out = folder + "/" + item.written;
        const std::string command =
            std::string("'") + ZEVCONVERT_BINARY + "' '" + MotionModel(item.source) + "' '" + out + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const WrittenFrames frames = item.count(MotionText(out));
        EXPECT_EQ(frames.announced, item.frames) << item.source;
        EXPECT_EQ(frames.present, item.frames) << item.source;
    }
    std::filesystem::remove_all(folder);
}

TEST(ZevconvertMotionFiles, AFileCutShortKeepsItsFramesAndTheProgramsSaySo)
{
    test_support::ScratchFolder scratch;
    // The TRC walk's five header lines, its blank line and 51 of its 112
    // frame lines.
    std::istringstream walkLines(MotionText(MotionModel("trc/std_walking5_markers.trc")));
    std::string shortTrc;
    std::string line;
    for (int number = 1; number <= 6 + 51 && std::getline(walkLines, line); ++number)
        shortTrc += line + "\n";
    // The C3D walk (data from block 14, 40 points of four reals and 96
    // analog reals a frame) cut after 500 of its 1103 frames and part of
    // the next.
    const std::string walk = MotionText(MotionModel("c3d/walking5.c3d"));
    const size_t frameBytes = 40 * 16 + 96 * 4;
    ASSERT_EQ(walk.size(), 13 * 512 + 1103 * frameBytes);
    const struct {
        const char* name;
        std::string bytes;
        const char* written;
        int frames;
        const char* report;
        WrittenFrames (*count)(const std::string&);
    } cases[] = {
        {"short.trc", shortTrc, "out.trc", 51, "112 frames announced, 51 read", TrcFrames},
        {"short.c3d", walk.substr(0, 13 * 512 + 500 * frameBytes + 300), "out.c3d", 500,
         "1103 frames announced, 500 read", C3dFrames},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.name);
        std::ofstream(scratch / item.name, std::ios::binary) << item.bytes;

        const program_test::ProgramRun imported = program_test::RunProgram(scratch.Path(), ZEVIMPORT_BINARY, item.name);
        EXPECT_EQ(imported.exitCode, 0) << imported.out << imported.err;
        EXPECT_EQ(imported.out.substr(0, imported.out.find('\n')), std::string("status 0 imported; ") + item.report);
        EXPECT_EQ(imported.err, "");

        const program_test::ProgramRun converted =
            program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY, std::string(item.name) + " " + item.written);
        EXPECT_EQ(converted.exitCode, 0) << converted.err;
        EXPECT_EQ(converted.err, std::string("zevconvert: ") + item.name + ": " + item.report + "\n");
        EXPECT_EQ(converted.out, "");
        const WrittenFrames frames = item.count(MotionText((scratch / item.written).string()));
        EXPECT_EQ(frames.announced, item.frames);
        EXPECT_EQ(frames.present, item.frames);
    }
}

// An AMC file goes with the ASF file of its name: when that one cannot be
// written, neither is, the old files stay, and the one line says which
// file, why, and what became of the motion file.
TEST(ZevconvertMotionFiles, AMotionWhoseSkeletonCannotBeWrittenLeavesBothFilesAsTheyWere)
{
    test_support::ScratchFolder scratch;
    const std::string walk = program_test::Quoted(MotionModel("bvh/walk1.bvh"));
    std::filesystem::create_directories(scratch / "new/walk.asf");
    std::filesystem::create_directories(scratch / "old/walk.asf");
    std::ofstream(scratch / "old/walk.amc", std::ios::binary) << "the old motion\n";
    const struct {
        const char* folder;
        const char* motion;
    } cases[] = {
        {"new", "no motion file is written"},
        {"old", "the motion file is left as it was"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.folder);
        const auto before = program_test::FolderContents(scratch / item.folder);
        const std::string amc = std::string(item.folder) + "/walk.amc";
        const program_test::ProgramRun run = program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY, walk + " " + amc);
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_EQ(run.err, "zevconvert: cannot write " + amc + ": The skeleton file " + item.folder +
                               "/walk.asf beside the motion cannot be written: Is a directory; " + item.motion + "\n");
        EXPECT_EQ(program_test::FolderContents(scratch / item.folder), before);
    }
}
