// Whole motion files of the repository, each changed in one place where its
// header counts disagree with the data it holds: the data present are read
// (the same keys as the whole file) and the status says where the header
// disagreed, or the file is refused with why. The whole files read with
// nothing said. A BVH file cut short is refused by the converter, which
// then writes nothing.
#include "motion_scene_files.h"

#include "scene/animation/zev_anim_curve.h"
#include "tests/support/scratch_folder.h"
#include "tests/tools/program_run.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string DisagreementDataFile(const char* name) { return std::string(TEST_SOURCE_DIR) + "/data/" + name; }

// Every curve's keys, times and values, in the order the read made them.
using DisagreementKeys = std::vector<std::vector<std::pair<long long, float>>>;

DisagreementKeys DisagreementSceneKeys(ZevScene& scene)
{
    DisagreementKeys keys;
    for (int i = 0; i < scene.GetSrcObjectCount<ZevAnimCurve>(); ++i) {
        const ZevAnimCurve* curve = scene.GetSrcObject<ZevAnimCurve>(i);
        std::vector<std::pair<long long, float>> curveKeys;
        for (int k = 0; k < curve->KeyGetCount(); ++k)
            curveKeys.emplace_back(curve->KeyGetTime(k).Get(), curve->KeyGetValue(k));
        keys.push_back(curveKeys);
    }
    return keys;
}

struct DisagreementRead {
    bool read = false;
    std::string said;
    DisagreementKeys keys;
};

// The bytes written under the name (with the skeleton file beside it for
// an AMC file) and imported into a scene of their own.
DisagreementRead ReadDisagreementFile(const std::filesystem::path& folder, const std::string& name,
                                      const std::string& bytes, const std::string& skeleton)
{
    std::ofstream(folder / name, std::ios::binary) << bytes;
    if (!skeleton.empty())
        std::ofstream(folder / std::filesystem::path(name).replace_extension(".asf"), std::ios::binary) << skeleton;
    MotionScene motion;
    DisagreementRead result;
    result.read = motion.Load((folder / name).string());
    result.said = motion.message;
    result.keys = DisagreementSceneKeys(*motion.scene);
    return result;
}

// The physical line (from 1) on which the byte at the offset lies.
int DisagreementLineAt(const std::string& text, size_t offset)
{
    int line = 1;
    for (size_t i = 0; i < offset && i < text.size(); ++i)
        line += text[i] == '\n' ? 1 : 0;
    return line;
}

} // namespace

