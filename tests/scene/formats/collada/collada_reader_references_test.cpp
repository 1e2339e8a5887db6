// What animation channels, clips and instances refer to: read where the
// document holds one plain reading, otherwise said, naming what is left out
// and why; the document still reads.

#include "collada_writer_test_support.h"

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_affine_matrix.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_light.h"
#include "scene/model/zev_camera.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Messages() is checked for exact contents and counts, so a test that reads several documents in a
// loop calls FreshScene() before each read; otherwise nodes and messages of one case would be
// found by the next.
class ColladaReaderReferences : public ColladaWriterTest {
protected:
    // A new scene to read into, with no notification yet.
    void FreshScene()
    {
        scene = ZevScene::Create(manager, "");
        // The old notification goes first and a new one takes its place, so messages gathered
        // earlier, including those of an export, do not count against the next read.
        ZevUserNotification::Destroy(manager);
        notification = ZevUserNotification::Create(manager, "", "");
    }
};

// Accepts null so that the result of a stack look-up can be passed straight in; a clip without a
// stack then gives a null layer rather than a crash here.
ZevAnimLayer* ColladaFirstLayer(ZevAnimStack* stack)
{
    // The criteria restrict the members to the layer class, which is what makes the static_cast
    // valid. Index 0 picks the first such member.
    return stack ? static_cast<ZevAnimLayer*>(stack->GetMember(ZevCriteria::ObjectType(ZevAnimLayer::ClassId), 0))
                 : nullptr;
}

// The node's transform and visibility curves in the layer that hold keys.
int ColladaKeyedCurves(ZevNode* node, ZevAnimLayer* layer)
{
    int count = 0;
    // The casts give the braced list a single element type, which the range-based loop needs to
    // deduce it.
    for (ZevProperty* property : {static_cast<ZevProperty*>(&node->LclTranslation),
                                  static_cast<ZevProperty*>(&node->LclRotation),
                                  static_cast<ZevProperty*>(&node->LclScaling)}) {
        for (const char* channel : {"X", "Y", "Z"}) {
            // A curve that exists but holds no key counts as zero, so an empty curve left behind
            // by the reader cannot pass for a read channel.
            ZevAnimCurve* curve = property->GetCurve(layer, property->GetName(), channel);
            count += curve && curve->KeyGetCount() > 0 ? 1 : 0;
        }
    }
    // Visibility is a single value, so its curve is looked up without a channel name.
    ZevAnimCurve* visibility = node->Visibility.GetCurve(layer, node->Visibility.GetName(), nullptr);
    return count + (visibility && visibility->KeyGetCount() > 0 ? 1 : 0);
}

// One transform element of a node, as a matrix.
ZevAffineMatrix ColladaTurn(int axis, double degrees)
{
    ZevVector4 angles;
    angles[axis] = degrees;
    ZevAffineMatrix turn;
    turn.SetRotationOnly(angles);
    return turn;
}

ZevAffineMatrix ColladaShift(double x, double y, double z) { return ZevTranslationMatrix(ZevVector4(x, y, z)); }

// The factor is the same on the three axes, so an expected matrix built with it does not depend on
// how the axes are matched up.
ZevAffineMatrix ColladaStretch(double factor)
{
    ZevAffineMatrix stretch;
    stretch.SetScaling(ZevVector4(factor, factor, factor));
    return stretch;
}

// Matrices are compared instead of angles because different Euler angles can describe the same
// rotation. The checks do not stop at the first mismatch, so a failure lists each differing cell
// with its row and column.
void ExpectSameMatrix(const ZevAffineMatrix& read, const ZevAffineMatrix& expected, const std::string& what)
{
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column)
            EXPECT_NEAR(read.Get(row, column), expected.Get(row, column), 1e-4) << what << " [" << row << "][" << column << "]";
    }
}

// ColladaClip("good", {"kept"}) gives an animation_clip of id good with one instance_animation
// whose url is #kept. The ids go in unescaped, so they must be plain XML-safe text. A name that no
// animation has is allowed and serves to build a dangling reference.
std::string ColladaClip(const char* id, const std::vector<std::string>& animations)
{
    std::string clip = std::string("<animation_clip id=\"") + id + "\">";
    for (const std::string& animation : animations)
        clip += "<instance_animation url=\"#" + animation + "\"/>";
    return clip + "</animation_clip>";
}

