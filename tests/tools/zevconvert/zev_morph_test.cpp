// A morph of two targets read from COLLADA and written to every form of ZEV
// reads back with nothing said and the same morph: its target shapes and
// their weights. The newest form keeps the meshes the targets were read
// from too, under the shapes made of them; the forms that hold targets
// inside their base geometry say those meshes are not written.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/tools/program_run.h"

namespace zev_morph_test {
namespace {

using program_test::Lines;
using program_test::ProgramRun;

// A cube of the given size as a COLLADA geometry.
std::string Cube(const std::string& id, int size)
{
    // With x innermost, vertex i sits at (x, y, z) times size with i = x + 2y + 4z, so vertex 5 of
    // a cube of size 3 is (3, 0, 3). The eight points give the 24 floats that the array's count
    // announces, and the face list below relies on this order.
    std::string points;
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x)
                points += std::to_string(x * size) + " " + std::to_string(y * size) + " " + std::to_string(z * size) + " ";
    // Ids of the sources and vertices are built from the geometry's id, so several cubes can share
    // one document. The six quads are the same for every size, each wound counterclockwise seen
    // from outside. Cubes therefore differ in their points alone and match vertex for vertex, as a
    // morph's base and targets must.
    return "<geometry id=\"" + id + "\" name=\"" + id + "\"><mesh>\n<source id=\"" + id + "-p\"><float_array id=\"" + id +
           "-pa\" count=\"24\">" + points + "</float_array><technique_common><accessor source=\"#" + id +
           "-pa\" count=\"8\" stride=\"3\"><param name=\"X\" type=\"float\"/><param name=\"Y\" type=\"float\"/>"
           "<param name=\"Z\" type=\"float\"/></accessor></technique_common></source>\n<vertices id=\"" +
           id + "-v\"><input semantic=\"POSITION\" source=\"#" + id +
           "-p\"/></vertices>\n<polylist count=\"6\"><input semantic=\"VERTEX\" source=\"#" + id +
           "-v\" offset=\"0\"/><vcount>4 4 4 4 4 4</vcount><p>0 2 3 1 4 5 7 6 0 1 5 4 2 6 7 3 0 4 6 2 1 3 7 5</p>"
           "</polylist>\n</mesh></geometry>\n";
}

// Node "box" holds a morph of cube "cube" towards "cube1" and "cube2".
std::string MorphOfTwoTargets()
{
    // Targets and weights pair up by position: cube1 takes 0.25 and cube2 takes 0.5. Both weights
    // are exact in binary, so storing them as floats adds no rounding. Only the controller is
    // instanced in the scene; the target geometries are reached through the morph alone.
    return R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
<asset><created>2026-01-01T00:00:00Z</created><modified>2026-01-01T00:00:00Z</modified>
<unit name="meter" meter="1"/><up_axis>Y_UP</up_axis></asset>
<library_geometries>
)" + Cube("cube", 1) + Cube("cube1", 2) + Cube("cube2", 3) +
           R"(</library_geometries>
<library_controllers><controller id="morph" name="morph"><morph source="#cube" method="NORMALIZED">
<source id="morph-t"><IDREF_array id="morph-ta" count="2">cube1 cube2</IDREF_array>
<technique_common><accessor source="#morph-ta" count="2"><param name="MORPH_TARGET" type="IDREF"/></accessor></technique_common></source>
<source id="morph-w"><float_array id="morph-wa" count="2">0.25 0.5</float_array>
<technique_common><accessor source="#morph-wa" count="2"><param name="MORPH_WEIGHT" type="float"/></accessor></technique_common></source>
<targets><input semantic="MORPH_TARGET" source="#morph-t"/><input semantic="MORPH_WEIGHT" source="#morph-w"/></targets>
</morph></controller></library_controllers>
<library_visual_scenes><visual_scene id="vs" name="vs">
<node id="box" name="box"><instance_controller url="#morph"/></node>
</visual_scene></library_visual_scenes>
<scene><instance_visual_scene url="#vs"/></scene>
</COLLADA>
)";
}