TEST(MotionHeaderDisagreement, DataPresentAreReadAndTheDisagreementSaidOrTheFileRefused)
{
    const test_support::ScratchFolder scratch;
    // An AMC file with its skeleton, as the writer makes them from the BVH walk.
    std::string amc;
    std::string asf;
    {
        MotionScene walk;
        ASSERT_TRUE(walk.Load(DisagreementDataFile("walk1.bvh"))) << walk.message;
        ASSERT_TRUE(walk.Save((scratch / "walk1.amc").string())) << walk.message;
        amc = test_support::ReadFileBytes(scratch / "walk1.amc");
        asf = test_support::ReadFileBytes(scratch / "walk1.asf");
    }
    ASSERT_NE(amc.find(":FRAME-RANGE 0-13\n"), std::string::npos);
    const size_t frameFive = amc.find("\n5\n");
    ASSERT_NE(frameFive, std::string::npos);
    const std::string repeatedFour = "frame number 4 on line " + std::to_string(DisagreementLineAt(amc, frameFive + 1)) +
                                     " repeats or goes back; keyed as frame 5";

    // The walking markers as an MCD file: 40 markers of 112 frames, one
    // line each, many of them gaps (0 0 0).
    std::string walkMcd;
    {
        MotionScene walk;
        ASSERT_TRUE(walk.Load(DisagreementDataFile("std_walking5_markers.trc"))) << walk.message;
        ASSERT_TRUE(walk.Save((scratch / "walking.mcd").string())) << walk.message;
        walkMcd = test_support::ReadFileBytes(scratch / "walking.mcd");
    }
    ASSERT_EQ(walkMcd.find("frames = 112 markers = 40 Hz = "), 0u);
    // A line of the walk's frame 50 (line 1962) that holds a position.
    const size_t walkLine = [&] {
        size_t at = 0;
        for (int line = 1; line < 1962; ++line)
            at = walkMcd.find('\n', at) + 1;
        return at;
    }();
    const std::string walkRepeated = walkMcd.substr(walkLine, walkMcd.find('\n', walkLine) + 1 - walkLine);
    ASSERT_NE(walkRepeated, "0 0 0\n");
    const std::string trc = test_support::ReadFileBytes(DisagreementDataFile("exampleFormat.trc"));
    const std::string walkTrc = test_support::ReadFileBytes(DisagreementDataFile("std_walking5_markers.trc"));
    const std::string aoa = test_support::ReadFileBytes(DisagreementDataFile("exampleFormat.aoa"));
    const std::string c3d = test_support::ReadFileBytes(DisagreementDataFile("walking5.c3d"));
    const std::string bvh = test_support::ReadFileBytes(DisagreementDataFile("walk1.bvh"));
    // The header's point count (40) and the POINT group's "USED" record
    // (group 3, a 16-bit scalar of 40).
    const std::string headerPoints("\x02\x50\x28\x00", 4);
    const std::string usedRecord("\x04\x03USED\x07\x00\x02\x00\x28\x00", 12);
    const std::string usedDisagreement = "the header's point count %1 disagrees with POINT:USED %2; 40 markers read";
    auto pointsSaid = [&](int header, int used) {
        std::string text = usedDisagreement;
        text.replace(text.find("%1"), 2, std::to_string(header));
        text.replace(text.find("%2"), 2, std::to_string(used));
        return text;
    };
    const size_t rangeAt = amc.find(":FRAME-RANGE");
    const std::string amcRangeUnread =
        "the frame range on line " + std::to_string(1 + std::count(amc.begin(), amc.begin() + rangeAt, '\n')) +
        " cannot be read; the frames are keyed from frame 0";
    // The BVH walk cut after 5 of its 14 frame lines.
    const size_t frameLines = bvh.find('\n', bvh.find("Frame Time:")) + 1;
    size_t cutAt = frameLines;
    for (int line = 0; line < 5; ++line)
        cutAt = bvh.find('\n', cutAt) + 1;

    // exampleFormat.aoa holds 15 position lines: 5 frames of 3 markers.
    auto markersInDoubt = [](int markers) {
        return "\"markers = " + std::to_string(markers) +
               "\" does not fit the 15 position lines; read as 3, the 5 frames announced fit";
    };
    auto noPattern = [](int frames, int markers, int lines, int take) {
        return "File is corrupted (or invalid): line 1: \"frames = " + std::to_string(frames) + "\" and \"markers = " +
               std::to_string(markers) + "\" do not fit the " + std::to_string(lines) + " position lines: " +
               std::to_string(frames) + " frames of " + std::to_string(markers) + " markers take " +
               std::to_string(take) + ", neither count divides " + std::to_string(lines) +
               ", and the lines follow no pattern of " + std::to_string(markers) + " markers";
    };
    const std::string neitherCount =
        "File is corrupted (or invalid): line 1: \"frames = 6\" and \"markers = 4\" do not fit the 15 position lines: "
        "6 frames of 4 markers take 24, and neither count divides 15";

    struct Case {
        const char* name;
        const std::string& whole;
        std::string from;
        std::string to;
        bool read;
        std::string said;
        const std::string& skeleton;
    };
    const std::string none;
    const Case cases[] = {
        {"example.trc", trc, "100\t100\t5\t3\tm", "100\t100\t0\t3\tm", true, "0 frames announced, 5 read", none},
        {"example.trc", trc, "100\t100\t5\t3\tm", "100\t100\t4\t3\tm", true, "4 frames announced, 5 read", none},
        {"example.trc", trc, "100\t100\t5\t3\tm", "100\t100\t5\t0\tm", true, "0 markers announced, 3 read", none},
        {"example.trc", trc, "100\t100\t5\t3\tm", "100\t100\t5\t2\tm", true, "2 markers announced, 3 read", none},
        {"walking.trc", walkTrc, "\t112\t40\tmm", "\t111\t40\tmm", true, "111 frames announced, 112 read", none},
        {"walking.trc", walkTrc, "\t112\t40\tmm", "\t112\t0\tmm", true, "0 markers announced, 40 read", none},
        {"example.aoa", aoa, "frames = 5", "frames = 0", true, "0 frames announced, 5 read", none},
        {"example.aoa", aoa, "frames = 5", "frames = 4", true, "4 frames announced, 5 read", none},
        {"example.aoa", aoa, "markers = 3", "markers = 0", true, "0 markers announced, 3 read", none},
        {"example.mcd", aoa, "frames = 5", "frames = 0", true, "0 frames announced, 5 read", none},
        {"example.mcd", aoa, "frames = 5", "frames = 4", true, "4 frames announced, 5 read", none},
        // A marker count one off: the frames announced fit the lines with
        // the markers they hold, which is said; no value moves to another
        // marker. Where the marker count fits too, the frame count is the
        // one said; where neither fits, the file is refused.
        {"example.aoa", aoa, "markers = 3", "markers = 4", true, markersInDoubt(4), none},
        {"example.aoa", aoa, "markers = 3", "markers = 2", true, markersInDoubt(2), none},
        {"example.mcd", aoa, "markers = 3", "markers = 4", true, markersInDoubt(4), none},
        {"example.mcd", aoa, "markers = 3", "markers = 2", true, markersInDoubt(2), none},
        {"example.mcd", aoa, "frames = 5", "frames = 3", true,
         "the 15 position lines fit either count, not both: read as 5 frames of the 3 markers announced, not 3 frames "
         "of 5; 3 frames announced, 5 read",
         none},
        {"example.aoa", aoa, "frames = 5 markers = 3", "frames = 6 markers = 4", false, neitherCount, none},
        {"example.mcd", aoa, "frames = 5 markers = 3", "frames = 6 markers = 4", false, neitherCount, none},
        // Pairs that neither fit where the lines hold more than they take:
        // read by the marker count, the lines would be re-cut. The lines'
        // own pattern (each marker's line a frame later lies nearest) does
        // not follow it: refused naming both.
        {"example.aoa", aoa, "frames = 5 markers = 3", "frames = 4 markers = 2", false, noPattern(4, 2, 15, 8),
         none},
        {"example.mcd", aoa, "frames = 5 markers = 3", "frames = 0 markers = 2", false, noPattern(0, 2, 15, 0),
         none},
        {"walking.mcd", walkMcd, "frames = 112 markers = 40", "frames = 109 markers = 41", false,
         noPattern(109, 41, 4480, 4469), none},
        {"walking.mcd", walkMcd, "frames = 112 markers = 40", "frames = 0 markers = 41", false,
         noPattern(0, 41, 4480, 0), none},
        // The largest marker count a header can give weighs no step past it.
        {"example.aoa", aoa, "frames = 5 markers = 3", "frames = 4 markers = 2147483647", false,
         "File is corrupted (or invalid): line 1: \"frames = 4\" and \"markers = 2147483647\" do not fit the 15 "
         "position lines: 4 frames of 2147483647 markers take 8589934588, and neither count divides 15",
         none},
        // A line repeated mid-file: left out where it stands and said, the
        // frames read as the whole file's; a gap repeated among gaps too.
        {"example.aoa", aoa, "0 0 0\n-5.17", "0 0 0\n0 0 0\n-5.17", true,
         "line 10 is left out: it repeats line 9 and breaks the pattern of 3 markers the other lines follow", none},
        {"example.mcd", aoa, "0 0 0\n-5.17 30.5 -170\n", "0 0 0\n-5.17 30.5 -170\n-5.17 30.5 -170\n", true,
         "line 11 is left out: it repeats line 10 and breaks the pattern of 3 markers the other lines follow", none},
        {"example.aoa", aoa, "-27.3 7.45 -157\n0 0 0\n", "-27.3 7.45 -157\n-1 2 3\n0 0 0\n", true,
         "line 9 is left out: it breaks the pattern of 3 markers the other lines follow", none},
        {"walking.mcd", walkMcd, walkMcd.substr(0, walkLine), walkMcd.substr(0, walkLine) + walkRepeated, true,
         "line 1963 is left out: it repeats line 1962 and breaks the pattern of 40 markers the other lines follow",
         none},
        // The first line repeated shifts every line behind it alike: where
        // it stands cannot be told, and the last line goes on as a frame's.
        {"example.aoa", aoa, "Hz = 100\n", "Hz = 100\n0 0 0\n", false,
         "File is corrupted (or invalid): line 1: \"frames = 5\" and \"markers = 3\" do not fit the 16 position "
         "lines: 5 frames of 3 markers take 15, neither count divides 16, and the 1 line behind 5 frames goes on as "
         "theirs: a line too many lies among them",
         none},
        {"walking.c3d", c3d, headerPoints, std::string("\x02\x50\x27\x00", 4), true, pointsSaid(39, 40), none},
        {"walking.c3d", c3d, headerPoints, std::string("\x02\x50\x29\x00", 4), true, pointsSaid(41, 40), none},
        {"walking.c3d", c3d, usedRecord, usedRecord.substr(0, 10) + std::string("\x27\x00", 2), true,
         "the header's point count 40 disagrees with POINT:USED 39; 40 markers read", none},
        {"walk.amc", amc, ":FRAME-RANGE 0-13\n", ":FRAME-RANGE 0-12\n", true, "13 frames announced, 14 read", asf},
        {"walk.amc", amc, "\n5\n", "\n4\n", true, repeatedFour, asf},
        {"walk.amc", amc, ":FRAME-RANGE 0-13\n", ":FRAME-RANGE 13-0\n", true, amcRangeUnread, asf},
        {"walk.amc", amc, ":FRAME-RANGE 0-13\n", ":FRAME-RANGE frames\n", true, amcRangeUnread, asf},
        {"walk.bvh", bvh, "Frames: 14", "Frames: 0", true, "0 frames announced, 14 read", none},
        {"walk.bvh", bvh, "Frames: 14", "Frames: 13", true, "13 frames announced, 14 read", none},
        {"walk.bvh", bvh, "Frames: 14", "Frames: 20", false,
         "File is corrupted (or invalid): line 457: 20 frames announced, 14 frame lines read", none},
        {"walk.bvh", bvh, bvh.substr(cutAt), "", false,
         "File is corrupted (or invalid): line 448: 14 frames announced, 5 frame lines read", none},
        // A line after the frames announced that is no frame: the frames
        // read as before, the line said (no "from": the line is added).
        {"example.trc", trc, "", "\nthe end\n", true, "line 11 is left out: it is no frame row", none},
        {"example.aoa", aoa, "", "the end\n", true, "line 17 is left out: it holds no x, y and z", none},
        {"example.mcd", aoa, "", "the end\n", true, "line 17 is left out: it holds no x, y and z", none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.to.substr(0, 40));
        const DisagreementRead whole = ReadDisagreementFile(scratch.Path(), c.name, c.whole, c.skeleton);
        ASSERT_TRUE(whole.read) << whole.said;
        EXPECT_EQ(whole.said, "");
        ASSERT_FALSE(whole.keys.empty());

        std::string changed = c.whole;
        const size_t at = c.from.empty() ? changed.size() : changed.find(c.from);
        ASSERT_NE(at, std::string::npos);
        changed.replace(at, c.from.size(), c.to);
        const DisagreementRead damaged = ReadDisagreementFile(scratch.Path(), c.name, changed, c.skeleton);
        EXPECT_EQ(damaged.read, c.read);
        EXPECT_EQ(damaged.said, c.said);
        if (c.read) {
            EXPECT_EQ(damaged.keys, whole.keys);
        }
    }
}

