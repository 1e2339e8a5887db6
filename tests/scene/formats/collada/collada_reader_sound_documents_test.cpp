// What a sound document holds and the reader does not read is a warning:
// the rest of the scene is read and the import stays whole. The same kinds
// of message stay errors where the document is damaged.

#include "collada_reader_test_support.h"

#include "tests/support/collada_sound_documents.h"

#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Runs tables of generated COLLADA documents through the reader and compares what it said with
// what ended up in the scene. Each case calls FreshScene, reads through ReadText or ReadFile, then
// inspects the fixture's shared state: status, the notification behind Messages, and the scene
// searched by FindNode. That order matters, because both the messages and the nodes belong to
// whichever notification and scene were current during the read. The tests on unread content
// compare the whole message list, so an extra message fails them, while the damage test only looks
// for one expected error among the messages.
class ColladaReaderSoundDocuments : public ColladaReaderTest {
protected:
    // Called at the top of every loop pass, since SetUp runs once per test and not once per case.
    // Without it, node "n" of an earlier document could satisfy FindNode, and earlier messages
    // would still be counted in Messages.
    void FreshScene()
    {
        scene = ZevScene::Create(manager, "");
        // The old notification goes before the new one is made, and the member is reassigned at
        // once, because Messages and TearDown work on the current one.
        ZevUserNotification::Destroy(manager);
        notification = ZevUserNotification::Create(manager, "", "");
    }
};

TEST_F(ColladaReaderSoundDocuments, WhatIsNotReadIsAWarningAndTheRestIsRead)
{
    for (const test_support::SoundColladaDocument& document :
         test_support::SoundColladaDocumentsWithUnreadContent()) {
        // Names the document in every failure reported below it, which the shared assertions could
        // not do on their own.
        SCOPED_TRACE(document.what);
        FreshScene();
        ASSERT_TRUE(ReadText(document.text)) << status.GetErrorText();
        // A true result alone is not enough: a warning must leave the status code at zero as well.
        EXPECT_EQ(status.GetCode(), 0);
        // The documents list their warnings without the prefix, so it is added here. Comparing
        // whole vectors fixes the order and the number of messages, and an "ERROR: " in place of a
        // "Warning: " fails too.
        std::vector<std::string> warnings;
        for (const std::string& warning : document.warnings)
            warnings.push_back("Warning: " + warning);
        EXPECT_EQ(Messages(), warnings);
        ZevNode* node = FindNode("n");
        // For a document marked as having no triangle, node "n" must be missing from the scene,
        // and there is no mesh to look at.
        if (!document.triangle) {
            EXPECT_EQ(node, nullptr);
            continue;
        }
        ASSERT_NE(node, nullptr);
        ZevMesh* mesh = node->GetMesh();
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->GetPolygonCount(), 1);
        // One triangle uses at most three points, so a count of seven shows that points no polygon
        // refers to are kept.
        EXPECT_EQ(mesh->GetControlPointsCount(), 7);
    }
}

