// Materials, images, cameras, lights and controllers as the writer puts
// them into the document.

#include "collada_writer_test_support.h"

#include "scene/animation/kfcurve_key.h"
#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_light.h"
#include "scene/geometry/zev_shape.h"
#include "scene/geometry/zev_skin.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_camera.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

using ColladaWriterLooksAndRig = ColladaWriterTest;

// Two nodes carry the same material object. The library should hold one material and one effect
// for it, while each node still gets its own binding, so sharing is checked on both sides: counts
// in the libraries first, then the bindings by node.
TEST_F(ColladaWriterLooksAndRig, SharedPhongMaterialWrittenOnce)
{
    ZevSurfacePhong* paint = ZevSurfacePhong::Create(scene, "paint");
    paint->Emissive.Set(ZevDouble3(1, 1, 1));
    // The writer has no separate factor to put in the document, so the colour is expected
    // multiplied out: 1 times 0.5 gives 0.500000 for red, green and blue, while the fourth number
    // stays 1.000000.
    paint->EmissiveFactor.Set(0.5);
    for (const char* name : {"left", "right"}) {
        ZevMesh* mesh = MeshNode(name, {3});
        mesh->CreateElementMaterial();
        mesh->GetNode()->AddMaterial(paint);
    }
    ASSERT_NE(Export(), nullptr);
    ZevArray<xmlNode*> materials;
    ColladaSupport::CollectChildren(ColladaSupport::FindChildElement(written, "library_materials"), "material",
                                    materials);
    EXPECT_EQ(materials.GetCount(), 1);
    ZevArray<xmlNode*> effects;
    ColladaSupport::CollectChildren(ColladaSupport::FindChildElement(written, "library_effects"), "effect", effects);
    // This one asserts where the material count only expects, because effects[0] is read right
    // after it.
    ASSERT_EQ(effects.GetCount(), 1);
    ZevArray<xmlNode*> emission;
    ColladaSupport::CollectDescendants(effects[0], "emission", emission);
    ASSERT_EQ(emission.GetCount(), 1);
    EXPECT_EQ(Text(ColladaSupport::FindChildElement(emission[0], "color")), "0.500000 0.500000 0.500000 1.000000");
    // The binding's target is "#" plus the material's id, and both nodes must point at the same
    // entry. A second copy under a changed id would show up here as well as in the count.
    for (const char* name : {"left", "right"}) {
        ZevArray<xmlNode*> bound;
        ColladaSupport::CollectDescendants(NodeElement(name), "instance_material", bound);
        ASSERT_EQ(bound.GetCount(), 1) << name;
        EXPECT_EQ(ColladaSupport::GetAttribute(bound[0], "target"), "#paint");
    }
}

// The texture hangs on the material's DiffuseColor property, not on a texture element of the mesh.
// The test follows it through the document: the image entry holds the file, and the effect's
// diffuse channel names that image by id.
TEST_F(ColladaWriterLooksAndRig, DiffuseTextureBecomesImageAndEffectTexture)
{
    ZevSurfaceLambert* paint = ZevSurfaceLambert::Create(scene, "paint");
    ZevFileTexture* texture = ZevFileTexture::Create(scene, "skin");
    // The drive is given with a bar in place of the colon. The written reference is expected to
    // have the colon back, so "C|/x.png" ends as "C:/x.png" behind the file scheme.
    texture->SetFileName("C|/x.png");
    texture->SetUseMaterial(ZevFileTexture::eModelMaterial);
    paint->FindProperty("DiffuseColor").ConnectSrcObject(texture);
    ZevMesh* mesh = MeshNode("box", {3});
    ZevLayerElementMaterial* element = mesh->CreateElementMaterial();
    // With one mapping for the whole mesh, the single index 0 added below stands for the polygon's
    // material. It refers to the node's material list by position, so it may be set before the
    // material is added to the node.
    element->SetMappingMode(ZevLayerElement::AllSame);
    element->SetReferenceMode(ZevLayerElement::IndexToDirect);
    element->GetIndexArray().Add(0);
    mesh->GetNode()->AddMaterial(paint);
    ASSERT_NE(Export(), nullptr);
    xmlNode* image = Find("library_images", "skin-image");
    ASSERT_NE(image, nullptr) << WrittenText();
    // The reference's host is empty: the drive follows a third "/".
    EXPECT_EQ(Text(ColladaSupport::FindChildElement(image, "init_from")), "file:///C:/x.png");
    ZevArray<xmlNode*> diffuse;
    ColladaSupport::CollectDescendants(Find("library_effects", "paint-fx"), "diffuse", diffuse);
    ASSERT_EQ(diffuse.GetCount(), 1);
    xmlNode* effectTexture = ColladaSupport::FindChildElement(diffuse[0], "texture");
    ASSERT_NE(effectTexture, nullptr);
    EXPECT_EQ(ColladaSupport::GetAttribute(effectTexture, "texture"), "skin-image");
    EXPECT_EQ(ColladaSupport::GetAttribute(effectTexture, "texcoord"), "CHANNEL0");
    // A textured channel holds the texture in place of a colour. Both together under diffuse would
    // fail here.
    EXPECT_EQ(ColladaSupport::FindChildElement(diffuse[0], "color"), nullptr);
}

