// What an output format cannot hold is said once on standard error after
// the write, and the conversion still exits 0: the objects of each kind
// left out, the animation of a format without motion, the takes beside the
// one written, the name of the take written where the format's reader
// names it otherwise, what AOA and MCD files drop of their markers, the materials
// no polygon uses, material names, textures, normals, UVs, vertex colours
// and smoothing groups a geometry format drops, and the
// smoothing groups an old ZEV 6 version keeps only as edges. A
// conversion that keeps everything says nothing of its output.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/tools/program_run.h"
#include "tests/support/written_collada_check.h"

namespace {

using program_test::Lines;
using program_test::ProgramRun;
using program_test::WriteBytes;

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
        if (std::filesystem::path(conversion.output).extension() == ".dae") {
            EXPECT_EQ(test_support::WrittenColladaProblems(scratch / conversion.output), "");
        }
        EXPECT_EQ(OutputLines(run, conversion.output), conversion.said) << run.err;
    }
}

TEST(ZevconvertWrittenLeftOut, GeometryFormatsNameEveryOtherKindAndTheAnimation)
{
    ExpectSaid({
        {kLightsCameras, "scene.obj",
         {"not written: 1 camera, 2 lights, 2 targets, the animation (.obj holds meshes only)"}},
        {kLightsCameras, "scene.dxf",
         {"not written: 1 camera, 2 lights, 2 targets, the UVs of 1 mesh, the animation (.dxf holds meshes only)"}},
        {"models/dae/duck.dae", "duck.obj", {"not written: 1 camera, 1 light, the scene information (.obj holds meshes only)"}},
        {"models/dae/skin_2_influence.dae", "skin.obj",
         {"not written: 5 joints, 1 skin, 1 camera, 1 light, the scene information (.obj holds meshes only)"}},
        {"models/3ds/RotatingCube.3DS", "cube.obj", {"not written: the animation (.obj holds meshes only)"}},
        // The cube's normals are those its shape gives: a reader computes them again.
        {"models/3ds/RotatingCube.3DS", "cube.dxf",
         {"not written: the UVs of 1 mesh, the animation (.dxf holds meshes only)"}},
    });
}

TEST(ZevconvertWrittenLeftOut, SkeletonFormatsNameWhatIsNoJointAndTheAsfTheMotion)
{
    // A COLLADA document's author and tools are its scene information.
    const std::string others = "not written: 1 mesh, 1 skin, 1 camera, 1 light, the scene information ";
    ExpectSaid({
        {"models/dae/skin_2_influence.dae", "skin.bvh", {others + "(.bvh holds one skeleton and its motion)"}},
        {"models/dae/skin_2_influence.dae", "skin.htr", {others + "(.htr holds one skeleton and its motion)"}},
        // An ASF skeleton's first segment is "root" whatever its joint was called.
        {"models/dae/skin_2_influence.dae", "skin.asf",
         {others + "(.asf holds one skeleton; its motion goes to an .amc file)",
          "renamed 1 joint: \"joint1\" as \"root\""}},
        {"models/dae/skin_2_influence.dae", "skin.amc",
         {others + "(.amc holds the motion of one skeleton, the skeleton its .asf file)",
          "renamed 1 joint: \"joint1\" as \"root\""}},
        {"models/bvh/walk1.bvh", "walk.asf",
         {"not written: the animation (.asf holds one skeleton; its motion goes to an .amc file)",
          "renamed 1 joint: \"Root\" as \"root\""}},
    });
}

TEST(ZevconvertWrittenLeftOut, FormatsOfOneTakeNameTheTakeWrittenAndTheOthers)
{
    // Read back, the take is named after the file.
    const std::string mesh = "not written: 1 mesh, 1 skin, the take's name \"bend\", the scene information ";
    const std::string takes = "wrote take \"bend\"; left out \"turn\"";
    ExpectSaid({
        {"models/dae/library_animation_clips.dae", "clips.bvh",
         {mesh + "(.bvh holds one skeleton and its motion)", takes}},
        {"models/dae/library_animation_clips.dae", "clips.htr",
         {mesh + "(.htr holds one skeleton and its motion)", takes}},
        {"models/dae/library_animation_clips.dae", "clips.amc",
         {mesh + "(.amc holds the motion of one skeleton, the skeleton its .asf file)", takes,
          "renamed 1 joint: \"Bone\" as \"root\""}},
    });
}

