// Deformer records written by the ZEV 6 writer and read back by its
// deformer readers; inline shapes as the geometry tail writes them; crafted
// records for what the readers do with short or odd fields.

#include "tests/scene/formats/zev6/zev6_test_support.h"

#include "scene/core/zev_affine_matrix.h"
#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_geometry_weighted_map.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_shape.h"
#include "scene/geometry/zev_skin.h"
#include "scene/geometry/zev_vertex_cache_deformer.h"
#include "scene/model/zev_node.h"
#include "scene/processing/zev_weighted_mapping.h"

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

// Builds a translation of (tx, 2, -1), a rotation of (0, ry, 10) degrees and a uniform scale s.
// The fixed parts keep the result away from identity even for ry 0 and s 1, so a matrix that was
// dropped on the way shows up in the comparison.
ZevAffineMatrix Zev6DeformerMatrix(double tx, double ry, double s)
{
    return ZevAffineMatrix(ZevVector4(tx, 2.0, -1.0), ZevVector4(0.0, ry, 10.0), ZevVector4(s, s, s));
}

// Compares all sixteen entries with a tolerance instead of exactly, as rotations and matrix
// products leave rounding in the last digits. A failure prints the row and column it belongs to.
void Zev6ExpectMatrixNear(const ZevAffineMatrix& expected, const ZevAffineMatrix& actual)
{
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_NEAR(expected.Get(row, column), actual.Get(row, column), 1e-9) << row << "," << column;
}

// Every test here works on one open field file, held in `read`. OpenObjects or Crafted, or the
// test itself, puts a file there and enters a block; the readers returned by Reader() then
// continue from that position. Position is therefore shared state: a helper that looks up a field
// moves it, and a test that wants the block from its start again has to rewind.
class Zev6DeformersTest : public Zev6Test {
protected:
    void TearDown() override
    {
        // Dropped before the base class cleans up, so the test no longer holds the written file
        // open by then.
        read.reset();
        Zev6Test::TearDown();
    }

    // Point i lies at (i, 2i, 0.5), so point 3 is (3, 6, 0.5) and no two points coincide. Two
    // meshes with the same point count get identical points, which the inline shape test needs
    // when it reads offsets back over a second mesh. The mesh is attached to a node of the scene
    // named after it.
    ZevMesh* NewMesh(const char* name, int points)
    {
        ZevMesh* mesh = ZevMesh::Create(scene, name);
        mesh->InitControlPoints(points);
        for (int i = 0; i < points; ++i)
            mesh->SetControlPointAt(ZevVector4(i, i * 2.0, 0.5, 1.0), i);
        SceneNode((std::string(name) + "Node").c_str())->SetNodeAttribute(mesh);
        return mesh;
    }

    // Opens the written file's "Objects" block.
    void OpenObjects(const std::string& name)
    {
        // Replaces whatever file was open before; the tests with several passes reset `read`
        // themselves before they write the same name again.
        read = OpenWritten(name);
        ASSERT_NE(read, nullptr);
        ASSERT_TRUE(Zev6EnterField(*read, "Objects"));
    }

    // The next record of the kind: its name and type, its block entered.
    bool NextRecord(const char* kind, std::string& name, std::string& type)
    {
        // Running out of records of this kind gives false, which is what ends a caller's loop.
        // After true both the field and its block are open, and the caller has to close them with
        // Zev6LeaveField before asking for the next record.
        if (!read->FieldReadBegin(kind))
            return false;
        // The two strings have to be taken in this order, name before type, and before the block
        // is entered.
        name = read->FieldReadString();
        type = read->FieldReadString();
        return read->FieldReadBlockBegin();
    }

    // Creates the reader on first use and keeps it for the rest of the test, so its status and
    // settings are bound once. It reads from the current position of `read`, which must already be
    // inside the record.
    Zev6FileReader& Reader()
    {
        if (!reader) {
            reader = std::make_unique<Zev6FileReader>(*manager, nullptr, 0, readStatus);
            reader->SetIOSettings(settings);
        }
        // Attached on each call, not just on creation: a test with several passes opens a new file
        // object each time, and the reader would otherwise keep pointing at the destroyed one.
        reader->AttachFieldFile(read.get());
        return *reader;
    }

