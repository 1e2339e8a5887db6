// Every text a scene gives the COLLADA writer (the document's author,
// comments, title, keywords, subject and revision, the names of nodes,
// meshes, materials and textures, the picture's path) is written escaped
// and reads back as it was given, markup characters, the writer's own
// placeholders, blanks, line breaks and any script alike. A character XML
// 1.0 cannot hold is the one thing changed, and the writer says so.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "scene/geometry/zev_binding_table.h"
#include "scene/geometry/zev_implementation.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_document_info.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "tests/tools/program_run.h"
#include "tests/tools/scene_files.h"
#include "tests/tools/zevconvert/textured_square.h"
#include "tests/support/written_collada_check.h"

namespace {

namespace fs = std::filesystem;
using program_test::ProgramRun;

// What the scene holds of one text: the document's six texts are the text
// itself, the names and the picture's file name are made from it.
struct SceneTexts {
    std::string author, comments, title, keywords, subject, revision;
    std::string node, mesh, material, texture, picture;

    static SceneTexts Of(const std::string& text, const fs::path& folder)
    {
        // A file name holds no "/".
        std::string file = text + " picture.png";
        std::replace(file.begin(), file.end(), '/', '_');
        return {text,
                text + " comment",
                text + " title",
                text + " keywords",
                text + " subject",
                text + " revision",
                text,
                text + " mesh",
                text + " material",
                text + " texture",
                (folder / file).string()};
    }
    bool operator==(const SceneTexts& other) const = default;
};

void PrintTo(const SceneTexts& texts, std::ostream* out)
{
    for (const std::string* text : {&texts.author, &texts.comments, &texts.title, &texts.keywords, &texts.subject,
                                    &texts.revision, &texts.node, &texts.mesh, &texts.material, &texts.texture,
                                    &texts.picture})
        *out << ::testing::PrintToString(*text) << "\n";
}

// One node of a square whose material shows a picture.
void BuildScene(ZevScene* scene, const SceneTexts& texts)
{
    ZevDocumentInfo* info = scene->GetDocumentInfo();
    info->mAuthor = texts.author.c_str();
    info->mComment = texts.comments.c_str();
    info->mTitle = texts.title.c_str();
    info->mKeywords = texts.keywords.c_str();
    info->mSubject = texts.subject.c_str();
    info->mRevision = texts.revision.c_str();

    program_test::AddTexturedSquare(*scene, {texts.node, texts.mesh, texts.material, texts.texture, texts.picture});
}

// The texts of the file as the toolkit's importer reads them.
SceneTexts ReadTexts(const fs::path& file)
{
    SceneTexts texts;
    const program_test::ImportedScene imported(file);
    ZevScene* scene = imported.Get();
    const bool read = scene != nullptr;
    if (ZevDocumentInfo* info = read ? scene->GetDocumentInfo() : nullptr) {
        texts.author = info->mAuthor.Buffer();
        texts.comments = info->mComment.Buffer();
        texts.title = info->mTitle.Buffer();
        texts.keywords = info->mKeywords.Buffer();
        texts.subject = info->mSubject.Buffer();
        texts.revision = info->mRevision.Buffer();
    }
    ZevNode* node = read && scene->GetRootNode()->GetChildCount() == 1 ? scene->GetRootNode()->GetChild(0) : nullptr;
    if (node) {
        texts.node = node->GetName();
        texts.mesh = node->GetMesh() ? node->GetMesh()->GetName() : "(no mesh)";
        texts.material = node->GetMaterialCount() == 1 ? node->GetMaterial(0)->GetName() : "(no material)";
    }
    if (read && scene->GetSrcObjectCount<ZevFileTexture>() == 1) {
        const ZevFileTexture* texture = scene->GetSrcObject<ZevFileTexture>(0);
        texts.texture = texture->GetName();
        texts.picture = texture->GetFileName();
    }
    return texts;
}

// The scene of the text through zevconvert into COLLADA; what was read back
// and what the conversion and the import of the document said.
struct Converted {
    SceneTexts given;
    SceneTexts read;
    ProgramRun conversion;
    ProgramRun import;
};

Converted ConvertText(const test_support::ScratchFolder& scratch, const std::string& text)
{
    Converted converted;
    converted.given = SceneTexts::Of(text, scratch.Path());
    program_test::WriteBytes(converted.given.picture, "picture");
    program_test::WriteScene(scratch / "in.zev", "ZEV binary (*.zev)",
                             [&](ZevScene& scene) { BuildScene(&scene, converted.given); });
    // What the ZEV file holds is what the conversion starts from.
    EXPECT_EQ(ReadTexts(scratch / "in.zev"), converted.given);
    converted.conversion = program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY, "in.zev out.dae");
    EXPECT_EQ(test_support::WrittenColladaProblems(scratch / "out.dae"), "");
    converted.read = ReadTexts(scratch / "out.dae");
    converted.import = program_test::RunProgram(scratch.Path(), ZEVIMPORT_BINARY, "out.dae");
    return converted;
}

