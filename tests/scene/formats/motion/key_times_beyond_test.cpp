// A time a motion file gives (a rate, a start, a frame number) that puts a
// frame beyond the times a curve's key can stand at: the file is refused
// naming it, or the frame is left out and said, never keyed at the end of
// time where every such frame would fall on one key.
#include "motion_scene_files.h"

#include "scene/animation/zev_anim_curve.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string BeyondDataFile(const char* name) { return std::string(TEST_SOURCE_DIR) + "/data/" + name; }

// The skeleton of three segments the AMC cases move.
constexpr char kSkeleton[] =
    ":version 1.10\n:name beyond\n:units\n  length 1\n  angle deg\n:root\n"
    "  order tx ty tz rz ry rx\n  axis xyz\n  position 0 0 0\n  orientation 0 0 0\n"
    ":bonedata\n"
    "  begin\n    name thigh\n    direction 0 -1 0\n    length 4\n    axis 0 0 0 xyz\n    dof rx ry rz\n  end\n"
    ":hierarchy\n  begin\n    root thigh\n  end\n";

std::string AmcFrame(int number, int angle)
{
    return std::to_string(number) + "\nroot 0 0 0 0 0 0\nthigh " + std::to_string(angle) + " 0 0\n";
}

// Every key time of the scene's curves.
std::vector<long long> KeyTimes(ZevScene& scene)
{
    std::vector<long long> times;
    for (int i = 0; i < scene.GetSrcObjectCount<ZevAnimCurve>(); ++i) {
        const ZevAnimCurve* curve = scene.GetSrcObject<ZevAnimCurve>(i);
        for (int k = 0; k < curve->KeyGetCount(); ++k)
            times.push_back(curve->KeyGetTime(k).Get());
    }
    return times;
}

} // namespace

TEST(MotionKeyTimesBeyond, AFrameNoKeyCanStandAtIsRefusedOrLeftOutAndSaid)
{
    const test_support::ScratchFolder scratch;
    std::string trc = test_support::ReadFileBytes(BeyondDataFile("exampleFormat.trc"));
    trc.replace(trc.find("100\t100\t5"), 3, "1e-300");
    std::string bvh = test_support::ReadFileBytes(BeyondDataFile("walk1.bvh"));
    const size_t frameTime = bvh.find("Frame Time:");
    bvh.replace(frameTime, bvh.find('\n', frameTime) - frameTime, "Frame Time:\t0");
    const std::string corrupted = "File is corrupted (or invalid): ";
    const std::string frames = ":FULLY-SPECIFIED\n:DEGREES\n";

    struct Case {
        const char* name;
        std::string text;
        // The frame rate option the import starts from; 0 for none.
        double rateOption;
        bool read;
        std::string said;
    };
    const Case cases[] = {
        {"tiny rate.aoa", "frames = 3 markers = 1 Hz = 1e-300\n1 2 3\n4 5 6\n7 8 9\n", 0.0, false,
         corrupted + "line 1: \"Hz = 1e-300\" puts the 3 frames beyond the times a curve holds"},
        {"smallest rate.mcd", "frames = 2 markers = 1 Hz = 1e-308\n1 2 3\n4 5 6\n", 0.0, false,
         corrupted + "line 1: \"Hz = 1e-308\" puts the 2 frames beyond the times a curve holds"},
        {"tiny rate.trc", trc, 0.0, false,
         corrupted + "line 3: \"DataRate\" 1e-300 and the first row's time 0 s put the 5 rows beyond the times a "
                     "curve holds"},
        // A frame time of 0 is refused whatever the rate option holds.
        {"no frame time.bvh", bvh, 1e-300, false, corrupted + "line 443: \"Frame Time: 0\" is no frame time above 0"},
        // The frame number the fuzz target met: the frame is left out and
        // said, the frames after it keyed at their own times.
        {"far frame.amc", frames + "-1e308\nroot 0 0 0 0 0 0\nthigh 5 0 0\n" + AmcFrame(4, 10) + AmcFrame(5, 20), 0.0,
         true, "frame -1e+308 on line 3 lies beyond the times a curve holds; left out; 3 frames announced, 2 read"},
        {"zero rate.amc", ":FULLY-SPECIFIED\n:SAMPLES-PER-SECOND 0\n:DEGREES\n" + AmcFrame(1, 10) + AmcFrame(2, 20), 0.0,
         false, "File is corrupted: line 2: the rate 0 is no rate above 0"},
        {"negative rate.amc", ":FULLY-SPECIFIED\n:SAMPLES-PER-SECOND -25\n:DEGREES\n" + AmcFrame(1, 10) + AmcFrame(2, 20),
         0.0, false, "File is corrupted: line 2: the rate -25 is no rate above 0"},
        {"tiny rate.amc",
         ":FULLY-SPECIFIED\n:SAMPLES-PER-SECOND 1e-300\n:DEGREES\n" + AmcFrame(1, 10) + AmcFrame(2, 20), 0.0, false,
         "File is corrupted: line 2: the rate 1e-300 puts every frame but the first beyond the times a curve holds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::filesystem::path path = scratch / c.name;
        std::ofstream(path, std::ios::binary) << c.text;
        std::ofstream(std::filesystem::path(path).replace_extension(".asf"), std::ios::binary) << kSkeleton;
        MotionScene motion;
        if (c.rateOption > 0.0)
            motion.settings->SetDoubleProp("Import|AdvOptGrp|FileFormat|Motion_Base|MotionFrameRate", c.rateOption);
        EXPECT_EQ(motion.Load(path.string()), c.read);
        EXPECT_EQ(motion.message, c.said);
        // What is read starts at the file's first frame held, at 0 s.
        for (const long long time : KeyTimes(*motion.scene)) {
            EXPECT_GE(time, 0);
            EXPECT_LT(time, ZevTime::kInfinite);
        }
    }
}