// Textures by polygon over many polygons and two materials: each material,
// in the order of its first polygon, gets the texture in its effect once,
// and the image is written once.
TEST_F(ColladaWriterLooksAndRig, TexturesByPolygonReachEachMaterialOnce)
{
    // One texture object is connected to both materials below, which is why two effects have to
    // share a single image.
    ZevFileTexture* texture = ZevFileTexture::Create(scene, "skin");
    texture->SetFileName("x.png");
    texture->SetUseMaterial(ZevFileTexture::eModelMaterial);
    // The array order is also the order in which the materials are added to the node further down,
    // so index 0 in the polygon list means "first" and index 1 means "second".
    ZevSurfaceLambert* materials[2] = {ZevSurfaceLambert::Create(scene, "first"),
                                       ZevSurfaceLambert::Create(scene, "second")};
    for (ZevSurfaceLambert* material : materials)
        material->FindProperty("DiffuseColor").ConnectSrcObject(texture);
    std::vector<int> sizes(600, 3);
    std::vector<int> byPolygon(600);
    // Polygons 0 to 4 are set to material 1, and polygon 5 is odd and so gets 1 too. Material 0
    // first appears at polygon 6, after which the two alternate. The first polygon thus uses the
    // second material, and the order of first use differs from the node's order. In all, 303
    // polygons use material 1 and 297 use material 0.
    for (size_t p = 0; p < byPolygon.size(); ++p)
        byPolygon[p] = p < 5 ? 1 : static_cast<int>(p % 2);
    ZevMesh* mesh = MeshNode("cloth", sizes, byPolygon);
    for (ZevSurfaceLambert* material : materials)
        mesh->GetNode()->AddMaterial(material);
    ASSERT_NE(Export(), nullptr);
    EXPECT_TRUE(writeResult);
    ZevArray<xmlNode*> images;
    ColladaSupport::CollectChildren(ColladaSupport::FindChildElement(written, "library_images"), "image", images);
    EXPECT_EQ(images.GetCount(), 1);
    ZevArray<xmlNode*> effects;
    ColladaSupport::CollectChildren(ColladaSupport::FindChildElement(written, "library_effects"), "effect", effects);
    // Two effects are needed before the loop looks them up by id, one for each material.
    ASSERT_EQ(effects.GetCount(), 2);
    for (const char* id : {"first-fx", "second-fx"}) {
        ZevArray<xmlNode*> textures;
        ColladaSupport::CollectDescendants(Find("library_effects", id), "texture", textures);
        // Hundreds of polygons lead to each material, so a texture added once per polygon would
        // give hundreds of elements here instead of one.
        ASSERT_EQ(textures.GetCount(), 1) << id;
        EXPECT_EQ(ColladaSupport::GetAttribute(textures[0], "texture"), "skin-image");
    }
}

