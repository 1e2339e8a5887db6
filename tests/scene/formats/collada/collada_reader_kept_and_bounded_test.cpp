// What the reader keeps of small documents: takes of clips without ids and
// nodes named like the views of modelling programs; and library nodes that
// would expand without end.

#include "collada_reader_test_support.h"

#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_take_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using ColladaReaderKept = ColladaReaderTest;

// Counts the nodes below the given one, not the node itself, by adding 1 and the child's own count
// for each child. A leaf gives 0, so calling it on the scene's root node gives the number of nodes
// the document added.
int ColladaKeptNodeCount(ZevNode* node)
{
    int count = 0;
    for (int i = 0; i < node->GetChildCount(); ++i)
        count += 1 + ColladaKeptNodeCount(node->GetChild(i));
    return count;
}

// Collects the names of the animation stacks connected to the scene's root property, in the order
// they are found there.
std::vector<std::string> ColladaKeptStackNames(ZevScene* scene)
{
    std::vector<std::string> names;
    const ZevCriteria stacks = ZevCriteria::ObjectType(ZevAnimStack::ClassId);
    for (int i = 0; i < scene->GetRootProperty().GetSrcObjectCount(stacks); ++i)
        names.push_back(scene->GetRootProperty().GetSrcObject(stacks, i)->GetName());
    return names;
}

TEST_F(ColladaReaderKept, ClipsWithoutIdsBecomeTakesOfDistinctNames)
{
    std::string animations = "<library_animations>";
    // All five animations drive the same channel, so only the clip that instances one decides
    // which take it belongs to.
    for (const char* id : {"a", "b", "c", "d", "e"})
        animations += ColladaTargetAnimation(id, std::string("n/translate.") + "X");
    animations += "</library_animations>";
    // The generated names must also miss the name a later clip carries.
    const std::string clips = R"(<library_animation_clips>
        <animation_clip name="walk"><instance_animation url="#a"/></animation_clip>
        <animation_clip><instance_animation url="#b"/></animation_clip>
        <animation_clip name=""><instance_animation url="#c"/></animation_clip>
        <animation_clip id="run" name="ignored"><instance_animation url="#d"/></animation_clip>
        <animation_clip name="clip1"><instance_animation url="#e"/></animation_clip>
        </library_animation_clips>)";
    ASSERT_TRUE(ReadText(ColladaDocument(R"(<node id="n"><translate sid="translate">0 0 0</translate></node>)",
                                         animations + clips)))
        << status.GetErrorText();
    ZevArray<ZevTakeInfo*>* takes = reader->GetTakeInfo();
    ASSERT_EQ(takes->GetCount(), 5);
    std::vector<std::string> names;
    for (ZevTakeInfo* take : *takes)
        names.push_back(take->mName.Buffer());
    // Takes are expected in the order of the clips. The id wins over the name, so the fourth is
    // "run" and not "ignored"; a name alone serves where there is no id.
    EXPECT_EQ(names[0], "walk");
    EXPECT_EQ(names[3], "run");
    EXPECT_EQ(names[4], "clip1");
    // The second clip has no name at all and the third an empty one; both must be given a
    // generated name.
    EXPECT_FALSE(names[1].empty());
    EXPECT_FALSE(names[2].empty());
    // A set keeps equal names once. Had a generated name come out as "clip1", which the fifth clip
    // carries, only 4 would be left.
    EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 5u);
    // Each clip's animation went into a stack of its take's name.
    const std::vector<std::string> stacks = ColladaKeptStackNames(scene);
    for (const std::string& name : names)
        EXPECT_NE(std::find(stacks.begin(), stacks.end(), name), stacks.end()) << name;
}

