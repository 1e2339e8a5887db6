/*
 * Covers the shape side of a geometry: adding shapes through its blend shapes, applying the pivot
 * to points and shapes, and the names and curves that tie shapes to animated properties. Channel
 * gives a geometry a skin, a blend shape and one channel; PlaceInScene then hangs it on a scene
 * node and adds a take. The layer and curve nodes made there are kept in the fixture for the tests
 * to compare against. Several tests run the same step on a NURBS and on a mesh, because the two
 * treat shape names and older curves differently.
 */
#include "tests/scene/geometry/geometry_test_world.h"

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_property_flags.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_nurbs.h"
#include "scene/model/zev_scene.h"

#include <gtest/gtest.h>

#include <string>

class GeometryShapesTest : public GeometryTest {
protected:
    // A blend shape with one channel on the geometry, after a skin.
    ZevBlendShapeChannel* Channel(ZevGeometry* geometry)
    {
        // The skin goes in first on purpose: the blend shape is then deformer 1 but still blend
        // shape 0, so code that mixes up the two indices fails.
        geometry->AddDeformer(ZevSkin::Create(manager, "skin"));
        auto* blendShape = ZevBlendShape::Create(manager, "blend");
        geometry->AddDeformer(blendShape);
        auto* channel = ZevBlendShapeChannel::Create(manager, "channel");
        blendShape->AddBlendShapeChannel(channel);
        return channel;
    }

    // The geometry on a node of a scene with the take "Take" and, per
    // shape, an animated property named after the shape.
    void PlaceInScene(ZevGeometry* geometry, const char* const* shapeNames, int count)
    {
        ZevScene* scene = ZevScene::Create(manager, "scene");
        ZevNode* holder = ZevNode::Create(scene, "holder");
        scene->GetRootNode()->AddChild(holder);
        // The take can be reached from the geometry only once it hangs on a node of the scene, so
        // this comes before any name conversion.
        holder->SetNodeAttribute(geometry);
        ZevAnimStack* stack = ZevAnimStack::Create(scene, "Take");
        layer = ZevAnimLayer::Create(stack, "Base");
        for (int i = 0; i < count; ++i) {
            // A failed ASSERT here leaves this helper only, and the calling test runs on with the
            // remaining curve nodes still null.
            ASSERT_TRUE(geometry->CreateShapeProperty(shapeNames[i]));
            ZevAnimCurveNode* curveNode = ZevAnimCurveNode::Create(manager, shapeNames[i]);
            // The curve node is joined to both the layer and the property; a lookup of the
            // property's curve node by layer needs the two connections.
            layer->GetRootProperty().ConnectSrcObject(curveNode);
            geometry->FindProperty(shapeNames[i]).ConnectSrcObject(curveNode);
            curveNodes[i] = curveNode;
        }
    }

    ZevAnimLayer* layer = nullptr;
    // Room for two shapes, so PlaceInScene must not be given a count above 2.
    ZevAnimCurveNode* curveNodes[2] = {};
};