TEST(ZevconvertColladaTexts, EveryTextReadsBackAsItWasGiven)
{
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"markup", "Tom & Jerry <b>\"bold\"</b> 'x' > y &amp; &lt;"},
        {"the first placeholder", "&zev-late-text-0;"},
        {"a placeholder of no text", "&zev-late-text-99;"},
        {"blanks", "  two  blanks  around  "},
        {"other scripts", "Gr\xC3\xBC\xC3\x9F" "e \xE6\x97\xA5\xE6\x9C\xAC \xE2\x9C\x93 \xF0\x9D\x84\x9E"},
        {"line breaks and tabs", "first\tline\r\nsecond\rthird\nfourth"},
        {"a path's own characters", "100% #1?a=b;c%20d|e"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        test_support::ScratchFolder scratch;
        const Converted converted = ConvertText(scratch, item.text);
        EXPECT_EQ(converted.conversion.exitCode, 0) << converted.conversion.err;
        EXPECT_EQ(converted.conversion.err, "");
        EXPECT_EQ(converted.read, converted.given);
        EXPECT_EQ(converted.import.exitCode, 0);
        EXPECT_EQ(program_test::FirstLine(converted.import.out), "status 0 imported");
        EXPECT_EQ(converted.import.err, "");
    }
}

// Control characters but tab, line feed and carriage return, and bytes that
// are no UTF-8, have no place in an XML 1.0 document: the document's texts
// hold U+FFFD instead and each text that changed is said, with the text
// given and the text written quoted as the notes quote texts. Names and
// the picture's path are encoded by the writer and keep every byte.
TEST(ZevconvertColladaTexts, WhatXmlCannotHoldIsReplacedAndSaid)
{
    const std::string replacement = "\xEF\xBF\xBD";
    const struct {
        const char* what;
        std::string text;
        std::string inNote; // the text as a note quotes it
        std::string written;
        std::string change; // of each of the document's texts
    } cases[] = {
        {"control characters", std::string("bell\x07 and \x01 nul") + "\x1F", "bell\\x07 and \\x01 nul\\x1f",
         "bell" + replacement + " and " + replacement + " nul" + replacement,
         "3 characters XML 1.0 cannot hold (the first U+0007) written as U+FFFD"},
        {"bytes of another encoding", "caf\xE9 cr\xE8me", "caf\\xe9 cr\\xe8me",
         "caf" + replacement + " cr" + replacement + "me",
         "2 bytes that are not UTF-8 (the first 0xE9) written as U+FFFD"},
        {"both", "\x02\xFF", "\\x02\\xff", replacement + replacement,
         "1 character XML 1.0 cannot hold (the first U+0002) written as U+FFFD, 1 byte that is not UTF-8 (the first "
         "0xFF) written as U+FFFD"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.what);
        test_support::ScratchFolder scratch;
        const Converted converted = ConvertText(scratch, item.text);
        EXPECT_EQ(converted.conversion.exitCode, 0) << converted.conversion.err;
        SceneTexts expected = converted.given;
        // Each text, its element's name and what follows the text in it.
        const struct {
            std::string* field;
            const char* name;
            const char* rest;
        } documentTexts[] = {{&expected.author, "author", ""},
                             {&expected.comments, "comments", " comment"},
                             {&expected.keywords, "keywords", " keywords"},
                             {&expected.revision, "revision", " revision"},
                             {&expected.subject, "subject", " subject"},
                             {&expected.title, "title", " title"}};
        std::vector<std::string> said;
        for (const auto& text : documentTexts) {
            text.field->replace(0, item.text.size(), item.written);
            said.push_back(std::string("Warning: The ") + text.name + ": " + item.change + ": \"" + item.inNote +
                           text.rest + "\" as \"" + *text.field + "\"");
        }
        EXPECT_EQ(converted.read, expected);
        EXPECT_EQ(program_test::LinesSaidOf(converted.conversion, "zevconvert", "out.dae"), said)
            << converted.conversion.err;
        EXPECT_EQ(program_test::FirstLine(converted.import.out), "status 0 imported");
    }
}

// An OBJ library whose picture's name holds an ampersand and blanks: the
// texture read back from the document names that picture.
TEST(ZevconvertColladaTexts, APictureNamedWithAnAmpersandAndBlanksIsFoundAgain)
{
    test_support::ScratchFolder scratch;
    program_test::WriteBytes(scratch / "square.obj", "mtllib square.mtl\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n"
                                                     "vt 0 0\nvt 1 0\nvt 1 1\nvt 0 1\nusemtl wood\n"
                                                     "f 1/1 2/2 3/3 4/4\n");
    program_test::WriteBytes(scratch / "square.mtl", "newmtl wood\nKd 1 1 1\nmap_Kd my tex & 1.png\n");
    program_test::WriteBytes(scratch / "my tex & 1.png", "picture");
    const ProgramRun run = program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY, "square.obj square.dae");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(test_support::WrittenColladaProblems(scratch / "square.dae"), "");
    EXPECT_EQ(run.err, "");
    const SceneTexts read = ReadTexts(scratch / "square.dae");
    std::error_code error;
    EXPECT_TRUE(fs::equivalent(read.picture, scratch / "my tex & 1.png", error)) << read.picture;
}