// One export covers three attributes: a camera whose film size is converted, a spot light that is
// written, and an area light that has to be left out without stopping the rest.
TEST_F(ColladaWriterLooksAndRig, CameraFilmAndLights)
{
    ZevCamera* camera = ZevCamera::Create(scene, "lens");
    camera->SetApertureWidth(1.0);
    camera->SetApertureHeight(0.75);
    SceneNode("eye")->SetNodeAttribute(camera);
    // The light has no name of its own, so its id is expected to come from the node that carries
    // it: node "lamp" gives "lamp-light", which is the id looked up after the export.
    ZevLight* spot = ZevLight::Create(scene, "");
    spot->LightType.Set(ZevLight::eSpot);
    // Intensity is a percentage in the scene and a plain factor in the document: 100 is expected
    // as 1.000000.
    spot->Intensity.Set(100.0);
    ZevNode* lamp = SceneNode("lamp");
    lamp->SetNodeAttribute(spot);
    ZevLight* area = ZevLight::Create(scene, "panel");
    area->LightType.Set(ZevLight::eArea);
    SceneNode("ceiling")->SetNodeAttribute(area);
    SceneNode("after");
    // This has to be read before the export. Taken afterwards, it would equal the later value even
    // if the writer had left its own turn on the node.
    const ZevVector4 lampPost = lamp->GetPostRotation(ZevNode::kSourcePivot);
    ASSERT_NE(Export(), nullptr);

    xmlNode* lens = Find("library_cameras", "lens");
    ASSERT_NE(lens, nullptr);
    ZevArray<xmlNode*> found;
    // The three calls add to the same array, so their order fixes the positions checked below: 0
    // is the aspect ratio, 1 the vertical and 2 the horizontal aperture. Keep the calls and the
    // checks in step.
    ColladaSupport::CollectDescendants(lens, "aspect_ratio", found);
    ColladaSupport::CollectDescendants(lens, "vertical_aperture", found);
    ColladaSupport::CollectDescendants(lens, "horizontal_aperture", found);
    ASSERT_EQ(found.GetCount(), 3);
    // The ratio is width over height: 1.0 / 0.75 = 1.333333. The two apertures are about 2.54
    // times the values set, 0.75 and 1.0, and are compared as printed text, so a change in the
    // last digits of the conversion shows up too.
    EXPECT_EQ(Text(found[0]), "1.333333");
    EXPECT_EQ(Text(found[1]), "1.904990");
    EXPECT_EQ(Text(found[2]), "2.539990");

    xmlNode* light = Find("library_lights", "lamp-light");
    ASSERT_NE(light, nullptr);
    ZevArray<xmlNode*> spots;
    ColladaSupport::CollectDescendants(light, "spot", spots);
    ASSERT_EQ(spots.GetCount(), 1);
    EXPECT_NE(ColladaSupport::FindChildElement(spots[0], "falloff_angle"), nullptr);
    ZevArray<xmlNode*> intensity;
    ColladaSupport::CollectDescendants(light, "intensity", intensity);
    ASSERT_EQ(intensity.GetCount(), 1);
    EXPECT_EQ(Text(intensity[0]), "1.000000");

    // COLLADA has no area light: a note, and the node is written without it.
    EXPECT_TRUE(HasMessage("Warning: Unknown light type: 3"));
    // The unsupported light must stay a warning. The last message is fetched only when this check
    // fails, and in that case there is at least one message to fetch.
    EXPECT_FALSE(HasMessage("ERROR")) << Messages().back();
    EXPECT_EQ(Find("library_lights", "panel"), nullptr);
    // Leaving the light out has to cover both ends: no entry in the library, and no instance on
    // the node that would point at a missing entry.
    EXPECT_EQ(ColladaSupport::FindChildElement(NodeElement("ceiling"), "instance_light"), nullptr);
    EXPECT_NE(ColladaSupport::FindChildElement(NodeElement("ceiling"), "extra"), nullptr);
    // The turn given for the write is taken off again.
    const ZevVector4 after = lamp->GetPostRotation(ZevNode::kSourcePivot);
    EXPECT_DOUBLE_EQ(after[0], lampPost[0]);
}

