// ZEV 5 skins and clusters in both layouts, video objects and legacy
// model-level UVs.

#include "zev5_reader_test_support.h"

#include "scene/core/zev_affine_matrix.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_skin.h"
#include "scene/model/zev_media_clip.h"
#include "scene/model/zev_node.h"

namespace {

using Zev5LinksTest = Zev5ReaderTest;

// Writes the mesh fields into a model block that is already open, so it serves both layouts. Three
// points and one triangle mean that point indices run from 0 to 2 and that there are three polygon
// vertices, which the weights and UVs below depend on.
void WriteZev5LinksTestTriangle(ZevStreamFieldFile& file)
{
    WriteZev5TestDoubles(file, "Vertices", {0, 0, 0, 1, 0, 0, 1, 1, 0});
    WriteZev5TestInts(file, "PolygonVertexIndex", {0, 1, -3});
}

// Insists on exactly one skin: a second one gives null just as a missing one does, so callers
// catch both with the same check.
ZevSkin* Zev5LinksTestSkin(ZevMesh* mesh)
{
    if (!mesh || mesh->GetDeformerCount(ZevDeformer::eSkin) != 1)
        return nullptr;
    return static_cast<ZevSkin*>(mesh->GetDeformer(0, ZevDeformer::eSkin));
}

TEST_P(Zev5LinksTest, LegacyLinksBecomeClustersLinkedByName)
{
    ASSERT_TRUE(Read([](ZevStreamFieldFile& file) {
        WriteZev5TestModel(file, "Bone", [](ZevStreamFieldFile& f) { f.FieldWriteNamedString("Type", "Null"); });
        WriteZev5TestModel(file, "Holder", [](ZevStreamFieldFile& f) { f.FieldWriteNamedString("Type", "Null"); });
        WriteZev5TestModel(file, "Skinned", [](ZevStreamFieldFile& f) {
            WriteZev5LinksTestTriangle(f);
            // A link block inside the mesh's model names its bone by the full stored name. The
            // reader makes one cluster from each link and puts them into a common skin.
            WriteZev5TestNamedBlock(f, "Link", "Model::Bone", [](ZevStreamFieldFile& link) {
                // Modes are compared below by number: "additive" gives 1 and "Total1", in the
                // second link, gives 2.
                link.FieldWriteNamedString("Mode", "additive");
                link.FieldWriteBegin("UserData");
                // The first of the two strings is the ID that the cluster returns.
                link.FieldWriteString("id");
                link.FieldWriteString("text");
                link.FieldWriteEnd();
                WriteZev5TestInts(link, "Indexes", {0, 2});
                // A weight too many is ignored.
                WriteZev5TestDoubles(link, "Weights", {0.5, 0.25, 9.0});
                WriteZev5TestNamedBlock(link, "AssociateModel", "Model::Holder", [](ZevStreamFieldFile& a) {
                    // Sixteen numbers, row by row. The 3 is at position 12, counted from 0, so it
                    // lands in row 3, column 0.
                    WriteZev5TestDoubles(a, "Transform", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 3, 0, 0, 1});
                });
            });
            // No model has this name. The cluster must still be created, with a null link, and
            // must not fail the read.
            WriteZev5TestNamedBlock(f, "Link", "Model::Nobody", [](ZevStreamFieldFile& link) {
                link.FieldWriteNamedString("Mode", "Total1");
                WriteZev5TestInts(link, "Indexes", {1});
            });
        });
    }));
    ZevNode* root = scene->GetRootNode();
    ZevSkin* skin = Zev5LinksTestSkin(root->FindChild("Skinned")->GetMesh());
    ASSERT_NE(skin, nullptr);
    ASSERT_EQ(skin->GetClusterCount(), 2);
    ZevCluster* bone = skin->GetCluster(0);
    EXPECT_EQ(bone->GetLinkMode(), 1);
    // The name has been turned into a pointer to the very node that the bone model created.
    EXPECT_EQ(bone->GetLink(), root->FindChild("Bone"));
    EXPECT_EQ(bone->GetAssociateModel(), root->FindChild("Holder"));
    EXPECT_STREQ(bone->GetUserDataID().Buffer(), "id");
    ASSERT_EQ(bone->GetControlPointIndicesCount(), 2);
    EXPECT_EQ(bone->GetControlPointIndices()[1], 2);
    EXPECT_DOUBLE_EQ(bone->GetControlPointWeights()[1], 0.25);
    // Without "Transform" and "TransformLink" both are identity.
    ZevAffineMatrix matrix;
    // The link does hold a "Transform", but inside its AssociateModel block. It belongs to the
    // associate matrix and must not leak into the cluster's own.
    EXPECT_TRUE(bone->GetTransformMatrix(matrix).IsIdentity(1e-12));
    EXPECT_TRUE(bone->GetTransformLinkMatrix(matrix).IsIdentity(1e-12));
    EXPECT_DOUBLE_EQ(bone->GetTransformAssociateModelMatrix(matrix)[3][0], 3.0);
    EXPECT_EQ(skin->GetCluster(1)->GetLinkMode(), 2);
    EXPECT_EQ(skin->GetCluster(1)->GetLink(), nullptr);
}