TEST_F(GeometryShapesTest, AddShapeReachesTheFirstChannelPastOtherDeformers)
{
    ZevMesh* mesh = ZevMesh::Create(manager, "mesh");
    ZevBlendShapeChannel* channel = Channel(mesh);
    ZevShape* shape = ZevShape::Create(manager, "s");
    ZevStatus status;
    EXPECT_TRUE(mesh->AddShape(0, 0, shape, 100.0, &status));
    EXPECT_EQ(channel->GetTargetShape(0), shape);
    EXPECT_EQ(mesh->GetShapeCount(), 1);
    EXPECT_EQ(mesh->GetShapeCount(0, 0), 1);
    EXPECT_EQ(mesh->GetShape(0, 0, 0), shape);

    // Index 1 is out of range because it counts blend shapes: the geometry has two deformers but
    // one blend shape.
    EXPECT_FALSE(mesh->AddShape(1, 0, shape, 100.0, &status));
    EXPECT_EQ(status.GetCode(), ZevStatus::kIndexOutOfRange);
    // A null shape is reported as a bad parameter, not as a bad index, since both indices are
    // valid here.
    EXPECT_FALSE(mesh->AddShape(0, 0, nullptr, 100.0, &status));
    EXPECT_EQ(status.GetCode(), ZevStatus::kInvalidParameter);
    // A missing channel gives -1, which a caller can tell from the 0 of a channel without shapes.
    EXPECT_EQ(mesh->GetShapeCount(0, 3, &status), -1);
    EXPECT_EQ(mesh->GetShape(0, 0, 1, &status), nullptr);

    mesh->SetBlendShapeChannelPercent(0, 0, 35.0);
    EXPECT_DOUBLE_EQ(mesh->GetBlendShapeChannelPercent(0, 0), 35.0);
    // Reading the percent of a channel that does not exist gives 0 and not an error value.
    EXPECT_DOUBLE_EQ(mesh->GetBlendShapeChannelPercent(0, 1), 0.0);

    // Taken before ClearShape, since afterwards the geometry can no longer hand it out.
    ZevDeformer* blendShape = mesh->GetDeformer(0, ZevDeformer::eBlendShape);
    mesh->ClearShape();
    EXPECT_EQ(mesh->GetDeformerCount(ZevDeformer::eBlendShape), 0);
    EXPECT_EQ(mesh->GetDeformerCount(ZevDeformer::eSkin), 1);
    bool alive = false;
    // Compares addresses and never follows the old pointer, so the loop is valid even if the
    // object were gone. ClearShape detaches the blend shape but does not destroy it.
    for (int i = 0; i < manager->GetObjectCount(); ++i)
        alive = alive || manager->GetObject(i) == blendShape;
    EXPECT_TRUE(alive);
}

TEST_F(GeometryShapesTest, ApplyPivotMovesPointsAndFullShapesNotNormalsForATranslation)
{
    ZevMesh* mesh = ZevMesh::Create(manager, "mesh");
    mesh->InitControlPoints(2);
    mesh->SetControlPointAt(ZevVector4(1, 0, 0, 1), 1);
    ZevBlendShapeChannel* channel = Channel(mesh);
    ZevShape* full = ZevShape::Create(manager, "full");
    full->InitControlPoints(2);
    ZevShape* partial = ZevShape::Create(manager, "partial");
    // One point against the mesh's two: this shape does not match the mesh, and ApplyPivot is
    // expected to pass over it.
    partial->InitControlPoints(1);
    channel->AddTargetShape(full, 100.0);
    channel->AddTargetShape(partial, 100.0);
    ZevLayer* layer0 = mesh->GetLayer(0);
    // A new mesh may have no layer yet; CreateLayer returns the index of the one it adds.
    if (!layer0)
        layer0 = mesh->GetLayer(mesh->CreateLayer());
    auto* normals = static_cast<ZevLayerElementNormal*>(layer0->CreateLayerElementOfType(ZevLayerElement::Normal));
    ASSERT_NE(normals, nullptr);
    // A direction has 0 as its fourth component, where the control point above has 1.
    normals->GetDirectArray().Add(ZevVector4(0, 1, 0, 0));

    ZevAffineMatrix pivot;
    pivot.SetTranslation(ZevVector4(10, 0, 0, 0));
    mesh->SetPivot(pivot);
    mesh->ApplyPivot();
    // The point at x = 1 moves by the pivot's 10 to 11, and its fourth component stays 1.
    EXPECT_DOUBLE_EQ(mesh->GetControlPointAt(1)[0], 11.0);
    EXPECT_DOUBLE_EQ(mesh->GetControlPointAt(1)[3], 1.0);
    // The full shape has the mesh's two points, so its point goes from 0 to 10, while the partial
    // shape stays at 0.
    EXPECT_DOUBLE_EQ(full->GetControlPointAt(0)[0], 10.0);
    EXPECT_DOUBLE_EQ(partial->GetControlPointAt(0)[0], 0.0);
    const ZevVector4 normal = normals->GetDirectArray().GetAt(0);
    EXPECT_DOUBLE_EQ(normal[0], 0.0);
    EXPECT_DOUBLE_EQ(normal[1], 1.0);
    // Applying the pivot does not remove it, so a second ApplyPivot would find one again.
    EXPECT_TRUE(mesh->HasPivot());
}