TEST(ZevconvertWrittenLeftOut, MarkerFormatsNameWhatIsNoMarkerAndWhatAoaAndMcdDrop)
{
    // The camera's target stands at exactly the origin in the first frame.
    // The 3DS reader's take is "Take 001"; read back, a take is named after
    // its file.
    const std::string others = "not written: 1 mesh, 1 camera, 2 lights, ";
    ExpectSaid({
        {kLightsCameras, "scene.trc", {others + "the take's name \"Take 001\" (.trc holds markers only)"}},
        {kLightsCameras, "scene.c3d", {others + "the take's name \"Take 001\" (.c3d holds markers only)"}},
        {kLightsCameras, "scene.aoa",
         {others + "the marker names, the take's name \"Take 001\" (.aoa holds unnamed markers from time 0 only)",
          "written as gaps: 1 position at exactly (0, 0, 0) (.aoa writes a gap as 0 0 0)"}},
        {kLightsCameras, "scene.mcd",
         {others + "the marker names, the take's name \"Take 001\" (.mcd holds unnamed markers from time 0 only)",
          "written as gaps: 1 position at exactly (0, 0, 0) (.mcd writes a gap as 0 0 0)"}},
        // Its first row is at 0.01 s.
        {"models/trc/exampleFormat.trc", "exampleFormat.aoa",
         {"not written: the marker names, the start time 0.01 s (.aoa holds unnamed markers from time 0 only)"}},
    });
}

// A square of two triangles, one "red" with a picture, one "blue".
constexpr char kTwoMaterials[] = "mtllib two.mtl\n"
                                 "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                                 "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\n"
                                 "usemtl red\nf 1/1 2/2 3/3\n"
                                 "usemtl blue\nf 1/1 3/3 4/4\n";
constexpr char kTwoMaterialsLibrary[] = "newmtl red\nKd 1 0 0\nmap_Kd red.jpg\n\nnewmtl blue\nKd 0 0 1\n";
constexpr char kOnePlainMaterial[] = "mtllib grey.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl grey\nf 1 2 3\n";
constexpr char kOnePlainMaterialLibrary[] = "newmtl grey\nKd 0.5 0.5 0.5\n";
// The reader gives a mesh without material a stand-in named after it.
constexpr char kNoMaterial[] = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

// The lines of the scene zevimport reads from the file that start so, whole.
std::vector<std::string> WholeSceneLines(const test_support::ScratchFolder& scratch, const std::string& file,
                                         const std::string& start)
{
    const ProgramRun run = program_test::RunProgram(scratch.Path(), ZEVIMPORT_BINARY, "--dump " + file);
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::vector<std::string> lines;
    for (const std::string& line : Lines(run.out)) {
        if (line.rfind(start, 0) == 0)
            lines.push_back(line);
    }
    return lines;
}

// The same lines up to their class.
std::vector<std::string> SceneLines(const test_support::ScratchFolder& scratch, const std::string& file,
                                    const std::string& start)
{
    std::vector<std::string> lines = WholeSceneLines(scratch, file, start);
    for (std::string& line : lines)
        line = line.substr(0, line.find(" class "));
    return lines;
}

// A conversion of files already in the scratch folder.
struct ScratchCase {
    std::string input;
    std::string output;
    std::vector<std::string> said;
    std::string options = "";
};

