// An element of no known name where the reader reads its parent's children
// (a self-closing "input", "instance_material", "channel" or
// "instance_visual_scene" renamed, which parses as well as the element it
// stood for) is said with its line, as an error: what the element held is
// left out. Real files, one element renamed.

#include "collada_reader_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// Renames elements in COLLADA text and checks that the reader reports each case exactly once, with
// the element's line and its parent. One test edits real files in memory, the other builds a small
// document around a misspelled child of an effect channel. Both work out the expected line from
// the very text they hand to ReadText, so the data files stay unchanged and no line number is
// written down. The notification is replaced at the end of each pass, which keeps the count of one
// meaningful.
struct RenamedElement {
    const char* file;
    // The element's start as the file holds it; its name is renamed.
    const char* start;
    // Must be the word that follows "<" in start, because the replacement covers exactly that many
    // characters.
    const char* name;
    // Every such element renamed, else the first.
    bool all;
    // Put into the expected message as it stands, so it carries its own angle brackets and, where
    // the message gives it, the outer element too.
    const char* parent;
    // Blank lines put before the root (line numbers past 16 bits).
    int blankLines = 0;
};

using ColladaReaderUnknownElements = ColladaReaderTest;

TEST_F(ColladaReaderUnknownElements, ARenamedElementIsSaidWithItsLine)
{
    const RenamedElement cases[] = {
        {"duck.dae", R"(<input offset="1" semantic="NORMAL")", "input", false, "<polylist>"},
        {"duck.dae", R"(<input semantic="POSITION")", "input", false, "<vertices>"},
        {"library_animation_clips.dae", R"(<input semantic="NORMAL")", "input", false, "<polygons>"},
        {"library_animation_clips.dae", R"(<input semantic="INV_BIND_MATRIX")", "input", false, "<joints>"},
        {"library_animation_clips.dae", R"(<input semantic="WEIGHT")", "input", false, "<vertex_weights>"},
        {"library_animation_clips.dae", "<instance_material ", "instance_material", false,
         "<technique_common> in <bind_material>"},
        {"library_animation_clips.dae", R"(<input semantic="INTERPOLATION")", "input", false, "<sampler>"},
        {"library_animation_clips.dae", "<channel ", "channel", false, "<animation>"},
        {"library_animation_clips.dae", "<channel ", "channel", true, "<animation>"},
        {"library_animation_clips.dae", "<instance_animation ", "instance_animation", false, "<animation_clip>"},
        {"duck.dae", "<texture ", "texture", false, "<diffuse>"},
        {"duck.dae", "<instance_visual_scene ", "instance_visual_scene", false, "<scene> in <COLLADA>"},
        {"library_animation_clips.dae", "<instance_visual_scene ", "instance_visual_scene", false,
         "<scene> in <COLLADA>"},
        {"trifans.dae", R"(<input offset="0" semantic="VERTEX")", "input", false, "<trifans>"},
        {"trifans.dae", R"(<input offset="0" semantic="VERTEX")", "input", false, "<trifans>", 70000},
    };
    for (const RenamedElement& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.start + (c.all ? " (all)" : "") + " " +
                     std::to_string(c.blankLines));
        std::string text = test_support::ReadFileBytes(ColladaDataPath(c.file));
        // Has to happen before the search below, since the inserted lines move every later
        // position and line number. With 70000 blank lines the expected line lies beyond 65535,
        // where a 16-bit count would have wrapped.
        text.insert(text.find("<COLLADA"), std::string(static_cast<size_t>(c.blankLines), '\n'));
        const size_t first = text.find(c.start);
        ASSERT_NE(first, std::string::npos);
        // Lines count from one: the newlines before the element, plus one.
        const long line = 1 + std::count(text.begin(), text.begin() + static_cast<long>(first), '\n');
        int renamed = 0;
        const std::string name = std::string("<") + c.name;
        // Searching again from the same position is enough, because the text there now begins with
        // "<renamed" and no longer matches. When only one element is wanted, npos ends the loop
        // after the first pass.
        for (size_t at = first; at != std::string::npos; at = c.all ? text.find(c.start, at) : std::string::npos) {
            // Only the "<" and the name are overwritten; the attributes stay, so "<channel
            // source=" becomes "<renamed source=".
            text.replace(at, name.size(), "<renamed");
            ++renamed;
        }
        scene = ZevScene::Create(manager, c.file);
        // The result is not checked, because the case is about the message alone.
        ReadText(text);
        std::string said = "ERROR: <renamed> at line " + std::to_string(line) + " is no element of " + c.parent +
                           ": it is left out";
        // The reader gives one message per kind of parent, with the first line and a count of the
        // others: three renamed channels would end in "(and 2 more unknown elements in <animation>
        // elements)".
        if (renamed > 1)
            said += " (and " + std::to_string(renamed - 1) + " more unknown elements in " + c.parent + " elements)";
        const std::vector<std::string> messages = Messages();
        // Compares whole messages, so a wrong count at the end or a second report of the same
        // element fails; the messages are printed when it does.
        EXPECT_EQ(std::count(messages.begin(), messages.end(), said), 1) << testing::PrintToString(messages);
        ZevUserNotification::Destroy(manager);
        notification = ZevUserNotification::Create(manager, "", "");
    }
}