TEST_F(GeometryShapesTest, SuffixAndCurveNameFormats)
{
    // Trailing blanks are dropped before the suffix is added, and a name that already ends in the
    // suffix is left alone, so the call can be repeated.
    EXPECT_STREQ(ZevGeometry::AppendShapeSuffix("Smile  ").Buffer(), "Smile (Shape)");
    EXPECT_STREQ(ZevGeometry::AppendShapeSuffix("Smile (Shape)").Buffer(), "Smile (Shape)");
    // The index counts from 0 and the name from 1 with two digits: index 0 gives "01". A negative
    // index gives no name.
    EXPECT_STREQ(ZevGeometry::FormatShapeCurveName(0).Buffer(), "Shape 01 (Shape)");
    EXPECT_STREQ(ZevGeometry::FormatShapeCurveName(-1).Buffer(), "");
}

TEST_F(GeometryShapesTest, NurbsShapesTakeNumberedFileNamesAndRevert)
{
    ZevNurbs* nurbs = ZevNurbs::Create(manager, "nurbs");
    ZevBlendShapeChannel* channel = Channel(nurbs);
    const char* names[2] = {"Smile", "Frown"};
    ZevShape* shapes[2];
    for (int i = 0; i < 2; ++i) {
        shapes[i] = ZevShape::Create(manager, names[i]);
        channel->AddTargetShape(shapes[i], 100.0);
    }
    PlaceInScene(nurbs, names, 2);

    // With no take of that name the conversion does nothing, and the name lists stay empty.
    nurbs->ConvertShapeNamesForFile("");
    EXPECT_EQ(nurbs->GetShapeNames(0).GetCount(), 0);

    nurbs->ConvertShapeNamesForFile("Take");
    EXPECT_STREQ(shapes[0]->GetName(), "Shape 01");
    EXPECT_STREQ(shapes[1]->GetName(), "Shape 02");
    // List 2 holds the curve names written to the file and list 0 the shapes' names from before
    // the conversion; entry i belongs to shape i.
    ASSERT_EQ(nurbs->GetShapeNames(2).GetCount(), 2);
    EXPECT_STREQ(nurbs->GetShapeNames(2)[0]->Buffer(), "Shape 01 (Shape)");
    EXPECT_STREQ(nurbs->GetShapeNames(2)[1]->Buffer(), "Shape 02 (Shape)");
    EXPECT_STREQ(nurbs->GetShapeNames(0)[1]->Buffer(), "Frown");
    // Converting renames the shapes but not the curve nodes.
    EXPECT_STREQ(curveNodes[1]->GetName(), "Frown");

    // The properties keep the shapes' own names, so the lookup by the file
    // name falls back on the channel's percent, which has no curve node.
    nurbs->RevertShapeNames("Take");
    EXPECT_STREQ(shapes[0]->GetName(), "Shape 01");
    // Taking the nodes off the properties and putting one on the channel's percent gives the
    // lookup something to find. The lists survived the first call, so the second can still restore
    // the names.
    nurbs->FindProperty("Smile").DisconnectSrcObject(curveNodes[0]);
    nurbs->FindProperty("Frown").DisconnectSrcObject(curveNodes[1]);
    channel->DeformPercent.ConnectSrcObject(curveNodes[0]);
    nurbs->RevertShapeNames("Take");
    EXPECT_STREQ(shapes[0]->GetName(), "Smile");
    EXPECT_STREQ(shapes[1]->GetName(), "Frown");
    // Both shapes sit on the same channel and so lead to the same curve node. It is renamed once
    // per shape, and the name for the second shape is the one that stays.
    EXPECT_STREQ(curveNodes[0]->GetName(), "Shape 02 (Shape)");

    nurbs->ClearShapeNameLists();
    EXPECT_EQ(nurbs->GetShapeNames(1).GetCount(), 0);
}

