// A skeleton converted to HTR and then to COLLADA by the built converter:
// the document written straight from the HTR file is the one written from
// the same HTR file after a ZEV save and load, in both transform modes of
// the COLLADA writer (every joint keeps its rest translation and its
// constant turns).

#include <gtest/gtest.h>

#include "tests/tools/program_run.h"
#include "tests/support/written_collada_check.h"

#include <filesystem>
#include <sstream>
#include <string>

namespace {

std::string SkeletonModel(const std::string& relative)
{
    return std::string(TEST_SOURCE_DIR) + "/../../data/models/" + relative;
}

// The document without its creation and modification times.
std::string WithoutTimes(const std::string& text)
{
    std::istringstream lines(text);
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
        if (line.find("<created>") == std::string::npos && line.find("<modified>") == std::string::npos)
            kept += line + "\n";
    }
    return kept;
}

// The first line where the two texts part, or nothing when they are one.
std::string FirstDifference(const std::string& a, const std::string& b)
{
    std::istringstream first(a);
    std::istringstream second(b);
    std::string lineA;
    std::string lineB;
    for (int number = 1;; ++number) {
        const bool moreA = static_cast<bool>(std::getline(first, lineA));
        const bool moreB = static_cast<bool>(std::getline(second, lineB));
        if (!moreA && !moreB)
            return "";
        if (moreA != moreB || lineA != lineB)
            return "line " + std::to_string(number) + ": " + (moreA ? lineA : "(end)") + " | " +
                   (moreB ? lineB : "(end)");
    }
}

} // namespace

TEST(ZevconvertHtrToCollada, StraightFromHtrIsAsThroughZev)
{
    // The skeleton writer chains of tests/scene/formats/motion measure every
    // joint of every skeleton through every writer pair; this is the run a
    // user makes.
    test_support::ScratchFolder scratch;
    std::filesystem::create_directories(scratch / "straight");
    std::filesystem::create_directories(scratch / "through_zev");
    const auto convert = [&scratch](const std::string& arguments) {
        const program_test::ProgramRun run = program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY, arguments);
        EXPECT_EQ(run.exitCode, 0) << arguments << ": " << run.err;
    };
    const std::string name = "walk1";
    convert(program_test::Quoted(SkeletonModel("bvh/walk1.bvh")) + " walk1.htr");
    convert("walk1.htr walk1.zev");
    for (const char* singleMatrix : {"1", "0"}) {
        SCOPED_TRACE(std::string("SingleMatrix ") + singleMatrix);
        const std::string option =
            std::string("--opt 'Export|AdvOptGrp|Collada|SingleMatrix=") + singleMatrix + "' ";
        convert(option + name + ".htr straight/" + name + ".dae");
        convert(option + name + ".zev through_zev/" + name + ".dae");
        EXPECT_EQ(test_support::WrittenColladaProblems(scratch / "straight" / (name + ".dae")), "");
        const std::string straight =
            WithoutTimes(test_support::ReadFileBytes(scratch / "straight" / (name + ".dae")));
        const std::string throughZev =
            WithoutTimes(test_support::ReadFileBytes(scratch / "through_zev" / (name + ".dae")));
        ASSERT_NE(straight.find("type=\"JOINT\""), std::string::npos);
        EXPECT_EQ(FirstDifference(straight, throughZev), "");
    }
}