// Messages that say an animation channel, a clip or an instance is not read.
std::vector<std::string> ColladaLossMessages(const std::vector<std::string>& messages)
{
    std::vector<std::string> losses;
    for (const std::string& message : messages) {
        // "not read" catches dropped channels, "left empty" catches clips, and "element of node"
        // catches instances. Messages worded otherwise, such as the one for a clip naming a
        // missing animation, do not match; the tests look for those with HasMessage().
        if (message.find("not read") != std::string::npos || message.find("left empty") != std::string::npos ||
            message.find("element of node") != std::string::npos || message.find("not the <") != std::string::npos)
            losses.push_back(message);
    }
    return losses;
}

// Transforms whose elements the transform stack does not name, animated
// through those names: read in the stack's slots like the names it knows,
// with their curves in the clip that holds them.
TEST_F(ColladaReaderReferences, AnimatedTransformsReadWhateverTheirSids)
{
    // The fragment in node goes inside a node of id n, so the animation targets start with "n/".
    // The curves field is the number ColladaKeyedCurves() must find in the clip's layer.
    struct Case {
        const char* what;
        std::string node;
        std::vector<std::string> animations;
        int curves;
        // The node's local transform at half time.
        ZevAffineMatrix half;
    };
    // The percent marks stand where the sids go, so the same five elements can be written under
    // different names. The still values equal the first keys used below.
    const std::string stack = R"(<translate sid="%T">1 2 3</translate><rotate sid="%Z">0 0 1 10</rotate>
        <rotate sid="%Y">0 1 0 20</rotate><rotate sid="%X">1 0 0 30</rotate><scale sid="%S">1 1 1</scale>)";
    // Each mark occurs once in the template and is replaced by its sid. A mark missing from the
    // template would make replace() throw, since find() would return npos.
    auto named = [&](const char* t, const char* z, const char* y, const char* x, const char* s) {
        std::string text = stack;
        for (const auto& [mark, sid] : std::vector<std::pair<std::string, std::string>>{
                 {"%T", t}, {"%Z", z}, {"%Y", y}, {"%X", x}, {"%S", s}})
            text.replace(text.find(mark), mark.size(), sid);
        return text;
    };
    // Two keys per channel. The translation and scale channels carry three values per key, the
    // turns target a single ANGLE, and visibility has one value. That makes 3 + 3 + 3 + 1 = 10
    // curves.
    auto stackAnimations = [](const char* t, const char* z, const char* y, const char* x, const char* s) {
        return std::vector<std::string>{
            ColladaTargetAnimation("t", std::string("n/") + t, "1 2 3 4 5 6", 3),
            ColladaTargetAnimation("z", std::string("n/") + z + ".ANGLE", "10 40"),
            ColladaTargetAnimation("y", std::string("n/") + y + ".ANGLE", "20 50"),
            ColladaTargetAnimation("x", std::string("n/") + x + ".ANGLE", "30 60"),
            ColladaTargetAnimation("s", std::string("n/") + s, "1 1 1 2 2 2", 3),
            ColladaTargetAnimation("v", "n/visibility", "1 0")};
    };
    // Halfway between the two keys: translation 1 2 3 to 4 5 6 gives 2.5 3.5 4.5, the turns 10 to
    // 40, 20 to 50 and 30 to 60 give 25, 35 and 45, and scale 1 to 2 gives 1.5. The factors stand
    // in the order of the elements, so the last element acts on a point first.
    const ZevAffineMatrix stackHalf =
        ColladaShift(2.5, 3.5, 4.5) * ColladaTurn(2, 25) * ColladaTurn(1, 35) * ColladaTurn(0, 45) * ColladaStretch(1.5);
    // Two keys of sixteen numbers, written row by row with the translation in the last column: 1 2
    // 3, then 3 4 5, which is 2 3 4 at half time. The rest is identity in both.
    const char* moved = "1 0 0 1 0 1 0 2 0 0 1 3 0 0 0 1 1 0 0 3 0 1 0 4 0 0 1 5 0 0 0 1";
    // The first two cases differ in their sids alone and must give the same result. In the third,
    // the turns reach 20 and 40 at half time and must keep their X before Z order, the reverse of
    // the stack's. A matrix channel fills the nine translation, rotation and scaling curves, with
    // no visibility among them.
    const Case cases[] = {
        {"the stack's own names", named("translate", "rotateZ", "rotateY", "rotateX", "scale"),
         stackAnimations("translate", "rotateZ", "rotateY", "rotateX", "scale"), 10, stackHalf},
        {"names of its own", named("tr", "rz", "ry", "rx", "sc"), stackAnimations("tr", "rz", "ry", "rx", "sc"), 10,
         stackHalf},
        {"two turns, X before Z",
         R"(<translate sid="pos">0 0 0</translate><rotate sid="ax">1 0 0 10</rotate><rotate sid="az">0 0 1 20</rotate>)",
         {ColladaTargetAnimation("x", "n/ax.ANGLE", "10 30"), ColladaTargetAnimation("z", "n/az.ANGLE", "20 60")}, 2,
         ColladaTurn(0, 20) * ColladaTurn(2, 40)},
        {"a matrix of sid transform", R"(<matrix sid="transform">1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</matrix>)",
         {ColladaTargetAnimation("m", "n/transform", moved, 16)}, 9, ColladaShift(2, 3, 4)},
        {"a matrix of a sid of its own", R"(<matrix sid="xf">1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</matrix>)",
         {ColladaTargetAnimation("m", "n/xf", moved, 16)}, 9, ColladaShift(2, 3, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string animations;
        std::vector<std::string> ids;
        for (const std::string& animation : c.animations) {
            animations += animation;
            // The id starts at offset 15, right after the opening tag text up to and including the
            // quote, and runs to the next quote. This ties the loop to ColladaTargetAnimation()
            // writing the id as the first attribute of its outermost element.
            ids.push_back(animation.substr(15, animation.find('"', 15) - 15));
        }
        FreshScene();
        // The clip names each animation of the case, so the curves are expected in the stack
        // called "move", not merely somewhere in the scene.
        const std::string libraries = "<library_animations>" + animations +
                                      "</library_animations><library_animation_clips>" + ColladaClip("move", ids) +
                                      "</library_animation_clips>";
        ASSERT_TRUE(ReadText(ColladaDocument("<node id=\"n\">" + c.node + "</node>", libraries)))
            << status.GetErrorText();
        ZevNode* node = FindNode("n");
        ASSERT_NE(node, nullptr);
        ZevAnimStack* clip = ColladaStackNamed(scene, "move");
        ASSERT_NE(clip, nullptr);
        EXPECT_EQ(ColladaKeyedCurves(node, ColladaFirstLayer(clip)), c.curves);
        // The streamed text is evaluated only when the check fails, so index 0 is not touched
        // while the list is empty. The same pattern is used in the tests below.
        EXPECT_TRUE(ColladaLossMessages(Messages()).empty()) << ColladaLossMessages(Messages())[0];
        // EvaluateLocalTransform() takes a time but no stack, so the clip has to be made current
        // before the node is evaluated.
        scene->SetCurrentAnimationStack(clip);
        ZevTime half;
        half.SetSeconds(0.5);
        ExpectSameMatrix(node->EvaluateLocalTransform(half), c.half, "at half time");
    }
}

// Still transforms read as their elements state: two turns in the order
// they apply, and the one scaling of a node whatever its sid.
TEST_F(ColladaReaderReferences, StillTransformsReadAsStated)
{
    struct Case {
        const char* node;
        ZevAffineMatrix expected;
    };
    // The first two cases hold the same turns in opposite order. Their products differ, so a
    // reader that always used one fixed order would fail one of them, although both use the sids
    // the stack knows. The third pairs a known translate sid with an unfamiliar scale sid.
    const Case cases[] = {
        {R"(<rotate sid="rotateX">1 0 0 30</rotate><rotate sid="rotateZ">0 0 1 50</rotate>)",
         ColladaTurn(0, 30) * ColladaTurn(2, 50)},
        {R"(<rotate sid="rotateZ">0 0 1 50</rotate><rotate sid="rotateX">1 0 0 30</rotate>)",
         ColladaTurn(2, 50) * ColladaTurn(0, 30)},
        {R"(<translate sid="translate">1 2 3</translate><scale sid="size">2 2 2</scale>)",
         ColladaShift(1, 2, 3) * ColladaStretch(2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.node);
        FreshScene();
        ASSERT_TRUE(ReadText(ColladaDocument(std::string("<node id=\"n\">") + c.node + "</node>")));
        ZevNode* node = FindNode("n");
        ASSERT_NE(node, nullptr);
        ExpectSameMatrix(node->EvaluateLocalTransform(), c.expected, "still");
        // Stricter than the other tests: no message of any kind is allowed here, not just none
        // about references.
        EXPECT_TRUE(Messages().empty()) << Messages()[0];
    }
}

// Each channel the reader cannot follow is said once per kind of loss,
// naming its target; the rest of the document reads.
TEST_F(ColladaReaderReferences, ChannelsThatAreNotReadAreSaid)
{
    // Placed in each case's document, though only one case instances it. Its znear has a sid, so
    // that channel's target is found and the loss lies in what it targets.
    const std::string camera = R"(<library_cameras><camera id="cam"><optics><technique_common><perspective>
        <xfov sid="xfov">40</xfov><znear sid="znear">0.1</znear></perspective></technique_common></optics></camera>
        </library_cameras>)";
    const char* identity = "1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1";
    // The kind is the start of the expected message, up to the list of targets; the targets are
    // then looked for within that same message.
    struct Case {
        const char* what;
        std::string nodes;
        std::vector<std::string> animations;
        const char* kind;
        std::vector<const char*> targets;
    };
    // A node with a known translate sid, so that in the cases built on it the fault lies in the
    // channel and not in the node.
    const std::string plain = R"(<node id="n"><translate sid="translate">0 0 0</translate></node>)";
    // Two missing nodes must share one message that names both. In the baked case the turn stands
    // before the translation, an order that separate translation, rotation and scaling cannot
    // hold. The last case gives eight numbers at four per key, so two keys of four values meet a
    // translation that takes three.
    const Case cases[] = {
        {"missing nodes", plain,
         {ColladaTargetAnimation("a", "ghost/translate.X"), ColladaTargetAnimation("b", "spook/visibility")},
         "ERROR: Animation channels not read, no element has the ID they target: ",
         {"\"ghost/translate.X\"", "\"spook/visibility\""}},
        {"a missing sid", plain, {ColladaTargetAnimation("a", "n/nothing.X")},
         "ERROR: Animation channels not read, their element has no element of the SID they target: ",
         {"\"n/nothing.X\""}},
        {"a node not imported", plain + R"(<node id="persp"><translate sid="translate">0 0 0</translate></node>)",
         {ColladaTargetAnimation("a", "persp/translate.X")},
         "Warning: Animation channels not read, the element they target is not imported: ", {"\"persp/translate.X\""}},
        {"a baked transform", R"(<node id="b"><rotate sid="rz">0 0 1 10</rotate><translate sid="tr">1 0 0</translate></node>)",
         {ColladaTargetAnimation("a", "b/tr.X")},
         "Warning: Animation channels not read, the transform they target is baked into TRS: ", {"\"b/tr.X\""}},
        {"a matrix beside other transforms",
         std::string(R"(<node id="m"><translate>1 0 0</translate><matrix sid="xf">)") + identity + "</matrix></node>",
         {ColladaTargetAnimation("a", "m/xf", "1 0 0 1 0 1 0 2 0 0 1 3 0 0 0 1 1 0 0 4 0 1 0 5 0 0 1 6 0 0 0 1", 16)},
         "Warning: Animation channels not read, the <matrix> they target is not its node's only transform: ",
         {"\"m/xf\""}},
        {"a value not animated on import", plain + R"(<node id="c"><instance_camera url="#cam"/></node>)",
         {ColladaTargetAnimation("a", "cam/znear")},
         "Warning: Animation channels not read, what they target is not animated on import: ", {"\"cam/znear\""}},
        {"keys of four values", plain, {ColladaTargetAnimation("a", "n/translate", "1 2 3 4 5 6 7 8", 4)},
         "Warning: Animation channels not read, their samplers give no keys that fit what they target: ", {"\"n/translate\""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string animations;
        for (const std::string& animation : c.animations)
            animations += animation;
        FreshScene();
        ASSERT_TRUE(ReadText(ColladaDocument(c.nodes, camera + "<library_animations>" + animations +
                                                          "</library_animations>")))
            << status.GetErrorText();
        // Dropped channels do not fail the read, even where their message starts with "ERROR".
        EXPECT_EQ(status.GetCode(), 0);
        const std::vector<std::string> losses = ColladaLossMessages(Messages());
        // Exactly one message, even for two lost channels of the same kind. This has to be an
        // assertion because the checks below index the list. The conditional keeps the failure
        // text from indexing an empty one.
        ASSERT_EQ(losses.size(), 1u) << (losses.empty() ? "nothing said" : losses[0] + " | " + losses.back());
        // rfind() from position 0 can match only at the start, so this checks that the message
        // begins with the kind.
        EXPECT_EQ(losses[0].rfind(c.kind, 0), 0u) << losses[0];
        for (const char* target : c.targets)
            EXPECT_NE(losses[0].find(target), std::string::npos) << target << " in " << losses[0];
    }
}

// A clip whose channels are read keeps its curves; one whose channels are
// all dropped, and a clip that names no animation there is, are said.
TEST_F(ColladaReaderReferences, ClipsOfChannelsNotReadAreSaid)
{
    // One clip for each outcome: its animation is read, its animation exists but loses its
    // channel, or its url matches no animation.
    const std::string libraries =
        "<library_animations>" + ColladaTargetAnimation("kept", "n/translate.X") +
        ColladaTargetAnimation("lost", "ghost/translate.X") + "</library_animations><library_animation_clips>" +
        ColladaClip("good", {"kept"}) + ColladaClip("empty", {"lost"}) + ColladaClip("dangling", {"nowhere"}) +
        "</library_animation_clips>";
    ASSERT_TRUE(ReadText(ColladaDocument(R"(<node id="n"><translate sid="translate">0 0 0</translate></node>)",
                                         libraries)));
    EXPECT_EQ(status.GetCode(), 0);
    ZevNode* node = FindNode("n");
    ASSERT_NE(node, nullptr);
    // The channel targets X alone, so one keyed curve is expected, not three.
    EXPECT_EQ(ColladaKeyedCurves(node, ColladaFirstLayer(ColladaStackNamed(scene, "good"))), 1);
    // A clip left with nothing makes no stack, so the scene does not gain an empty animation.
    EXPECT_EQ(ColladaStackNamed(scene, "empty"), nullptr);
    EXPECT_TRUE(HasMessage("Warning: Animation clips left empty, none of their animations is read: \"empty\""));
    // The quotes are part of the search, so this asks whether any message names the clip, not
    // whether the word occurs.
    EXPECT_FALSE(HasMessage("\"good\""));
    EXPECT_TRUE(HasMessage("ERROR: No <animation> element with ID \"nowhere\" exists for the <animation_clip> "
                           "element \"dangling\"."));
}

// An instance naming nothing, or an element of another kind, is said with
// its node and its url; the node itself is still read.
TEST_F(ColladaReaderReferences, InstancesOfNothingOrOfTheWrongKindAreSaid)
{
    // Each wrong-kind case points at an element that really exists here. The hollow geometry has
    // no mesh and the skinless controller's skin names a missing source, so both are of the right
    // kind yet yield nothing. The box is a single triangle: nine floats at three per vertex.
    const std::string libraries = R"(
        <library_materials><material id="mat"><instance_effect url="#fx"/></material></library_materials>
        <library_effects><effect id="fx"><profile_COMMON><technique sid="t"><lambert/></technique></profile_COMMON></effect></library_effects>
        <library_geometries><geometry id="box"><mesh><source id="box-p"><float_array count="9">0 0 0 1 0 0 0 1 0</float_array>
          <technique_common><accessor count="3" stride="3"/></technique_common></source>
          <vertices id="box-v"><input semantic="POSITION" source="#box-p"/></vertices>
          <triangles count="1"><input semantic="VERTEX" source="#box-v" offset="0"/><p>0 1 2</p></triangles></mesh></geometry>
          <geometry id="hollow"/></library_geometries>
        <library_controllers><controller id="skinless"><skin source="#nowhere"/></controller></library_controllers>
        <library_lights><light id="lamp"><technique_common><point><color>1 1 1</color></point></technique_common></light></library_lights>
        <library_cameras><camera id="cam"><optics><technique_common><perspective><xfov>40</xfov></perspective></technique_common></optics></camera></library_cameras>)";
    struct Case {
        const char* instance;
        const char* message;
    };
    // Three different outcomes need three wordings: no element has the id, the element is of
    // another kind, or it is of the right kind but gives no geometry. The last case has a valid
    // instance whose material target is an effect, and its message names the id without the node.
    const Case cases[] = {
        {R"(<instance_geometry url="#nothing"/>)",
         "ERROR: The <instance_geometry> element of node \"n\" names \"#nothing\", but no <geometry> element has that ID."},
        {R"(<instance_geometry url="#lamp"/>)",
         "ERROR: The <instance_geometry> element of node \"n\" names \"#lamp\", which is <light>, not <geometry>."},
        {R"(<instance_geometry url="#hollow"/>)",
         "ERROR: The <instance_geometry> element of node \"n\" names \"#hollow\", which gives no geometry."},
        {R"(<instance_controller url="#nothing"/>)",
         "ERROR: The <instance_controller> element of node \"n\" names \"#nothing\", but no <controller> element has "
         "that ID."},
        {R"(<instance_controller url="#box"/>)",
         "ERROR: The <instance_controller> element of node \"n\" names \"#box\", which is <geometry>, not <controller>."},
        {R"(<instance_controller url="#skinless"/>)",
         "ERROR: The <instance_controller> element of node \"n\" names \"#skinless\", which gives no geometry."},
        {R"(<instance_light url="#box"/>)",
         "ERROR: The <instance_light> element of node \"n\" names \"#box\", which is <geometry>, not <light>."},
        {R"(<instance_light url="#nothing"/>)",
         "ERROR: The <instance_light> element of node \"n\" names \"#nothing\", but no <light> element has that ID."},
        {R"(<instance_camera url="#lamp"/>)",
         "ERROR: The <instance_camera> element of node \"n\" names \"#lamp\", which is <light>, not <camera>."},
        {R"(<instance_node url="#box"/>)",
         "ERROR: The <instance_node> element of node \"n\" names \"#box\", which is <geometry>, not <node>."},
        {R"(<instance_geometry url="#box"><bind_material><technique_common>
            <instance_material symbol="s" target="#fx"/></technique_common></bind_material></instance_geometry>)",
         "ERROR: The element with ID \"fx\" is <effect>, not <material>."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.instance);
        FreshScene();
        // The box is built first, so that a later look-up finds it built.
        const std::string nodes = std::string(R"(<node id="first"><instance_geometry url="#box"/></node>)") +
                                  "<node id=\"n\"><translate>1 2 3</translate>" + c.instance + "</node>";
        ASSERT_TRUE(ReadText(ColladaDocument(nodes, libraries))) << status.GetErrorText();
        EXPECT_EQ(status.GetCode(), 0);
        ZevNode* node = FindNode("n");
        ASSERT_NE(node, nullptr);
        // The translation shows that the node holding the bad instance was still read with its own
        // transform.
        EXPECT_TRUE(SameXYZ(node->LclTranslation.Get(), 1, 2, 3));
        EXPECT_TRUE(HasMessage(c.message)) << (Messages().empty() ? "nothing said" : Messages().back());
        // A failed instance must not leave a child node behind, which matters most for
        // instance_node.
        EXPECT_EQ(node->GetChildCount(), 0);
    }
}

// The scene instances a visual scene by id: one that is not there, or an
// element of another kind under that id, is said with the url.
TEST_F(ColladaReaderReferences, AVisualSceneOfNothingOrOfTheWrongKindIsSaid)
{
    struct Case {
        const char* url;
        const char* visualScenes;
        const char* message;
    };
    // The geometry id "box" exists elsewhere in the document, yet it is reported like a missing
    // id. An element of another kind inside the visual scene library is reported with its kind
    // instead.
    const Case cases[] = {
        {"#elsewhere", R"(<visual_scene id="vs"><node id="n"/></visual_scene>)",
         "ERROR: There is no <visual_scene> element with ID \"elsewhere\"."},
        {"#box", R"(<visual_scene id="vs"><node id="n"/></visual_scene>)",
         "ERROR: There is no <visual_scene> element with ID \"box\"."},
        {"#vs", R"(<extra id="vs"/><visual_scene id="vs2"><node id="n"/></visual_scene>)",
         "ERROR: The <instance_visual_scene> element names \"#vs\", which is <extra>, not <visual_scene>."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        FreshScene();
        // The whole document is spelled out here because the url of the scene instance and the
        // contents of the visual scene library are what vary.
        const std::string text = std::string(R"(<COLLADA version="1.4.1"><library_geometries><geometry id="box"/>)") +
                                 "</library_geometries><library_visual_scenes>" + c.visualScenes +
                                 "</library_visual_scenes><scene><instance_visual_scene url=\"" + c.url +
                                 "\"/></scene></COLLADA>";
        ASSERT_TRUE(ReadText(text)) << status.GetErrorText();
        // The node is in the document, but no visual scene was instanced, so it must not appear.
        // The reader does not fall back on the visual scene that is there, and the read itself
        // still succeeds.
        EXPECT_EQ(FindNode("n"), nullptr);
        EXPECT_TRUE(HasMessage(c.message)) << (Messages().empty() ? "nothing said" : Messages().back());
    }
}

// What this toolkit's writer writes reads back with every channel, in both
// transform forms, and with nothing said about channels or instances.
TEST_F(ColladaReaderReferences, WrittenAnimationReadsBackWithNothingSaid)
{
    // The same animated scene goes through both forms the writer offers, and the values expected
    // after reading do not depend on the form.
    for (const bool singleMatrix : {false, true}) {
        SCOPED_TRACE(singleMatrix ? "single matrix" : "separate transforms");
        scene = ZevScene::Create(manager, "");
        ZevAnimLayer* layer = AddTake();
        ZevNode* box = SceneNode("box");
        // The curves here have linear keys at 0 and 1 seconds, so the value at half a second is
        // the mean of the two: 0 and 4 must read back as 2.
        SetLinearKeys(box->LclTranslation.GetCurve(layer, "Lcl Translation", "X", true), {{0, 0}, {1, 4}});
        SetLinearKeys(box->LclRotation.GetCurve(layer, "Lcl Rotation", "Y", true), {{0, 0}, {1, 90}});
        SetLinearKeys(box->LclScaling.GetCurve(layer, "Lcl Scaling", "Z", true), {{0, 1}, {1, 3}});
        SetLinearKeys(box->Visibility.GetCurve(layer, "Visibility", nullptr, true), {{0, 1}, {1, 0}});

        ZevLight* spot = ZevLight::Create(scene, "spot");
        // The type is set to spot because the test also animates the outer cone angle.
        spot->LightType.Set(ZevLight::eSpot);
        SceneNode("lamp")->SetNodeAttribute(spot);
        SetLinearKeys(spot->Color.GetCurve(layer, "Color", "X", true), {{0, 1}, {1, 0}});
        SetLinearKeys(spot->Intensity.GetCurve(layer, "Intensity", nullptr, true), {{0, 100}, {1, 50}});
        SetLinearKeys(spot->OuterAngle.GetCurve(layer, "OuterAngle", nullptr, true), {{0, 30}, {1, 60}});

        ZevCamera* lens = ZevCamera::Create(scene, "lens");
        lens->SetApertureMode(ZevCamera::eVertical);
        SceneNode("eye")->SetNodeAttribute(lens);
        SetLinearKeys(lens->FieldOfView.GetCurve(layer, "FieldOfView", nullptr, true), {{0, 40}, {1, 80}});

        ZevBlendShapeChannel* channel = MorphedMeshNode("face");
        SetLinearKeys(channel->DeformPercent.GetCurve(layer, "DeformPercent", nullptr, true), {{0, 0}, {1, 80}});
        // The writer writes a node's weights with its other animation.
        SetLinearKeys(FindNode("face")->LclTranslation.GetCurve(layer, "Lcl Translation", "Y", true), {{0, 0}, {1, 1}});

        SetOptions(false, singleMatrix);
        ASSERT_NE(Export(), nullptr);
        ASSERT_TRUE(writeResult);

        // The exported scene is replaced before reading, so the look-ups below find what the
        // reader built and not the nodes made above.
        FreshScene();
        ASSERT_TRUE(ReadFile(outPath)) << status.GetErrorText();
        // Broader than the loss filter: any message containing "ERROR" fails the test, whatever it
        // is about.
        EXPECT_FALSE(HasMessage("ERROR")) << Messages().back();
        const std::vector<std::string> losses = ColladaLossMessages(Messages());
        EXPECT_TRUE(losses.empty()) << losses[0];

        ZevTime half;
        half.SetSeconds(0.5);
        ZevNode* readBox = FindNode("box");
        ASSERT_NE(readBox, nullptr);
        EXPECT_NEAR(readBox->EvaluateLocalTranslation(half)[0], 2.0, 1e-4);
        EXPECT_NEAR(readBox->EvaluateLocalRotation(half)[1], 45.0, 1e-3);
        // In the single matrix form this does not follow from averaging the two end matrices:
        // their Z columns, 0 0 1 and 3 0 0, average to 1.5 0 0.5, whose length is about 1.58 and
        // not 2.
        EXPECT_NEAR(readBox->EvaluateLocalScaling(half)[2], 2.0, 1e-4);
        EXPECT_NEAR(readBox->Visibility.EvaluateValue<double>(half), 0.5, 1e-4);
        ZevNode* lamp = FindNode("lamp");
        ASSERT_TRUE(lamp && lamp->GetLight());
        // The key was set on the colour's X channel, which is element 0 of the value read.
        EXPECT_NEAR(lamp->GetLight()->Color.EvaluateValue<ZevDouble3>(half)[0], 0.5, 1e-4);
        EXPECT_NEAR(lamp->GetLight()->Intensity.EvaluateValue<double>(half), 75.0, 1e-3);
        EXPECT_NEAR(lamp->GetLight()->OuterAngle.EvaluateValue<double>(half), 45.0, 1e-3);
        ZevNode* eye = FindNode("eye");
        ASSERT_TRUE(eye && eye->GetCamera());
        EXPECT_NEAR(eye->GetCamera()->FieldOfView.EvaluateValue<double>(half), 60.0, 1e-3);
        ZevNode* face = FindNode("face");
        ASSERT_TRUE(face && face->GetGeometry());
        // The deformer is asked for by type, so the cast fits what comes back. A null result is
        // caught by the next assertion, before the channel is used.
        auto* readBlend = static_cast<ZevBlendShape*>(face->GetGeometry()->GetDeformer(0, ZevDeformer::eBlendShape));
        ASSERT_TRUE(readBlend && readBlend->GetBlendShapeChannelCount() == 1);
        EXPECT_NEAR(readBlend->GetBlendShapeChannel(0)->DeformPercent.EvaluateValue<double>(half), 40.0, 1e-3);
    }
}

// Files other programs wrote, and the reader's own fuzzing seeds, read with
// nothing said about channels, clips or instances. The corpus also keeps
// inputs that once crashed the reader; those are refused, which says
// enough, so only the seeds that read count here.
TEST_F(ColladaReaderReferences, RealFilesSayNothingOfReferences)
{
    std::vector<std::string> files;
    const std::string models = std::string(TEST_SOURCE_DIR) + "/../../../data/models/dae/";
    for (const std::string& name : ColladaFilesEndingWith(models, ".dae"))
        files.push_back(models + name);
    const std::string seeds = std::string(TEST_SOURCE_DIR) + "/../../../../fuzz/corpus/collada_read/";
    for (const std::string& name : ColladaFilesEndingWith(seeds, ".dae"))
        files.push_back(seeds + name);
    // Guards against passing on nothing: with wrong paths or empty folders the loop would have no
    // file to check.
    ASSERT_GE(files.size(), 4u);
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        FreshScene();
        const bool read = ReadFile(file);
        // Leniency is for seeds alone, recognised by their path prefix. A model file that is
        // refused goes on to fail the next check.
        if (!read && file.rfind(seeds, 0) == 0) continue;
        // Does not stop the loop, so one bad file does not hide the results of those after it.
        EXPECT_TRUE(read) << status.GetErrorText();
        const std::vector<std::string> losses = ColladaLossMessages(Messages());
        EXPECT_TRUE(losses.empty()) << losses[0];
    }
}

} // namespace