    // A crafted ASCII file holding one "Record" block whose body the test
    // writes; the block is entered.
    void Crafted(const std::function<void(ZevStreamFieldFile&)>& body)
    {
        {
            // The inner scope ends the writing file's life before the same name is opened for
            // reading below.
            ZevStreamFieldFile file(false, &writeStatus);
            ASSERT_TRUE(CreateFieldFile(file, "crafted.zev", false));
            file.FieldWriteBegin("Record");
            file.FieldWriteBlockBegin();
            body(file);
            // Closing goes from the inside out: block, field, section, file. The body must leave
            // its own fields and blocks closed for these calls to match.
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
            file.CloseSection();
            file.Close();
        }
        read = OpenWritten("crafted.zev");
        ASSERT_NE(read, nullptr);
        ASSERT_TRUE(Zev6EnterField(*read, "Record"));
    }

    // A missing field gives -1 and a field without values gives 0, so a test can tell the two
    // apart. Moves the read position.
    int ValueCount(const char* field)
    {
        if (!read->FieldReadBegin(field))
            return -1;
        const int count = read->FieldReadGetValueCount();
        read->FieldReadEnd();
        return count;
    }

    // Reads the values in file order. A missing field and an empty one both give an empty vector;
    // use ValueCount where the difference matters.
    std::vector<double> Doubles(const char* field)
    {
        std::vector<double> values;
        if (read->FieldReadBegin(field)) {
            // The count is taken once, before the first value is consumed, and then only counted
            // down.
            for (int i = read->FieldReadGetValueCount(); i > 0; --i)
                values.push_back(read->FieldReadDouble());
            read->FieldReadEnd();
        }
        return values;
    }

    // Integer counterpart of Doubles, with the same empty result for a missing field.
    std::vector<int> Ints(const char* field)
    {
        std::vector<int> values;
        if (read->FieldReadBegin(field)) {
            for (int i = read->FieldReadGetValueCount(); i > 0; --i)
                values.push_back(read->FieldReadInt());
            read->FieldReadEnd();
        }
        return values;
    }

    // The file being read; null between passes and after TearDown.
    std::unique_ptr<ZevStreamFieldFile> read;
    // Stays null until a test first calls Reader().
    std::unique_ptr<Zev6FileReader> reader;
};