TEST_F(ColladaReaderKept, OnlyNodesHoldingNothingButACameraAreDroppedByTheirViewNames)
{
    // The mesh has a single point and no primitives; it only has to be something other than a
    // camera that a node can hold.
    const std::string libraries = R"(<library_cameras><camera id="cam" name="cam"><optics><technique_common>
        <perspective><yfov>40</yfov><znear>1</znear><zfar>100</zfar></perspective></technique_common></optics>
        </camera></library_cameras>
        <library_lights><light id="lamp" name="lamp"><technique_common><point><color>1 1 1</color></point>
        </technique_common></light></library_lights>
        <library_geometries><geometry id="g" name="g"><mesh><source id="p"><float_array>0 0 0</float_array>
        <technique_common><accessor count="1" stride="3"/></technique_common></source>
        <vertices id="v"><input semantic="POSITION" source="#p"/></vertices></mesh></geometry></library_geometries>)";
    struct Case {
        const char* nodes;
        // Names of the nodes that must be there after the read. Their number must also equal the
        // count of all nodes in the scene, so an unexpected extra node fails the case.
        std::vector<const char*> kept;
        // The node named in the expected warning, or null where no such warning may appear.
        const char* dropped;
    } cases[] = {
        // A view camera of a modelling program: dropped with its warning.
        {R"(<node id="persp"><translate>1 2 3</translate><instance_camera url="#cam"/></node>)", {}, "persp"},
        {R"(<node id="front" name="front"><instance_camera url="#cam"/>
            <extra><technique profile="FCOLLADA"><visibility>1</visibility></technique></extra></node>)",
         {},
         "front"},
        // A mesh called "left" and its children.
        {R"(<node id="left" name="left"><instance_geometry url="#g"/><node id="kid" name="kid"/></node>)",
         {"left", "kid"},
         nullptr},
        // A camera with more below it.
        {R"(<node id="top" name="top"><instance_camera url="#cam"/><node id="under" name="under"/></node>)",
         {"top", "under"},
         nullptr},
        // Nothing but a transform: nothing is lost.
        {R"(<node id="back" name="back"><translate>0 0 1</translate></node>)", {}, "back"},
        // A light, and an instanced library node.
        {R"(<node id="bottom" name="bottom"><instance_light url="#lamp"/></node>)", {"bottom"}, nullptr},
        {R"(<node id="side" name="side"><instance_node url="#lib"/></node>)", {"side", "shared"}, nullptr},
    };
    // The id "lib" is what the instance refers to, while the name "shared" is what the built node
    // is found by. The "side" case therefore keeps two nodes.
    const std::string libraryNodes = R"(<library_nodes><node id="lib" name="shared"/></library_nodes>)";
    for (const Case& c : cases) {
        // The nodes are counted over the whole scene, so each case starts with a new one.
        scene = ZevScene::Create(manager, "");
        // Messages of an earlier case would satisfy or spoil the checks below, so the notification
        // is replaced along with the scene.
        ZevUserNotification::Destroy(manager);
        notification = ZevUserNotification::Create(manager, "", "");
        ASSERT_TRUE(ReadText(ColladaDocument(c.nodes, libraries + libraryNodes))) << c.nodes;
        EXPECT_EQ(ColladaKeptNodeCount(scene->GetRootNode()), static_cast<int>(c.kept.size())) << c.nodes;
        for (const char* name : c.kept)
            EXPECT_NE(FindNode(name), nullptr) << c.nodes << ": " << name;
        // The warning says "Camera" even for "back", which holds only a transform.
        if (c.dropped)
            EXPECT_TRUE(HasMessage(std::string("Camera ") + c.dropped + " will not be imported.")) << c.nodes;
        else
            EXPECT_FALSE(HasMessage("will not be imported")) << c.nodes;
    }
    // The kept camera-named node keeps its camera.
    scene = ZevScene::Create(manager, "");
    // Index 3 is the "top" case, so a case added before it in the table means changing this number
    // too. The library nodes are left out because that case instances none.
    ASSERT_TRUE(ReadText(ColladaDocument(cases[3].nodes, libraries)));
    ASSERT_NE(FindNode("top"), nullptr);
    EXPECT_NE(FindNode("top")->GetCamera(), nullptr);
    EXPECT_EQ(FindNode("under")->GetParent(), FindNode("top"));
}

// Library node k instances library node k - 1 twice: 2^(levels + 1) nodes
// from a few hundred bytes.
std::string ColladaDoublingNodes(int levels)
{
    std::string library = "<library_nodes><node id=\"n0\"/>";
    // Each level holds itself and two copies of the level below: n1 expands to 3 nodes, n2 to 7
    // and nk to 2^(k + 1) - 1.
    for (int k = 1; k <= levels; ++k) {
        const std::string below = "#n" + std::to_string(k - 1);
        library += "<node id=\"n" + std::to_string(k) + "\"><instance_node url=\"" + below +
                   "\"/><instance_node url=\"" + below + "\"/></node>";
    }
    library += "</library_nodes>";
    return ColladaDocument("<node id=\"base\"><instance_node url=\"#n" + std::to_string(levels) + "\"/></node>",
                           library);
}

TEST_F(ColladaReaderKept, LibraryNodesThatDoubleEachLevelAreRefused)
{
    // 13 levels expand to 16383 nodes and 16 levels to 131071, both past the limit of 4096 named
    // in the message below.
    for (int levels : {13, 16}) {
        scene = ZevScene::Create(manager, "");
        EXPECT_FALSE(ReadText(ColladaDoublingNodes(levels))) << levels;
        EXPECT_NE(status.GetCode(), 0) << levels;
        // Only a part of the text is looked for here; the full wording with the limit is checked
        // in the message below.
        EXPECT_NE(std::string(status.GetErrorText()).find("library nodes"), std::string::npos)
            << levels << ": " << status.GetErrorText();
        // Counted through the library first: refused before any node is built.
        EXPECT_EQ(ColladaKeptNodeCount(scene->GetRootNode()), 0) << levels;
        EXPECT_TRUE(HasMessage("ERROR: The document's library nodes expand to more than 4096 nodes")) << levels;
    }
}

TEST_F(ColladaReaderKept, LibraryNodesInstancedManyTimesStillRead)
{
    // 200 instances of a library node of three nodes: 800 nodes in all.
    std::string nodes;
    // Each top node holds one instance of "part" with its two children, so it adds 1 + 3 = 4
    // nodes, and 200 of them make 800.
    for (int i = 0; i < 200; ++i)
        nodes += "<node id=\"i" + std::to_string(i) + "\"><instance_node url=\"#part\"/></node>";
    const std::string library =
        R"(<library_nodes><node id="part"><node id="p1"/><node id="p2"/></node></library_nodes>)";
    ASSERT_TRUE(ReadText(ColladaDocument(nodes, library))) << status.GetErrorText();
    EXPECT_EQ(ColladaKeptNodeCount(scene->GetRootNode()), 800);
    // Two levels of ten instances each: 1 + 10 + 100 built per top node.
    const std::string nested = R"(<library_nodes><node id="leaf"/><node id="mid">)" +
                               [] {
                                   std::string s;
                                   // Ten leaves under "mid" make it 11 nodes once expanded.
                                   for (int i = 0; i < 10; ++i)
                                       s += "<instance_node url=\"#leaf\"/>";
                                   return s;
                               }() +
                               R"(</node><node id="big">)" +
                               [] {
                                   std::string s;
                                   // Ten instances of "mid" under "big" make 1 + 10 * 11 = 111
                                   // nodes, well within the limit although the same library nodes
                                   // are used again and again.
                                   for (int i = 0; i < 10; ++i)
                                       s += "<instance_node url=\"#mid\"/>";
                                   return s;
                               }() +
                               "</node></library_nodes>";
    // A new scene keeps the 800 nodes from above out of the next count.
    scene = ZevScene::Create(manager, "");
    ASSERT_TRUE(ReadText(ColladaDocument(R"(<node id="b"><instance_node url="#big"/></node>)", nested)))
        << status.GetErrorText();
    // The first 1 is the scene's own node "b"; the rest are "big", its ten copies of "mid" and
    // their hundred leaves, 112 in all.
    EXPECT_EQ(ColladaKeptNodeCount(scene->GetRootNode()), 1 + 1 + 10 + 100);
}

} // namespace
