// The written document: asset, library order, the export stack, transforms
// of both modes and the geometry's polygon groups.

#include "collada_writer_test_support.h"

#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/geometry/zev_nurbs.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/model/zev_library.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using ColladaWriterDocument = ColladaWriterTest;

// Collects the element names directly under parent in document order. Text and comment nodes are
// skipped, so indentation in the written file does not change the result. The parent must not be
// null, since its children are read at once.
std::vector<std::string> ColladaWriterChildNames(const xmlNode* parent)
{
    std::vector<std::string> names;
    for (const xmlNode* child = parent->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE)
            names.emplace_back(reinterpret_cast<const char*>(child->name));
    }
    return names;
}

TEST_F(ColladaWriterDocument, AssetLibrariesAndSceneOfAQuad)
{
    // The size list gives one polygon per entry, here a single quad. The material is attached to
    // the node, and the mesh then gets its own material element.
    ZevMesh* mesh = MeshNode("cube", {4});
    ZevSurfacePhong* material = ZevSurfacePhong::Create(scene, "paint");
    mesh->GetNode()->AddMaterial(material);
    mesh->CreateElementMaterial();
    ASSERT_NE(Export(), nullptr);
    EXPECT_TRUE(writeResult);
    EXPECT_EQ(ColladaSupport::GetAttribute(written, "version"), "1.4.1");
    const std::vector<std::string> expected = {"asset", "library_materials", "library_effects", "library_geometries",
                                               "library_visual_scenes", "scene"};
    // The whole list is compared, so a missing, additional or misplaced library fails as well. The
    // scene has no light, camera or curve, and no library for them is expected.
    EXPECT_EQ(ColladaWriterChildNames(written), expected);
    xmlNode* asset = ColladaSupport::FindChildElement(written, "asset");
    // Both stamps are compared as exact text, so they must come from a fixed time and not from the
    // moment of the run.
    EXPECT_EQ(Text(ColladaSupport::FindChildElement(asset, "created")), "2023-11-14T22:13:20Z");
    EXPECT_EQ(Text(ColladaSupport::FindChildElement(asset, "modified")), "2023-11-14T22:13:20Z");
    xmlNode* unit = ColladaSupport::FindChildElement(asset, "unit");
    // Attributes are compared as text, so the six decimals count: 0.01 without the padding would
    // fail.
    EXPECT_EQ(ColladaSupport::GetAttribute(unit, "meter"), "0.010000");
    EXPECT_EQ(ColladaSupport::GetAttribute(unit, "name"), "centimeter");
    EXPECT_EQ(Text(ColladaSupport::FindChildElement(asset, "up_axis")), "Y_UP");
    // No stack in the scene: the export made "dummy" with "dummyL".
    auto* stack = scene->GetSrcObject<ZevAnimStack>(0);
    // The stack is dereferenced right after, so a null one has to end the test here.
    ASSERT_NE(stack, nullptr);
    EXPECT_STREQ(stack->GetName(), "dummy");
    EXPECT_STREQ(stack->GetMember(0)->GetName(), "dummyL");
    // The url is a fragment, "#" followed by the id of the visual scene it refers to.
    xmlNode* instance = ColladaSupport::FindChildElement(ColladaSupport::FindChildElement(written, "scene"),
                                                         "instance_visual_scene");
    EXPECT_EQ(ColladaSupport::GetAttribute(instance, "url"), "#scene");
}

TEST_F(ColladaWriterDocument, RefusedDocumentsWriteNothing)
{
    // This test calls Write itself instead of going through Export, so the fixture's writer is
    // replaced by hand. The old one is deleted first because the pointer is about to be
    // overwritten. Both writers' errors are read from the shared status object.
    delete writer;
    writer = new ColladaFileWriter(*manager, 0, status);
    ASSERT_TRUE(writer->FileCreate(outPath.c_str()));
    // A null document and a document of the wrong type are refused with different messages, so
    // each text is checked right after its own call, before the next refusal replaces it.
    EXPECT_FALSE(writer->Write(nullptr));
    EXPECT_STREQ(status.GetErrorText(), "Invalid document handle");
    ZevLibrary* notAScene = ZevLibrary::Create(manager, "library");
    EXPECT_FALSE(writer->Write(notAScene));
    EXPECT_STREQ(status.GetErrorText(), "Document not supported");
    // Checked after both refusals, so neither of them may have put any text into the opened file.
    EXPECT_TRUE(WrittenText().empty());
    notAScene->Destroy();
}