// Writes one skin with a filled and an empty cluster plus a vertex cache, then walks the records
// in file order and reads each with the reader its type calls for. The whole round trip runs once
// per file format.
TEST_F(Zev6DeformersTest, SkinsThenClustersThenVertexCachesComeBackEqual)
{
    ZevMesh* mesh = NewMesh("body", 6);
    ZevSkin* skin = ZevSkin::Create(scene, "BodySkin");
    skin->SetDeformAccuracy(37.5);
    // Set to something other than eRigid on purpose for the check below: the record carries no
    // skinning type, so this value is not expected to come back.
    skin->SetSkinningType(ZevSkin::eDualQuaternion);
    mesh->AddDeformer(skin);
    ZevCluster* full = ZevCluster::Create(scene, "ArmCluster");
    full->SetLink(SceneNode("arm"));
    full->SetLinkMode(ZevCluster::eAdditive);
    full->SetUserData("id7", "payload");
    // The count comes first because it sizes the index and weight arrays filled below.
    full->SetControlPointCount(3);
    const int indices[] = {0, 4, 5};
    // All three weights are exact binary fractions, so they can be compared for equality after the
    // trip through the file.
    const double weights[] = {0.25, 1.0, 0.5};
    for (int i = 0; i < 3; ++i) {
        full->GetControlPointIndices()[i] = indices[i];
        full->GetControlPointWeights()[i] = weights[i];
    }
    full->SetTransformMatrix(Zev6DeformerMatrix(1.0, 30.0, 1.0));
    full->SetTransformLinkMatrix(Zev6DeformerMatrix(-3.0, 45.0, 2.0));
    full->SetAssociateModel(SceneNode("associate"));
    full->SetTransformAssociateModelMatrix(Zev6DeformerMatrix(0.5, 10.0, 1.0));
    // Only this cluster gets a parent matrix. The empty one leaves it unset, so the read-back
    // covers both the present and the absent case.
    full->SetTransformParentMatrix(Zev6DeformerMatrix(4.0, 0.0, 1.0));
    // Has a link but no control points, to show what the writer does with empty lists.
    ZevCluster* empty = ZevCluster::Create(scene, "EmptyCluster");
    empty->SetLink(SceneNode("leg"));
    skin->AddCluster(full);
    skin->AddCluster(empty);
    ZevVertexCacheDeformer* cache = ZevVertexCacheDeformer::Create(scene, "Cached");
    mesh->AddDeformer(cache);

    for (int form : {0, 1}) {
        SCOPED_TRACE(form);
        // WriteFile returns a text that is empty on success, so a failure shows its message in the
        // test output.
        ASSERT_EQ(WriteFile(scene, "deformers.zev", "ZEV201000", form), "");
        OpenObjects("deformers.zev");
        std::vector<std::string> order;
        std::string name;
        std::string type;
        while (NextRecord("Deformer", name, type)) {
            order.push_back(name);
            if (type == "Skin") {
                EXPECT_EQ(read->FieldReadNamedInt("Version", 0), 100);
                EXPECT_EQ(read->FieldGetInstanceCount("SkinningType"), 0);
                // The lookups above moved the position; ReadSkin has to see the block from its
                // start.
                read->FieldReadRewind();
                // Created under the manager and not the scene, so the objects read back do not
                // join the scene that the next pass writes again.
                ZevSkin* back = ZevSkin::Create(manager, "back");
                EXPECT_TRUE(Reader().ReadSkin(back));
                EXPECT_EQ(back->GetDeformAccuracy(), 37.5);
                // With no SkinningType field in the record, the skin reads back as rigid although
                // the written one was dual quaternion.
                EXPECT_EQ(back->GetSkinningType(), ZevSkin::eRigid);
                back->Destroy();
            } else if (type == "Cluster") {
                // Clusters are written with the prefix "SubDeformer::", skins and vertex caches
                // with "Deformer::".
                const bool isEmpty = name == "SubDeformer::EmptyCluster";
                if (isEmpty) {
                    // Both lists are there, without values.
                    EXPECT_EQ(ValueCount("Indexes"), 0);
                    EXPECT_EQ(ValueCount("Weights"), 0);
                    read->FieldReadRewind();
                }
                ZevCluster* back = ZevCluster::Create(manager, "back");
                EXPECT_TRUE(Reader().ReadCluster(back));
                ZevCluster* written = isEmpty ? empty : full;
                EXPECT_EQ(back->GetLinkMode(), written->GetLinkMode());
                EXPECT_STREQ(back->GetUserDataID().Buffer(), written->GetUserDataID().Buffer());
                EXPECT_STREQ(back->GetUserData().Buffer(), written->GetUserData().Buffer());
                // Must stop the test on a mismatch: the loop runs to the count read back and
                // indexes the written cluster's arrays with it.
                ASSERT_EQ(back->GetControlPointIndicesCount(), written->GetControlPointIndicesCount());
                for (int i = 0; i < back->GetControlPointIndicesCount(); ++i) {
                    EXPECT_EQ(back->GetControlPointIndices()[i], written->GetControlPointIndices()[i]);
                    EXPECT_EQ(back->GetControlPointWeights()[i], written->GetControlPointWeights()[i]);
                }
                // Two matrices, because the getters fill the one they are given; sharing one could
                // end up comparing it with itself.
                ZevAffineMatrix a, b;
                Zev6ExpectMatrixNear(written->GetTransformMatrix(a), back->GetTransformMatrix(b));
                Zev6ExpectMatrixNear(written->GetTransformLinkMatrix(a), back->GetTransformLinkMatrix(b));
                Zev6ExpectMatrixNear(written->GetTransformAssociateModelMatrix(a),
                                     back->GetTransformAssociateModelMatrix(b));
                EXPECT_EQ(back->IsTransformParentSet(), written->IsTransformParentSet());
                if (written->IsTransformParentSet())
                    Zev6ExpectMatrixNear(written->GetTransformParentMatrix(a), back->GetTransformParentMatrix(b));
                back->Destroy();
            } else {
                EXPECT_EQ(type, "VertexCacheDeformer");
                ZevVertexCacheDeformer* back = ZevVertexCacheDeformer::Create(manager, "back");
                EXPECT_TRUE(Reader().ReadVertexCacheDeformer(back));
                back->Destroy();
            }
            // Leaves the record's block and field, so the next search runs among the records of
            // "Objects" again.
            Zev6LeaveField(*read);
        }
        // Both clusters stand between the skin and the cache, in the order they were added to the
        // skin.
        EXPECT_EQ(order, (std::vector<std::string>{"Deformer::BodySkin", "SubDeformer::ArmCluster",
                                                   "SubDeformer::EmptyCluster", "Deformer::Cached"}));
        // Closed before the next pass writes a file of the same name.
        read.reset();
    }
}