// Compares whole lines, so "ZevMesh cube" is not satisfied by "ZevMesh cube1"; the checks for the
// base mesh and the target meshes depend on that.
bool Lists(const std::vector<std::string>& objects, const std::string& object)
{
    return std::find(objects.begin(), objects.end(), object) != objects.end();
}

TEST(ZevconvertZevMorph, AMorphWrittenToEveryZevFormReadsBackWithNothingSaid)
{
    // The first two rows name no file version and so take the converter's default; the flag says
    // whether the target meshes are expected in the file as well as the shapes.
    const struct {
        const char* options;
        bool keepsTargetMeshes;
    } forms[] = {
        {"--form binary", true},
        {"--form ascii", true},
        {"--file-version ZEV201100 --form binary", false},
        {"--file-version ZEV201000 --form binary", false},
        {"--file-version ZEV201000 --form ascii", false},
        {"--file-version ZEV200611 --form ascii", false},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.options);
        // A new folder for each form, so a morph.zev from the form before cannot be read in its
        // place.
        test_support::ScratchFolder scratch;
        program_test::WriteBytes(scratch / "morph_two_targets.dae", MorphOfTwoTargets());
        const ProgramRun run = program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY,
                                                        std::string(form.options) + " morph_two_targets.dae morph.zev");
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::vector<std::string> said = program_test::LinesSaidOf(run, "zevconvert", "morph.zev");
        const std::string leftOut = "not written: the meshes of 2 blend-shape targets";
        // Matches the start of a line only, so whatever follows the phrase is free to change.
        const bool saidLeftOut = std::any_of(said.begin(), said.end(), [&leftOut](const std::string& line) {
            return line.rfind(leftOut, 0) == 0;
        });
        // Checked both ways: the line must appear where the meshes are dropped and must be absent
        // where they are kept.
        EXPECT_EQ(saidLeftOut, !form.keepsTargetMeshes) << run.err;

        const ProgramRun read = program_test::RunProgram(scratch.Path(), ZEVIMPORT_BINARY, "morph.zev");
        ASSERT_EQ(read.exitCode, 0) << read.err;
        const std::vector<std::string> objects = Lines(read.out);
        // Stops here on empty output, since front() of an empty vector is undefined.
        ASSERT_FALSE(objects.empty());
        // Equality rather than a prefix: a reader's notes follow "imported" on this same line, so
        // any note would fail the test.
        EXPECT_EQ(objects.front(), "status 0 imported");
        for (const char* shape : {"ZevShape cube1", "ZevShape cube2", "ZevMesh cube"})
            EXPECT_TRUE(Lists(objects, shape)) << shape << "\n" << read.out;
        // Channels are counted by type, whatever their names: one for each target.
        EXPECT_EQ(std::count_if(objects.begin(), objects.end(),
                                [](const std::string& object) { return object.rfind("ZevBlendShapeChannel", 0) == 0; }),
                  2)
            << read.out;
        EXPECT_EQ(Lists(objects, "ZevMesh cube1"), form.keepsTargetMeshes) << read.out;

        // The same morph: written again as COLLADA, its two weights.
        const ProgramRun back = program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY, "morph.zev back.dae");
        ASSERT_EQ(back.exitCode, 0) << back.err;
        const std::string document = test_support::ReadFileBytes(scratch / "back.dae");
        // The closing quote makes the match end where the id ends, leaving the search inside the
        // array's opening tag.
        const size_t weights = document.find("morph-weights-array\"");
        ASSERT_NE(weights, std::string::npos);
        const size_t end = document.find("</float_array>", weights);
        ASSERT_NE(end, std::string::npos);
        // Takes the text between the end of the opening tag and the closing tag: +1 steps over the
        // '>' and -1 takes it off the length.
        const std::string values = document.substr(document.find('>', weights) + 1, end - document.find('>', weights) - 1);
        // Six decimals is how the weights are expected in the written COLLADA; looking for them as
        // one string also fixes their order, cube1's before cube2's.
        EXPECT_NE(values.find("0.250000 0.500000"), std::string::npos) << values;
    }
}

} // namespace
} // namespace zev_morph_test
