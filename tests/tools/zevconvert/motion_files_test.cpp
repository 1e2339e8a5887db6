// Motion files converted by the built converter with no option given: the
// written file holds every frame of the motion read (figures from the
// manifests of tests/data/models); a file cut short keeps the frames it
// holds and the importer and the converter say how many.

#include <gtest/gtest.h>

#include "tests/tools/program_run.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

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
    const test_support::ScratchFolder scratch;
    const std::string folder = scratch.Path().string();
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
        // Written under the file's own name, the take's name its reader gives.
        {"short.trc", shortTrc, "out/short.trc", 51, "112 frames announced, 51 read", TrcFrames},
        {"short.c3d", walk.substr(0, 13 * 512 + 500 * frameBytes + 300), "out/short.c3d", 500,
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
            program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY,
                                     std::string("--mkdir ") + item.name + " " + item.written);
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

namespace {

// A plain decimal (no exponent) times 10^shift, written without leading or
// trailing zeros: "-0.0517" shifted by 3 is "-51.7".
std::string ShiftedDecimal(const std::string& text, int shift)
{
    std::string sign;
    std::string digits = text;
    if (!digits.empty() && (digits[0] == '-' || digits[0] == '+')) {
        sign = digits[0] == '-' ? "-" : "";
        digits.erase(0, 1);
    }
    const size_t dot = digits.find('.');
    int point = static_cast<int>(dot == std::string::npos ? digits.size() : dot);
    if (dot != std::string::npos)
        digits.erase(dot, 1);
    point += shift;
    while (point < 0) {
        digits.insert(0, "0");
        ++point;
    }
    while (static_cast<int>(digits.size()) < point)
        digits += "0";
    std::string whole = digits.substr(0, point);
    std::string fraction = digits.substr(point);
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
    fraction.erase(fraction.find_last_not_of('0') + 1);
    if (whole.empty())
        whole = "0";
    return sign + whole + (fraction.empty() ? "" : "." + fraction);
}

std::vector<std::string> TabFields(std::string line)
{
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r'))
        line.pop_back();
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');)
        fields.push_back(field);
    return fields;
}

// The coordinates of each frame row of a TRC text, x, y, z per marker; ""
// for every coordinate of a marker the file leaves out (empty or NaN).
std::vector<std::vector<std::string>> TrcCoordinates(const std::string& text, int markers)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        if (number <= 5 || line.find_first_not_of(" \t\r") == std::string::npos)
            continue;
        std::vector<std::string> fields = TabFields(line);
        fields.resize(2 + 3 * markers);
        std::vector<std::string> row(fields.begin() + 2, fields.end());
        for (int m = 0; m < markers; ++m) {
            bool gap = false;
            for (int axis = 0; axis < 3; ++axis) {
                const std::string& value = row[3 * m + axis];
                gap = gap || value.empty() || strcasecmp(value.c_str(), "nan") == 0;
            }
            for (int axis = 0; gap && axis < 3; ++axis)
                row[3 * m + axis].clear();
        }
        rows.push_back(row);
    }
    return rows;
}

// The AOA or MCD frames as TRC coordinates: one "x y z" line per marker,
// a gap written as "0 0 0".
std::vector<std::vector<std::string>> AoaCoordinates(const std::string& text, int markers)
{
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    for (std::vector<std::string> row; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string x, y, z;
        words >> x >> y >> z;
        const bool gap = x == "0" && y == "0" && z == "0";
        for (const std::string& value : {x, y, z})
            row.push_back(gap ? "" : value);
        if (static_cast<int>(row.size()) == 3 * markers) {
            rows.push_back(row);
            row.clear();
        }
    }
    return rows;
}

} // namespace