TEST_F(Zev6DeformersTest, WeightedMapsComeBackEqual)
{
    ZevGeometryWeightedMap* weightedMap = ZevGeometryWeightedMap::Create(scene, "Map");
    // Three sources and two destinations, with pairs 0 to 1, 2 to 0 and 2 to 1. Source 1 is left
    // without a pair to show that the gap survives.
    ZevWeightedMapping mapping(3, 2);
    mapping.Add(0, 1, 0.5);
    mapping.Add(2, 0, 0.25);
    mapping.Add(2, 1, 0.75);
    weightedMap->SetValues(&mapping);
    ASSERT_EQ(WriteFile(scene, "maps.zev"), "");
    OpenObjects("maps.zev");
    std::string name;
    std::string type;
    ASSERT_TRUE(NextRecord("GeometryWeightedMap", name, type));
    EXPECT_EQ(name, "GeometryWeightedMap::Map");
    // Source 1 has no pair and no field.
    EXPECT_EQ(read->FieldGetInstanceCount("IndexMapping"), 2);
    ZevGeometryWeightedMap* back = ZevGeometryWeightedMap::Create(manager, "back");
    ASSERT_TRUE(Reader().ReadGeometryWeightedMap(back));
    const ZevWeightedMapping* values = back->GetValues();
    ASSERT_NE(values, nullptr);
    using Side = ZevWeightedMapping;
    // Still 3 although only two sources have a field, so the element counts do not depend on which
    // sources are listed.
    EXPECT_EQ(values->GetElementCount(Side::eSource), 3);
    EXPECT_EQ(values->GetElementCount(Side::eDestination), 2);
    for (int source = 0; source < 3; ++source) {
        // Covers source 1 as well, where both sides must report zero relations.
        ASSERT_EQ(values->GetRelationCount(Side::eSource, source), mapping.GetRelationCount(Side::eSource, source));
        for (int k = 0; k < mapping.GetRelationCount(Side::eSource, source); ++k) {
            // Relations are compared position by position, so their order within a source has to
            // survive too. The cast is needed because GetValues returns a pointer to const and
            // GetRelation is called here on a non-const mapping.
            EXPECT_EQ(const_cast<ZevWeightedMapping*>(values)->GetRelation(Side::eSource, source, k).mIndex,
                      mapping.GetRelation(Side::eSource, source, k).mIndex);
            EXPECT_EQ(const_cast<ZevWeightedMapping*>(values)->GetRelation(Side::eSource, source, k).mWeight,
                      mapping.GetRelation(Side::eSource, source, k).mWeight);
        }
    }
    back->Destroy();
    Zev6LeaveField(*read);
}

