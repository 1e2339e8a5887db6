// What an output format cannot hold is said once on standard error after
// the write, and the conversion still exits 0: the objects of each kind
// left out, the animation of a format without motion, the takes beside the
// one written, what AOA and MCD files drop of their markers. A conversion
// that keeps everything says nothing of its output.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/program_run.h"

namespace {

using program_test::Lines;
using program_test::ProgramRun;

const std::filesystem::path kTestData = std::filesystem::path(TEST_SOURCE_DIR) / "../../data";

// A camera aimed at its target, two lights (one aimed), a triangle, and
// keys that move them.
constexpr char kLightsCameras[] = "converter/lights_cameras_tracks.3ds";

struct LeftOutCase {
    const char* input;  // below tests/data
    const char* output; // written in the scratch folder
    std::vector<std::string> said; // the output's lines, after "zevconvert: <output>: "
};

ProgramRun ConvertInScratch(const test_support::ScratchFolder& scratch, const LeftOutCase& conversion)
{
    const std::filesystem::path input = kTestData / conversion.input;
    const std::filesystem::path copy = scratch / input.filename();
    if (!std::filesystem::exists(copy))
        std::filesystem::copy_file(input, copy);
    return program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY,
                                    input.filename().string() + " " + conversion.output);
}

// The lines the run said of its output file, in order.
std::vector<std::string> OutputLines(const ProgramRun& run, const std::string& output)
{
    const std::string lead = "zevconvert: " + output + ": ";
    std::vector<std::string> said;
    for (const std::string& line : Lines(run.err)) {
        if (line.rfind(lead, 0) == 0)
            said.push_back(line.substr(lead.size()));
    }
    return said;
}

void ExpectSaid(const std::vector<LeftOutCase>& cases)
{
    test_support::ScratchFolder scratch;
    for (const LeftOutCase& conversion : cases) {
        SCOPED_TRACE(std::string(conversion.input) + " -> " + conversion.output);
        const ProgramRun run = ConvertInScratch(scratch, conversion);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_TRUE(std::filesystem::exists(scratch / conversion.output));
        EXPECT_EQ(OutputLines(run, conversion.output), conversion.said) << run.err;
    }
}

TEST(ZevconvertWrittenLeftOut, GeometryFormatsNameEveryOtherKindAndTheAnimation)
{
    ExpectSaid({
        {kLightsCameras, "scene.obj",
         {"not written: 1 camera, 2 lights, 2 targets, the animation (.obj holds meshes only)"}},
        {kLightsCameras, "scene.dxf",
         {"not written: 1 camera, 2 lights, 2 targets, the animation (.dxf holds meshes only)"}},
        {"models/dae/duck.dae", "duck.obj", {"not written: 1 camera, 1 light (.obj holds meshes only)"}},
        {"models/dae/skin_2_influence.dae", "skin.obj",
         {"not written: 5 joints, 1 skin, 1 camera, 1 light (.obj holds meshes only)"}},
        {"models/3ds/RotatingCube.3DS", "cube.obj", {"not written: the animation (.obj holds meshes only)"}},
        {"models/3ds/RotatingCube.3DS", "cube.dxf", {"not written: the animation (.dxf holds meshes only)"}},
    });
}

TEST(ZevconvertWrittenLeftOut, SkeletonFormatsNameWhatIsNoJointAndTheAsfTheMotion)
{
    const std::string others = "not written: 1 mesh, 1 skin, 1 camera, 1 light ";
    ExpectSaid({
        {"models/dae/skin_2_influence.dae", "skin.bvh", {others + "(.bvh holds one skeleton and its motion)"}},
        {"models/dae/skin_2_influence.dae", "skin.htr", {others + "(.htr holds one skeleton and its motion)"}},
        {"models/dae/skin_2_influence.dae", "skin.asf",
         {others + "(.asf holds one skeleton; its motion goes to an .amc file)"}},
        {"models/dae/skin_2_influence.dae", "skin.amc",
         {others + "(.amc holds the motion of one skeleton, the skeleton its .asf file)"}},
        {"models/bvh/walk1.bvh", "walk.asf",
         {"not written: the animation (.asf holds one skeleton; its motion goes to an .amc file)"}},
    });
}