// Marker text files with lines behind their frames that no frame takes, or
// rows holding more markers than their header counts: the frames the file
// holds are read (the whole file's, or its first ones) and the status says
// which lines were left out, or how many markers were read.
TEST(MotionHeaderDisagreement, LinesNoFrameTakesAndMarkersPastTheHeaderAreSaid)
{
    const test_support::ScratchFolder scratch;
    const std::string aoa = test_support::ReadFileBytes(DisagreementDataFile("exampleFormat.aoa"));
    const std::string trc = test_support::ReadFileBytes(DisagreementDataFile("exampleFormat.trc"));
    const std::filesystem::path root =
        std::filesystem::path(TEST_SOURCE_DIR).parent_path().parent_path().parent_path().parent_path();
    // One marker named, two markers' coordinates in its row.
    const std::string version3 = test_support::ReadFileBytes(root / "fuzz/corpus/motion_trc/version3.trc");
    // exampleFormat.aoa: the header on line 1, frame f (from 1) on lines
    // 3f - 1 to 3f + 1.
    auto line = [](const std::string& text, int number) {
        size_t start = 0;
        for (int i = 1; i < number; ++i)
            start = text.find('\n', start) + 1;
        return std::make_pair(start, text.find('\n', start) - start);
    };
    auto setLine = [&](std::string text, int number, const std::string& to) {
        const auto [start, length] = line(text, number);
        return text.replace(start, length, to);
    };
    auto replace = [](std::string text, const std::string& from, const std::string& to) {
        const size_t at = text.find(from);
        return at == std::string::npos ? std::string() : text.replace(at, from.size(), to);
    };
    const std::string fourFrames = replace(aoa, "frames = 5", "frames = 4");
    struct Case {
        const char* name;
        std::string text;
        int frames;
        int markers;
        std::string said;
    };
    const Case cases[] = {
        {"x y z past 4 frames.aoa", setLine(fourFrames, 14, "x y z"), 4, 3,
         "the 3 lines from line 14 on are left out: line 14 holds no x, y and z"},
        {"short line past 4 frames.aoa", setLine(fourFrames, 15, "-5.17 30.5"), 4, 3,
         "the 3 lines from line 14 on are left out: line 15 holds no x, y and z"},
        {"short line past 4 frames.mcd", setLine(fourFrames, 15, "-5.17 30.5"), 4, 3,
         "the 3 lines from line 14 on are left out: line 15 holds no x, y and z"},
        {"two lines more.aoa", aoa + "1 2 3\n4 5 6\n", 5, 3,
         "the 2 lines from line 17 on are left out: too few for a frame of 3 markers"},
        {"two lines more.mcd", aoa + "1 2 3\n4 5 6\n", 5, 3,
         "the 2 lines from line 17 on are left out: too few for a frame of 3 markers"},
        {"a sixth frame with a word.aoa", aoa + "1 2 3\nx\n4 5 6\n", 5, 3,
         "the 3 lines from line 17 on are left out: line 18 holds no x, y and z"},
        {"a sixth frame cut.aoa", aoa + "1 2 3\n4 5 6\n7 8", 5, 3,
         "the 3 lines from line 17 on are left out: line 19 is cut short by the file's end"},
        {"words past the rows.trc", trc + "\nthe end\nmore\n", 5, 3,
         "the 2 lines from line 11 on are left out: line 11 is no frame row"},
        {"version3.trc", version3, 1, 2, "1 marker announced, 2 read"},
        {"version3 of 0 markers.trc", replace(version3, "60\t60\t1\t1\tM", "60\t60\t1\t0\tM"), 1, 2,
         "0 markers announced, 2 read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.text.empty());
        const DisagreementRead read = ReadDisagreementFile(scratch.Path(), c.name, c.text, "");
        ASSERT_TRUE(read.read) << read.said;
        EXPECT_EQ(read.said, c.said);
        // Four curves a marker (x, y, z, occlusion), a key a frame each.
        ASSERT_EQ(read.keys.size(), static_cast<size_t>(4 * c.markers));
        for (const auto& curve : read.keys)
            EXPECT_EQ(curve.size(), static_cast<size_t>(c.frames));
    }
}

// A BVH file cut after 5 of its 14 frame lines: the converter refuses it,
// says why and writes no output file; the whole file converts.
TEST(MotionHeaderDisagreement, TheConverterRefusesACutBvhAndWritesNothing)
{
    const test_support::ScratchFolder scratch;
    const std::string bvh = test_support::ReadFileBytes(DisagreementDataFile("walk1.bvh"));
    size_t cutAt = bvh.find('\n', bvh.find("Frame Time:")) + 1;
    for (int line = 0; line < 5; ++line)
        cutAt = bvh.find('\n', cutAt) + 1;
    std::ofstream(scratch / "cut.bvh", std::ios::binary) << bvh.substr(0, cutAt);
    std::ofstream(scratch / "whole.bvh", std::ios::binary) << bvh;

    const program_test::ProgramRun cut = program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY, "cut.bvh out.bvh");
    EXPECT_NE(cut.exitCode, 0);
    EXPECT_EQ(cut.err, "zevconvert: cannot read cut.bvh: File is corrupted (or invalid): line 448: 14 frames "
                       "announced, 5 frame lines read\n");
    EXPECT_FALSE(std::filesystem::exists(scratch / "out.bvh"));

    // Under its own name: the take's name the reader gives it is the file's.
    const program_test::ProgramRun whole =
        program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY, "--mkdir whole.bvh out/whole.bvh");
    EXPECT_EQ(whole.exitCode, 0) << whole.err;
    EXPECT_EQ(whole.err, "");
    EXPECT_TRUE(std::filesystem::exists(scratch / "out" / "whole.bvh"));
}