// COLLADA 1.5 samplers name their image themselves, with no surface
// parameter between: the texture is the image's; an image of another
// document is said.
TEST_F(ColladaReaderSoundDocuments, AVersionOnePointFiveSamplerNamesItsImage)
{
    struct Case {
        const char* url;
        const char* file;  // the texture's file name ends so; null: none
        std::vector<std::string> messages;
    };
    // The first url is a bare fragment and resolves to the image in the same document. The second
    // carries a file name before the "#", so it gives one warning and no texture, although an
    // image "wood" does exist here.
    const Case cases[] = {
        {"#wood", "/maps/wood.png", {}},
        {"maps.dae#wood", nullptr, {"Warning: External file reference is not supported: \"maps.dae#wood\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        FreshScene();
        test_support::ColladaParts parts;
        // The case's url is spliced into the sampler between two raw strings. The texture names
        // the sampler's sid, and the sampler leads to the image through instance_image.
        parts.libraries = std::string(R"(
  <library_images><image id="wood"><init_from><ref>maps/wood.png</ref></init_from></image></library_images>
  <library_effects><effect id="fx"><profile_COMMON>
    <newparam sid="wood-sampler"><sampler2D><instance_image url=")") +
                          c.url + R"("/></sampler2D></newparam>
    <technique sid="t"><lambert><diffuse><texture texture="wood-sampler" texcoord="uv"/></diffuse></lambert></technique>
  </profile_COMMON></effect></library_effects>
  <library_materials><material id="m"><instance_effect url="#fx"/></material></library_materials>)";
        parts.binding =
            R"(<bind_material><technique_common><instance_material symbol="s" target="#m"/></technique_common></bind_material>)";
        std::string text = test_support::ColladaDocument(parts);
        // Turns the generated 1.4.1 document into a 1.5.0 one by overwriting the version and the
        // date part of the schema name, five and seven characters long. If either text were
        // missing from the document, find would give npos and replace would throw.
        text.replace(text.find("1.4.1"), 5, "1.5.0");
        text.replace(text.find("2005/11"), 7, "2008/03");
        ASSERT_TRUE(ReadText(text)) << status.GetErrorText();
        // The newer version draws this warning in both cases, ahead of the case's own messages.
        // The "#wood" case therefore expects one message and the "maps.dae#wood" case two.
        std::vector<std::string> messages = {
            "Warning: Collada format (1.5.0)  newer than supported format 1.4.*. Might be weakly supported."};
        messages.insert(messages.end(), c.messages.begin(), c.messages.end());
        EXPECT_EQ(Messages(), messages);
        ZevNode* node = FindNode("n");
        ASSERT_NE(node, nullptr);
        // The material has to be there in both cases: an image that cannot be reached costs the
        // texture, not the material.
        ASSERT_EQ(node->GetMaterialCount(), 1);
        const ZevProperty diffuse = node->GetMaterial(0)->FindProperty("DiffuseColor");
        if (!c.file) {
            EXPECT_EQ(diffuse.GetSrcObjectCount(), 0);
            continue;
        }
        ASSERT_EQ(diffuse.GetSrcObjectCount(), 1);
        auto* texture = static_cast<ZevFileTexture*>(diffuse.GetSrcObject(0));
        const std::string file = texture->GetFileName();
        // Guards the subtraction on the next line, which would wrap around for a name shorter than
        // the expected ending. Only the ending is compared because the document lies in a scratch
        // folder whose path varies; "/maps/wood.png" means the last 14 characters.
        ASSERT_GE(file.size(), std::strlen(c.file));
        EXPECT_EQ(file.substr(file.size() - std::strlen(c.file)), c.file);
    }
}

// A url whose path names the document itself names this document: the
// geometry, the library node and the clip's animation are read, and
// nothing is said.
TEST_F(ColladaReaderSoundDocuments, APathNamingTheDocumentItselfIsThisDocument)
{
    const std::string path = ScratchFile("self.dae");
    // ScratchFile puts a number before the name, so the document's real name, here "1-self.dae",
    // has to be cut from the path before it can be written into the urls.
    const std::string name = path.substr(path.rfind('/') + 1);
    // Covers the bare name and the same name with a leading "./"; both passes write to the same
    // path.
    for (const std::string& reference : {name, "./" + name}) {
        SCOPED_TRACE(reference);
        FreshScene();
        test_support::ColladaParts parts;
        // Only the clip's url uses the long form here. The library node reaches the geometry
        // through a plain "#g", so both forms meet in one document.
        parts.libraries = R"(<library_nodes><node id="lib"><instance_geometry url="#g"/></node></library_nodes>
  <library_animations><animation id="a">
    <source id="a-in"><float_array id="a-in-a" count="2">0 1</float_array>
      <technique_common><accessor source="#a-in-a" count="2"><param name="TIME" type="float"/></accessor></technique_common></source>
    <source id="a-out"><float_array id="a-out-a" count="2">0 1</float_array>
      <technique_common><accessor source="#a-out-a" count="2"><param name="X" type="float"/></accessor></technique_common></source>
    <sampler id="a-s"><input semantic="INPUT" source="#a-in"/><input semantic="OUTPUT" source="#a-out"/></sampler>
    <channel source="#a-s" target="again/translate.X"/></animation></library_animations>
  <library_animation_clips><animation_clip id="walk"><instance_animation url=")" +
                          reference + R"(#a"/></animation_clip></library_animation_clips>)";
        parts.nodes = "<node id=\"again\"><translate sid=\"translate\">0 0 0</translate><instance_geometry url=\"" +
                      reference + "#g\"/><instance_node url=\"" + reference + "#lib\"/></node>";
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before ReadFile opens it. ReadText would not do, as it writes to a newly numbered file
        // that the urls would not name.
        std::ofstream(path, std::ios::binary) << test_support::ColladaDocument(parts);
        ASSERT_TRUE(ReadFile(path)) << status.GetErrorText();
        EXPECT_EQ(Messages(), std::vector<std::string>());
        ZevNode* again = FindNode("again");
        ASSERT_NE(again, nullptr);
        ASSERT_NE(again->GetMesh(), nullptr);
        EXPECT_EQ(again->GetMesh()->GetPolygonCount(), 1);
        // The instanced library node arrives as a child of "again", and its own mesh shows that
        // the geometry inside it was followed too.
        ASSERT_EQ(again->GetChildCount(), 1);
        EXPECT_NE(again->GetChild(0)->GetMesh(), nullptr);
    }
}