TEST_F(GeometryShapesTest, MeshShapesKeepNamesWithSuffixedCurveNames)
{
    ZevMesh* mesh = ZevMesh::Create(manager, "mesh");
    ZevBlendShapeChannel* channel = Channel(mesh);
    const char* names[2] = {"Smile", "Frown"};
    for (const char* name : names)
        channel->AddTargetShape(ZevShape::Create(manager, name), 100.0);
    PlaceInScene(mesh, names, 2);
    mesh->ConvertShapeNamesForFile("Take");
    // Unlike on a NURBS, the shape keeps its own name; the suffix goes into the curve name alone.
    EXPECT_STREQ(channel->GetTargetShape(0)->GetName(), "Smile");
    ASSERT_EQ(mesh->GetShapeNames(2).GetCount(), 2);
    EXPECT_STREQ(mesh->GetShapeNames(2)[1]->Buffer(), "Frown (Shape)");
    EXPECT_STREQ(mesh->GetShapeNames(1)[1]->Buffer(), "Frown");
    mesh->RevertShapeNames("Take");
    // The curve node was created as "Smile" and carries the suffixed name after the round trip.
    EXPECT_STREQ(curveNodes[0]->GetName(), "Smile (Shape)");
}

TEST_F(GeometryShapesTest, CreateShapePropertyMakesAnAnimatableNumberOnce)
{
    ZevMesh* mesh = ZevMesh::Create(manager, "mesh");
    // A mesh has properties of its own, so the test compares with the count before and not with a
    // fixed number.
    const int before = mesh->GetPropertyCount();
    EXPECT_TRUE(mesh->CreateShapeProperty("Smile"));
    ZevProperty property = mesh->FindProperty("Smile");
    ASSERT_TRUE(property.IsValid());
    EXPECT_TRUE(property.GetFlag(ZevPropertyFlags::kAnimatable));
    EXPECT_DOUBLE_EQ(property.Get<double>(), 0.0);
    // Asking again for an existing property succeeds without adding a second one: the count ends
    // at one more than before.
    EXPECT_TRUE(mesh->CreateShapeProperty("Smile"));
    EXPECT_EQ(mesh->GetPropertyCount(), before + 1);
}

TEST_F(GeometryShapesTest, ShapeChannelIsTheCurveOfTheChannelPercent)
{
    ZevNurbs* nurbs = ZevNurbs::Create(manager, "nurbs");
    ZevBlendShapeChannel* channel = Channel(nurbs);
    // With a count of 0 the loop never runs, so the null name array is not read; the call serves
    // to make the scene and the layer.
    PlaceInScene(nurbs, nullptr, 0);
    ZevStatus status;
    // A missing layer and a bad blend shape index end in different status codes, though both
    // return null.
    EXPECT_EQ(nurbs->GetShapeChannel(0, 0, nullptr, true, &status), nullptr);
    EXPECT_EQ(status.GetCode(), ZevStatus::kUnknownError);
    EXPECT_EQ(nurbs->GetShapeChannel(1, 0, layer, true, &status), nullptr);
    EXPECT_EQ(status.GetCode(), ZevStatus::kIndexOutOfRange);
    // Without the create flag a channel that is not animated yields null, and this must be checked
    // before the creating call below.
    EXPECT_EQ(nurbs->GetShapeChannel(0, 0, layer, false, &status), nullptr);

    ZevAnimCurve* curve = nurbs->GetShapeChannel(0, 0, layer, true, &status);
    ASSERT_NE(curve, nullptr);
    EXPECT_EQ(status.GetCode(), 0);
    // Once made, the curve is found without the create flag, and it is the same object.
    EXPECT_EQ(nurbs->GetShapeChannel(0, 0, layer, false), curve);
    ZevAnimCurveNode* node = channel->DeformPercent.GetCurveNode(layer);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->GetCurve(0), curve);
}