// The mesh has two triangles with three points each. The hip holds points 0 to 2 and the knee
// points 3 to 5, so each point has exactly one joint and the expected lists can be worked out by
// hand.
TEST_F(ColladaWriterLooksAndRig, SkinJointsAndWeightPairs)
{
    ZevNode* hip = SceneNode("hip");
    ZevNode* knee = SceneNode("knee", hip);
    ZevMesh* mesh = MeshNode("leg", {3, 3});
    ZevSkin* skin = ZevSkin::Create(scene, "");
    // A cluster without a link first: joint indices still follow the names.
    ZevCluster* unlinked = ZevCluster::Create(scene, "");
    // Point 0 also belongs to the hip below. If this weight were written, the first entry of
    // vcount would be 2 instead of 1.
    unlinked->AddControlPointIndex(0, 1.0);
    // Being added first, this cluster takes place 0 in the skin and moves the hip to 1 and the
    // knee to 2. The written joint indices must still be 0 and 1, the places in the name list.
    skin->AddCluster(unlinked);
    ZevNode* joints[2] = {hip, knee};
    for (int j = 0; j < 2; ++j) {
        ZevCluster* cluster = ZevCluster::Create(scene, "");
        cluster->SetLink(joints[j]);
        // For j = 0 this runs over points 0, 1 and 2, for j = 1 over 3, 4 and 5.
        for (int p = 3 * j; p < 3 * j + 3; ++p)
            cluster->AddControlPointIndex(p, 1.0);
        skin->AddCluster(cluster);
    }
    // An index beyond the mesh is skipped.
    skin->GetCluster(2)->AddControlPointIndex(40, 1.0);
    mesh->AddDeformer(skin);
    ASSERT_NE(Export(), nullptr);
    EXPECT_TRUE(HasMessage("Warning: Not able to export all links for mesh \"leg\""));
    xmlNode* controller = Find("library_controllers", "legController");
    ASSERT_NE(controller, nullptr);
    ZevArray<xmlNode*> names;
    ColladaSupport::CollectDescendants(controller, "Name_array", names);
    ASSERT_EQ(names.GetCount(), 1);
    EXPECT_EQ(ColladaSupport::GetElementText(names[0]).Trim(), "hip knee");
    ZevArray<xmlNode*> weights;
    ColladaSupport::CollectDescendants(controller, "vertex_weights", weights);
    ASSERT_EQ(weights.GetCount(), 1);
    EXPECT_EQ(ColladaSupport::GetAttribute(weights[0], "count"), "6");
    EXPECT_EQ(Text(ColladaSupport::FindChildElement(weights[0], "vcount")), "1 1 1 1 1 1");
    // The list holds pairs of joint index and weight index, point by point. Points 0 to 2 take
    // joint 0 with weights 1 to 3, and points 3 to 5 take joint 1 with weights 4 to 6. Weight
    // indices start at 1 here, so no pair uses entry 0.
    EXPECT_EQ(Text(ColladaSupport::FindChildElement(weights[0], "v")), "0 1 0 2 0 3 1 4 1 5 1 6");
    xmlNode* instance = ColladaSupport::FindChildElement(NodeElement("leg"), "instance_controller");
    EXPECT_EQ(ColladaSupport::GetAttribute(instance, "url"), "#legController");
}