TEST_P(Zev5LinksTest, ObjectLayoutSkinsAndClustersAreDeformerObjects)
{
    ASSERT_TRUE(Read([](ZevStreamFieldFile& top) {
        // In this layout skin and cluster are objects beside the mesh, not blocks inside it, and
        // nothing but the connections ties them together.
        WriteZev5TestObjects(top, {"Model", "Deformer", "Video"}, [](ZevStreamFieldFile& file) {
            file.FieldWriteBegin("Model");
            file.FieldWriteString("Model::Skinned");
            file.FieldWriteString("Mesh");
            file.FieldWriteBlockBegin();
            WriteZev5LinksTestTriangle(file);
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
            file.FieldWriteBegin("Deformer");
            file.FieldWriteString("Deformer::Skin");
            file.FieldWriteString("Skin");
            file.FieldWriteBlockBegin();
            // The field name is spelled this way in the file and has to be matched as it stands;
            // its value comes back from GetDeformAccuracy.
            file.FieldWriteNamedDouble("Link_DeformAcuracy", 25.0);
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
            file.FieldWriteBegin("Deformer");
            // The block is again called "Deformer", but the name has a different prefix. The
            // connection has to use this full name to reach the cluster.
            file.FieldWriteString("SubDeformer::Cluster");
            file.FieldWriteString("Cluster");
            file.FieldWriteBlockBegin();
            WriteZev5TestInts(file, "Indexes", {1});
            WriteZev5TestDoubles(file, "Weights", {1.0});
            // The 5 is at position 13, which is row 3, column 1. No "Transform" is written for
            // this cluster.
            WriteZev5TestDoubles(file, "TransformLink", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 5, 0, 1});
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
            file.FieldWriteBegin("Video");
            file.FieldWriteString("Video::clip");
            file.FieldWriteString("Clip");
            file.FieldWriteBlockBegin();
            file.FieldWriteNamedInt("UseMipMap", 1);
            file.FieldWriteNamedString("Filename", "ignored.avi");
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
        });
        WriteZev5TestNamedBlock(top, "Connections", nullptr, [](ZevStreamFieldFile& c) {
            // Each pair is child, then parent: the mesh node goes under the scene, the skin onto
            // the mesh node and the cluster into the skin. If the second pair were missing, the
            // mesh would have no skin to find.
            for (const auto& pair : {std::make_pair("Model::Skinned", "Model::Scene"),
                                     std::make_pair("Deformer::Skin", "Model::Skinned"),
                                     std::make_pair("SubDeformer::Cluster", "Deformer::Skin")}) {
                c.FieldWriteBegin("Connect");
                c.FieldWriteString("OO");
                c.FieldWriteString(pair.first);
                c.FieldWriteString(pair.second);
                c.FieldWriteEnd();
            }
        });
    }));
    ZevNode* node = scene->FindNodeByName("Skinned");
    ASSERT_NE(node, nullptr);
    ZevSkin* skin = Zev5LinksTestSkin(node->GetMesh());
    ASSERT_NE(skin, nullptr);
    EXPECT_DOUBLE_EQ(skin->GetDeformAccuracy(), 25.0);
    ASSERT_EQ(skin->GetClusterCount(), 1);
    ZevCluster* cluster = skin->GetCluster(0);
    ASSERT_EQ(cluster->GetControlPointIndicesCount(), 1);
    ZevAffineMatrix matrix;
    EXPECT_DOUBLE_EQ(cluster->GetTransformLinkMatrix(matrix)[3][1], 5.0);
    // With "Transform" absent and "TransformLink" present, the cluster's transform shows the link
    // matrix's 5 and not an identity's 0.
    EXPECT_DOUBLE_EQ(cluster->GetTransformMatrix(matrix)[3][1], 5.0);

    ASSERT_EQ(scene->GetVideoCount(), 1);
    ZevVideo* video = scene->GetVideo(0);
    EXPECT_TRUE(video->GetUseMipMap());
    // The file name comes from the clip's properties, not "Filename".
    EXPECT_STREQ(video->GetFileName().Buffer(), "");
}