// Writes a mesh whose blend shape moves one point by a tiny amount and another by a large one,
// checks the raw offsets in the inline "Shape" block, then has ReadShapes rebuild the shape on a
// mesh with equal points.
TEST_F(Zev6DeformersTest, InlineShapesListEveryPointMovedAtAll)
{
    ZevMesh* mesh = NewMesh("face", 5);
    // Two triangles that leave point 4 unused.
    for (const auto& polygon : {std::vector<int>{0, 1, 2}, std::vector<int>{2, 1, 3}}) {
        mesh->BeginPolygon();
        for (int v : polygon)
            mesh->AddPolygon(v);
        mesh->EndPolygon();
    }
    ZevLayerElementNormal* normals = ZevLayerElementNormal::Create(mesh, "");
    normals->SetMappingMode(ZevLayerElement::ByPolygonVertex);
    normals->SetReferenceMode(ZevLayerElement::Direct);
    // One normal per polygon vertex: two triangles give six, lying on points 0, 1, 2, 2, 1, 3 in
    // that order.
    for (int v = 0; v < 6; ++v)
        normals->GetDirectArray().Add(ZevVector4(0.0, 0.0, 1.0, 0.0));
    mesh->CreateLayer();
    mesh->GetLayer(0)->SetNormals(normals);

    ZevShape* shape = ZevShape::Create(scene, "Smile");
    shape->InitControlPoints(5);
    // Starts as an exact copy of the mesh, so only the points edited below can differ.
    for (int i = 0; i < 5; ++i)
        shape->SetControlPointAt(mesh->GetControlPointAt(i), i);
    ZevVector4 nudged = mesh->GetControlPointAt(1);
    nudged[0] += 1e-9;
    shape->SetControlPointAt(nudged, 1);
    ZevVector4 moved = mesh->GetControlPointAt(4);
    moved[2] += 2.0;
    shape->SetControlPointAt(moved, 4);
    ZevLayerElementNormal* shapeNormals = ZevLayerElementNormal::Create(shape, "");
    shapeNormals->SetMappingMode(ZevLayerElement::ByPolygonVertex);
    shapeNormals->SetReferenceMode(ZevLayerElement::Direct);
    // Only polygon vertex 1 gets a different normal, (1, 0, 1) against (0, 0, 1), an offset of (1,
    // 0, 0). Polygon vertex 4 also lies on point 1 but keeps its normal, so the expected result
    // depends on which of the two is used.
    for (int v = 0; v < 6; ++v)
        shapeNormals->GetDirectArray().Add(ZevVector4(v == 1 ? 1.0 : 0.0, 0.0, 1.0, 0.0));
    shape->CreateLayer();
    shape->GetLayer(0)->SetNormals(shapeNormals);

    ZevBlendShape* blendShape = ZevBlendShape::Create(scene, "Morph");
    ZevBlendShapeChannel* channel = ZevBlendShapeChannel::Create(scene, "SmileChannel");
    ASSERT_TRUE(blendShape->AddBlendShapeChannel(channel));
    ASSERT_TRUE(channel->AddTargetShape(shape));
    mesh->AddDeformer(blendShape);

    for (int form : {0, 1}) {
        SCOPED_TRACE(form);
        // Drives the writer directly and wraps WriteMesh in a hand-made "Geometry" block, so the
        // file holds just this mesh and not a whole scene.
        Zev6FileWriter writer(*manager, nullptr, 0, writeStatus);
        writer.SetIOSettings(settings);
        writer.SetFileFormat(form);
        ASSERT_TRUE(writer.FileCreate(Path("shape.zev").c_str()));
        ZevStreamFieldFile& file = *writer.GetFieldFile();
        file.FieldWriteBegin("Geometry");
        file.FieldWriteBlockBegin();
        writer.WriteMesh(mesh);
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
        file.CloseSection();
        ASSERT_TRUE(Zev6ClosePieces(writer));
        read = OpenWritten("shape.zev");
        ASSERT_NE(read, nullptr);
        ASSERT_TRUE(Zev6EnterField(*read, "Geometry"));
        ASSERT_TRUE(read->FieldReadBegin("Shape"));
        EXPECT_STREQ(read->FieldReadString(), "Smile");
        ASSERT_TRUE(read->FieldReadBlockBegin());
        EXPECT_EQ(read->FieldGetInstanceCount("Version"), 0);
        // The 1e-9 nudge counts.
        EXPECT_EQ(Ints("Indexes"), (std::vector<int>{1, 4}));
        const std::vector<double> vertices = Doubles("Vertices");
        // Two moved points with three components each. Point 1 takes values 0 to 2 and point 4
        // takes 3 to 5, so its z offset is value 5.
        ASSERT_EQ(vertices.size(), 6u);
        // Adding 1e-9 to 1.0 and subtracting 1.0 again leaves an error of about 1e-16, hence the
        // tolerance. The offset of 2.0 on 0.5 is exact.
        EXPECT_NEAR(vertices[0], 1e-9, 1e-15);
        EXPECT_EQ(vertices[5], 2.0);
        // Point 1's first polygon vertex is 1, whose normal moved; point 4
        // is on no polygon: zeros.
        EXPECT_EQ(Doubles("Normals"), (std::vector<double>{1.0, 0.0, 0.0, 0.0, 0.0, 0.0}));
        // The "Shape" block and field must be closed first, so that the rewind below applies to
        // the "Geometry" block around them.
        read->FieldReadBlockEnd();
        read->FieldReadEnd();
        // Read back as the geometry reader reads it: one blend shape, one
        // channel per inline shape, the shape whole again over its base.
        read->FieldReadRewind();
        // Same point count as "face" and therefore the same positions, so adding the stored
        // offsets gives the original shape's points. A fresh mesh each pass keeps the deformer
        // count at 1.
        ZevMesh* copy = NewMesh("copy", 5);
        ASSERT_TRUE(Reader().ReadShapes(copy));
        ASSERT_EQ(copy->GetDeformerCount(ZevDeformer::eBlendShape), 1);
        auto* readBlendShape = static_cast<ZevBlendShape*>(copy->GetDeformer(0, ZevDeformer::eBlendShape));
        ASSERT_EQ(readBlendShape->GetBlendShapeChannelCount(), 1);
        ZevShape* readShape = readBlendShape->GetBlendShapeChannel(0)->GetTargetShape(0);
        ASSERT_NE(readShape, nullptr);
        EXPECT_STREQ(readShape->GetName(), "Smile");
        ASSERT_EQ(readShape->GetControlPointsCount(), 5);
        // Points without an index must equal the base exactly, with no tolerance.
        for (int i : {0, 2, 3})
            for (int c = 0; c < 3; ++c)
                EXPECT_EQ(readShape->GetControlPointAt(i)[c], mesh->GetControlPointAt(i)[c]) << i;
        EXPECT_DOUBLE_EQ(readShape->GetControlPointAt(4)[2], moved[2]);
        EXPECT_NEAR(readShape->GetControlPointAt(1)[0], nudged[0], 1e-15);
        Zev6LeaveField(*read);
        read.reset();
    }
}