void ExpectSaidInScratch(const test_support::ScratchFolder& scratch, const std::vector<ScratchCase>& cases)
{
    for (const ScratchCase& conversion : cases) {
        SCOPED_TRACE(conversion.input + " -> " + conversion.output);
        const ProgramRun run = program_test::RunProgram(
            scratch.Path(), ZEVCONVERT_BINARY, conversion.options + " " + conversion.input + " " + conversion.output);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        if (std::filesystem::path(conversion.output).extension() == ".dae") {
            EXPECT_EQ(test_support::WrittenColladaProblems(scratch / conversion.output), "");
        }
        EXPECT_EQ(OutputLines(run, conversion.output), conversion.said) << run.err;
    }
}

TEST(ZevconvertWrittenLeftOut, DrawingsNameTheMaterialNamesAndTexturesTheyDrop)
{
    test_support::ScratchFolder scratch;
    WriteBytes(scratch / "two.obj", kTwoMaterials);
    WriteBytes(scratch / "two.mtl", kTwoMaterialsLibrary);
    std::filesystem::copy_file(kTestData / "models/obj/SpiderTex.jpg", scratch / "red.jpg");
    WriteBytes(scratch / "grey.obj", kOnePlainMaterial);
    WriteBytes(scratch / "grey.mtl", kOnePlainMaterialLibrary);
    WriteBytes(scratch / "bare.obj", kNoMaterial);
    const std::string drawing = " (.dxf holds meshes only)";
    ExpectSaidInScratch(scratch, {
                                     {"two.obj", "two.dxf",
                                      {"not written: 2 material names, 1 texture, the UVs of 1 mesh" + drawing}},
                                     {"grey.obj", "grey.dxf", {"not written: 1 material name" + drawing}},
                                     {"bare.obj", "bare.dxf", {}},
                                     {"two.obj", "two_again.obj", {}},
                                     // The names a drawing's materials have come back as they were.
                                     {"two.dxf", "two_again.dxf", {}},
                                 });

    // What the line says is what the drawing lacks: the colours come back
    // under the reader's names, the picture not at all.
    EXPECT_EQ(SceneLines(scratch, "two.obj", "material "),
              (std::vector<std::string>{"material \"red\"", "material \"blue\""}));
    EXPECT_EQ(SceneLines(scratch, "two.obj", "texture \"red\""), std::vector<std::string>{"texture \"red\""});
    EXPECT_EQ(SceneLines(scratch, "two.dxf", "material "),
              (std::vector<std::string>{"material \"Material0\"", "material \"Material1\""}));
    EXPECT_EQ(SceneLines(scratch, "two.dxf", "texture "), std::vector<std::string>());
    EXPECT_EQ(SceneLines(scratch, "two_again.obj", "material "), SceneLines(scratch, "two.obj", "material "));
    EXPECT_EQ(SceneLines(scratch, "two_again.obj", "texture \"red\""), std::vector<std::string>{"texture \"red\""});
}

