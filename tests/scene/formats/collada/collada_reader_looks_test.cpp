/*
 * Feeds small COLLADA documents to the reader and checks what reaches the scene for materials,
 * image paths, shader implementations, cameras, lights, skins, blend shapes and animation clips.
 * Two builders supply the larger documents: one wraps a shader body in a full chain from node to
 * effect, the other holds a skinned and a morphed geometry. A test passes the text to ReadText,
 * picks nodes by their COLLADA id with FindNode and follows connections to the property under
 * test. The scene is a member of the fixture, so tests that read several documents replace it
 * before each read.
 */
#include "collada_reader_test_support.h"

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_implementation.h"
#include "scene/geometry/zev_light.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_shape.h"
#include "scene/geometry/zev_skin.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_global_settings.h"

#include <gtest/gtest.h>

namespace {

using ColladaReaderLooks = ColladaReaderTest;

// The node "n" bound to material "m" of an effect with the shader body.
std::string ColladaShadedNode(const std::string& shader, const std::string& images = "")
{
    // The ids form one chain: node "n" binds material "m", which instances effect "fx". A shader
    // that names the texture "samp" goes on through the sampler to the surface "surf" and from
    // there to an image with the id "img", so the images argument has to define that id. The
    // geometry is a single point without primitives, since these tests look at the node's material
    // and not at its mesh.
    return ColladaDocument(R"(<node id="n"><instance_geometry url="#g"><bind_material><technique_common>
        <instance_material symbol="s" target="#m"/></technique_common></bind_material></instance_geometry></node>)",
                           images + R"(<library_effects><effect id="fx"><profile_COMMON>
        <newparam sid="surf"><surface type="2D"><init_from>img</init_from></surface></newparam>
        <newparam sid="samp"><sampler2D><source>surf</source></sampler2D></newparam>
        <technique sid="t">)" + shader + R"(</technique></profile_COMMON></effect></library_effects>
        <library_materials><material id="m" name="mat"><instance_effect url="#fx"/></material></library_materials>
        <library_geometries><geometry id="g"><mesh><source id="p"><float_array>0 0 0</float_array>
        <technique_common><accessor count="1" stride="3"/></technique_common></source>
        <vertices id="v"><input semantic="POSITION" source="#p"/></vertices></mesh></geometry></library_geometries>)");
}

// Covers a transparency factor alone, with a <transparent> colour and with an explicit opaque
// mode. Alone, the factor is inverted: 0.25 gives 1 - 0.25 = 0.75. With a black <transparent> and
// a factor of 1 the result is 0, and the alpha of 0.25 does not show in it. The RGB_ZERO case
// takes a grey of 0.5 to 0.5.
TEST_F(ColladaReaderLooks, TransparencyModes)
{
    struct Case {
        const char* shader;
        // Expected in the channels of TransparentColor; one number is enough because the colours
        // in the table are grey.
        double expected;
    } cases[] = {
        {"<lambert><transparency><float>0.25</float></transparency></lambert>", 0.75},
        {"<lambert><transparent><color>0 0 0 0.25</color></transparent><transparency><float>1</float></transparency></lambert>", 0.0},
        {"<lambert><transparent opaque=\"RGB_ZERO\"><color>0.5 0.5 0.5 1</color></transparent><transparency><float>1</float></transparency></lambert>", 0.5},
    };
    for (const Case& c : cases) {
        // Every case names its node "n", so a scene kept from the case before would hold an older
        // node of the same name.
        scene = ZevScene::Create(manager, "s");
        ASSERT_TRUE(ReadText(ColladaShadedNode(c.shader))) << c.shader;
        ZevNode* node = FindNode("n");
        // FindProperty below goes through material 0, so a node without a material has to stop the
        // test here.
        ASSERT_EQ(node->GetMaterialCount(), 1) << c.shader;
        const ZevDouble3 color = node->GetMaterial(0)->FindProperty("TransparentColor").Get<ZevDouble3>();
        EXPECT_NEAR(color[0], c.expected, 1e-12) << c.shader;
        EXPECT_NEAR(color[2], c.expected, 1e-12) << c.shader;
    }
}