// A marker file written from one read keeps what its header told (its own
// name, the original data's start frame) and prints every value as the
// source did, in the written unit: -0.273 m is -273 mm and -27.3 in the
// centimetres of AOA and MCD, not -272.99999 or -27.2999992.
TEST(ZevconvertMotionFiles, MarkerFilesPrintTheSourcesValuesAndKeepItsHeader)
{
    test_support::ScratchFolder scratch;
    const struct {
        const char* source;
        int markers;
        int sourceToTrc; // powers of ten from the source's unit to mm
        const char* written;
    } cases[] = {
        {"trc/exampleFormat.trc", 3, 3, "example_out.trc"},
        {"trc/std_walking5_markers.trc", 40, 0, "walking_out.trc"},
        {"trc/exampleFormat.trc", 3, 3, "example_out.aoa"},
        {"trc/std_walking5_markers.trc", 40, 0, "walking_out.mcd"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.written);
        const std::string source = MotionText(MotionModel(item.source));
        const program_test::ProgramRun run = program_test::RunProgram(
            scratch.Path(), ZEVCONVERT_BINARY, program_test::Quoted(MotionModel(item.source)) + " " + item.written);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::string written = MotionText((scratch / item.written).string());
        const bool trc = std::string(item.written).ends_with(".trc");
        // AOA and MCD hold centimetres.
        const int shift = trc ? item.sourceToTrc : item.sourceToTrc - 1;
        std::vector<std::vector<std::string>> expected = TrcCoordinates(source, item.markers);
        for (std::vector<std::string>& row : expected) {
            for (std::string& value : row) {
                if (!value.empty())
                    value = ShiftedDecimal(value, shift);
            }
        }
        const std::vector<std::vector<std::string>> got =
            trc ? TrcCoordinates(written, item.markers) : AoaCoordinates(written, item.markers);
        ASSERT_EQ(got.size(), expected.size());
        int differing = 0;
        for (size_t row = 0; row < got.size(); ++row) {
            for (size_t cell = 0; cell < got[row].size(); ++cell) {
                if (got[row][cell] != expected[row][cell] && differing++ < 5) {
                    ADD_FAILURE() << "row " << row + 1 << " value " << cell + 1 << ": " << got[row][cell]
                                  << " where the source gives " << expected[row][cell];
                }
            }
        }
        EXPECT_EQ(differing, 0);
        if (!trc)
            continue;
        std::istringstream sourceLines(source);
        std::istringstream writtenLines(written);
        std::string sourceLine;
        std::string writtenLine;
        std::getline(sourceLines, sourceLine);
        std::getline(writtenLines, writtenLine);
        EXPECT_EQ(TabFields(writtenLine).at(3), item.written);
        std::getline(sourceLines, sourceLine);
        std::getline(writtenLines, writtenLine);
        std::getline(sourceLines, sourceLine);
        std::getline(writtenLines, writtenLine);
        EXPECT_EQ(TabFields(writtenLine).at(6), TabFields(sourceLine).at(6)) << "OrigDataStartFrame";
    }
}

namespace {

// The significant digits of a number's text ("-0.0012e+05" has 2).
int SignificantDigits(const std::string& number)
{
    std::string mantissa = number.substr(0, number.find_first_of("eE"));
    mantissa.erase(std::remove_if(mantissa.begin(), mantissa.end(),
                                  [](char c) { return !std::isdigit(static_cast<unsigned char>(c)); }),
                   mantissa.end());
    mantissa.erase(0, std::min(mantissa.find_first_not_of('0'), mantissa.size()));
    return static_cast<int>(mantissa.size());
}

// The numbers of a skeleton file's frames: after BVH's "Frame Time:" line,
// on HTR lines that start with a frame number, on AMC lines that start
// with a bone's name after the header.
std::vector<std::string> FrameNumbers(const std::string& text, const std::string& extension)
{
    std::vector<std::string> numbers;
    std::istringstream lines(text);
    bool inFrames = false;
    for (std::string line; std::getline(lines, line);) {
        const bool startsWithDigit = !line.empty() && std::isdigit(static_cast<unsigned char>(line[0]));
        std::istringstream words(line);
        std::string word;
        if (extension == "bvh") {
            if (line.rfind("Frame Time:", 0) == 0) {
                inFrames = true;
                continue;
            }
        } else if (extension == "htr") {
            inFrames = startsWithDigit;
            words >> word;
        } else {
            inFrames = inFrames || line.rfind(":DEGREES", 0) == 0;
            if (startsWithDigit || line[0] == ':')
                continue;
            words >> word;
        }
        if (!inFrames)
            continue;
        while (words >> word)
            numbers.push_back(word);
    }
    return numbers;
}

} // namespace

// The skeleton writers print a frame's values as the scene keeps them: the
// shortest text of each single-precision number, never ten digits of the
// noise the arithmetic leaves behind it (-1.999999995e-06 for -2e-06).
TEST(ZevconvertMotionFiles, SkeletonFramesPrintNoDigitsBeyondTheKeys)
{
    test_support::ScratchFolder scratch;
    for (const char* extension : {"bvh", "htr", "amc"}) {
        SCOPED_TRACE(extension);
        const std::string out = std::string("walk.") + extension;
        const program_test::ProgramRun run = program_test::RunProgram(
            scratch.Path(), ZEVCONVERT_BINARY, program_test::Quoted(MotionModel("bvh/walk1.bvh")) + " " + out);
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::vector<std::string> numbers = FrameNumbers(MotionText((scratch / out).string()), extension);
        EXPECT_GT(numbers.size(), 14u * 3 * 20);
        int noisy = 0;
        for (const std::string& number : numbers) {
            if (SignificantDigits(number) > 9 && noisy++ < 5)
                ADD_FAILURE() << number;
        }
        EXPECT_EQ(noisy, 0);
    }
}
