// Names through COLLADA: a node, its mesh, a material and a texture named
// alike, for names with markup characters, quotes, blanks, other scripts,
// control bytes and bytes that are no UTF-8, 10,000 characters, names whose
// ids would meet once encoded, names that look like the writer's own
// escapes and no name at all: each reads back as it was given, from a
// document valid against the schema that its own reader reads with no note.
// Ids stay ids (encoded where a name cannot be one); a name that needs no
// id of its own takes none.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "tests/tools/program_run.h"
#include "tests/tools/scene_files.h"
#include "tests/tools/zevconvert/peer_programs.h"
#include "tests/tools/zevconvert/textured_square.h"

namespace {

namespace fs = std::filesystem;
using program_test::ProgramRun;

// A node of one square named `name`, its mesh, material and texture too.
void AddNamedSquare(ZevScene& scene, const std::string& name, const fs::path& picture)
{
    program_test::AddTexturedSquare(scene, {name, name, name, name, picture.string()});
}

// The names of the scene's nodes (below the root), their meshes and
// materials, and its textures, sorted.
struct SceneNames {
    std::vector<std::string> nodes, meshes, materials, textures;
    bool operator==(const SceneNames&) const = default;
};

void PrintTo(const SceneNames& names, std::ostream* out)
{
    for (const auto* list : {&names.nodes, &names.meshes, &names.materials, &names.textures})
        *out << ::testing::PrintToString(*list) << "\n";
}

SceneNames NamesOf(const fs::path& file)
{
    SceneNames names;
    const program_test::ImportedScene imported(file);
    ZevScene* scene = imported.Get();
    if (!scene)
        return names;
    for (int i = 0; i < scene->GetRootNode()->GetChildCount(); ++i) {
        ZevNode* node = scene->GetRootNode()->GetChild(i);
        names.nodes.push_back(node->GetName());
        names.meshes.push_back(node->GetMesh() ? node->GetMesh()->GetName() : "(no mesh)");
        names.materials.push_back(node->GetMaterialCount() == 1 ? node->GetMaterial(0)->GetName() : "(no material)");
    }
    for (int i = 0; i < scene->GetSrcObjectCount<ZevFileTexture>(); ++i)
        names.textures.push_back(scene->GetSrcObject<ZevFileTexture>(i)->GetName());
    for (auto* list : {&names.nodes, &names.meshes, &names.materials, &names.textures})
        std::sort(list->begin(), list->end());
    return names;
}

TEST(ZevconvertColladaNames, EveryNameReadsBackAsItWasGiven)
{
    const std::vector<std::string> given = {
        "Tom & Jerry",
        "<b>bold</b>",
        "say \"hi\" 'there'",
        "two  blanks ",
        "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC",
        "caf\xE9",
        std::string("bell\x07 and \x01", 11),
        std::string(10000, 'n'),
        // Names whose encodings meet, and ids of others.
        "a b",
        "aZEVASC032b",
        "box",
        "box",
        "box_ncl1_1",
        // The writer's own escapes, and the reader's.
        "fooZEVASC038bar",
        "ZEVCHR000E9",
        "x_ncl1_1",
        "Box_ncl2_ul1",
        "Lamp(3)",
        "1st",
        "-dash",
        ".dot",
        "",
    };
    test_support::ScratchFolder scratch;
    program_test::WriteScene(scratch / "in.zev", "ZEV binary (*.zev)", [&](ZevScene& scene) {
        for (size_t i = 0; i < given.size(); ++i) {
            const fs::path picture = scratch / ("picture" + std::to_string(i) + ".png");
            program_test::WriteBytes(picture, "picture");
            AddNamedSquare(scene, given[i], picture);
        }
    });
    SceneNames expected;
    expected.nodes = expected.meshes = expected.materials = expected.textures = given;
    for (auto* list : {&expected.nodes, &expected.meshes, &expected.materials, &expected.textures})
        std::sort(list->begin(), list->end());
    ASSERT_EQ(NamesOf(scratch / "in.zev"), expected);

    const ProgramRun run = program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY, "in.zev out.dae");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(test_support::WrittenColladaProblems(scratch / "out.dae"), "");
    // Other programs read every node of it.
    for (const char* program : {"assimp", "pycollada"}) {
        const peer_programs::Facts read = peer_programs::FactsOfPeer(scratch.Path(), program, scratch / "out.dae");
        EXPECT_EQ(read.errors, std::vector<std::string>()) << program;
        EXPECT_EQ(read.counts.at("meshes"), static_cast<long long>(given.size())) << program;
    }
    EXPECT_EQ(NamesOf(scratch / "out.dae"), expected);
    const ProgramRun read = program_test::RunProgram(scratch.Path(), ZEVIMPORT_BINARY, "out.dae");
    EXPECT_EQ(read.out.substr(0, read.out.find('\n')), "status 0 imported");
    EXPECT_EQ(read.out.find("notification"), std::string::npos) << read.out;
}

// Spider's material "Skin" shows a texture of that name: the image's id is
// "Skin-image", the material's "Skin", so neither is renamed, and every
// element is named as the OBJ library names it.
TEST(ZevconvertColladaNames, AMaterialAndItsTextureOfOneNameKeepIt)
{
    test_support::ScratchFolder scratch;
    const fs::path spider = fs::path(TEST_SOURCE_DIR) / "../../data/models/obj/spider.obj";
    const ProgramRun run =
        program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY, program_test::Quoted(spider) + " spider.dae");
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string text = test_support::ReadFileBytes(scratch / "spider.dae");
    EXPECT_NE(text.find("<material id=\"Skin\" name=\"Skin\">"), std::string::npos);
    EXPECT_NE(text.find("<image id=\"Skin-image\" name=\"Skin\">"), std::string::npos);
    EXPECT_EQ(text.find("_ncl1_"), std::string::npos);
    EXPECT_EQ(test_support::WrittenColladaProblems(scratch / "spider.dae"), "");
}

}  // namespace