TEST_F(ColladaWriterDocument, AFailedSaveIsReportedAndKeepsNoFile)
{
    SceneNode("box");
    delete writer;
    writer = new ColladaFileWriter(*manager, 0, status);
    // Opening has to succeed before the folder is made. The mkdir below would fail on an existing
    // path, so its assertion also shows that FileCreate leaves nothing at the target itself. Only
    // the last step of the save is then left to fail.
    ASSERT_TRUE(writer->FileCreate(outPath.c_str()));
    // The target becomes a folder: the rename over it fails.
    ASSERT_EQ(mkdir(outPath.c_str(), 0700), 0);
    EXPECT_FALSE(writer->Write(scene));
    EXPECT_TRUE(HasMessage("ERROR: Could not save the file"));
    // rmdir removes only an empty folder, and it frees the path that the folder has taken.
    rmdir(outPath.c_str());
}

TEST_F(ColladaWriterDocument, BadFrameRateFallsBackToThirty)
{
    SceneNode("box");
    // The three options are triangulation, single matrix and frame rate. A negative rate is not
    // fatal: the export still yields a document and only a warning tells of the replacement.
    SetOptions(true, true, -5.0);
    ASSERT_NE(Export(), nullptr);
    EXPECT_TRUE(HasMessage("Warning: Invalid frame rate: 30 is used"));
}

// One node's rotation settings and the elements expected for it, each written as "sid:text" in
// document order. The label is also the node's name, so it must be unique within the table.
struct ColladaWriterTransformCase {
    const char* label;
    ZevVector4 rotation;
    // Rotation order as a number; in the cases below 0 stands for XYZ and 5 for ZYX.
    int order;
    ZevVector4 rotationPivot;
    std::vector<std::string> elements;
};

TEST_F(ColladaWriterDocument, TransformStacks)
{
    // Transforms at rest are left out, so "rest" expects nothing and XYZ only its Z turn, while
    // ZYX lists all three axes even at zero. COLLADA multiplies the elements in the order listed,
    // so the last one acts on a point first: for ZYX that is Z. The pivot is followed by its
    // negation, and negating the zero components gives the text "-0.000000".
    const ColladaWriterTransformCase cases[] = {
        {"rest", ZevVector4(), 0, ZevVector4(), {}},
        {"XYZ", ZevVector4(0, 0, 30), 0, ZevVector4(), {"rotateZ:0 0 1 30.000000"}},
        {"ZYX",
         ZevVector4(0, 0, 30),
         5,
         ZevVector4(),
         {"rotateX:1 0 0 0.000000", "rotateY:0 1 0 0.000000", "rotateZ:0 0 1 30.000000"}},
        {"pivot",
         ZevVector4(),
         0,
         ZevVector4(1, 0, 0),
         {"rotatePivot:1.000000 0.000000 0.000000", "rotatePivotInverse:-1.000000 -0.000000 -0.000000"}},
    };
    // The second option is off, so transforms are written as separate elements. All the cases
    // share one scene and one export.
    SetOptions(false, false);
    for (const ColladaWriterTransformCase& c : cases) {
        ZevNode* node = SceneNode(c.label);
        node->LclRotation.Set(ZevDouble3(c.rotation[0], c.rotation[1], c.rotation[2]));
        node->SetRotationOrder(ZevNode::kSourcePivot, c.order);
        node->SetRotationPivot(ZevNode::kSourcePivot, c.rotationPivot);
        // The order counts only for an active rotation.
        node->SetRotationActive(true);
    }
    ASSERT_NE(Export(), nullptr);
    for (const ColladaWriterTransformCase& c : cases) {
        xmlNode* element = NodeElement(c.label);
        ASSERT_NE(element, nullptr) << c.label;
        std::vector<std::string> found;
        for (xmlNode* child = element->children; child; child = child->next) {
            // An element without a sid gives an empty string and is skipped, which leaves only the
            // named transform elements in the list.
            if (child->type == XML_ELEMENT_NODE && !ColladaSupport::GetAttribute(child, "sid").IsEmpty())
                found.push_back(std::string(ColladaSupport::GetAttribute(child, "sid").Buffer()) + ":" + Text(child));
        }
        // Comparing whole lists checks order and count too, so the empty list of "rest" fails as
        // soon as one transform is written.
        EXPECT_EQ(found, c.elements) << c.label;
    }
}