// A textured legacy triangle whose model-level UV fields the body writes.
void WriteZev5LinksTestUVModel(ZevStreamFieldFile& file, const Zev5TestBody& uvFields)
{
    WriteZev5TestModel(file, "Mapped", [&](ZevStreamFieldFile& f) {
        WriteZev5LinksTestTriangle(f);
        // An empty block is enough here: the texture has a name and no settings, and the UVs are
        // looked up in the diffuse texture channel.
        WriteZev5TestNamedBlock(f, "Texture", "Texture::skin", [](ZevStreamFieldFile&) {});
        // Runs inside the open model block, after the mesh fields. The body may therefore write a
        // GeometryUVInfo block or put the UV fields straight into the model; the tests use both
        // forms.
        uvFields(f);
    });
}

// Gives null when the mesh, its first layer or the UVs are missing. The "Mapped" node itself must
// exist, so call it after a read that succeeded.
ZevLayerElementUV* Zev5LinksTestUVs(ZevScene* scene)
{
    ZevMesh* mesh = scene->GetRootNode()->FindChild("Mapped")->GetMesh();
    return mesh && mesh->GetLayer(0) ? mesh->GetLayer(0)->GetUVs(ZevLayerElement::TextureDiffuse) : nullptr;
}

TEST_P(Zev5LinksTest, ModelLevelUVsByPolygonVertexWithTheirIndices)
{
    ASSERT_TRUE(Read([](ZevStreamFieldFile& file) {
        WriteZev5LinksTestUVModel(file, [](ZevStreamFieldFile& f) {
            WriteZev5TestNamedBlock(f, "GeometryUVInfo", nullptr, [](ZevStreamFieldFile& uv) {
                // For these UVs "ByPolygon" comes out as mapping by polygon vertex, which is why
                // three indices are needed for one triangle.
                uv.FieldWriteNamedString("MappingInformationType", "ByPolygon");
                // Four numbers are two UV pairs, (0, 0) and (1, 0), shared by three corners
                // through the indices.
                WriteZev5TestDoubles(uv, "TextureUV", {0, 0, 1, 0});
                // The list starts with 1 so that the check on the first index differs from a
                // zero-filled array.
                WriteZev5TestInts(uv, "TextureUVVerticeIndex", {1, 0, 1});
            });
        });
    }));
    ZevLayerElementUV* uvs = Zev5LinksTestUVs(scene);
    ASSERT_NE(uvs, nullptr);
    EXPECT_EQ(uvs->GetMappingMode(), ZevLayerElement::ByPolygonVertex);
    ASSERT_EQ(uvs->GetDirectArray().GetCount(), 2);
    EXPECT_EQ(uvs->GetDirectArray().GetAt(1), ZevVector2(1, 0));
    ASSERT_EQ(uvs->GetIndexArray().GetCount(), 3);
    EXPECT_EQ(uvs->GetIndexArray().GetAt(0), 1);
}

TEST_P(Zev5LinksTest, ModelLevelUVsWithoutMappingAreAllSameAndByVertexFollowThePoints)
{
    ASSERT_TRUE(Read([](ZevStreamFieldFile& file) {
        WriteZev5LinksTestUVModel(file, [](ZevStreamFieldFile& f) {
            WriteZev5TestNamedBlock(f, "GeometryUVInfo", nullptr, [](ZevStreamFieldFile& uv) {
                // No UV values follow. The element must still be created, with one mapping for the
                // whole mesh.
                uv.FieldWriteNamedString("MappingInformationType", "NoMappingInformation");
            });
        });
    }));
    ZevLayerElementUV* uvs = Zev5LinksTestUVs(scene);
    ASSERT_NE(uvs, nullptr);
    EXPECT_EQ(uvs->GetMappingMode(), ZevLayerElement::AllSame);

    // By vertex: one UV per control point, only the pairs present filled.
    ASSERT_TRUE(Read([](ZevStreamFieldFile& file) {
        // Here the fields stand directly in the model, without a GeometryUVInfo block around them.
        WriteZev5LinksTestUVModel(file, [](ZevStreamFieldFile& f) {
            f.FieldWriteNamedString("MappingInformationType", "ByVertice");
            // One pair for three control points. The array is still sized to the points, so entry
            // 0 gets (0.5, 0.5) and the last entry is (0, 0).
            WriteZev5TestDoubles(f, "TextureUV", {0.5, 0.5});
        });
    }));
    uvs = Zev5LinksTestUVs(scene);
    ASSERT_NE(uvs, nullptr);
    EXPECT_EQ(uvs->GetMappingMode(), ZevLayerElement::ByControlPoint);
    ASSERT_EQ(uvs->GetDirectArray().GetCount(), 3);
    EXPECT_EQ(uvs->GetDirectArray().GetAt(0), ZevVector2(0.5, 0.5));
    EXPECT_EQ(uvs->GetDirectArray().GetAt(2), ZevVector2(0, 0));
}

// Supplies the false and true that select the file encoding, so each test in this suite runs once
// for either one.
INSTANTIATE_TEST_SUITE_P(BinaryAndAscii, Zev5LinksTest, ::testing::Bool());

} // namespace