TEST(ZevconvertWrittenLeftOut, FormatsOfOneTakeNameTheTakeWrittenAndTheOthers)
{
    const std::string mesh = "not written: 1 mesh, 1 skin ";
    const std::string takes = "wrote take \"bend\"; left out \"turn\"";
    ExpectSaid({
        {"models/dae/library_animation_clips.dae", "clips.bvh",
         {mesh + "(.bvh holds one skeleton and its motion)", takes}},
        {"models/dae/library_animation_clips.dae", "clips.htr",
         {mesh + "(.htr holds one skeleton and its motion)", takes}},
        {"models/dae/library_animation_clips.dae", "clips.amc",
         {mesh + "(.amc holds the motion of one skeleton, the skeleton its .asf file)", takes}},
    });
}

TEST(ZevconvertWrittenLeftOut, MarkerFormatsNameWhatIsNoMarkerAndWhatAoaAndMcdDrop)
{
    // The camera's target stands at exactly the origin in the first frame.
    ExpectSaid({
        {kLightsCameras, "scene.trc", {"not written: 1 mesh, 1 camera, 2 lights (.trc holds markers only)"}},
        {kLightsCameras, "scene.c3d", {"not written: 1 mesh, 1 camera, 2 lights (.c3d holds markers only)"}},
        {kLightsCameras, "scene.aoa",
         {"not written: 1 mesh, 1 camera, 2 lights, the marker names (.aoa holds unnamed markers from time 0 only)",
          "written as gaps: 1 position at exactly (0, 0, 0) (.aoa writes a gap as 0 0 0)"}},
        {kLightsCameras, "scene.mcd",
         {"not written: 1 mesh, 1 camera, 2 lights, the marker names (.mcd holds unnamed markers from time 0 only)",
          "written as gaps: 1 position at exactly (0, 0, 0) (.mcd writes a gap as 0 0 0)"}},
        // Its first row is at 0.01 s.
        {"models/trc/exampleFormat.trc", "example.aoa",
         {"not written: the marker names, the start time 0.01 s (.aoa holds unnamed markers from time 0 only)"}},
    });
}

TEST(ZevconvertWrittenLeftOut, AConversionThatKeepsEverythingSaysNothing)
{
    test_support::ScratchFolder scratch;
    for (const LeftOutCase& conversion : std::vector<LeftOutCase>{
             {"models/bvh/walk1.bvh", "walk.htr", {}},
             {"models/bvh/walk1.bvh", "walk.amc", {}},
             {"models/obj/cornell_box.obj", "box.obj", {}},
             {"converter/rock.zev", "rock_again.zev", {}},
             {"models/trc/exampleFormat.trc", "example.trc", {}},
             {kLightsCameras, "scene.zev", {}},
             {"models/dae/duck.dae", "duck_again.dae", {}},
         }) {
        SCOPED_TRACE(std::string(conversion.input) + " -> " + conversion.output);
        const ProgramRun run = ConvertInScratch(scratch, conversion);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(OutputLines(run, conversion.output), std::vector<std::string>()) << run.err;
    }
    // Files written by the project's writers, written again in their own format.
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"walk.htr", "walk2.htr"}, {"walk.amc", "walk2.amc"}, {"scene.zev", "scene2.zev"}}) {
        SCOPED_TRACE(from + " -> " + to);
        const ProgramRun run = program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY, from + " " + to);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
    }
    // An AOA file's own names and start are no loss when written again.
    ASSERT_EQ(program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY, "example.trc example.aoa").exitCode, 0);
    const ProgramRun again = program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY, "example.aoa again.mcd");
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.err, "");
}

} // namespace