// A quad gets two targets, one with all its points and one with only half of them. The controller
// must list both with their weights, and each target must be written as a geometry that the list
// can refer to.
TEST_F(ColladaWriterLooksAndRig, MorphTargetsAndTheirGeometries)
{
    ZevMesh* mesh = MeshNode("face", {4});
    ZevBlendShape* blend = ZevBlendShape::Create(scene, "");
    const char* shapes[2] = {"smile", "frown"};
    // The first pass makes "smile" with four points at z = 0 and a percentage of 0, the second
    // "frown" with two points at z = 30 and a percentage of 50. The weights are written as
    // fractions, so 0.000000 and 0.500000 are expected.
    for (int i = 0; i < 2; ++i) {
        ZevBlendShapeChannel* channel = ZevBlendShapeChannel::Create(scene, "");
        ZevShape* shape = ZevShape::Create(scene, shapes[i]);
        // The frown is short: the base gives its missing points.
        const int points = i == 0 ? 4 : 2;
        shape->InitControlPoints(points);
        for (int p = 0; p < points; ++p)
            shape->SetControlPointAt(ZevVector4(10 + p, 20, 30 * i, 1), p);
        channel->AddTargetShape(shape);
        channel->DeformPercent.Set(50.0 * i);
        blend->AddBlendShapeChannel(channel);
    }
    mesh->AddDeformer(blend);
    SetOptions(false, true);
    ASSERT_NE(Export(), nullptr);
    xmlNode* morph = Find("library_controllers", "face-lib-morph");
    ASSERT_NE(morph, nullptr);
    ZevArray<xmlNode*> names;
    // The target list may be written as either kind of array. Both are collected into one list,
    // and the count of 1 then demands exactly one of them.
    ColladaSupport::CollectDescendants(morph, "IDREF_array", names);
    ColladaSupport::CollectDescendants(morph, "Name_array", names);
    ASSERT_EQ(names.GetCount(), 1);
    EXPECT_EQ(ColladaSupport::GetElementText(names[0]).Trim(), "smile-lib frown-lib");
    ZevArray<xmlNode*> weights;
    ColladaSupport::CollectDescendants(morph, "float_array", weights);
    ASSERT_EQ(weights.GetCount(), 1);
    EXPECT_EQ(ColladaSupport::GetElementText(weights[0]).Trim(), "0.000000 0.500000");
    xmlNode* frown = Find("library_geometries", "frown-lib");
    ASSERT_NE(frown, nullptr);
    // Named as the shape, so the target reads back so.
    EXPECT_EQ(ColladaSupport::GetAttribute(frown, "name"), "frown");
    ZevArray<xmlNode*> positions;
    ColladaSupport::CollectDescendants(frown, "float_array", positions);
    ASSERT_GE(positions.GetCount(), 1);
    // The frown has points 0 and 1 only, so point 2 is the first one that the base mesh has to
    // supply.
    const ZevVector4 base2 = mesh->GetControlPointAt(2);
    // The base coordinates are turned to text by ZevString so that they can be matched against the
    // document's own number format. X and Y are enough to recognise the point.
    const std::string third = std::string(ZevString(base2[0]).Buffer()) + " " + ZevString(base2[1]).Buffer();
    // The search text starts at the frown's last own point, (10 + 1, 20, 30 * 1), and runs on into
    // base point 2. It thus checks the very place where the shape's points end and the base's
    // begin.
    EXPECT_NE(Text(positions[0]).find("11.000000 20.000000 30.000000\n" + third), std::string::npos)
        << Text(positions[0]);
    EXPECT_NE(Find("library_geometries", "smile-lib"), nullptr);
    EXPECT_EQ(ColladaSupport::GetAttribute(ColladaSupport::FindChildElement(NodeElement("face"), "instance_controller"),
                                           "url"),
              "#face-lib-morph");
}

} // namespace

