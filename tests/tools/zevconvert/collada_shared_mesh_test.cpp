// Meshes whose numbers the COLLADA writer writes as it saves, from a mesh
// that is changed or made during the write: one quad mesh instanced on two
// nodes and triangulated (the triangulation replaces it on both), and a
// morph target the writer makes for the document. Each geometry's counts
// and numbers agree, and the document reads back with no note.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_shape.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "tests/tools/program_run.h"
#include "tests/tools/scene_files.h"
#include "tests/support/written_collada_check.h"

namespace {

using program_test::ProgramRun;

// Corner c of the unit square, and its texture coordinate.
ZevVector4 SharedMeshCorner(int c) { return ZevVector4(c % 2, c / 2, 0, 1); }
// Steps of a quarter are exact in binary and differ for each corner: 0 gives (0, 1), 1 gives
// (0.25, 0.75), 2 gives (0.5, 0.5), 3 gives (0.75, 0.25). A corner that comes back with another
// corner's coordinates therefore shows up as a different text.
ZevVector2 SharedMeshUV(int c) { return ZevVector2(0.25 * c, 1.0 - 0.25 * c); }

ZevMesh* SharedMeshSquare(ZevScene* scene, const char* name)
{
    ZevMesh* mesh = ZevMesh::Create(scene, name);
    mesh->InitControlPoints(4);
    for (int c = 0; c < 4; ++c)
        mesh->SetControlPointAt(SharedMeshCorner(c), c);
    // The direct array holds one value per corner number, and the index array gets one entry per
    // polygon corner, in the order the corners are added. An index is thus the corner number
    // itself, and the two arrays must be filled in step with the polygon.
    ZevLayerElementUV* uvs = mesh->CreateElementUV("map");
    uvs->SetMappingMode(ZevLayerElement::ByPolygonVertex);
    uvs->SetReferenceMode(ZevLayerElement::IndexToDirect);
    for (int c = 0; c < 4; ++c)
        uvs->GetDirectArray().Add(SharedMeshUV(c));
    mesh->BeginPolygon();
    // The corners are numbered row by row, so the outline runs 0, 1, 3, 2: (0,0), (1,0), (1,1),
    // (0,1). Taken as 0, 1, 2, 3 the quad would cross itself.
    for (int corner : {0, 1, 3, 2}) {
        mesh->AddPolygon(corner);
        uvs->GetIndexArray().Add(corner);
    }
    mesh->EndPolygon();
    return mesh;
}

void AddSharedMeshNode(ZevScene* scene, const char* name, ZevNodeAttribute* attribute)
{
    ZevNode* node = ZevNode::Create(scene, name);
    node->SetNodeAttribute(attribute);
    scene->GetRootNode()->AddChild(node);
}

// "left" and "right" share one square; "face" is a square whose one blend
// shape lifts its corners to height 1.
void BuildSharedMeshScene(ZevScene* scene)
{
    // One mesh object is set on both nodes, which makes it an instance; two calls of
    // SharedMeshSquare would give two separate meshes and leave the shared case untested.
    ZevMesh* shared = SharedMeshSquare(scene, "plate");
    AddSharedMeshNode(scene, "left", shared);
    AddSharedMeshNode(scene, "right", shared);
    ZevMesh* face = SharedMeshSquare(scene, "face");
    ZevBlendShape* blend = ZevBlendShape::Create(scene, "");
    ZevBlendShapeChannel* channel = ZevBlendShapeChannel::Create(scene, "");
    ZevShape* smile = ZevShape::Create(scene, "smile");
    smile->InitControlPoints(4);
    // The shape holds whole positions, not offsets: corner 3 becomes (1, 1, 1). The added vector
    // has w 0, so w stays 1.
    for (int c = 0; c < 4; ++c)
        smile->SetControlPointAt(SharedMeshCorner(c) + ZevVector4(0, 0, 1, 0), c);
    channel->AddTargetShape(smile);
    blend->AddBlendShapeChannel(channel);
    face->AddDeformer(blend);
    AddSharedMeshNode(scene, "face", face);
}

// Per node of the document: its polygons, each a list of corners written
// "x y z : u v" (the point and its texture coordinates); the blend shape's
// target points.
using SharedMeshPolygons = std::vector<std::vector<std::string>>;
struct SharedMeshReadBack {
    SharedMeshPolygons left, right, face;
    std::vector<std::string> target;
};

// Points are compared as texts of six decimals; w is left out.
std::string SharedMeshPoint(const ZevVector4& point)
{
    return std::to_string(point[0]) + " " + std::to_string(point[1]) + " " + std::to_string(point[2]);
}

// A null mesh gives no polygons. A corner without texture coordinates is written with -1 -1, which
// no corner of the square has, so the test's lookup fails on it.
SharedMeshPolygons SharedMeshCorners(ZevMesh* mesh)
{
    SharedMeshPolygons polygons;
    ZevLayerElementUV* uvs = mesh && mesh->GetLayer(0) ? mesh->GetLayer(0)->GetUVs() : nullptr;
    for (int p = 0; mesh && p < mesh->GetPolygonCount(); ++p) {
        std::vector<std::string> corners;
        for (int v = 0; v < mesh->GetPolygonSize(p); ++v) {
            // The texture indices run through all polygons in one row, so the polygon's start is
            // added to the corner's place in it: in two triangles, corner 2 of the second is entry
            // 3 + 2 = 5.
            const int pv = mesh->GetPolygonVertexIndex(p) + v;
            const int uv = uvs ? uvs->GetIndexArray().GetAt(pv) : -1;
            const ZevVector2 coordinates = uv >= 0 ? uvs->GetDirectArray().GetAt(uv) : ZevVector2(-1, -1);
            corners.push_back(SharedMeshPoint(mesh->GetControlPointAt(mesh->GetPolygonVertex(p, v))) + " : " +
                              std::to_string(coordinates[0]) + " " + std::to_string(coordinates[1]));
        }
        polygons.push_back(corners);
    }
    return polygons;
}

// A file that does not import leaves every list empty, which the test's first size check catches.
// The result holds only texts, so it can outlive the imported scene.
SharedMeshReadBack ReadSharedMesh(const std::string& file)
{
    SharedMeshReadBack read;
    const program_test::ImportedScene imported(file);
    ZevNode* root = imported.Get() ? imported.Get()->GetRootNode() : nullptr;
    for (int i = 0; root && i < root->GetChildCount(); ++i) {
        ZevNode* node = root->GetChild(i);
        const std::string name = node->GetName();
        SharedMeshPolygons* corners = name == "left" ? &read.left : name == "right" ? &read.right
                                      : name == "face"                               ? &read.face
                                                                                     : nullptr;
        if (corners)
            *corners = SharedMeshCorners(node->GetMesh());
        ZevMesh* mesh = node->GetMesh();
        // Asking for deformers of the blend shape type is what makes the cast valid. Targets of
        // every child node go into the one list, so a blend shape turning up on "left" or "right"
        // too would add points and fail the comparison.
        auto* blend = mesh && mesh->GetDeformerCount(ZevDeformer::eBlendShape) == 1
                          ? static_cast<ZevBlendShape*>(mesh->GetDeformer(0, ZevDeformer::eBlendShape))
                          : nullptr;
        ZevBlendShapeChannel* channel = blend ? blend->GetBlendShapeChannel(0) : nullptr;
        ZevShape* target = channel ? channel->GetTargetShape(0) : nullptr;
        for (int c = 0; target && c < target->GetControlPointsCount(); ++c)
            read.target.push_back(SharedMeshPoint(target->GetControlPointAt(c)));
    }
    return read;
}

TEST(ZevconvertColladaSharedMesh, AMeshTriangulatedForTwoNodesAndAMadeTargetAreWrittenWhole)
{
    test_support::ScratchFolder scratch;
    program_test::WriteScene(scratch / "in.zev", "ZEV binary (*.zev)",
                             [](ZevScene& scene) { BuildSharedMeshScene(&scene); });
    for (const bool triangulate : {true, false}) {
        SCOPED_TRACE(triangulate ? "triangulated" : "as they are");
        const ProgramRun run = program_test::RunProgram(
            scratch.Path(), ZEVCONVERT_BINARY,
            std::string("--opt 'Export|AdvOptGrp|Collada|Triangulate=") + (triangulate ? "true" : "false") +
                "' in.zev out.dae");
        EXPECT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(test_support::WrittenColladaProblems(scratch / "out.dae"), "");
        const ProgramRun imported = program_test::RunProgram(scratch.Path(), ZEVIMPORT_BINARY, "out.dae");
        EXPECT_EQ(program_test::FirstLine(imported.out), "status 0 imported");
        const SharedMeshReadBack read = ReadSharedMesh((scratch / "out.dae").string());
        // Every corner keeps its point's texture coordinates: the quad, or
        // two triangles over its corners, on every node alike.
        std::vector<std::string> square;
        for (int c = 0; c < 4; ++c)
            square.push_back(SharedMeshPoint(SharedMeshCorner(c)) + " : " + std::to_string(SharedMeshUV(c)[0]) +
                             " " + std::to_string(SharedMeshUV(c)[1]));
        // This stops the test, since the checks below measure the other nodes against "left".
        ASSERT_EQ(read.left.size(), triangulate ? 2u : 1u);
        std::vector<std::string> covered;
        // Which diagonal splits the quad is left open: two triangles have six corners, of which
        // two repeat, so four distinct ones must remain. Two copies of one triangle would cover
        // only three.
        for (const std::vector<std::string>& polygon : read.left) {
            EXPECT_EQ(polygon.size(), triangulate ? 3u : 4u);
            for (const std::string& corner : polygon) {
                EXPECT_NE(std::find(square.begin(), square.end(), corner), square.end()) << corner;
                if (std::find(covered.begin(), covered.end(), corner) == covered.end())
                    covered.push_back(corner);
            }
        }
        EXPECT_EQ(covered.size(), 4u);
        EXPECT_EQ(read.right, read.left);
        // The points of "left" lie at height 0, so this also shows that the blend shape did not
        // move the base mesh.
        EXPECT_EQ(read.face, read.left);
        // The target's points come in control point order, 0 to 3, not in the order of the
        // outline.
        EXPECT_EQ(read.target,
                  (std::vector<std::string>{"0.000000 0.000000 1.000000", "1.000000 0.000000 1.000000",
                                            "0.000000 1.000000 1.000000", "1.000000 1.000000 1.000000"}));
    }
}

} // namespace