TEST_F(Zev6DeformersTest, ClusterFieldsReadWithTheirGaps)
{
    // "Transform" with 12 values: a scaling without translation; the
    // weights the field lacks read as 0.
    Crafted([](ZevStreamFieldFile& file) {
        // Three indices but a single weight: the index list decides how many control points the
        // cluster gets.
        file.FieldWriteBegin("Indexes");
        for (int i : {3, 9, 11})
            file.FieldWriteInt(i);
        file.FieldWriteEnd();
        file.FieldWriteBegin("Weights");
        file.FieldWriteDouble(0.5);
        file.FieldWriteEnd();
        file.FieldWriteBegin("Transform");
        // Read as rows of four, the values put 2, 3 and 4 on the diagonal at positions 0, 5 and
        // 10. The fourth row, where the translation would stand, is absent.
        for (double value : {2.0, 0.0, 0.0, 0.0, 0.0, 3.0, 0.0, 0.0, 0.0, 0.0, 4.0, 0.0})
            file.FieldWriteDouble(value);
        file.FieldWriteEnd();
    });
    ZevCluster* cluster = ZevCluster::Create(manager, "crafted");
    ASSERT_TRUE(Reader().ReadCluster(cluster));
    ASSERT_EQ(cluster->GetControlPointIndicesCount(), 3);
    EXPECT_EQ(cluster->GetControlPointIndices()[2], 11);
    EXPECT_EQ(cluster->GetControlPointWeights()[0], 0.5);
    EXPECT_EQ(cluster->GetControlPointWeights()[1], 0.0);
    EXPECT_EQ(cluster->GetControlPointWeights()[2], 0.0);
    ZevAffineMatrix transform;
    cluster->GetTransformMatrix(transform);
    const ZevVector4 scaling = transform.GetScaling();
    const ZevVector4 translation = transform.GetTranslation();
    for (int c = 0; c < 3; ++c) {
        // Expects 2, 3 and 4 for x, y and z.
        EXPECT_NEAR(scaling[c], c + 2.0, 1e-12);
        EXPECT_EQ(translation[c], 0.0);
    }
    cluster->Destroy();
}