TEST(ZevconvertWrittenLeftOut, GeometryFormatsNameTheSmoothingGroupsTheyDrop)
{
    // spider.obj sets a smoothing group on every one of its 19 meshes; its
    // library names 4 pictures for the 4 materials its meshes use.
    test_support::ScratchFolder scratch;
    for (const char* file : {"spider.obj", "spider.mtl", "SpiderTex.jpg", "drkwood2.jpg", "engineflare1.jpg",
                             "wal67ar_small.jpg", "wal69ar_small.jpg"})
        std::filesystem::copy_file(kTestData / "models/obj" / file, scratch / file);
    ExpectSaidInScratch(scratch,
                        {
                            {"spider.obj", "spider_again.obj",
                             {"not written: the smoothing groups of 19 meshes (.obj holds meshes only)"}},
                            {"spider.obj", "spider.dxf",
                             {"not written: 4 material names, 4 textures, the normals of 19 meshes, the UVs of 19 "
                              "meshes, the smoothing groups of 19 meshes (.dxf holds meshes only)"}},
                            // The oldest ZEV 6 versions hold soft and hard edges instead.
                            {"spider.obj",
                             "spider_2006.zev",
                             {"not written: the smoothing groups of 19 meshes (.zev holds smoothing by edge only in "
                              "version ZEV200611)"},
                             "--file-version ZEV200611"},
                            {"spider.obj", "spider.dae",
                             {"not written: the smoothing groups of 19 meshes (.dae holds normals, not smoothing "
                              "groups)"}},
                            {"spider.obj", "spider_2010.zev", {}, "--file-version ZEV201000"},
                            {"spider.obj", "spider.zev", {}},
                        });
    const std::string smoothing = "    layer 0 element 8 ";
    const std::string byPolygon = smoothing + "mapping 3 ";
    const std::string byEdge = smoothing + "mapping 4 ";
    EXPECT_EQ(SceneLines(scratch, "spider.obj", byPolygon).size(), 19u);
    EXPECT_EQ(SceneLines(scratch, "spider_again.obj", smoothing), std::vector<std::string>());
    EXPECT_EQ(SceneLines(scratch, "spider.dxf", smoothing), std::vector<std::string>());
    for (const char* normalsOrUVs : {"    layer 0 element 1 ", "    layer 0 element 6 "}) {
        EXPECT_EQ(SceneLines(scratch, "spider.obj", normalsOrUVs).size(), 19u);
        EXPECT_EQ(SceneLines(scratch, "spider_again.obj", normalsOrUVs).size(), 19u);
        EXPECT_EQ(SceneLines(scratch, "spider.dxf", normalsOrUVs), std::vector<std::string>());
    }
    EXPECT_EQ(SceneLines(scratch, "spider.dae", smoothing), std::vector<std::string>());
    EXPECT_EQ(SceneLines(scratch, "spider_2006.zev", byPolygon), std::vector<std::string>());
    EXPECT_EQ(SceneLines(scratch, "spider_2006.zev", byEdge).size(), 19u);
    EXPECT_EQ(SceneLines(scratch, "spider_2010.zev", smoothing), SceneLines(scratch, "spider.obj", smoothing));
    EXPECT_EQ(SceneLines(scratch, "spider.zev", smoothing), SceneLines(scratch, "spider.obj", smoothing));
    // The written OBJ file keeps the materials and pictures: nothing more is said of them.
    EXPECT_EQ(SceneLines(scratch, "spider_again.obj", "texture ").size(), 4u);
}

// A triangle whose normals lean away from its face, with a picture's
// coordinates: neither is anything a reader computes from the shape.
constexpr char kOwnNormals[] = "v 0 0 0\nv 1 0 0\nv 0 1 0\n"
                               "vt 0 0\nvt 1 0\nvt 0 1\n"
                               "vn 0 0 1\nvn 0.6 0 0.8\nvn 0 0.6 0.8\n"
                               "f 1/1/1 2/2/2 3/3/3\n";
// A square whose normals are its face's own: a reader computes them again.
constexpr char kFaceNormals[] = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//1\nf 1//1 3//1 4//1\n";

// The layer element lines of the file's scene ("    layer 0 element 1 ..."),
// up to their counts, for elements of the type ("element 6 ", "element 14 uv").
std::vector<std::string> ElementLines(const test_support::ScratchFolder& scratch, const std::string& file,
                                      const std::string& type)
{
    std::vector<std::string> found;
    for (const std::string& line : WholeSceneLines(scratch, file, "    layer ")) {
        if (line.find(" " + type) != std::string::npos)
            found.push_back(line.substr(0, line.find(" direct ")));
    }
    return found;
}