TEST_F(GeometryShapesTest, LegacyShapeCurvesMoveOntoTheShapeProperty)
{
    ZevNurbs* nurbs = ZevNurbs::Create(manager, "nurbs");
    ZevBlendShapeChannel* channel = Channel(nurbs);
    const char* names[2] = {"Smile", "Frown"};
    for (const char* name : names)
        channel->AddTargetShape(ZevShape::Create(manager, name), 100.0);
    PlaceInScene(nurbs, nullptr, 0);

    // The older file animated "Smile (Shape)" and "Shape 02 (Shape)".
    const char* older[2] = {"Smile (Shape)", "Shape 02 (Shape)"};
    ZevAnimCurve* curves[2] = {};
    ZevAnimCurveNode* targets[2] = {};
    for (int i = 0; i < 2; ++i) {
        // Each shape gets its own property beside the older one. The curve goes on the older one,
        // so the targets start with a node but no curve.
        ASSERT_TRUE(nurbs->CreateShapeProperty(names[i]));
        ASSERT_TRUE(nurbs->CreateShapeProperty(older[i]));
        targets[i] = nurbs->FindProperty(names[i]).GetCurveNode(layer, true);
        ZevAnimCurveNode* legacy = nurbs->FindProperty(older[i]).GetCurveNode(layer, true);
        ASSERT_NE(targets[i], nullptr);
        ASSERT_NE(legacy, nullptr);
        curves[i] = legacy->CreateCurve(legacy->GetName(), 0u);
        ASSERT_NE(curves[i], nullptr);
    }

    // No layer means no move: the target still has no curve.
    nurbs->MoveLegacyShapeCurves(nullptr);
    EXPECT_EQ(targets[0]->GetCurveCount(0), 0);

    nurbs->MoveLegacyShapeCurves(layer);
    for (int i = 0; i < 2; ++i) {
        // One older name matches by the shape's name plus suffix, the other by position: "Shape
        // 02" is the second shape, Frown. In both cases the curve object itself moves and the
        // older property loses its node in the layer.
        EXPECT_EQ(targets[i]->GetCurveCount(0), 1) << names[i];
        EXPECT_EQ(targets[i]->GetCurve(0), curves[i]) << names[i];
        EXPECT_EQ(nurbs->FindProperty(older[i]).GetCurveNode(layer), nullptr) << older[i];
    }
}

TEST_F(GeometryShapesTest, MeshesKeepTheirLegacyShapeCurves)
{
    ZevMesh* mesh = ZevMesh::Create(manager, "mesh");
    Channel(mesh)->AddTargetShape(ZevShape::Create(manager, "Smile"), 100.0);
    PlaceInScene(mesh, nullptr, 0);
    ASSERT_TRUE(mesh->CreateShapeProperty("Smile"));
    ASSERT_TRUE(mesh->CreateShapeProperty("Smile (Shape)"));
    ZevAnimCurveNode* target = mesh->FindProperty("Smile").GetCurveNode(layer, true);
    ZevAnimCurveNode* legacy = mesh->FindProperty("Smile (Shape)").GetCurveNode(layer, true);
    ASSERT_NE(legacy->CreateCurve(legacy->GetName(), 0u), nullptr);
    // The names would match as in the test above, but for a mesh the call leaves curve and curve
    // node where they are.
    mesh->MoveLegacyShapeCurves(layer);
    EXPECT_EQ(target->GetCurveCount(0), 0);
    EXPECT_EQ(mesh->FindProperty("Smile (Shape)").GetCurveNode(layer), legacy);
}
