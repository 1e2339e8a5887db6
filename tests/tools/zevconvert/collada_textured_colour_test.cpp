// A material that shows a picture keeps its diffuse colour through COLLADA:
// the effect's channel holds the texture, the colour under it stands in the
// texture's extra, and the reader takes it back (the real files' textured
// 3DS and OBJ materials, and an OBJ library's "Kd 1 0 0" under "map_Kd").

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "tests/tools/program_run.h"
#include "tests/tools/zevconvert/peer_programs.h"

namespace {

namespace fs = std::filesystem;
using program_test::ProgramRun;

// Each material of the file's dump: its diffuse colour and factor ("Kd").
std::map<std::string, std::string> DiffuseColours(const fs::path& folder, const fs::path& file)
{
    std::map<std::string, std::string> colours;
    const ProgramRun run = program_test::RunProgram(folder, ZEVIMPORT_BINARY, "--dump " + program_test::Quoted(file));
    for (const std::string& line : program_test::Lines(run.out)) {
        const std::size_t kd = line.find(" Kd ");
        if (line.rfind("material ", 0) != 0 || kd == std::string::npos)
            continue;
        colours[peer_programs::QuotedTexts(line)[0]] = line.substr(kd + 4, line.find(" Tc ") - kd - 4);
    }
    return colours;
}

TEST(ZevconvertColladaTexturedColour, ATexturedMaterialKeepsItsDiffuseColour)
{
    test_support::ScratchFolder scratch;
    program_test::WriteBytes(scratch / "red.obj", "mtllib red.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nvt 0 0\nvt 1 0\nvt 1 1\n"
                                                  "usemtl red\nf 1/1 2/2 3/3\n");
    program_test::WriteBytes(scratch / "red.mtl", "newmtl red\nKd 1 0 0\nmap_Kd pic.png\n");
    program_test::WriteBytes(scratch / "pic.png", "picture");
    const fs::path models = peer_programs::kRealModels;
    for (const fs::path& source : {scratch / "red.obj", models / "3ds/cube_hierarchy.3ds",
                                   models / "3ds/cube_with_materials.3ds", models / "3ds/test1.3ds",
                                   models / "3ds/RotatingCube.3DS", models / "obj/spider.obj"}) {
        SCOPED_TRACE(source.filename().string());
        const ProgramRun run = program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY,
                                                        program_test::Quoted(source) + " out.dae");
        ASSERT_EQ(run.exitCode, 0) << run.err;
        const std::map<std::string, std::string> given = DiffuseColours(scratch.Path(), source);
        ASSERT_FALSE(given.empty());
        EXPECT_EQ(DiffuseColours(scratch.Path(), scratch / "out.dae"), given);
    }
    EXPECT_EQ(DiffuseColours(scratch.Path(), scratch / "red.obj").at("red"), "1 0 0 1");
}

}  // namespace