TEST(ZevconvertWrittenLeftOut, DrawingsNameTheNormalsUVsAndVertexColoursTheyDrop)
{
    test_support::ScratchFolder scratch;
    WriteBytes(scratch / "own.obj", kOwnNormals);
    WriteBytes(scratch / "face.obj", kFaceNormals);
    // Its cube has normals by corner, a picture's coordinates and vertex colours.
    std::filesystem::copy_file(kTestData / "models/dae/library_animation_clips.dae", scratch / "clips.dae");
    const std::string drawing = " (.dxf holds meshes only)";
    ExpectSaidInScratch(scratch, {
                                     {"own.obj", "own.dxf", {"not written: the normals of 1 mesh, the UVs of 1 mesh" + drawing}},
                                     {"own.obj", "own_again.obj", {}},
                                     {"face.obj", "face.dxf", {}},
                                     {"clips.dae", "clips.dxf",
                                      {"not written: 5 joints, 1 skin, 1 material name, the normals of 1 mesh, the UVs "
                                       "of 1 mesh, the vertex colours of 1 mesh, the animation, the scene information" + drawing}},
                                 });
    // What the drawings lack, and what the OBJ file keeps.
    for (const char* type : {"element 1 ", "element 6 ", "element 7 "}) {
        SCOPED_TRACE(type);
        EXPECT_EQ(ElementLines(scratch, "own.dxf", type), std::vector<std::string>());
        EXPECT_EQ(ElementLines(scratch, "clips.dxf", type), std::vector<std::string>());
        EXPECT_EQ(ElementLines(scratch, "clips.dae", type).size(), 1u);
    }
    EXPECT_EQ(ElementLines(scratch, "own_again.obj", "element 1 "), ElementLines(scratch, "own.obj", "element 1 "));
    EXPECT_EQ(ElementLines(scratch, "own_again.obj", "element 6 "), ElementLines(scratch, "own.obj", "element 6 "));
    EXPECT_EQ(ElementLines(scratch, "own.obj", "element 6 ").size(), 1u);
}

// A triangle bound to "red" and "blue" that uses "red" only, and one with
// a second set of coordinates.
constexpr char kColladaHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                "<COLLADA xmlns=\"http://www.collada.org/2005/11/COLLADASchema\" version=\"1.4.1\">\n";
constexpr char kTrianglePositions[] =
    "<source id=\"p\"><float_array id=\"pa\" count=\"9\">0 0 0 1 0 0 0 1 0</float_array><technique_common>"
    "<accessor source=\"#pa\" count=\"3\" stride=\"3\"><param name=\"X\" type=\"float\"/><param name=\"Y\" "
    "type=\"float\"/><param name=\"Z\" type=\"float\"/></accessor></technique_common></source>\n"
    "<vertices id=\"v\"><input semantic=\"POSITION\" source=\"#p\"/></vertices>\n";
constexpr char kColladaTail[] = "<scene><instance_visual_scene url=\"#scene\"/></scene>\n</COLLADA>\n";

std::string ColladaEffect(const std::string& name, const std::string& colour)
{
    return "<effect id=\"" + name + "-fx\"><profile_COMMON><technique sid=\"common\"><lambert><diffuse><color>" +
           colour + " 1</color></diffuse></lambert></technique></profile_COMMON></effect>\n";
}

std::string ColladaUV(const std::string& id, const std::string& values)
{
    return "<source id=\"" + id + "\"><float_array id=\"" + id + "a\" count=\"6\">" + values +
           "</float_array><technique_common><accessor source=\"#" + id +
           "a\" count=\"3\" stride=\"2\"><param name=\"S\" type=\"float\"/><param name=\"T\" "
           "type=\"float\"/></accessor></technique_common></source>\n";
}

std::string TwoBoundOneUsed()
{
    return std::string(kColladaHead) + "<library_effects>" + ColladaEffect("red", "1 0 0") +
           ColladaEffect("blue", "0 0 1") +
           "</library_effects>\n<library_materials><material id=\"red\" name=\"red\"><instance_effect "
           "url=\"#red-fx\"/></material><material id=\"blue\" name=\"blue\"><instance_effect "
           "url=\"#blue-fx\"/></material></library_materials>\n"
           "<library_geometries><geometry id=\"tri\"><mesh>\n" +
           kTrianglePositions +
           "<triangles count=\"1\" material=\"red-symbol\"><input offset=\"0\" semantic=\"VERTEX\" "
           "source=\"#v\"/><p>0 1 2</p></triangles>\n</mesh></geometry></library_geometries>\n"
           "<library_visual_scenes><visual_scene id=\"scene\"><node id=\"tri-node\" name=\"tri\"><instance_geometry "
           "url=\"#tri\"><bind_material><technique_common><instance_material symbol=\"red-symbol\" "
           "target=\"#red\"/><instance_material symbol=\"blue-symbol\" target=\"#blue\"/></technique_common>"
           "</bind_material></instance_geometry></node></visual_scene></library_visual_scenes>\n" +
           kColladaTail;
}

