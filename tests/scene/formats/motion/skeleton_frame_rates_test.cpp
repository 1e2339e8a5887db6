// The BVH walk and an HTR file written from it, their rate changed: every
// frame is keyed at the time the file gives it (a BVH frame time, an HTR
// rate of frames a second, fractions kept), or the file is refused naming
// the line of a rate no curve can key the frames at; nothing re-timed.
#include "motion_scene_files.h"

#include "scene/animation/zev_anim_curve.h"
#include "tests/support/scratch_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

std::string RatesDataFile(const char* name) { return std::string(TEST_SOURCE_DIR) + "/data/" + name; }

// The bytes with the whole line that starts with `key` replaced.
std::string WithLine(std::string text, const std::string& key, const std::string& line)
{
    const size_t at = text.find(key);
    if (at == std::string::npos)
        return std::string();
    return text.replace(at, text.find('\n', at) - at, line);
}

// The physical line (from 1) of the first line that starts with `key`.
int LineOf(const std::string& text, const std::string& key)
{
    const size_t at = text.find(key);
    int line = 1;
    for (size_t i = 0; i < at; ++i)
        line += text[i] == '\n' ? 1 : 0;
    return line;
}

} // namespace

TEST(MotionSkeletonFrameRates, EveryFrameIsKeyedAtTheFilesTimeOrTheRateRefusedWithItsLine)
{
    const test_support::ScratchFolder scratch;
    const std::string bvh = test_support::ReadFileBytes(RatesDataFile("walk1.bvh"));
    std::string htr;
    {
        MotionScene walk;
        ASSERT_TRUE(walk.Load(RatesDataFile("walk1.bvh"))) << walk.message;
        ASSERT_TRUE(walk.Save((scratch / "walk1.htr").string())) << walk.message;
        htr = test_support::ReadFileBytes(scratch / "walk1.htr");
    }
    const std::string bvhLine = "line " + std::to_string(LineOf(bvh, "Frame Time:")) + ": ";
    const std::string htrLine = "line " + std::to_string(LineOf(htr, "DataFrameRate")) + ": ";
    const std::string refused = "File is corrupted (or invalid): ";

    struct Case {
        bool isBvh;
        const char* value;
        // The seconds between frames the file gives; 0 where it is refused.
        double seconds;
        std::string said;
    };
    const Case cases[] = {
        {false, "29.97", 1.0 / 29.97, ""},
        {false, "119.88", 1.0 / 119.88, ""},
        {false, "33.3", 1.0 / 33.3, ""},
        {false, "0.5", 2.0, ""},
        {false, "0.001", 1000.0, ""},
        {false, "24", 1.0 / 24.0, ""},
        {false, "0", 0.0, refused + htrLine + "\"DataFrameRate 0\" is no rate above 0"},
        {false, "-25", 0.0, refused + htrLine + "\"DataFrameRate -25\" is no rate above 0"},
        {false, "1e-10", 0.0,
         refused + htrLine + "\"DataFrameRate 1e-10\" puts the 14 frames beyond the times a curve holds"},
        {false, "1e-300", 0.0,
         refused + htrLine + "\"DataFrameRate 1e-300\" puts the 14 frames beyond the times a curve holds"},
        {false, "1e300", 0.0,
         refused + htrLine + "\"DataFrameRate 1e+300\" puts the 14 frames less than a tick apart"},
        {true, "0.03", 0.03, ""},
        {true, "0.3", 0.3, ""},
        {true, "0.5", 0.5, ""},
        {true, "0.99", 0.99, ""},
        {true, "1.5", 1.5, ""},
        {true, "2", 2.0, ""},
        {true, "1000", 1000.0, ""},
        {true, "0.0333667", 0.0333667, ""},
        {true, "0", 0.0, refused + bvhLine + "\"Frame Time: 0\" is no frame time above 0"},
        {true, "-25", 0.0, refused + bvhLine + "\"Frame Time: -25\" is no frame time above 0"},
        {true, "1e-300", 0.0, refused + bvhLine + "\"Frame Time: 1e-300\" puts the 14 frames less than a tick apart"},
        {true, "1e300", 0.0,
         refused + bvhLine + "\"Frame Time: 1e+300\" puts the 14 frames beyond the times a curve holds"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.isBvh ? "Frame Time: " : "DataFrameRate ") + c.value);
        const std::string text = c.isBvh ? WithLine(bvh, "Frame Time:", std::string("Frame Time: ") + c.value)
                                         : WithLine(htr, "DataFrameRate", std::string("DataFrameRate ") + c.value);
        ASSERT_FALSE(text.empty());
        const std::filesystem::path path = scratch / (c.isBvh ? "walk.bvh" : "walk.htr");
        std::ofstream(path, std::ios::binary) << text;
        MotionScene motion;
        EXPECT_EQ(motion.Load(path.string()), c.seconds > 0.0);
        EXPECT_EQ(motion.message, c.said);
        if (c.seconds <= 0.0)
            continue;
        // Key k of every keyed curve stands at k frames: the file's time to
        // within two millionths (a rate within 0.001 of a time mode's takes
        // its frames: 29.97 those of 30000/1001 frames a second).
        int keyed = 0;
        for (int i = 0; i < motion.scene->GetSrcObjectCount<ZevAnimCurve>(); ++i) {
            const ZevAnimCurve* curve = motion.scene->GetSrcObject<ZevAnimCurve>(i);
            if (curve->KeyGetCount() < 14)
                continue;
            ++keyed;
            for (int k = 0; k < curve->KeyGetCount(); ++k) {
                const double seconds = curve->KeyGetTime(k).GetSeconds();
                EXPECT_NEAR(seconds, k * c.seconds, 2e-6 * k * c.seconds + 1e-9) << "key " << k;
            }
        }
        EXPECT_GT(keyed, 0);
        // The take spans the frames the file gives.
        const ZevTakeInfo* take = motion.scene->GetTakeInfo(motion.scene->ActiveAnimStackName.Get());
        ASSERT_NE(take, nullptr);
        EXPECT_NEAR(take->mLocalTimeSpan.GetStop().GetSeconds(), 13 * c.seconds, 2e-6 * 13 * c.seconds);
    }
}