// Beside each warning above, the damage of the same kind stays an error: an
// image of no content, an element the visual scene may not hold, a skin of
// a geometry of nothing, a controller built on itself, a polygon list that
// ends inside a polygon.
TEST_F(ColladaReaderSoundDocuments, DamageOfTheSameKindsStaysAnError)
{
    struct Case {
        const char* what;
        test_support::ColladaParts parts;
        const char* error;
    };
    test_support::ColladaParts image;
    image.libraries = R"(
  <library_images><image id="pixels"/></library_images>
  <library_effects><effect id="fx"><profile_COMMON><technique sid="t"><lambert>
    <diffuse><texture texture="pixels" texcoord="uv"/></diffuse></lambert></technique></profile_COMMON></effect></library_effects>
  <library_materials><material id="m"><instance_effect url="#fx"/></material></library_materials>)";
    image.binding =
        R"(<bind_material><technique_common><instance_material symbol="s" target="#m"/></technique_common></bind_material>)";
    test_support::ColladaParts stray;
    stray.nodes = "<nodes/>";
    test_support::ColladaParts skin;
    skin.libraries = "<library_controllers>" + test_support::ColladaSkin("skin", "#body") + "</library_controllers>";
    skin.nodes = R"(<node id="k"><instance_controller url="#skin"/></node>)";
    // The skin c0 is built on c1 and the morph c1 on c0, so following c0 leads back to c0. The
    // reader must stop there and name c0 in its error.
    test_support::ColladaParts loop;
    loop.libraries = "<library_controllers>" + test_support::ColladaSkin("c0", "#c1") +
                     test_support::ColladaMorph("c1", "#c0") + "</library_controllers>";
    loop.nodes = R"(<node id="k"><instance_controller url="#c0"/></node>)";
    // Two triangles need six indices and the list holds five: the first triangle is whole, the
    // second lacks a corner, hence "1 polygon left out" and "5 of 6 values".
    test_support::ColladaParts cut;
    cut.primitives =
        R"(<triangles count="2"><input semantic="VERTEX" source="#g-v" offset="0"/><p>0 1 2 3 4</p></triangles>)";
    const Case cases[] = {
        {"an image of no content", image, "ERROR: Image pixels has no input file."},
        {"a stray element in the visual scene", stray, "ERROR: Structure nodes unknown"},
        {"a skin of nothing", skin,
         "ERROR: The <instance_controller> element of node \"k\" names \"#skin\", which gives no geometry."},
        {"controllers built on each other", loop,
         "ERROR: The <controller> element with ID \"c0\" refers to itself or is nested too deep; it is skipped."},
        {"a list that ends inside a triangle", cut,
         "ERROR: geometry \"g\": triangles: 1 polygon left out: <p> holds 5 of 6 values"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FreshScene();
        // The read still succeeds: these errors are reported through the notification and do not
        // end the import.
        ASSERT_TRUE(ReadText(test_support::ColladaDocument(c.parts))) << status.GetErrorText();
        // Looks for the text among all messages, since other messages may accompany it; on failure
        // the last message is printed as a hint.
        EXPECT_TRUE(HasMessage(c.error)) << (Messages().empty() ? "nothing said" : Messages().back());
        ASSERT_NE(FindNode("n"), nullptr);
    }
}

} // namespace