// The reader has no separate Blinn material in its result: it makes a Phong one, says so in a
// message and still carries over specular colour, shininess and the diffuse texture.
TEST_F(ColladaReaderLooks, BlinnIsPhongAndTexturesResolveThroughParams)
{
    // The id "img" is the one the surface parameter in ColladaShadedNode refers to; with another
    // id the chain from "samp" would end without an image.
    const std::string images = R"(<library_images><image id="img"><init_from>file:///C:/maps/wood.png</init_from></image></library_images>)";
    ASSERT_TRUE(ReadText(ColladaShadedNode(R"(<blinn><diffuse><texture texture="samp" texcoord="uv"/></diffuse>
        <specular><color>1 0 0 1</color></specular><shininess><float>20</float></shininess></blinn>)", images)));
    EXPECT_TRUE(HasMessage("A <material> element with type \"blinn\" is converted to Phong material."));
    ZevSurfaceMaterial* material = FindNode("n")->GetMaterial(0);
    // Asserted before the values are read, because ShininessExponent and SpecularColor are looked
    // up as properties of a Phong material.
    ASSERT_TRUE(material->GetClassId().Is(ZevSurfacePhong::ClassId));
    // The shininess is passed on without scaling, and 20 has an exact double, so no tolerance is
    // needed.
    EXPECT_EQ(material->FindProperty("ShininessExponent").Get<double>(), 20.0);
    EXPECT_EQ(material->FindProperty("SpecularColor").Get<ZevDouble3>()[0], 1.0);
    ZevProperty diffuse = material->FindProperty("DiffuseColor");
    // A texture is attached to the property as a source object. The count is asserted first, as
    // the next statement casts and dereferences object 0.
    ASSERT_EQ(diffuse.GetSrcObjectCount(), 1);
    EXPECT_STREQ(static_cast<ZevFileTexture*>(diffuse.GetSrcObject(0))->GetFileName(), "C:/maps/wood.png");
}

// Turns the <init_from> of an image into a file name. Absolute file URLs lose the scheme, have %20
// decoded and have "C|" written as "C:"; a POSIX path keeps its leading slash, a drive path does
// not get one. Relative references are joined to the document's folder and also kept as the
// relative name, without a leading "./".
TEST_F(ColladaReaderLooks, ImagePathsOfFileUrls)
{
    struct Case {
        const char* initFrom;
        const char* fileName; // null: the relative name joined to the document's folder
        // Set exactly in the rows where fileName is null, so a row checks either the absolute or
        // the relative outcome.
        const char* relative;
    } cases[] = {
        // What the writer makes of a POSIX path.
        {"file:///home/maps/wood.png", "/home/maps/wood.png", nullptr},
        {"file:///home/maps/dark%20wood.png", "/home/maps/dark wood.png", nullptr},
        // Drive letters, with a colon or a vertical bar, after two or three slashes.
        {"file:///C:/maps/wood.png", "C:/maps/wood.png", nullptr},
        {"file:///C|/maps/wood.png", "C:/maps/wood.png", nullptr},
        {"file://C:/maps/wood.png", "C:/maps/wood.png", nullptr},
        // Relative references stay relative to the document.
        {"./maps/wood.png", nullptr, "maps/wood.png"},
        {"maps/wood.png", nullptr, "maps/wood.png"},
    };
    for (const Case& c : cases) {
        scene = ZevScene::Create(manager, "");
        const std::string images = std::string("<library_images><image id=\"img\"><init_from>") + c.initFrom +
                                   "</init_from></image></library_images>";
        const char* shader = R"(<lambert><diffuse><texture texture="samp" texcoord="uv"/></diffuse></lambert>)";
        ASSERT_TRUE(ReadText(ColladaShadedNode(shader, images))) << c.initFrom;
        ZevProperty diffuse = FindNode("n")->GetMaterial(0)->FindProperty("DiffuseColor");
        ASSERT_EQ(diffuse.GetSrcObjectCount(), 1) << c.initFrom;
        auto* texture = static_cast<ZevFileTexture*>(diffuse.GetSrcObject(0));
        // Absolute rows end here: their relative field is null, and the string concatenation below
        // must not be given a null pointer.
        if (c.fileName) {
            EXPECT_STREQ(texture->GetFileName(), c.fileName) << c.initFrom;
            continue;
        }
        // The folder is cut from the fixture's path at the last slash, so "maps/wood.png" is
        // expected as that folder, a slash and the relative name.
        const std::string folder = path.substr(0, path.rfind('/'));
        EXPECT_EQ(std::string(texture->GetFileName()), folder + "/" + c.relative) << c.initFrom;
        EXPECT_STREQ(texture->GetRelativeFileName(), c.relative) << c.initFrom;
    }
}

// An effect's <extra type="import"> naming a shader file has to become an implementation of the
// material, and that implementation has to be the default one.
TEST_F(ColladaReaderLooks, ShaderEffectBecomesTheMaterialsDefaultImplementation)
{
    // Without it a later export loses the shader and its parameters.
    std::string text = ColladaShadedNode("<constant/>");
    const std::string effectEnd = "</profile_COMMON></effect>";
    // Puts the <extra> after the profile but still inside the effect. The search relies on
    // ColladaShadedNode writing the two end tags side by side; if a space or line break came
    // between them, find would return npos and replace would throw std::out_of_range.
    text.replace(text.find(effectEnd), effectEnd.size(),
                 R"(</profile_COMMON><extra type="import"><technique profile="NVIDIA_FXCOMPOSER">
        <import url="/fx/glow.cgfx" compiler_options="" profile="cgfx"/></technique></extra></effect>)");
    ASSERT_TRUE(ReadText(text));
    ZevSurfaceMaterial* material = FindNode("n")->GetMaterial(0);
    ASSERT_NE(material->GetDefaultImplementation(), nullptr);
    // Being the default is not enough: the same object must also be listed as the material's first
    // implementation.
    EXPECT_EQ(material->GetImplementation(0), material->GetDefaultImplementation());
    const ZevImplementation* implementation = ZevImplementation::Cast(material->GetDefaultImplementation());
    ASSERT_NE(implementation, nullptr);
    // The document spells it "cgfx", both as file extension and as profile; the language is stored
    // in upper case.
    EXPECT_STREQ(implementation->Language.Get().Buffer(), "CGFX");
}

// Reads all cameras and lights from one document, each on a node of its own, and checks the
// conversions one by one. The light parts the reader does not take over must leave a message and
// must not make the read fail.
TEST_F(ColladaReaderLooks, CamerasAndLights)
{
    // Camera "cam" gives xfov with an aspect ratio, "both" gives xfov and yfov, which selects
    // another aperture mode. The lights cover directional with an intensity in a MAYA profile,
    // ambient, spot with an exponent, and area.
    const std::string libraries = R"(<library_cameras>
        <camera id="cam"><optics><technique_common><perspective><xfov>45</xfov><aspect_ratio>1.5</aspect_ratio>
        <znear>1</znear></perspective></technique_common></optics></camera>
        <camera id="both"><optics><technique_common><perspective><xfov>45</xfov><yfov>30</yfov></perspective></technique_common></optics></camera>
      </library_cameras><library_lights>
        <light id="sun"><technique_common><directional><color>1 1 1</color></directional></technique_common>
          <technique profile="MAYA"><intensity>1.5</intensity></technique></light>
        <light id="amb"><technique_common><ambient><color>0.25 0.5 0.75</color></ambient></technique_common></light>
        <light id="spot"><technique_common><spot><falloff_angle>30</falloff_angle><falloff_exponent>1</falloff_exponent></spot></technique_common></light>
        <light id="area"><technique_common><area/></technique_common></light>
      </library_lights>)";
    ASSERT_TRUE(ReadText(ColladaDocument(R"(<node id="c"><instance_camera url="#cam"/></node>
        <node id="c2"><instance_camera url="#both"/></node>
        <node id="l"><instance_light url="#sun"/></node><node id="a"><instance_light url="#amb"/></node>
        <node id="s"><instance_light url="#spot"/></node><node id="x"><instance_light url="#area"/></node>)", libraries)));
    auto* camera = static_cast<ZevCamera*>(FindNode("c")->GetNodeAttribute());
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->FieldOfView.Get(), 45.0);
    // xfov without yfov gives mode 1; the camera with both angles, checked below, gives mode 0.
    EXPECT_EQ(camera->ApertureMode.Get(), 1);
    // aspect_ratio is width over height, so the height is the width divided by 1.5; the tolerance
    // allows for rounding in that division.
    EXPECT_NEAR(camera->AspectHeight.Get(), camera->AspectWidth.Get() / 1.5, 1e-9);
    EXPECT_EQ(static_cast<ZevCamera*>(FindNode("c2")->GetNodeAttribute())->ApertureMode.Get(), 0);
    auto* sun = static_cast<ZevLight*>(FindNode("l")->GetNodeAttribute());
    ASSERT_NE(sun, nullptr);
    EXPECT_EQ(sun->LightType.Get(), 1);
    // Intensity is scaled by 100: 1.5 in the document becomes 150.
    EXPECT_EQ(sun->Intensity.Get(), 150.0);
    // The direction is corrected on the node, not in the light: a COLLADA light shines along its
    // local -Z axis, and the node gets a post-rotation of -90 degrees about X.
    EXPECT_TRUE(SameXYZ(FindNode("l")->GetPostRotation(ZevNode::kSourcePivot), -90, 0, 0));
    // An ambient light becomes the scene-wide ambient colour, here with 0.5 in its green channel.
    const ZevColor ambient = scene->GetGlobalSettings()->GetAmbientColor();
    EXPECT_EQ(ambient[1], 0.5);
    // The node "a" may have no attribute or one of another class, but must not carry a light as
    // well; otherwise the ambient light would be there twice.
    EXPECT_FALSE(FindNode("a")->GetNodeAttribute() &&
                 FindNode("a")->GetNodeAttribute()->GetClassId().Is(ZevLight::ClassId));
    // falloff_angle goes into the outer angle unchanged. The exponent next to it has no
    // counterpart and is only reported.
    EXPECT_EQ(static_cast<ZevLight*>(FindNode("s")->GetNodeAttribute())->OuterAngle.Get(), 30.0);
    EXPECT_TRUE(HasMessage("Unsupported light attribute <falloff_exponent> on light \"spot\""));
    EXPECT_TRUE(HasMessage("Unknown light type: area"));
}

// A skinned and a morphed geometry: joints by sid and by id, weights.
std::string ColladaRigDocument(const char* jointArray, const char* jointNames)
{
    // The <v> values are pairs of joint and weight index, split by <vcount> 1 2 1. Point 0 has
    // joint 0 with weight 1, point 1 has joints 0 and 1 with 0.5 each, and point 2 has joint -1.
    // Both inverse bind matrices are identity. The morph has its own base "g2", equal to "g", so
    // neither controller changes the other's mesh; its targets "t1" and "t2" are the same triangle
    // lifted to z = 1 and z = 2.
    return ColladaDocument(std::string(R"(<node id="root"><node id="b0" sid="bone0" type="JOINT"/><node id="b1" sid="bone1" type="JOINT"/></node>
        <node id="skinned"><instance_controller url="#skin"/></node><node id="morphed"><instance_controller url="#morph"/></node>)"),
                           std::string(R"(<library_geometries>)") +
                               R"(<geometry id="g"><mesh><source id="gp"><float_array>0 0 0 1 0 0 0 1 0</float_array>
        <technique_common><accessor count="3" stride="3"/></technique_common></source>
        <vertices id="gv"><input semantic="POSITION" source="#gp"/></vertices>
        <triangles count="1"><input semantic="VERTEX" source="#gv" offset="0"/><p>0 1 2</p></triangles></mesh></geometry>
        <geometry id="t1"><mesh><source id="t1p"><float_array>0 0 1 1 0 1 0 1 1</float_array>
        <technique_common><accessor count="3" stride="3"/></technique_common></source>
        <vertices id="t1v"><input semantic="POSITION" source="#t1p"/></vertices></mesh></geometry>
        <geometry id="t2"><mesh><source id="t2p"><float_array>0 0 2 1 0 2 0 1 2</float_array>
        <technique_common><accessor count="3" stride="3"/></technique_common></source>
        <vertices id="t2v"><input semantic="POSITION" source="#t2p"/></vertices></mesh></geometry>
        <geometry id="g2"><mesh><source id="g2p"><float_array>0 0 0 1 0 0 0 1 0</float_array>
        <technique_common><accessor count="3" stride="3"/></technique_common></source>
        <vertices id="g2v"><input semantic="POSITION" source="#g2p"/></vertices>
        <triangles count="1"><input semantic="VERTEX" source="#g2v" offset="0"/><p>0 1 2</p></triangles></mesh></geometry>
        </library_geometries><library_controllers>
        <controller id="skin"><skin source="#g"><source id="joints"><)" +
                               jointArray + ">" + jointNames + "</" + jointArray + R"(>
          <technique_common><accessor count="2"/></technique_common></source>
          <source id="w"><float_array>1 0.5</float_array><technique_common><accessor count="2"/></technique_common></source>
          <source id="ibm"><float_array>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</float_array>
            <technique_common><accessor count="2" stride="16"/></technique_common></source>
          <joints><input semantic="JOINT" source="#joints"/><input semantic="INV_BIND_MATRIX" source="#ibm"/></joints>
          <vertex_weights count="3"><input semantic="JOINT" source="#joints" offset="0"/><input semantic="WEIGHT" source="#w" offset="1"/>
          <vcount>1 2 1</vcount><v>0 0 0 1 1 1 -1 0</v></vertex_weights></skin></controller>
        <controller id="morph"><morph source="#g2"><source id="mt"><IDREF_array>t1 t2</IDREF_array>
          <technique_common><accessor count="2"/></technique_common></source>
          <source id="mw"><float_array>0.5 1.0</float_array><technique_common><accessor count="2"/></technique_common></source>
          <targets><input semantic="MORPH_TARGET" source="#mt"/><input semantic="MORPH_WEIGHT" source="#mw"/></targets>
        </morph></controller></library_controllers>)");
}

// The joint source may name its joints by sid in a Name_array or by id in an IDREF_array. In the
// rig "bone0" is only a sid and "b0" only an id, so a row cannot pass through the other kind of
// lookup. Both rows must lead to the same two nodes.
TEST_F(ColladaReaderLooks, SkinsFindJointsBySidAndById)
{
    struct Case {
        const char* array;
        const char* names;
    } cases[] = {{"Name_array", "bone0 bone1"}, {"IDREF_array", "b0 b1"}};
    for (const Case& c : cases) {
        scene = ZevScene::Create(manager, "s");
        ASSERT_TRUE(ReadText(ColladaRigDocument(c.array, c.names))) << c.array << " " << status.GetErrorText();
        EXPECT_FALSE(HasMessage("There is no joint")) << c.array;
        auto* mesh = static_cast<ZevMesh*>(FindNode("skinned")->GetNodeAttribute());
        ASSERT_NE(mesh, nullptr);
        // One deformer, so the cast of deformer 0 to a skin below meets the controller's skin.
        ASSERT_EQ(mesh->GetDeformerCount(), 1);
        auto* skin = static_cast<ZevSkin*>(mesh->GetDeformer(0));
        ASSERT_EQ(skin->GetClusterCount(), 2);
        // Clusters stand in the order of the joint array, not in an order of their own.
        EXPECT_EQ(skin->GetCluster(0)->GetLink(), FindNode("b0"));
        EXPECT_EQ(skin->GetCluster(1)->GetLink(), FindNode("b1"));
        // Vertex 2's influence on joint -1 (the bind shape) adds nothing.
        EXPECT_EQ(skin->GetCluster(0)->GetControlPointIndicesCount(), 2);
        // Joint 1 influences point 1 alone, through the pair "1 1" in <v>.
        EXPECT_EQ(skin->GetCluster(1)->GetControlPointIndicesCount(), 1);
    }
}

TEST_F(ColladaReaderLooks, MorphWeightsBecomePercentages)
{
    ASSERT_TRUE(ReadText(ColladaRigDocument("Name_array", "bone0 bone1")));
    auto* mesh = static_cast<ZevMesh*>(FindNode("morphed")->GetNodeAttribute());
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetDeformerCount(), 1);
    ASSERT_TRUE(mesh->GetDeformer(0)->GetClassId().Is(ZevBlendShape::ClassId));
    auto* shape = static_cast<ZevBlendShape*>(mesh->GetDeformer(0));
    ASSERT_EQ(shape->GetBlendShapeChannelCount(), 2);
    EXPECT_EQ(shape->GetBlendShapeChannel(0)->DeformPercent.Get(), 50.0);
    EXPECT_EQ(shape->GetBlendShapeChannel(1)->DeformPercent.Get(), 100.0);
    // Each target shape holds its geometry's points, w included.
    for (int c = 0; c < 2; ++c) {
        ASSERT_EQ(shape->GetBlendShapeChannel(c)->GetTargetShapeCount(), 1);
        ZevShape* target = shape->GetBlendShapeChannel(c)->GetTargetShape(0);
        ASSERT_NE(target, nullptr);
        ASSERT_EQ(target->GetControlPointsCount(), 3);
        // Target "t1" lies at z = 1 and "t2" at z = 2, so the channel index gives the expected
        // height.
        const double z = c + 1.0;
        const ZevVector4 expected[] = {{0, 0, z, 1}, {1, 0, z, 1}, {0, 1, z, 1}};
        for (int p = 0; p < 3; ++p) {
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(target->GetControlPoints()[p][k], expected[p][k]) << c << " " << p << " " << k;
        }
    }
}