// Each channel of an effect holds a colour, a texture or a parameter, or a
// number or a parameter: anything else renamed from one of them loses it.
TEST_F(ColladaReaderUnknownElements, ARenamedElementOfAnEffectChannelIsSaidWithItsLine)
{
    // Each content is a misspelling of an element the channel could hold. The last has no
    // attributes, so its name ends at "/" and not at a space.
    const struct {
        const char* channel;
        const char* content;
    } cases[] = {
        {"diffuse", R"(<textrue texture="file-image" texcoord="UV"/>)"},
        {"transparent", R"(<textrue texture="file-image" texcoord="UV"/>)"},
        {"emission", R"(<parma ref="glow"/>)"},
        {"shininess", R"(<parma ref="power"/>)"},
        {"transparency", R"(<flaot/>)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        // The content is put on a line of its own, below the channel's opening tag, so an error
        // giving the parent's line would not match.
        const std::string libraries =
            R"(<library_images><image id="file-image"><init_from>wood.png</init_from></image></library_images>
<library_effects><effect id="fx"><profile_COMMON><technique sid="t"><phong>
<)" + std::string(c.channel) + ">\n" + c.content + "</" + c.channel + R"(>
</phong></technique></profile_COMMON></effect></library_effects>
<library_materials><material id="m"><instance_effect url="#fx"/></material></library_materials>)";
        // Completes the chain from mesh to effect: the triangles carry the symbol "m", which is
        // bound to the material "m", which instances the effect "fx".
        const std::string nodes = R"(<node id="n"><instance_geometry url="#g"><bind_material><technique_common>
<instance_material symbol="m" target="#m"/></technique_common></bind_material></instance_geometry></node>)";
        const std::string text = ColladaDocument(nodes, libraries + ColladaQuadGeometry(
            R"(<triangles count="1" material="m"><input semantic="VERTEX" source="#v" offset="0"/><p>0 1 2</p></triangles>)"));
        // Three newlines come before the content, after the images, after the opening phong tag
        // and after the channel's tag, so the expected line is 4.
        const long line = 1 + std::count(text.begin(), text.begin() + static_cast<long>(text.find(c.content)), '\n');
        scene = ZevScene::Create(manager, c.channel);
        ReadText(text);
        // Cuts the name out between "<" and the first space or slash: in "<flaot/>" the slash is
        // at 6, so five characters from position 1 give "flaot".
        const std::string element = std::string(c.content).substr(1, std::string(c.content).find_first_of(" /") - 1);
        const std::string said = "ERROR: <" + element + "> at line " + std::to_string(line) + " is no element of <" +
                                 c.channel + ">: it is left out";
        const std::vector<std::string> messages = Messages();
        EXPECT_EQ(std::count(messages.begin(), messages.end(), said), 1) << testing::PrintToString(messages);
        ZevUserNotification::Destroy(manager);
        notification = ZevUserNotification::Create(manager, "", "");
    }
}

} // namespace