std::string TwoUVSets()
{
    return std::string(kColladaHead) + "<library_geometries><geometry id=\"tri\"><mesh>\n" + kTrianglePositions +
           ColladaUV("uv0", "0 0 1 0 0 1") + ColladaUV("uv1", "0.5 0.5 0.75 0.5 0.5 0.75") +
           "<triangles count=\"1\"><input offset=\"0\" semantic=\"VERTEX\" source=\"#v\"/><input offset=\"1\" "
           "semantic=\"TEXCOORD\" source=\"#uv0\" set=\"0\"/><input offset=\"2\" semantic=\"TEXCOORD\" "
           "source=\"#uv1\" set=\"1\"/><p>0 0 0 1 1 1 2 2 2</p></triangles>\n</mesh></geometry></library_geometries>\n"
           "<library_visual_scenes><visual_scene id=\"scene\"><node id=\"tri-node\" name=\"tri\"><instance_geometry "
           "url=\"#tri\"/></node></visual_scene></library_visual_scenes>\n" +
           kColladaTail;
}

TEST(ZevconvertWrittenLeftOut, GeometryFormatsWriteTheMaterialInForceAndNameThoseNoPolygonUses)
{
    test_support::ScratchFolder scratch;
    WriteBytes(scratch / "bound.dae", TwoBoundOneUsed());
    ExpectSaidInScratch(scratch,
                        {
                            {"bound.dae", "bound.obj", {"not written: 1 material no polygon uses (.obj holds meshes only)"}},
                            {"bound.dae", "bound.dxf",
                             {"not written: 1 material no polygon uses, 1 material name (.dxf holds meshes only)"}},
                            {"bound.dae", "bound_again.dae", {}},
                        });
    const std::vector<std::string> both{"    material 0 \"red\"", "    material 1 \"blue\""};
    EXPECT_EQ(SceneLines(scratch, "bound.dae", "    material "), both);
    EXPECT_EQ(SceneLines(scratch, "bound_again.dae", "    material "), both);
    // The triangle stays red; blue is gone.
    EXPECT_EQ(SceneLines(scratch, "bound.obj", "    material "), std::vector<std::string>{"    material 0 \"red\""});
    EXPECT_EQ(SceneLines(scratch, "bound.obj", "material \""), std::vector<std::string>{"material \"red\""});
    const std::vector<std::string> drawn = WholeSceneLines(scratch, "bound.dxf", "material \"");
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_NE(drawn[0].find(" Kd 1 0 0 "), std::string::npos) << drawn[0];
}

TEST(ZevconvertWrittenLeftOut, ObjNamesTheUVSetsBesideItsOneAndTheVertexColours)
{
    test_support::ScratchFolder scratch;
    WriteBytes(scratch / "two_uv.dae", TwoUVSets());
    std::filesystem::copy_file(kTestData / "models/dae/library_animation_clips.dae", scratch / "clips.dae");
    ExpectSaidInScratch(scratch, {
                                     {"two_uv.dae", "two_uv.obj",
                                      {"not written: the extra UV sets of 1 mesh (.obj holds meshes only)"}},
                                     {"two_uv.dae", "two_uv.dxf",
                                      {"not written: the UVs of 1 mesh (.dxf holds meshes only)"}},
                                     {"two_uv.dae", "two_uv_again.dae", {}},
                                     {"clips.dae", "clips.obj",
                                      {"not written: 5 joints, 1 skin, the vertex colours of 1 mesh, the animation, "
                                       "the scene information (.obj holds meshes only)"}},
                                 });
    const std::vector<std::string> first{"    layer 0 element 14 uv mapping 2 reference 2"};
    const std::vector<std::string> second{"    layer 1 element 14 uv mapping 2 reference 2"};
    EXPECT_EQ(ElementLines(scratch, "two_uv.dae", "element 14 uv"),
              (std::vector<std::string>{first[0], second[0]}));
    EXPECT_EQ(ElementLines(scratch, "two_uv_again.dae", "element 14 uv"), ElementLines(scratch, "two_uv.dae", "element 14 uv"));
    EXPECT_EQ(ElementLines(scratch, "two_uv.obj", "element 14 uv"), first);
    EXPECT_EQ(ElementLines(scratch, "two_uv.dxf", "element 14 uv"), std::vector<std::string>());
    EXPECT_EQ(ElementLines(scratch, "clips.obj", "element 7 "), std::vector<std::string>());
    EXPECT_EQ(ElementLines(scratch, "clips.obj", "element 6 ").size(), 1u);
}