// Each <animation_clip> becomes an animation stack of its own, named by the clip's id and holding
// just the curves of the animations it instances.
TEST_F(ColladaReaderLooks, TwoClipsMakeTwoStacks)
{
    // Builds one animation with two keys, at times 0 and 1 with values 0 and 5. The ids of the
    // sources and the sampler start with the animation's id, so two animations can stand in one
    // document without sharing an id.
    auto animation = [](const char* id, const char* target) {
        return std::string("<animation id=\"") + id + R"("><source id=")" + id + R"(-in"><float_array>0 1</float_array>
            <technique_common><accessor count="2"/></technique_common></source>
            <source id=")" + id + R"(-out"><float_array>0 5</float_array><technique_common><accessor count="2"/></technique_common></source>
            <sampler id=")" + id + R"(-s"><input semantic="INPUT" source="#)" + id + R"(-in"/><input semantic="OUTPUT" source="#)" + id +
               R"(-out"/></sampler><channel source="#)" + id + R"(-s" target=")" + target + R"("/></animation>)";
    };
    // "walk" takes the X translation and "run" the Y rotation; as they have no channel in common,
    // a curve in the wrong stack shows up.
    const std::string libraries = "<library_animations>" + animation("a1", "n/translate.X") +
                                  animation("a2", "n/rotateY.ANGLE") + R"(</library_animations>
        <library_animation_clips><animation_clip id="walk"><instance_animation url="#a1"/></animation_clip>
        <animation_clip id="run"><instance_animation url="#a2"/></animation_clip></library_animation_clips>)";
    // The sids "translate" and "rotateY" are what the channel targets address after "n/"; the axis
    // 0 1 0 is what makes the ANGLE channel a curve on Y.
    ASSERT_TRUE(ReadText(ColladaDocument(R"(<node id="n"><translate sid="translate">0 0 0</translate>
        <rotate sid="rotateY">0 1 0 0</rotate></node>)", libraries)));
    const ZevCriteria stacks = ZevCriteria::ObjectType(ZevAnimStack::ClassId);
    // Two clips, yet three stacks: the loop below starts at 1 and checks the last two.
    ASSERT_EQ(scene->GetRootProperty().GetSrcObjectCount(stacks), 3);
    ZevNode* node = FindNode("n");
    for (int s = 1; s < 3; ++s) {
        auto* stack = static_cast<ZevAnimStack*>(scene->GetRootProperty().GetSrcObject(stacks, s));
        auto* layer = static_cast<ZevAnimLayer*>(
            stack->GetRootProperty().GetSrcObject(ZevCriteria::ObjectType(ZevAnimLayer::ClassId), 0));
        ASSERT_NE(layer, nullptr);
        // The stack's name decides what is expected, so the test does not depend on the order of
        // the two clips.
        const bool walk = ZevString(stack->GetName()) == "walk";
        ZevAnimCurve* x = node->LclTranslation.GetCurve(layer, node->LclTranslation.GetName(), "X");
        ZevAnimCurve* y = node->LclRotation.GetCurve(layer, node->LclRotation.GetName(), "Y");
        // Checked in both directions: the clip's own curve is there, and the other clip's curve is
        // absent.
        EXPECT_EQ(x != nullptr, walk) << stack->GetName();
        EXPECT_EQ(y != nullptr, !walk) << stack->GetName();
    }
}

} // namespace