TEST_F(ColladaWriterDocument, SingleMatrixAndGeometricOffset)
{
    ZevNode* moved = SceneNode("moved");
    moved->LclTranslation.Set(ZevDouble3(1, 2, 3));
    SceneNode("rest");
    ZevMesh* mesh = MeshNode("offset", {3});
    // A geometric offset moves the mesh but not the node, so it cannot be merged into the node's
    // own transform. The writer gives it a separate element named after the node with "-Pivot"
    // added.
    mesh->GetNode()->SetGeometricTranslation(ZevNode::kSourcePivot, ZevVector4(1, 0, 0));
    SetOptions(true, false);
    ASSERT_NE(Export(), nullptr);
    xmlNode* pivot = NodeElement("offset-Pivot");
    ASSERT_NE(pivot, nullptr);
    EXPECT_EQ(Text(ColladaSupport::FindChildElement(pivot, "translate")), "1.000000 0.000000 0.000000");
    // The rotation is written even when it is zero, with a zero axis as well, while no scale
    // element is expected for an unscaled offset.
    EXPECT_EQ(Text(ColladaSupport::FindChildElement(pivot, "rotate")), "0.000000 0.000000 0.000000 0.000000");
    EXPECT_EQ(ColladaSupport::FindChildElement(pivot, "scale"), nullptr);
    // The geometry must hang on the pivot element, otherwise the offset would not reach the mesh.
    EXPECT_NE(ColladaSupport::FindChildElement(pivot, "instance_geometry"), nullptr);

    // The same scene is exported again, now with one matrix per node.
    SetOptions(true, true);
    ASSERT_NE(Export(), nullptr);
    // In this form a node at rest still writes its identity matrix, unlike the separate form,
    // which leaves out transforms at rest.
    EXPECT_EQ(Text(ColladaSupport::FindChildElement(NodeElement("rest"), "matrix")),
              "1.000000 0.000000 0.000000 0.000000 0.000000 1.000000 0.000000 0.000000 "
              "0.000000 0.000000 1.000000 0.000000 0.000000 0.000000 0.000000 1.000000");
    // The matrix is written row by row, so the translation (1, 2, 3) ends the first three rows, as
    // the 4th, 8th and 12th numbers.
    EXPECT_EQ(Text(ColladaSupport::FindChildElement(NodeElement("moved"), "matrix")),
              "1.000000 0.000000 0.000000 1.000000 0.000000 1.000000 0.000000 2.000000 "
              "0.000000 0.000000 1.000000 3.000000 0.000000 0.000000 0.000000 1.000000");
}

TEST_F(ColladaWriterDocument, PolygonGroups)
{
    MeshNode("quad", {4, 4});
    // The second list gives each polygon's material index: the first and third polygons use
    // material 0, the second uses material 1.
    ZevMesh* twoLooks = MeshNode("two", {3, 3, 4}, {0, 1, 0});
    // The order of these calls sets the indices, so red is 0 and blue is 1.
    twoLooks->GetNode()->AddMaterial(ZevSurfacePhong::Create(scene, "red"));
    twoLooks->GetNode()->AddMaterial(ZevSurfacePhong::Create(scene, "blue"));
    SetOptions(false, true);
    ASSERT_NE(Export(), nullptr);
    xmlNode* quad = ColladaSupport::FindChildElement(ColladaSupport::FindChildElement(Find("library_geometries",
                                                                                          "quad-lib"), "mesh"),
                                                     "polylist");
    ASSERT_NE(quad, nullptr);
    // The text is compared with its spaces: vcount has one after each number, while p has one
    // before each.
    EXPECT_EQ(Text(ColladaSupport::FindChildElement(quad, "vcount")), "4 4 ");
    EXPECT_EQ(Text(ColladaSupport::FindChildElement(quad, "p")), " 0 1 2 3 4 5 6 7");
    // Without a material the attribute is missing or empty, and both read as an empty string.
    EXPECT_EQ(ColladaSupport::GetAttribute(quad, "material"), "");

    ZevArray<xmlNode*> groups;
    ColladaSupport::CollectChildren(ColladaSupport::FindChildElement(Find("library_geometries", "two-lib"), "mesh"),
                                    "polylist", groups);
    // Polygons are grouped by material and not by runs of neighbours: indices 0, 1, 0 give two
    // groups, not three. Red holds the polygons of 3 and 4 corners in their mesh order, blue the
    // other triangle.
    ASSERT_EQ(groups.GetCount(), 2);
    EXPECT_EQ(ColladaSupport::GetAttribute(groups[0], "material"), "red");
    EXPECT_EQ(ColladaSupport::GetAttribute(groups[0], "count"), "2");
    EXPECT_EQ(Text(ColladaSupport::FindChildElement(groups[0], "vcount")), "3 4 ");
    EXPECT_EQ(ColladaSupport::GetAttribute(groups[1], "material"), "blue");
    EXPECT_EQ(ColladaSupport::GetAttribute(groups[1], "count"), "1");

    SetOptions(true, true);
    ASSERT_NE(Export(), nullptr);
    xmlNode* triangles = ColladaSupport::FindChildElement(
        ColladaSupport::FindChildElement(Find("library_geometries", "quad-lib"), "mesh"), "triangles");
    ASSERT_NE(triangles, nullptr);
    // Two quads are cut into two triangles each, which makes 4. The corner count is fixed for this
    // element, so it has no vcount.
    EXPECT_EQ(ColladaSupport::GetAttribute(triangles, "count"), "4");
    EXPECT_EQ(ColladaSupport::FindChildElement(triangles, "vcount"), nullptr);
}