// A cubic B-spline surface of 4 by 4 control points.
std::string BSplineSurfaceObj()
{
    std::string text;
    for (int i = 0; i < 16; ++i)
        text += "v " + std::to_string(i % 4) + " " + std::to_string(i / 4) + " 0\n";
    text += "g patch\ncstype bspline\ndeg 3 3\nsurf 0 1 0 1";
    for (int i = 1; i <= 16; ++i)
        text += " " + std::to_string(i);
    return text + "\nparm u 0 0 0 0 1 1 1 1\nparm v 0 0 0 0 1 1 1 1\nend\n";
}

TEST(ZevconvertWrittenLeftOut, GeometryFormatsSayTheSurfacesTheyWriteAsTriangles)
{
    test_support::ScratchFolder scratch;
    WriteBytes(scratch / "surface.obj", BSplineSurfaceObj());
    // The reader's node named after the file holds the groups, and the
    // surface, outside any, goes under the scene's root: it is left bare.
    ExpectSaidInScratch(scratch, {
                                     {"surface.obj", "surface_again.obj",
                                      {"not written: 1 node without a mesh (.obj holds meshes only)",
                                       "written as triangles: 1 surface (.obj holds meshes only)"}},
                                     {"surface.obj", "surface.dxf",
                                      {"not written: 1 node without a mesh, the UVs of 1 mesh (.dxf holds meshes only)",
                                       "written as triangles: 1 surface (.dxf holds meshes only)"}},
                                     {"surface.obj", "surface.zev", {}},
                                 });
    EXPECT_EQ(SceneLines(scratch, "surface_again.obj", "node 2 \"patch\" attribute 4").size(), 1u);
}

// The motion formats' readers name a file's take after the file: a take
// of another name has its name said not written, one of the file's name
// says nothing (a real file written again under its own name).
TEST(ZevconvertWrittenLeftOut, MotionFormatsNameTheTakeTheirReaderNamesOtherwise)
{
    test_support::ScratchFolder scratch;
    std::filesystem::create_directory(scratch / "again");
    for (const LeftOutCase& conversion : std::vector<LeftOutCase>{
             {"models/bvh/walk1.bvh", "walk.bvh",
              {"not written: the take's name \"walk1\" (.bvh holds one skeleton and its motion)"}},
             {"models/bvh/walk1.bvh", "again/walk1.bvh", {}},
             {"models/bvh/walk1.bvh", "walk1.htr", {}},
             {"models/trc/exampleFormat.trc", "example.c3d",
              {"not written: the take's name \"exampleFormat\" (.c3d holds markers only)"}},
             {"models/trc/exampleFormat.trc", "again/exampleFormat.trc", {}},
             // A take of the file's name read from a COLLADA clip.
             {"models/dae/library_animation_clips.dae", "bend.htr",
              {"not written: 1 mesh, 1 skin, the scene information (.htr holds one skeleton and its motion)",
               "wrote take \"bend\"; left out \"turn\""}},
         }) {
        SCOPED_TRACE(std::string(conversion.input) + " -> " + conversion.output);
        const ProgramRun run = ConvertInScratch(scratch, conversion);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(OutputLines(run, conversion.output), conversion.said) << run.err;
    }
    // A file the writer made, written again under another name and its own.
    ExpectSaidInScratch(scratch,
                        {{"walk1.htr", "walk.htr",
                          {"not written: the take's name \"walk1\" (.htr holds one skeleton and its motion)"}},
                         {"walk1.htr", "again/walk1.htr", {}}});
}

