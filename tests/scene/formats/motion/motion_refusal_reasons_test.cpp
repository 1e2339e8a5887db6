// Each motion reader refuses a damaged file with the fixed text followed by
// why and where it gave up, so a user can tell what is wrong; the whole
// file it was made from reads.
#include "c3d_test_builder.h"
#include "motion_scene_files.h"

#include "tests/support/scratch_folder.h"
#include "asf_test_skeleton.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

const char kBvhWalk[] = "HIERARCHY\n"
                        "ROOT Hips\n"
                        "{\n"
                        "  OFFSET 0 0 0\n"
                        "  CHANNELS 6 Xposition Yposition Zposition Zrotation Xrotation Yrotation\n"
                        "  End Site\n"
                        "  {\n"
                        "    OFFSET 0 1 0\n"
                        "  }\n"
                        "}\n"
                        "MOTION\n"
                        "Frames: 3\n"
                        "Frame Time: 0.033333\n"
                        "0 0 0 0 0 0\n"
                        "1 0 0 0 0 0\n"
                        "2 0 0 0 0 0\n";

const char kHtrWalk[] = "[Header]\nFileType htr\nDataType HTRS\nFileVersion 1\nNumSegments 2\nNumFrames 2\n"
                        "DataFrameRate 30\nEulerRotationOrder ZYX\nCalibrationUnits mm\n"
                        "RotationUnits Degrees\nGlobalAxisofGravity Y\nBoneLengthAxis Y\nScaleFactor 1\n"
                        "[SegmentNames&Hierarchy]\nHips GLOBAL\nSpine Hips\n"
                        "[BasePosition]\nHips 0 100 0 0 0 0 50\nSpine 0 50 0 0 0 10 40\n"
                        "[Hips]\n1 0 0 0 0 0 0 1\n2 10 0 0 0 0 0 1\n"
                        "[Spine]\n1 0 0 0 0 0 0 1\n2 0 0 0 5 0 0 1\n[EndOfFile]\n";

// One segment: nothing but NumFrames says where its frames end.
const char kHtrOneSegment[] = "[Header]\nFileType htr\nDataType HTRS\nNumSegments 1\nNumFrames 2\nDataFrameRate 30\n"
                              "[SegmentNames&Hierarchy]\nHips GLOBAL\n[BasePosition]\nHips 0 100 0 0 0 0 50\n"
                              "[Hips]\n1 0 0 0 0 0 0 1\n2 10 0 0 0 0 0 1\n[EndOfFile]\n";

// Its segments have to match the bones of kAsfTestSkeleton, which is written beside it. The last
// value of foot differs between the frames, 4 and 5, so a replacement can single out one of them.
const char kAmcWalk[] = ":FULLY-SPECIFIED\n:DEGREES\n1\nroot 0 0 0 0 0 0\nthigh 1 2 3\nfoot 4\n"
                        "2\nroot 1 0 0 0 0 0\nthigh 1 2 3\nfoot 5\n";

const char kTrcWalk[] = "PathFileType\t4\t(X/Y/Z)\twalk.trc\n"
                        "DataRate\tCameraRate\tNumFrames\tNumMarkers\tUnits\tOrigDataRate\tOrigDataStartFrame\t"
                        "OrigNumFrames\n"
                        "30\t30\t2\t1\tmm\t30\t1\t2\n"
                        "Frame#\tTime\tA\t\t\n"
                        "\t\tX1\tY1\tZ1\n"
                        "\n"
                        "1\t0\t1\t2\t3\n"
                        "2\t0.033\t4\t5\t6\n";

// Two frames of two markers make four position lines. The text also serves the .mcd case, where
// only the extension differs.
const char kAoaWalk[] = "frames = 2 markers = 2 Hz = 30\n1 2 3\n4 5 6\n7 8 9\n10 11 12\n";