// The text as XML character data.
std::string EscapedForXml(const std::string& text)
{
    std::string escaped;
    for (char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

// A document whose author, title and CgFX shader (its parameter's text and
// its file) hold the text, around a triangle that shows the shader.
std::string DocumentHolding(const std::string& text)
{
    const std::string held = EscapedForXml(text);
    return R"(<?xml version="1.0" encoding="utf-8"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <asset><contributor><author>)" + held + "</author></contributor><title>" + held + R"(</title>
    <unit name="meter" meter="1"/><up_axis>Y_UP</up_axis></asset>
  <library_materials><material id="glow" name="glow"><instance_effect url="#glow-fx">
    <setparam ref="uLabel"><string>)" + held + R"(</string></setparam></instance_effect></material></library_materials>
  <library_effects><effect id="glow-fx" name="glow"><profile_COMMON><technique sid="standard"><constant/></technique>
    </profile_COMMON><extra type="import"><technique profile="NVIDIA_FXCOMPOSER">
    <import url="/fx/)" + held + R"(.cgfx" compiler_options="" profile="cgfx"/></technique></extra></effect></library_effects>
  <library_geometries><geometry id="g" name="g"><mesh>
    <source id="g-p"><float_array id="g-pa" count="9">0 0 0 1 0 0 0 1 0</float_array>
      <technique_common><accessor source="#g-pa" count="3" stride="3">
        <param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>
      </accessor></technique_common></source>
    <vertices id="g-v"><input semantic="POSITION" source="#g-p"/></vertices>
    <triangles count="1" material="glow"><input semantic="VERTEX" source="#g-v" offset="0"/><p>0 1 2</p></triangles>
  </mesh></geometry></library_geometries>
  <library_visual_scenes><visual_scene id="vs" name="vs"><node id="n" name="n"><instance_geometry url="#g">
    <bind_material><technique_common><instance_material symbol="glow" target="#glow"/></technique_common>
    </bind_material></instance_geometry></node></visual_scene></library_visual_scenes>
  <scene><instance_visual_scene url="#vs"/></scene>
</COLLADA>
)";
}

// The author, title, shader parameter text and shader file the document
// reads with.
std::vector<std::string> DocumentTexts(const fs::path& file)
{
    std::vector<std::string> texts;
    const program_test::ImportedScene imported(file);
    ZevScene* scene = imported.Get();
    ZevNode* node = scene->GetRootNode()->GetChildCount() == 1 ? scene->GetRootNode()->GetChild(0) : nullptr;
    ZevSurfaceMaterial* material = node && node->GetMaterialCount() == 1 ? node->GetMaterial(0) : nullptr;
    auto* shader = material ? static_cast<ZevImplementation*>(material->GetDefaultImplementation()) : nullptr;
    if (shader && shader->GetRootTable() && material->FindProperty("uLabel").IsValid()) {
        texts = {scene->GetDocumentInfo()->mAuthor.Buffer(), scene->GetDocumentInfo()->mTitle.Buffer(),
                 material->FindProperty("uLabel").Get<ZevString>().Buffer(),
                 shader->GetRootTable()->DescAbsoluteURL.Get().Buffer()};
    }
    return texts;
}

// A document read and written again keeps its texts: an ampersand is no
// longer the start of markup, nor the writer's placeholder a reference to
// its numbers.
TEST(ZevconvertColladaTexts, ADocumentWrittenAgainKeepsItsTexts)
{
    for (const std::string& text : {std::string("Tom & Jerry <b>\"x\"</b> 'y'"), std::string("&zev-late-text-0;"),
                                    std::string("&zev-late-text-99;"), std::string("  two words \xE2\x9C\x93  ")}) {
        SCOPED_TRACE(text);
        test_support::ScratchFolder scratch;
        program_test::WriteBytes(scratch / "in.dae", DocumentHolding(text));
        const std::vector<std::string> expected = {text, text, text, "/fx/" + text + ".cgfx"};
        ASSERT_EQ(DocumentTexts(scratch / "in.dae"), expected);
        const ProgramRun run = program_test::RunProgram(scratch.Path(), ZEVCONVERT_BINARY, "in.dae out.dae");
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(test_support::WrittenColladaProblems(scratch / "out.dae"), "");
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(DocumentTexts(scratch / "out.dae"), expected);
    }
}

} // namespace