TEST_F(ColladaWriterDocument, IndexOutOfRangeFailsThatGeometryOnly)
{
    // Whichever node comes last, the document is the same and says the error.
    for (const bool badLast : {false, true}) {
        SCOPED_TRACE(badLast ? "the bad mesh last" : "the bad mesh first");
        // Each pass starts from a new scene, so the meshes of the first pass do not appear again
        // in the second.
        scene = ZevScene::Create(manager, "");
        if (badLast)
            MeshNode("good", {3});
        ZevMesh* bad = MeshNode("bad", {3});
        // One corner now refers to a control point far beyond those of the triangle.
        bad->GetPolygonVertices()[1] = 99;
        if (!badLast)
            MeshNode("good", {3});
        SetOptions(false, true);
        ASSERT_NE(Export(), nullptr);
        // The error costs one geometry and not the document, so the write as a whole still
        // succeeds.
        EXPECT_TRUE(writeResult);
        EXPECT_TRUE(HasMessage("ERROR: Mesh indices out of range for node \"bad\": the geometry is not written"));
        EXPECT_NE(Find("library_geometries", "good-lib"), nullptr);
        EXPECT_EQ(Find("library_geometries", "bad-lib"), nullptr);
        // The node must not refer to a geometry that the library does not hold.
        EXPECT_EQ(ColladaSupport::FindChildElement(NodeElement("bad"), "instance_geometry"), nullptr);
    }
}

// COLLADA holds no surfaces: a NURBS surface is written as the mesh its
// tessellation gives, as the warning says, with no error.
TEST_F(ColladaWriterDocument, ANurbsSurfaceIsWrittenAsItsMesh)
{
    ZevNurbs* nurbs = ZevNurbs::Create(scene, "surface");
    // Order 2 is linear in both directions, so the 2 by 2 control points span a flat unit square.
    nurbs->SetOrder(2, 2);
    nurbs->InitControlPoints(2, ZevNurbs::eOpen, 2, ZevNurbs::eOpen);
    nurbs->SetStep(1, 1);
    for (int v = 0; v < 2; ++v) {
        // The index runs along u first: point (1, 0) is number 1 and point (0, 1) is number 2.
        for (int u = 0; u < 2; ++u)
            nurbs->SetControlPointAt(ZevVector4(u, v, 0, 1), v * 2 + u);
    }
    // Each direction needs points plus order knots, 2 + 2 = 4. Repeating each end value twice, as
    // often as the order, makes the surface reach its border points.
    const double knots[4] = {0, 0, 1, 1};
    for (int k = 0; k < 4; ++k)
        nurbs->GetUKnotVector()[k] = nurbs->GetVKnotVector()[k] = knots[k];
    SceneNode("sheet")->SetNodeAttribute(nurbs);
    SetOptions(false, true);
    ASSERT_NE(Export(), nullptr);
    EXPECT_TRUE(writeResult);
    EXPECT_TRUE(HasMessage("Warning: Nurbs and Patches not supported by COLLADA. Node \"sheet\" will be triangulated."));
    EXPECT_FALSE(HasMessage("ERROR")) << Messages().back();
    xmlNode* geometry = Find("library_geometries", "sheet-lib");
    ASSERT_NE(geometry, nullptr);
    ZevArray<xmlNode*> lists;
    // Looking for index lists at any depth accepts polylist and triangles alike, so the test does
    // not fix how the tessellation is grouped.
    ColladaSupport::CollectDescendants(geometry, "p", lists);
    EXPECT_GT(lists.GetCount(), 0);
    EXPECT_NE(ColladaSupport::FindChildElement(NodeElement("sheet"), "instance_geometry"), nullptr);
}

} // namespace
