// A motion's rate goes through every motion writer and its reader as the
// scene holds it: a 29.97, 33.3 or 33.33... (a frame time of 0.03 s) rate
// read from a BVH or TRC file, written to each format and read back, keys
// its frames at the times the source's reading keyed them, the last of
// eleven frames as well. Only C3D, whose rate is a single-precision number
// in the file, keeps it to that precision.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "tests/tools/program_run.h"

namespace motion_rates_test {
namespace {

using program_test::Lines;
using program_test::ProgramRun;

constexpr int kFrames = 11;

struct Rate {
    const char* what;
    const char* frameTime;  // as a BVH file gives it
    const char* rate;       // as a TRC file gives it
};
const Rate kRates[] = {
    {"29.97", "0.0333667", "29.97"},
    {"33.3", "0.03003003003003003", "33.3"},
    {"a frame time of 0.03 s", "0.03", "33.333333333333336"},
};

std::string SkeletonSource(const Rate& rate)
{
    std::string text =
        "HIERARCHY\nROOT hips\n{\n  OFFSET 0 0 0\n"
        "  CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
        "  JOINT knee\n  {\n    OFFSET 0 -10 0\n    CHANNELS 3 Zrotation Xrotation Yrotation\n"
        "    End Site\n    {\n      OFFSET 0 -10 0\n    }\n  }\n}\nMOTION\nFrames: " +
        std::to_string(kFrames) + "\nFrame Time: " + rate.frameTime + "\n";
    for (int frame = 0; frame < kFrames; ++frame)
        text += std::to_string(frame) + " 0 0 " + std::to_string(3 * frame) + " 0 0 " + std::to_string(2 * frame) +
                " 0 0\n";
    return text;
}

std::string MarkerSource(const Rate& rate)
{
    std::string text = "PathFileType\t4\t(X/Y/Z)\tsource.trc\n"
                       "DataRate\tCameraRate\tNumFrames\tNumMarkers\tUnits\tOrigDataRate\tOrigDataStartFrame\t"
                       "OrigNumFrames\n" +
                       std::string(rate.rate) + "\t" + rate.rate + "\t" + std::to_string(kFrames) + "\t2\tmm\t" +
                       rate.rate + "\t1\t" + std::to_string(kFrames) +
                       "\nFrame#\tTime\tknee\t\t\ttoe\t\t\t\n\t\tX1\tY1\tZ1\tX2\tY2\tZ2\n";
    for (int frame = 0; frame < kFrames; ++frame)
        text += std::to_string(frame + 1) + "\t" + std::to_string(frame / std::atof(rate.rate)) + "\t" +
                std::to_string(frame) + "\t10\t20\t" + std::to_string(2 * frame) + "\t30\t40\n";
    return text;
}

// The take's span and the keys of the first curve of zevimport's dump.
struct Timing {
    int64_t start = 0;
    int64_t stop = 0;
    int keys = 0;
};

Timing TimingOf(const std::filesystem::path& folder, const std::string& file)
{
    const ProgramRun run = program_test::RunProgram(folder, ZEVIMPORT_BINARY, "--dump " + file);
    EXPECT_EQ(program_test::FirstLine(run.out), "status 0 imported") << file << ": " << run.err;
    Timing timing;
    int curves = 0;
    for (const std::string& line : Lines(run.out)) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "take") {
            std::string name;
            words >> name >> timing.start >> timing.stop;
        } else if (word == "curve") {
            ++curves;
        } else if (word == "key" && curves == 1) {
            ++timing.keys;
        }
    }
    return timing;
}

struct Writer {
    const char* extension;
    bool markers;
    // The part of the span the format may miss by (C3D: its single-precision
    // rate), 0 where the text holds the rate.
    double tolerance;
};
const Writer kWriters[] = {
    {"bvh", false, 0.0}, {"htr", false, 0.0}, {"amc", false, 0.0}, {"trc", true, 0.0},
    {"c3d", true, 1e-7}, {"aoa", true, 0.0},  {"mcd", true, 0.0},
};

TEST(ZevconvertMotionRates, EveryMotionWriterKeepsTheRateOfItsScene)
{
    for (const Rate& rate : kRates) {
        SCOPED_TRACE(rate.what);
        test_support::ScratchFolder scratch;
        program_test::WriteBytes(scratch / "source.bvh", SkeletonSource(rate));
        program_test::WriteBytes(scratch / "source.trc", MarkerSource(rate));
        for (const Writer& writer : kWriters) {
            SCOPED_TRACE(writer.extension);
            const std::string source = writer.markers ? "source.trc" : "source.bvh";
            const Timing before = TimingOf(scratch.Path(), source);
            ASSERT_EQ(before.keys, kFrames);
            ASSERT_GT(before.stop, before.start);
            const std::string output = std::string("out.") + writer.extension;
            const ProgramRun run = program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY, source + " " + output);
            ASSERT_EQ(run.exitCode, 0) << run.err;
            const Timing after = TimingOf(scratch.Path(), output);
            EXPECT_EQ(after.keys, kFrames);
            EXPECT_EQ(after.start, before.start);
            const double span = static_cast<double>(before.stop - before.start);
            EXPECT_LE(std::abs(static_cast<double>(after.stop - before.stop)), writer.tolerance * span)
                << "the last frame at " << after.stop << ", in the source at " << before.stop;
        }
    }
}

} // namespace
} // namespace motion_rates_test
