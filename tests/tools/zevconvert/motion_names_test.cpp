// Names of any length in the motion files: a marker label of another
// program's TRC file longer than a line buffer stays one marker with its
// own trajectory, and joints whose names agree in their first 50 (or 127)
// characters stay apart through the Acclaim files the converter writes.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/program_run.h"

namespace motion_names_test {
namespace {

using program_test::Lines;
using program_test::ProgramRun;

const std::filesystem::path kRealModels = std::filesystem::path(TEST_SOURCE_DIR) / "../../data/models";

// The tab-separated fields of a line.
std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::istringstream in(line);
    for (std::string field; std::getline(in, field, '\t');)
        fields.push_back(field);
    return fields;
}

// The node names zevimport's dump gives, in order.
std::vector<std::string> DumpedNodeNames(const std::string& dump)
{
    std::vector<std::string> names;
    for (const std::string& line : Lines(dump)) {
        if (line.rfind("node ", 0) != 0)
            continue;
        const size_t open = line.find('"');
        const size_t close = line.rfind("\" attribute");
        if (open != std::string::npos && close != std::string::npos && close > open)
            names.push_back(line.substr(open + 1, close - open - 1));
    }
    return names;
}

TEST(ZevconvertMotionNames, AMarkerLabelOfAnyLengthStaysOneMarkerWithItsTrajectory)
{
    test_support::ScratchFolder scratch;
    const std::string longLabel(2000, 'L');
    const std::vector<std::string> labels = {"first", longLabel, "a<b>c", "q\"x"};
    // As another program writes it: tab-separated, the labels on line 4.
    std::string text = "PathFileType\t4\t(X/Y/Z)\tmarkers.trc\n"
                       "DataRate\tCameraRate\tNumFrames\tNumMarkers\tUnits\tOrigDataRate\tOrigDataStartFrame\t"
                       "OrigNumFrames\n100\t100\t2\t4\tmm\t100\t1\t2\nFrame#\tTime";
    for (const std::string& label : labels)
        text += "\t" + label + "\t\t";
    text += "\n\t";
    for (int m = 1; m <= 4; ++m)
        text += "\tX" + std::to_string(m) + "\tY" + std::to_string(m) + "\tZ" + std::to_string(m);
    text += "\n";
    for (int frame = 1; frame <= 2; ++frame) {
        text += std::to_string(frame) + "\t0.0" + std::to_string(frame - 1);
        for (int m = 1; m <= 4; ++m)
            text += "\t" + std::to_string(m) + "\t" + std::to_string(10 * m) + "\t" + std::to_string(100 * m + frame);
        text += "\n";
    }
    program_test::WriteBytes(scratch / "markers.trc", text);

    const ProgramRun read = program_test::RunProgram(scratch.Path(), ZEVIMPORT_BINARY, "--dump markers.trc");
    ASSERT_EQ(read.exitCode, 0) << read.err;
    EXPECT_EQ(program_test::FirstLine(read.out), "status 0 imported");
    const std::vector<std::string> names = DumpedNodeNames(read.out);
    const std::vector<std::string> expected = {"RootNode", "TRC:optical", "first", longLabel, "a<b>c", "q\"x"};
    EXPECT_EQ(names, expected);

    // Written again, each label heads its own marker's values.
    const ProgramRun run = program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY, "markers.trc again.trc");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err.find("renamed"), std::string::npos) << run.err;
    const std::vector<std::string> lines = Lines(test_support::ReadFileBytes(scratch / "again.trc"));
    ASSERT_GE(lines.size(), 7u);
    const std::vector<std::string> header = Fields(lines[3]);
    std::vector<std::string> rowOne;
    for (const std::string& line : lines) {
        if (line.rfind("1\t", 0) == 0)
            rowOne = Fields(line);
    }
    ASSERT_EQ(rowOne.size(), 2u + 3 * labels.size()) << lines[3];
    for (size_t m = 0; m < labels.size(); ++m) {
        SCOPED_TRACE(labels[m].substr(0, 8));
        ASSERT_GT(header.size(), 2 + 3 * m);
        EXPECT_EQ(header[2 + 3 * m], labels[m]);
        EXPECT_EQ(std::stod(rowOne[2 + 3 * m + 2]), 100.0 * (m + 1) + 1);
    }
}

// walk1.bvh with one joint renamed, its name given.
std::string WalkWithJointNamed(const std::string& name)
{
    std::string text = test_support::ReadFileBytes(kRealModels / "bvh" / "walk1.bvh");
    const std::string joint = "JOINT Spine2\n";
    const size_t at = text.find(joint);
    if (at != std::string::npos)
        text.replace(at, joint.size(), "JOINT " + name + "\n");
    return text;
}

TEST(ZevconvertMotionNames, JointsOfLongNamesStayApartThroughTheAcclaimFiles)
{
    for (const size_t length : {size_t(49), size_t(50), size_t(127), size_t(2000)}) {
        SCOPED_TRACE(length);
        test_support::ScratchFolder scratch;
        // Beside a joint of the same name and "Dummy" the writer may add.
        const std::string name(length, 'J');
        program_test::WriteBytes(scratch / "walk.bvh", WalkWithJointNamed(name));
        for (const char* output : {"skeleton.asf", "motion.amc"}) {
            SCOPED_TRACE(output);
            const ProgramRun run = program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY,
                                                            std::string("walk.bvh ") + output);
            ASSERT_EQ(run.exitCode, 0) << run.err;
            const ProgramRun read = program_test::RunProgram(scratch.Path(), ZEVIMPORT_BINARY,
                                                             std::string("--dump ") + output);
            EXPECT_EQ(read.exitCode, 0) << read.err;
            EXPECT_EQ(program_test::FirstLine(read.out), "status 0 imported");
            const std::vector<std::string> names = DumpedNodeNames(read.out);
            EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << output;
        }
    }
}

} // namespace
} // namespace motion_names_test