// A C3D file of one integer point in five frames, without an ANALOG group,
// POINT:SCALE or POINT:FRAMES: only the header tells the frame's size.
std::string C3dWalk()
{
    // The finished file has 1064 bytes: two blocks of 512 for header and parameters, then from
    // block 3 five frames of one 8-byte integer point, 40 bytes. The expected messages quote these
    // sizes, so changing points or frames here changes them as well.
    C3dTestFile file;
    file.points = 1;
    file.first = 1;
    file.last = 5;
    file.records = C3dGroupRecord("POINT", 1) + C3dTextRecord("LABELS", 1, {"A"}, 4);
    for (int frame = 0; frame < 5; ++frame)
        file.data += C3dIntegerPoint(10 * frame, 20, 30);
    return file.Bytes();
}

// One damage to one file: the first occurrence of from in whole is replaced by to, and said is the
// complete message expected. The extension in name decides which reader is tried, and an empty to
// deletes the text.
struct RefusalCase {
    const char* name;
    std::string whole;
    std::string from;
    std::string to;
    std::string said;
};

// The bytes written under the name (with the skeleton beside an AMC file)
// and imported as the programs import.
bool ReadRefusalFile(const std::filesystem::path& folder, const std::string& name, const std::string& bytes,
                     std::string& said)
{
    // The unnamed stream closes at the end of the statement, so the bytes are on disk before Load
    // opens the file. Binary mode keeps line ends and C3D bytes as they are.
    std::ofstream(folder / name, std::ios::binary) << bytes;
    // The skeleton takes the same name with the extension .asf, so bone.amc gets a bone.asf in the
    // same folder.
    if (std::filesystem::path(name).extension() == ".amc")
        std::ofstream(folder / std::filesystem::path(name).replace_extension(".asf"), std::ios::binary)
            << kAsfTestSkeleton;
    // A new scene for each call, so neither a message nor content from the whole file can carry
    // over to the damaged one.
    MotionScene motion;
    const bool read = motion.Load((folder / name).string());
    said = motion.message;
    return read;
}

} // namespace