TEST_F(Zev6DeformersTest, InlineLinkClusterReadsPlainValues)
{
    Crafted([](ZevStreamFieldFile& file) {
        file.FieldWriteBegin("Link");
        file.FieldWriteString("Model::Hand");
        file.FieldWriteBlockBegin();
        file.FieldWriteNamedString("Mode", "total1");
        file.FieldWriteBegin("Indexes");
        file.FieldWriteInt(2);
        file.FieldWriteInt(7);
        file.FieldWriteEnd();
        file.FieldWriteBegin("Weights");
        file.FieldWriteDouble(0.75);
        file.FieldWriteDouble(0.25);
        file.FieldWriteEnd();
        file.FieldWriteBegin("TransformLink");
        // The translation (5, 6, 7) sits in the last row, so value 13 is row 3, column 1, which is
        // checked as 6.0 below.
        const double link[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
        for (double value : link)
            file.FieldWriteDouble(value);
        file.FieldWriteEnd();
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    });
    // The test opens and closes the "Link" field itself; ReadLinkCluster takes the name and the
    // block from inside it.
    ASSERT_TRUE(read->FieldReadBegin("Link"));
    ZevCluster* cluster = ZevCluster::Create(manager, "link");
    ASSERT_TRUE(Reader().ReadLinkCluster(cluster));
    read->FieldReadEnd();
    // The "Model::" prefix is stripped from the link name.
    EXPECT_STREQ(cluster->GetLinkName().Buffer(), "Hand");
    EXPECT_EQ(cluster->GetLinkMode(), ZevCluster::eTotalOne);
    ASSERT_EQ(cluster->GetControlPointIndicesCount(), 2);
    EXPECT_EQ(cluster->GetControlPointIndices()[1], 7);
    EXPECT_EQ(cluster->GetControlPointWeights()[1], 0.25);
    ZevAffineMatrix link;
    cluster->GetTransformLinkMatrix(link);
    EXPECT_EQ(link.Get(3, 1), 6.0);
    // No "Transform": identity, so the stored transform is L.
    ZevAffineMatrix transform;
    cluster->GetTransformMatrix(transform);
    Zev6ExpectMatrixNear(link, transform);
    cluster->Destroy();
}

TEST_F(Zev6DeformersTest, InlineShapeOffsetsWithoutAnIndexOrOutsideThePointsAreSkipped)
{
    Crafted([](ZevStreamFieldFile& file) {
        file.FieldWriteBegin("Shape");
        file.FieldWriteString("Shape::Head.Blink");
        file.FieldWriteBlockBegin();
        file.FieldWriteBegin("Indexes");
        // One index against six values, that is two offset triples, so the second triple belongs
        // to no point.
        file.FieldWriteInt(3);
        file.FieldWriteEnd();
        file.FieldWriteBegin("Vertices");
        for (int i = 0; i < 6; ++i)
            file.FieldWriteDouble(1.0);
        file.FieldWriteEnd();
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
        // Indices past the points, and negative ones, move nothing.
        file.FieldWriteBegin("Shape");
        // Without the "Shape::" prefix this must still resolve like the first name: the part
        // before the dot names the blend shape, the part after it the channel.
        file.FieldWriteString("Head.Frown");
        file.FieldWriteBlockBegin();
        file.FieldWriteBegin("Indexes");
        // With four points the valid indices are 0 to 3, so 4 is the first one past the end. 1 <<
        // 30 is so large that tripling it would overflow a 32-bit int. Each index has its own
        // triple below, so the index alone is the reason for skipping.
        for (int i : {4, -1, 1 << 30})
            file.FieldWriteInt(i);
        file.FieldWriteEnd();
        file.FieldWriteBegin("Vertices");
        for (int i = 0; i < 9; ++i)
            file.FieldWriteDouble(5.0);
        file.FieldWriteEnd();
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
        // A shape field without a block names a shape that moves nothing.
        file.FieldWriteBegin("Shape");
        file.FieldWriteString("Wink");
        file.FieldWriteEnd();
    });
    ZevMesh* mesh = NewMesh("head", 4);
    ASSERT_TRUE(Reader().ReadShapes(mesh));
    // Skipped offsets are not an error: the status must stay at success.
    EXPECT_EQ(readStatus.GetCode(), ZevStatus::kSuccess) << readStatus.GetErrorText();
    auto* blendShape = static_cast<ZevBlendShape*>(mesh->GetDeformer(0, ZevDeformer::eBlendShape));
    ASSERT_NE(blendShape, nullptr);
    EXPECT_STREQ(blendShape->GetName(), "Head");
    // All three inline shapes end up as channels of one blend shape, including "Wink", which has
    // no dot in its name.
    ASSERT_EQ(blendShape->GetBlendShapeChannelCount(), 3);
    EXPECT_STREQ(blendShape->GetBlendShapeChannel(0)->GetName(), "Blink");
    ZevShape* blink = blendShape->GetBlendShapeChannel(0)->GetTargetShape(0);
    ASSERT_NE(blink, nullptr);
    ASSERT_EQ(blink->GetControlPointsCount(), 4);
    // The first triple moves point 3; the second has no index.
    for (int i = 0; i < 4; ++i)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(blink->GetControlPointAt(i)[c], mesh->GetControlPointAt(i)[c] + (i == 3 ? 1.0 : 0.0)) << i;
    ZevShape* frown = blendShape->GetBlendShapeChannel(1)->GetTargetShape(0);
    ASSERT_EQ(frown->GetControlPointsCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(frown->GetControlPointAt(i)[0], mesh->GetControlPointAt(i)[0]) << i;
    // Unlike "Frown", which has four points at the base positions, a shape without a block gets no
    // control points at all.
    EXPECT_EQ(blendShape->GetBlendShapeChannel(2)->GetTargetShape(0)->GetControlPointsCount(), 0);
}

TEST_F(Zev6DeformersTest, WeightedMapRecordsOutsideTheirCountsAreRefusedOrSkipped)
{
    // One crafted record and what reading it should give. The pair count is looked at only when
    // the read is expected to succeed.
    struct Case {
        const char* what;
        int sources;
        int destinations;
        // Each inner vector is one "IndexMapping" field: source index, announced pair count, then
        // destination and weight in turn. {0, 3, 1, 0.5, 5, 0.5, 0, 0.25} gives source 0 three
        // pairs, of which the one to destination 5 is dropped, leaving 2.
        std::vector<std::vector<double>> mappings;
        bool read;
        int pairsOfSourceZero;
        // Separate from `read`, since a record without sources is refused without setting an error
        // while an oversized count sets one.
        bool error;
    };
    const std::vector<Case> cases = {
        {"no sources", 0, 2, {}, false, 0, false},
        {"counts past any geometry", 1 << 30, 2, {}, false, 0, true},
        // Destination 5 and source 9 lie outside the counts.
        {"pairs outside the counts", 2, 2, {{0, 3, 1, 0.5, 5, 0.5, 0, 0.25}, {9, 1, 0, 1.0}}, true, 2, false},
        // Three pairs announced, one present.
        {"pairs announced beyond the values", 1, 2, {{0, 3, 1, 0.5}}, true, 1, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // The status is shared by all cases, so the error expected from the oversized count would
        // otherwise carry over into the cases after it.
        readStatus.Clear();
        Crafted([&](ZevStreamFieldFile& file) {
            file.FieldWriteNamedInt("SourceCount", test.sources);
            file.FieldWriteNamedInt("DestinationCount", test.destinations);
            for (const std::vector<double>& mapping : test.mappings) {
                file.FieldWriteBegin("IndexMapping");
                // Slots 0 and 1 are the source and the pair count; from slot 2 on, even slots are
                // destinations and odd ones weights.
                for (size_t i = 0; i < mapping.size(); ++i) {
                    // Indices and counts as ints, weights as doubles.
                    if (i < 2 || i % 2 == 0)
                        file.FieldWriteInt(int(mapping[i]));
                    else
                        file.FieldWriteDouble(mapping[i]);
                }
                file.FieldWriteEnd();
            }
        });
        ZevGeometryWeightedMap* back = ZevGeometryWeightedMap::Create(manager, "back");
        EXPECT_EQ(Reader().ReadGeometryWeightedMap(back), test.read);
        EXPECT_EQ(readStatus.IsError(), test.error);
        if (test.read) {
            ASSERT_NE(back->GetValues(), nullptr);
            EXPECT_EQ(back->GetValues()->GetRelationCount(ZevWeightedMapping::eSource, 0), test.pairsOfSourceZero);
        }
        back->Destroy();
        Zev6LeaveField(*read);
        // Lets go of the file before the next case creates "crafted.zev" again.
        read.reset();
    }
}

} // namespace