namespace {

using ColladaWriterCurves = ColladaWriterTest;

// Without the single matrix, animated channels are written one by one. A rotation with three keys
// and a light's intensity must each give one channel, and a translation with one key must give
// none.
TEST_F(ColladaWriterCurves, CurveByCurveAnimations)
{
    ZevAnimLayer* layer = AddTake();
    ZevNode* box = SceneNode("box");
    SetLinearKeys(box->LclRotation.GetCurve(layer, "Lcl Rotation", "Z", true), {{0, 0}, {1, 45}, {2, 90}});
    // One key only: no animation of its own.
    SetLinearKeys(box->LclTranslation.GetCurve(layer, "Lcl Translation", "X", true), {{0, 5}});
    ZevLight* spot = ZevLight::Create(scene, "");
    spot->LightType.Set(ZevLight::eSpot);
    ZevNode* lamp = SceneNode("lamp");
    lamp->SetNodeAttribute(spot);
    // Intensity has no channels such as X or Y, so its curve is asked for with a null channel
    // name. The last argument has the curve made if it is not there yet.
    SetLinearKeys(spot->Intensity.GetCurve(layer, "Intensity", nullptr, true), {{0, 100}, {1, 50}});
    SetOptions(false, false);
    ASSERT_NE(Export(), nullptr);

    xmlNode* boxAnimation = Find("library_animations", "box-anim");
    ASSERT_NE(boxAnimation, nullptr);
    ZevArray<xmlNode*> channels;
    ColladaSupport::CollectDescendants(boxAnimation, "channel", channels);
    // A count of 1 also shows that the single translation key left no channel beside the rotation.
    ASSERT_EQ(channels.GetCount(), 1);
    EXPECT_EQ(ColladaSupport::GetAttribute(channels[0], "target"), "box/rotateZ.ANGLE");

    xmlNode* lampAnimation = Find("library_animations", "lamp-anim");
    ASSERT_NE(lampAnimation, nullptr);
    // Collecting adds to what the array holds, so without this the box's channel would still be
    // counted with the lamp's.
    channels.Clear();
    ColladaSupport::CollectDescendants(lampAnimation, "channel", channels);
    ASSERT_EQ(channels.GetCount(), 1);
    // The channel names the light's element.
    EXPECT_EQ(ColladaSupport::GetAttribute(channels[0], "target"), "lamp-light/intensity");
    ZevArray<xmlNode*> arrays;
    ColladaSupport::CollectDescendants(lampAnimation, "float_array", arrays);
    // The animation may hold other float arrays, such as the key times, so the output array is
    // picked by id. The flag makes the test fail if no array has that id; otherwise the loop would
    // pass without comparing anything.
    bool outputs = false;
    for (int i = 0; i < arrays.GetCount(); ++i) {
        if (ColladaSupport::AttributeEquals(arrays[i], "id", "lamp-lib-intensity-animation-output-array")) {
            // The keys are scaled like the fixed value: 100 and 50 become 1.000000 and 0.500000.
            EXPECT_EQ(ColladaSupport::GetElementText(arrays[i]).Trim(), "1.000000 0.500000");
            outputs = true;
        }
    }
    EXPECT_TRUE(outputs);
}

// The scene animates the focal length, but the document is expected to animate the horizontal
// field of view instead, with a warning that the values were converted.
TEST_F(ColladaWriterCurves, FocalLengthBecomesFieldOfView)
{
    ZevAnimLayer* layer = AddTake();
    ZevCamera* camera = ZevCamera::Create(scene, "lens");
    camera->SetApertureMode(ZevCamera::eFocalLength);
    SceneNode("eye")->SetNodeAttribute(camera);
    SetLinearKeys(camera->FocalLength.GetCurve(layer, "FocalLength", nullptr, true), {{0, 35}, {1, 50}});
    SetOptions(false, false);
    ASSERT_NE(Export(), nullptr);
    EXPECT_TRUE(HasMessage("Warning: Camera Focal Length converted to Field Of View"));
    ZevArray<xmlNode*> channels;
    ColladaSupport::CollectDescendants(Find("library_animations", "eye-anim"), "channel", channels);
    ASSERT_EQ(channels.GetCount(), 1);
    // The animation's id comes from the node, "eye", while the channel points at the camera's own
    // id, "lens". The xfov element looked up below is what that target refers to.
    EXPECT_EQ(ColladaSupport::GetAttribute(channels[0], "target"), "lens/xfov");
    ZevArray<xmlNode*> fov;
    ColladaSupport::CollectDescendants(Find("library_cameras", "lens"), "xfov", fov);
    ASSERT_EQ(fov.GetCount(), 1);
}

} // namespace