TEST(MotionRefusalReasons, EachReaderSaysWhyAndWhereItRefusesADamagedFile)
{
    const test_support::ScratchFolder scratch;
    const std::string bvh = kBvhWalk;
    // Held as a string because two cases cut pieces from it. Replacing the first byte by 0x40
    // makes the header point to block 64, far past 1064 bytes. Dropping the last 36 of the 40 data
    // bytes leaves 4, less than the 8 one frame takes.
    const std::string c3d = C3dWalk();
    const std::string corrupted = "File is corrupted (or invalid): ";
    const RefusalCase cases[] = {
        {"cut.bvh", bvh, "Frames: 3", "Frames: 5", corrupted + "line 16: 5 frames announced, 3 frame lines read"},
        {"short.bvh", bvh, "1 0 0 0 0 0", "1 0 0", corrupted + "line 15: frame 2 holds 3 of the 6 values the CHANNELS name"},
        {"word.bvh", bvh, "1 0 0 0 0 0", "1 0 x 0 0 0", corrupted + "line 15: value 3 of frame 2 is no number"},
        {"brace.bvh", bvh, "ROOT Hips\n{", "ROOT Hips\n(", corrupted + "line 3: \"{\" expected after \"Hips\""},
        {"channel.bvh", bvh, "Zrotation Xrotation", "Zrotation Xrotaton",
         corrupted + "line 5: \"Xrotaton\" is no channel name"},
        {"cut.htr", kHtrWalk, "2 0 0 0 5 0 0 1\n[EndOfFile]\n", "2 0 0 0",
         corrupted + "line 25: Can't read frame rotation"},
        // NumFrames one more or one less than each block's frame lines.
        {"more.htr", kHtrWalk, "NumFrames 2", "NumFrames 3",
         corrupted + "line 23: NumFrames 3 announces more frame lines than the 2 of \"Hips\""},
        {"fewer.htr", kHtrWalk, "NumFrames 2", "NumFrames 1",
         corrupted + "line 22: \"Hips\" holds more frame lines than the 1 NumFrames announces"},
        {"cut in one.htr", kHtrOneSegment, "2 10 0 0 0 0 0 1\n[EndOfFile]\n", "",
         corrupted + "line 12: the file ends after 1 of the 2 frames NumFrames announces for \"Hips\""},
        {"fewer in one.htr", kHtrOneSegment, "NumFrames 2", "NumFrames 1",
         corrupted + "line 13: \"Hips\" holds more frame lines than the 1 NumFrames announces"},
        {"order.htr", kHtrWalk, "Spine 0 50 0 0 0 10 40\n", "Spine 0 50 0 0 0 10\n",
         corrupted + "line 19: Can't read segment length"},
        {"parent.asf", kAsfTestSkeleton, "    hip thigh\n", "    hop thigh\n",
         corrupted + "line 46: Unknown parent bone name (hop)"},
        {"bone.asf", kAsfTestSkeleton, "    length 4\n", "",
         corrupted + "line 32: Bone has no length"},
        {"bone.amc", kAmcWalk, "thigh 1 2 3\nfoot 5", "thigh 1 2 3\nfoo 5",
         corrupted + "line 10: Unknown bone name (foo)"},
        // The second frame's number deleted: its lines run on in the first.
        {"number.amc", kAmcWalk, "foot 4\n2\n", "foot 4\n",
         corrupted + "line 7: a frame number is missing before this line: the frame of line 3 already holds \"root\" "
                     "and 2 other segments"},
        {"header.trc", kTrcWalk, "30\t30\t2\t1\tmm", "30\t30\t2\t1\tinches",
         corrupted + "line 3: units \"inches\" are none of m, cm and mm"},
        {"labels.trc", kTrcWalk, "\t\tX1\tY1\tZ1", "\t\tX1\tZ1\tY1",
         corrupted + "line 5: label \"Z1\" of marker 1 is no Y label"},
        {"rate.aoa", kAoaWalk, "Hz = 30", "Hz = 0", corrupted + "line 1: \"Hz =\" and a rate above 0 expected"},
        {"frame.aoa", kAoaWalk, "1 2 3", "1 2", corrupted + "line 2: no x, y and z"},
        {"count.aoa", kAoaWalk, "frames = 2", "frames = 1x2",
         corrupted + "line 1: \"frames =\" and a count of 0 or more expected, not \"1x2\""},
        {"fast.aoa", kAoaWalk, "Hz = 30", "Hz = 1e11",
         corrupted + "line 1: \"Hz = 1e+11\" puts the 2 frames less than a tick apart"},
        {"infinite.aoa", kAoaWalk, "Hz = 30", "Hz = 1e400",
         corrupted + "line 1: \"Hz =\" and a rate above 0 expected, not \"1e400\""},
        {"count.mcd", kAoaWalk, "markers = 2", "markers = 2.5",
         corrupted + "line 1: \"markers =\" and a count of 0 or more expected, not \"2.5\""},
        // The parameter block (header byte 0) past the file's end.
        {"block.c3d", c3d, c3d.substr(0, 1), "\x40",
         corrupted + "the header's parameter block 64 lies outside the file of 1064 bytes"},
        // The data section cut inside the first frame.
        {"cut.c3d", c3d, c3d.substr(c3d.size() - 36), "",
         corrupted + "a frame of 1 points and 0 analog samples takes 8 bytes, more than the 4 bytes of the data "
                     "section from block 3"},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string said;
        // The undamaged file must read, without a message, before the damaged one is tried.
        // Otherwise a refusal could stem from the sample itself and not from the one change made
        // to it.
        ASSERT_TRUE(ReadRefusalFile(scratch.Path(), c.name, c.whole, said)) << said;
        EXPECT_EQ(said, "");
        std::string damaged = c.whole;
        // Only the first match is replaced, so from has to be long enough to hit the intended
        // place: "thigh 1 2 3" alone would match the AMC's first frame, and the added "foot 5"
        // moves it to the second.
        const size_t at = damaged.find(c.from);
        // Stops the test if a sample was edited and the pattern no longer occurs, since there
        // would be nothing to damage.
        ASSERT_NE(at, std::string::npos);
        damaged.replace(at, c.from.size(), c.to);
        // Written under the same name as the whole file, which it overwrites, so both go through
        // the same reader.
        EXPECT_FALSE(ReadRefusalFile(scratch.Path(), c.name, damaged, said));
        EXPECT_EQ(said, c.said);
    }
}