// An OBJ object without faces reads as a node without a mesh, which a file
// of meshes has no place for: each is said, counted. A node placing a
// written mesh (the reader's node over the file's objects) is no loss.
TEST(ZevconvertWrittenLeftOut, GeometryFormatsNameTheNodesWithoutAMeshTheyLeaveOut)
{
    test_support::ScratchFolder scratch;
    WriteBytes(scratch / "objects.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\no empty\no tri\nf 1 2 3\no hollow\n");
    std::filesystem::copy_file(kTestData / "models/obj/cornell_box.obj", scratch / "cornell_box.obj");
    std::filesystem::copy_file(kTestData / "models/obj/cornell_box.mtl", scratch / "cornell_box.mtl");
    ExpectSaidInScratch(scratch, {
                                     {"objects.obj", "objects_again.obj",
                                      {"not written: 2 nodes without a mesh (.obj holds meshes only)"}},
                                     {"objects.obj", "objects.dxf",
                                      {"not written: 2 nodes without a mesh (.dxf holds meshes only)"}},
                                     {"objects.obj", "objects.zev", {}},
                                     // Its front wall's one face is a comment.
                                     {"cornell_box.obj", "box.obj",
                                      {"not written: 1 node without a mesh (.obj holds meshes only)"}},
                                     {"cornell_box.obj", "box.dxf",
                                      {"not written: 1 node without a mesh, 4 material names (.dxf holds meshes "
                                       "only)"}},
                                 });
    EXPECT_EQ(SceneLines(scratch, "objects.zev", "node ").size(), SceneLines(scratch, "objects.obj", "node ").size());
}

// Beside the names a format cannot hold as they are, said as renamed.
TEST(ZevconvertWrittenLeftOut, AConversionThatKeepsEverythingSaysNothing)
{
    test_support::ScratchFolder scratch;
    std::filesystem::create_directory(scratch / "again");
    for (const LeftOutCase& conversion : std::vector<LeftOutCase>{
             // The motion formats under the file's name, the take's their readers give.
             {"models/bvh/walk1.bvh", "walk1.htr", {}},
             {"models/bvh/walk1.bvh", "walk1.amc", {"renamed 1 joint: \"Root\" as \"root\""}},
             {"converter/rock.zev", "rock_again.zev", {}},
             {"models/trc/exampleFormat.trc", "again/exampleFormat.trc", {}},
             {kLightsCameras, "scene.zev", {}},
             {"models/dae/duck.dae", "duck_again.dae", {}},
             // Normals, UVs, vertex colours and materials each held.
             {"models/dae/library_animation_clips.dae", "clips_again.dae", {}},
             // A group name holds no dot.
             {"models/3ds/cube_with_materials.3ds", "cube.obj", {"renamed 1 node: \"cube.01\" as \"cube_01\""}},
             {"models/dxf/lineTest.dxf", "line.dxf", {}},
         }) {
        SCOPED_TRACE(std::string(conversion.input) + " -> " + conversion.output);
        const ProgramRun run = ConvertInScratch(scratch, conversion);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(OutputLines(run, conversion.output), conversion.said) << run.err;
    }
    // Files written by the project's writers, written again in their own format.
    for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
             {"walk1.htr", "again/walk1.htr"}, {"walk1.amc", "again/walk1.amc"}, {"scene.zev", "scene2.zev"}}) {
        SCOPED_TRACE(from + " -> " + to);
        const ProgramRun run = program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY, from + " " + to);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
    }
    // An AOA file's own names and start are no loss when written again.
    ASSERT_EQ(
        program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY, "again/exampleFormat.trc exampleFormat.aoa").exitCode,
        0);
    const ProgramRun again =
        program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY, "exampleFormat.aoa again/exampleFormat.mcd");
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.err, "");
}

} // namespace
