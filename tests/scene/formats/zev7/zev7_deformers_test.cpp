// Deformer, shape and weighted-map records: a skinned, morphed and cached
// mesh written in both forms and read back equal; crafted records for the
// version, name and size rules; the fields a writer leaves in the file.

#include "tests/scene/formats/zev7/zev7_crafted_file_support.h"
#include "tests/support/text_lines.h"

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_curve_node.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element.h"

#include <filesystem>
#include <fstream>
#include <memory>

namespace {

// A written file opened at one record's block, to look at its fields.
class Zev7WrittenRecord {
public:
    // Leaves the matching record's block open, so the methods below read that record's fields. If
    // the file or the record cannot be reached, the constructor returns early and IsOpen stays
    // false.
    Zev7WrittenRecord(const std::string& path, const char* kind, const char* name)
    {
        for (bool wide : {true, false}) {
            mFile = std::make_unique<ZevStreamFieldFile>(wide, &mStatus);
            // ZEV 7 files open in array mode only.
            mFile->SetArrayMode(true);
            if (mFile->OpenFile(path.c_str()))
                break;
            // Dropping a stream that did not open leaves mFile null once both flags have been
            // tried, which is what the check below looks for.
            mFile.reset();
        }
        if (!mFile || !mFile->FieldReadBegin("Objects") || !mFile->FieldReadBlockBegin())
            return;
        const int count = mFile->FieldGetInstanceCount(kind);
        for (int i = 0; i < count; ++i) {
            // Each FieldReadBegin moves on to the next record of the kind, so the loop visits them
            // in file order.
            if (!mFile->FieldReadBegin(kind))
                return;
            // The id is read and thrown away because values come in order: the name is the second
            // one.
            mFile->FieldReadInt64();
            if (std::string(ZevObject::StripPrefix(mFile->FieldReadString()).Buffer()) == name &&
                mFile->FieldReadBlockBegin()) {
                mOpen = true;
                return;
            }
            // Ends a record that did not match, so that the next FieldReadBegin is made from the
            // Objects block again.
            mFile->FieldReadEnd();
        }
    }

    bool IsOpen() const { return mOpen; }
    // Use this after IsOpen has returned true; when the file did not open there is no stream to
    // refer to.
    ZevStreamFieldFile& File() { return *mFile; }

    // The readers are members of ZevFieldFile, and Values calls them on the derived stream through
    // a member pointer.
    std::vector<int> Ints(const char* name) { return Values<int>(name, &ZevFieldFile::FieldReadArrayInt); }
    std::vector<double> Doubles(const char* name) { return Values<double>(name, &ZevFieldFile::FieldReadArrayDouble); }

    // The array of the next field of that name; empty without one.
    template <typename T, typename Read>
    std::vector<T> Values(const char* name, Read read)
    {
        std::vector<T> values;
        // A missing field and an empty array both come back as an empty vector; Has tells them
        // apart.
        if (!mFile->FieldReadBegin(name))
            return values;
        int count = 0;
        // The reader reports the length through count. The values are copied into the vector
        // before the field is ended, so the result does not depend on the stream's own memory.
        const auto* data = ((*mFile).*read)(count);
        values.assign(data, data + count);
        mFile->FieldReadEnd();
        return values;
    }

    bool Has(const char* name) { return mFile->FieldGetInstanceCount(name) > 0; }

private:
    // Declared before mFile because members are destroyed in reverse order: the stream holds the
    // address of this status and has to go first.
    ZevStatus mStatus;
    std::unique_ptr<ZevStreamFieldFile> mFile;
    bool mOpen = false;
};

// The builders create their objects in the fixture's scene, which is the scene the tests then
// write.
class Zev7DeformersTest : public Zev7CraftedFileTest {
protected:
    // A 4 x 3 grid of points (12) in six quads, normals by control point.
    ZevMesh* BuildGrid(const char* name)
    {
        ZevMesh* mesh = ZevMesh::Create(scene, name);
        mesh->InitControlPoints(12);
        for (int i = 0; i < 12; ++i)
            mesh->SetControlPointAt(ZevVector4(i % 4, i / 4, 0.0, 0.0), i);
        for (int row = 0; row < 2; ++row) {
            for (int column = 0; column < 3; ++column) {
                // The quad in row 1, column 2 has corner 6 and the points 6, 7, 11, 10. Going
                // right, up and back left is counter-clockwise seen from +z, which agrees with the
                // normals (0, 0, 1) set below.
                const int corner = row * 4 + column;
                mesh->BeginPolygon();
                for (int point : {corner, corner + 1, corner + 5, corner + 4})
                    mesh->AddPolygon(point);
                mesh->EndPolygon();
            }
        }
        // The normals must exist before the loop sets them, and the control points before the
        // normals, as there is one normal per point.
        mesh->InitNormals();
        for (int i = 0; i < 12; ++i)
            mesh->GetLayer(0)->GetNormals()->GetDirectArray().SetAt(i, ZevVector4(0, 0, 1, 0));
        return mesh;
    }

    // A full shape of the mesh with some points moved.
    ZevShape* MovedShape(ZevMesh* base, const char* name, std::initializer_list<std::pair<int, ZevVector4>> moves)
    {
        ZevShape* shape = ZevShape::Create(scene, name);
        shape->InitControlPoints(base->GetControlPointsCount());
        // A full shape holds a position for each base point, not offsets, so all points are copied
        // before some are moved.
        for (int i = 0; i < base->GetControlPointsCount(); ++i)
            shape->SetControlPointAt(base->GetControlPointAt(i), i);
        for (const auto& move : moves) {
            // A move is an offset from the base point: point 5 lies at (1, 1, 0), and the move (0,
            // 1, 0) puts it at (1, 2, 0). Since the base is read each time, two moves of one point
            // do not add up; the later one wins.
            const ZevVector4 p = base->GetControlPointAt(move.first);
            shape->SetControlPointAt(
                ZevVector4(p[0] + move.second[0], p[1] + move.second[1], p[2] + move.second[2], p[3]), move.first);
        }
        return shape;
    }

    // The other translation and rotation parts are fixed and not zero, so swapped rows and columns
    // would show. s must not be 0, because link matrices made here are inverted.
    ZevAffineMatrix Matrix(double tx, double ry, double s)
    {
        return ZevAffineMatrix(ZevVector4(tx, 2.0, -1.0, 1.0), ZevVector4(10.0, ry, 30.0, 0.0),
                               ZevVector4(s, s, s, 1.0));
    }

    // A mesh under "body" with a blended skin of two clusters, a blend
    // shape of two channels, a vertex cache, and a weighted map.
    ZevMesh* BuildDeformedScene()
    {
        ZevMesh* mesh = BuildGrid("bodyMesh");
        ZevNode* body = ZevNode::Create(scene, "body");
        scene->GetRootNode()->AddChild(body);
        body->SetNodeAttribute(mesh);
        ZevNode* hip = ZevNode::Create(scene, "hip");
        ZevNode* knee = ZevNode::Create(scene, "knee");
        scene->GetRootNode()->AddChild(hip);
        hip->AddChild(knee);

        ZevSkin* skin = ZevSkin::Create(scene, "skin");
        // Zev7CompareSkins looks at blend indices and weights for a blended skin only, so this
        // type brings the two points added below into the comparison.
        skin->SetSkinningType(ZevSkin::eBlend);
        skin->SetDeformAccuracy(25.0);
        skin->AddControlPointIndex(1, 0.25);
        skin->AddControlPointIndex(7, 0.75);
        mesh->AddDeformer(skin);
        ZevCluster* hipCluster = ZevCluster::Create(scene, "hipCluster");
        hipCluster->SetLink(hip);
        // The two clusters use different link modes. The other one, eNormalize, is the mode for
        // which the file has no "Mode" field.
        hipCluster->SetLinkMode(ZevCluster::eTotalOne);
        hipCluster->SetUserData("rig", "left leg");
        hipCluster->AddControlPointIndex(0, 0.5);
        hipCluster->AddControlPointIndex(4, 1.0);
        hipCluster->SetTransformMatrix(Matrix(1.0, 20.0, 1.0));
        hipCluster->SetTransformLinkMatrix(Matrix(-3.0, 45.0, 2.0));
        hipCluster->SetAssociateModel(knee);
        hipCluster->SetTransformAssociateModelMatrix(Matrix(0.5, -15.0, 1.0));
        // This cluster has a parent matrix and the knee cluster has none, so the comparison meets
        // both states of the flag.
        hipCluster->SetTransformParentMatrix(Matrix(4.0, 5.0, 0.5));
        skin->AddCluster(hipCluster);
        // Left without user data, associate model and parent matrix on purpose:
        // ClusterFileHoldsTransformRelativeToItsLink checks what is written when user data is
        // absent.
        ZevCluster* kneeCluster = ZevCluster::Create(scene, "kneeCluster");
        kneeCluster->SetLink(knee);
        kneeCluster->SetLinkMode(ZevCluster::eNormalize);
        kneeCluster->AddControlPointIndex(8, 0.125);
        kneeCluster->SetTransformLinkMatrix(Matrix(2.0, -60.0, 1.0));
        skin->AddCluster(kneeCluster);

        ZevBlendShape* morph = ZevBlendShape::Create(scene, "morph");
        mesh->AddDeformer(morph);
        ZevBlendShapeChannel* smile = ZevBlendShapeChannel::Create(scene, "smile");
        smile->DeformPercent.Set(25.0);
        morph->AddBlendShapeChannel(smile);
        smile->AddTargetShape(MovedShape(mesh, "smileShape", {{5, ZevVector4(0, 1, 0, 0)}, {9, ZevVector4(0, 0, 2, 0)}}));
        ZevBlendShapeChannel* frown = ZevBlendShapeChannel::Create(scene, "frown");
        morph->AddBlendShapeChannel(frown);
        // This channel has two targets, at 50 and 100 percent, where "smile" has one.
        // InlineShapesOfZev201100Files depends on the difference.
        frown->AddTargetShape(MovedShape(mesh, "frownHalf", {{2, ZevVector4(0, 0, -0.5, 0)}}), 50.0);
        frown->AddTargetShape(MovedShape(mesh, "frownFull", {{2, ZevVector4(0, 0, -1, 0)}}), 100.0);

        ZevVertexCacheDeformer* cached = ZevVertexCacheDeformer::Create(scene, "cached");
        cached->ChannelName.Set(ZevString("points"));
        ZevCache* cache = ZevCache::Create(scene, "pointCache");
        // No such file is created; just the two names have to survive the trip.
        cache->SetCacheFileName("cache/points.mcx", "/nowhere/cache/points.mcx");
        cached->SetCache(cache);
        mesh->AddDeformer(cached);

        ZevGeometryWeightedMap* map = ZevGeometryWeightedMap::Create(scene, "map");
        // Three sources and two destinations. Source 0 is split between both, source 1 has no pair
        // and source 2 goes wholly to destination 1.
        ZevWeightedMapping mapping(3, 2);
        mapping.Add(0, 0, 0.5);
        mapping.Add(0, 1, 0.5);
        mapping.Add(2, 1, 1.0);
        map->SetValues(&mapping);
        // The skin is deformer 0 of its type on this mesh, which is how the tests get back to it.
        return mesh;
    }
};

TEST_F(Zev7DeformersTest, DeformedSceneRoundTripsInBinaryAndAscii)
{
    BuildDeformedScene();
    // The number goes to WriteScene as the file form and into both file names, so the second pass
    // does not overwrite the files of the first.
    for (int form : {0, 1}) {
        SCOPED_TRACE("form " + std::to_string(form));
        const std::string path = (scratch / ("deformed" + std::to_string(form) + ".zev")).string();
        ASSERT_EQ(WriteScene(scene, path, "ZEV201900", form), "");
        ZevScene* read = ReadScene(path);
        ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
        // The joined text is empty when nothing differs, and a failure prints the differences
        // themselves.
        EXPECT_EQ(Zev7JoinDifferences(Zev7CompareScenes(*scene, *read)), "");

        // Read, write, read: equal again.
        const std::string again = (scratch / ("again" + std::to_string(form) + ".zev")).string();
        ASSERT_EQ(WriteScene(read, again, "ZEV201900", form), "");
        // The first scene is still in use for the comparison below, so this one is read under a
        // name of its own.
        ZevScene* reread = ReadScene(again, "reread");
        ASSERT_NE(reread, nullptr) << lastStatus.GetErrorText();
        EXPECT_EQ(Zev7JoinDifferences(Zev7CompareScenes(*read, *reread)), "");
        // Each pass reads two scenes, so both are destroyed before the next pass begins.
        reread->Destroy();
        read->Destroy();
    }
}

TEST_F(Zev7DeformersTest, ClusterFileHoldsTransformRelativeToItsLink)
{
    ZevMesh* mesh = BuildDeformedScene();
    const std::string path = (scratch / "cluster.zev").string();
    ASSERT_EQ(WriteScene(scene, path), "");
    // Cluster 0 is "hipCluster", the first one that BuildDeformedScene adds to the skin.
    ZevCluster* cluster = static_cast<ZevSkin*>(mesh->GetDeformer(0, ZevDeformer::eSkin))->GetCluster(0);
    ZevAffineMatrix transform, link;
    cluster->GetTransformMatrix(transform);
    cluster->GetTransformLinkMatrix(link);
    // The file holds the transform relative to the link, inverse(link) * transform. The reader
    // undoes this by multiplying with the link matrix, as InlineLinksBecomeClustersOfOneSkin
    // checks.
    const ZevAffineMatrix expected = link.Inverse() * transform;
    Zev7WrittenRecord record(path, "Deformer", "hipCluster");
    ASSERT_TRUE(record.IsOpen());
    const std::vector<double> written = record.Doubles("Transform");
    ASSERT_EQ(written.size(), 16u);
    // The sixteen values lie row by row, so element 6 is row 1, column 2. The small tolerance
    // allows for rounding in the inverse and the product.
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(written[size_t(i)], expected[i / 4][i % 4], 1e-12) << i;

    // A normalizing cluster without user data: no "Mode", two empty texts.
    Zev7WrittenRecord knee(path, "Deformer", "kneeCluster");
    ASSERT_TRUE(knee.IsOpen());
    EXPECT_FALSE(knee.Has("Mode"));
    ASSERT_TRUE(knee.File().FieldReadBegin("UserData"));
    // Both texts must be present even when empty: a count of 2 tells an empty text from a missing
    // one.
    EXPECT_EQ(knee.File().FieldReadGetValueCount(), 2);
    EXPECT_STREQ(knee.File().FieldReadString(), "");
}

TEST_F(Zev7DeformersTest, SkinFieldsFollowTheExportVersion)
{
    ZevMesh* mesh = BuildDeformedScene();
    auto* skin = static_cast<ZevSkin*>(mesh->GetDeformer(0, ZevDeformer::eSkin));
    // Changes the type but keeps the two blend indices of the built skin, so the test can see what
    // becomes of them for a skin that is not blended.
    skin->SetSkinningType(ZevSkin::eLinear);
    const std::string old = (scratch / "skin2011.zev").string();
    const std::string recent = (scratch / "skin2019.zev").string();
    ASSERT_EQ(WriteScene(scene, old, "ZEV201100"), "");
    ASSERT_EQ(WriteScene(scene, recent, "ZEV201900"), "");
    Zev7WrittenRecord early(old, "Deformer", "skin");
    ASSERT_TRUE(early.IsOpen());
    EXPECT_EQ(early.File().FieldReadNamedInt("Version", 0), 101);
    // This spelling is the field's name in the file; a corrected one would look for a field that
    // is not there.
    EXPECT_TRUE(early.Has("Link_DeformAcuracy"));
    // The file for the older export version has neither the skinning type nor the indices.
    EXPECT_FALSE(early.Has("SkinningType"));
    EXPECT_FALSE(early.Has("Indexes"));
    Zev7WrittenRecord late(recent, "Deformer", "skin");
    ASSERT_TRUE(late.IsOpen());
    EXPECT_STREQ(late.File().FieldReadNamedString("SkinningType", ""), "Linear");
    // The indices of a linear skin are still written, without weights to go with them.
    EXPECT_EQ(late.Ints("Indexes"), (std::vector<int>{1, 7}));
    EXPECT_FALSE(late.Has("BlendWeights"));

    // Read back, a linear skin gets no indices.
    ZevScene* read = ReadScene(recent);
    ASSERT_NE(read, nullptr);
    auto* readSkin = static_cast<ZevSkin*>(FindIn(read, "skin"));
    ASSERT_NE(readSkin, nullptr);
    EXPECT_EQ(readSkin->GetSkinningType(), ZevSkin::eLinear);
    EXPECT_EQ(readSkin->GetControlPointIndicesCount(), 0);
    read->Destroy();
}

TEST_F(Zev7DeformersTest, SkinRecordsReadByVersionAndName)
{
    const std::string path = CraftObjects("skins.zev", {"Deformer"}, [](ZevStreamFieldFile& file) {
        RecordWith(file, "Deformer", 10, "Deformer::old", "Skin", [&] {
            // Version 100 makes the reader pass over the skinning type and the indices below: the
            // table expects a rigid skin without indices, although the record says "Blend".
            file.FieldWriteNamedInt("Version", 100);
            file.FieldWriteNamedString("SkinningType", "Blend");
            Ints(file, "Indexes", {1, 2});
        });
        RecordWith(file, "Deformer", 11, "Deformer::dual", "Skin", [&] {
            file.FieldWriteNamedInt("Version", 101);
            file.FieldWriteNamedDouble("Link_DeformAcuracy", 12.5);
            // Lower case is deliberate, as the name has to match whatever its case. The indices
            // that follow are dropped, because the skin is not a blended one.
            file.FieldWriteNamedString("SkinningType", "dualquaternion");
            Ints(file, "Indexes", {1, 2});
        });
        RecordWith(file, "Deformer", 12, "Deformer::blended", "Skin", [&] {
            file.FieldWriteNamedInt("Version", 101);
            file.FieldWriteNamedString("SkinningType", "Blend");
            Ints(file, "Indexes", {3, 4, 5, 6});
            // Two weights for four indices: the missing ones are expected to read as 0, giving
            // 0.25, 0.5, 0, 0.
            Doubles(file, "BlendWeights", {0.25, 0.5});
        });
        RecordWith(file, "Deformer", 13, "Deformer::odd", "Skin", [&] {
            file.FieldWriteNamedInt("Version", 101);
            // An unknown name falls back to a rigid skin.
            file.FieldWriteNamedString("SkinningType", "Spline");
        });
    });
    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    // One row per record, with the type and the number of blend indices expected after the read.
    const struct {
        const char* name;
        int type;
        int indices;
    } cases[] = {{"old", ZevSkin::eRigid, 0}, {"dual", ZevSkin::eDualQuaternion, 0}, {"blended", ZevSkin::eBlend, 4},
                 {"odd", ZevSkin::eRigid, 0}};
    for (const auto& c : cases) {
        auto* skin = ZevSkin::Cast(FindIn(read, c.name));
        ASSERT_NE(skin, nullptr) << c.name;
        EXPECT_EQ(skin->GetSkinningType(), c.type) << c.name;
        EXPECT_EQ(skin->GetControlPointIndicesCount(), c.indices) << c.name;
    }
    EXPECT_DOUBLE_EQ(ZevSkin::Cast(FindIn(read, "dual"))->GetDeformAccuracy(), 12.5);
    // Taking four weights through the pointer relies on the index count of 4 expected in the loop
    // above.
    const double* weights = ZevSkin::Cast(FindIn(read, "blended"))->GetControlPointBlendWeights();
    EXPECT_EQ(std::vector<double>(weights, weights + 4), (std::vector<double>{0.25, 0.5, 0.0, 0.0}));
    read->Destroy();
}

TEST_F(Zev7DeformersTest, UnchangedShapeWritesIndexZeroAndZeroOffsets)
{
    ZevMesh* mesh = BuildGrid("grid");
    ZevNode* node = ZevNode::Create(scene, "grid");
    scene->GetRootNode()->AddChild(node);
    node->SetNodeAttribute(mesh);
    ZevBlendShape* morph = ZevBlendShape::Create(scene, "morph");
    mesh->AddDeformer(morph);
    ZevBlendShapeChannel* channel = ZevBlendShapeChannel::Create(scene, "still");
    morph->AddBlendShapeChannel(channel);
    // Within 1e-6 counts as unchanged.
    channel->AddTargetShape(MovedShape(mesh, "stillShape", {{3, ZevVector4(5e-7, 0, 0, 0)}}));
    const std::string path = (scratch / "still.zev").string();
    ASSERT_EQ(WriteScene(scene, path), "");
    Zev7WrittenRecord record(path, "Geometry", "stillShape");
    ASSERT_TRUE(record.IsOpen());
    EXPECT_EQ(record.File().FieldReadNamedInt("Version", 0), 100);
    // With no point moved the arrays are still not empty: they hold index 0 with an offset of
    // zero, an entry that moves nothing when applied.
    EXPECT_EQ(record.Ints("Indexes"), (std::vector<int>{0}));
    EXPECT_EQ(record.Doubles("Vertices"), (std::vector<double>{0, 0, 0}));
    // One index takes three components, for normals as for vertices.
    EXPECT_EQ(record.Doubles("Normals"), (std::vector<double>{0, 0, 0}));
}

TEST_F(Zev7DeformersTest, PolygonVertexNormalOffsetsComeFromEachPointsFirstCorner)
{
    using LE = ZevLayerElement;
    ZevMesh* mesh = BuildGrid("grid");
    // A thirteenth point no polygon uses.
    mesh->SetControlPointAt(ZevVector4(9, 9, 9, 0), 12);
    ZevLayerElementNormal* normals = mesh->GetLayer(0)->GetNormals();
    normals->SetMappingMode(LE::ByPolygonVertex);
    // Six quads have 24 corners, so the array needs 24 entries where normals by control point
    // needed 12.
    normals->GetDirectArray().SetCount(mesh->GetPolygonVertexCount());
    for (int v = 0; v < mesh->GetPolygonVertexCount(); ++v)
        normals->GetDirectArray().SetAt(v, ZevVector4(0, 0, 1, 0));
    ZevNode* node = ZevNode::Create(scene, "grid");
    scene->GetRootNode()->AddChild(node);
    node->SetNodeAttribute(mesh);
    ZevBlendShape* morph = ZevBlendShape::Create(scene, "morph");
    mesh->AddDeformer(morph);
    ZevBlendShapeChannel* channel = ZevBlendShapeChannel::Create(scene, "bend");
    morph->AddBlendShapeChannel(channel);
    // Points 3 and 7 are used by polygons and point 12 by none, which gives both kinds of normal
    // offset in one record.
    ZevShape* shape = MovedShape(mesh, "bendShape", {{3, ZevVector4(0, 0, 1, 0)}, {7, ZevVector4(0, 0, 1, 0)},
                                                     {12, ZevVector4(1, 0, 0, 0)}});
    channel->AddTargetShape(shape);
    // Gives the shape normals laid out for this mesh, and has to come before the array is fetched.
    // The loop then sets one normal per polygon corner.
    shape->InitNormals(mesh);
    auto& shapeNormals = shape->GetLayer(0)->GetNormals()->GetDirectArray();
    // The y component grows with the corner number while the base normals have y = 0, so a written
    // y offset of 0.1 * v reveals which corner v it was taken from.
    for (int v = 0; v < mesh->GetPolygonVertexCount(); ++v)
        shapeNormals.SetAt(v, ZevVector4(0, 0.1 * v, 1, 0));
    int firstOf3 = -1, firstOf7 = -1;
    // Walking backwards makes the last assignment the lowest corner. Point 3 occurs at corner 9,
    // and point 7 at corners 10 and 21, so the results are 9 and 10.
    for (int v = mesh->GetPolygonVertexCount() - 1; v >= 0; --v) {
        if (mesh->GetPolygonVertices()[v] == 3)
            firstOf3 = v;
        if (mesh->GetPolygonVertices()[v] == 7)
            firstOf7 = v;
    }
    const std::string path = (scratch / "bend.zev").string();
    ASSERT_EQ(WriteScene(scene, path), "");
    Zev7WrittenRecord record(path, "Geometry", "bendShape");
    ASSERT_TRUE(record.IsOpen());
    EXPECT_EQ(record.Ints("Indexes"), (std::vector<int>{3, 7, 12}));
    const std::vector<double> written = record.Doubles("Normals");
    ASSERT_EQ(written.size(), 9u);
    // Offsets come in threes, so the y values of the first two indices are elements 1 and 4: about
    // 0.9 for corner 9 and 1.0 for corner 10.
    EXPECT_NEAR(written[1], 0.1 * firstOf3, 1e-12);
    EXPECT_NEAR(written[4], 0.1 * firstOf7, 1e-12);
    // The unused point has no normal to move: zero offsets.
    EXPECT_EQ(std::vector<double>(written.begin() + 6, written.end()), (std::vector<double>{0, 0, 0}));
}

TEST_F(Zev7DeformersTest, InlineShapesOfZev201100Files)
{
    ZevMesh* mesh = BuildDeformedScene();
    const std::string path = (scratch / "inline.zev").string();
    ASSERT_EQ(WriteScene(scene, path, "ZEV201100"), "");
    Zev7WrittenRecord record(path, "Geometry", "bodyMesh");
    ASSERT_TRUE(record.IsOpen());
    // One inline shape per channel: "frown" has two targets, and its second, "frownFull", is not
    // among them.
    ASSERT_EQ(record.File().FieldGetInstanceCount("Shape"), 2);
    // The first target of each channel, no version, no properties.
    for (const char* name : {"smileShape", "frownHalf"}) {
        ASSERT_TRUE(record.File().FieldReadBegin("Shape"));
        EXPECT_STREQ(record.File().FieldReadString(), name);
        ASSERT_TRUE(record.File().FieldReadBlockBegin());
        EXPECT_FALSE(record.Has("Version"));
        EXPECT_FALSE(record.Has("Properties70"));
        EXPECT_TRUE(record.Has("Indexes"));
        // Both the block and the field are closed, so the next FieldReadBegin finds the following
        // "Shape" in the mesh's block.
        record.File().FieldReadBlockEnd();
        record.File().FieldReadEnd();
    }
    (void)mesh;
}

// A 12-point mesh with the given extra fields, and a shape record tied to
// it through a blend shape and a channel.
class Zev7ShapeRecordsTest : public Zev7DeformersTest {
protected:
    // Writes the same grid as BuildGrid, as record 20. The extra fields go inside the geometry's
    // block, where inline shapes and links belong; null adds none.
    static void GridMesh(ZevStreamFieldFile& file, const std::function<void()>& extra)
    {
        RecordWith(file, "Geometry", 20, "Geometry::base", "Mesh", [&] {
            std::vector<double> points;
            for (int i = 0; i < 12; ++i)
                for (double value : {double(i % 4), double(i / 4), 0.0})
                    points.push_back(value);
            Doubles(file, "Vertices", points);
            // The last point of a polygon is stored as -(index + 1): 0, 1, 5, -5 is the quad 0, 1,
            // 5, 4, since -5 stands for point 4.
            Ints(file, "PolygonVertexIndex", {0, 1, 5, -5, 1, 2, 6, -6, 2, 3, 7, -7, 4, 5, 9, -9, 5, 6, 10, -10, 6, 7,
                                              11, -11});
            if (extra)
                extra();
        });
    }

    static void Morph(ZevStreamFieldFile& file)
    {
        RecordWith(file, "Deformer", 30, "Deformer::morph", "BlendShape", [&] { file.FieldWriteNamedInt("Version", 100); });
        RecordWith(file, "Deformer", 31, "SubDeformer::lift", "BlendShapeChannel", [&] {
            file.FieldWriteNamedInt("Version", 100);
            // One full weight for the single shape that Tie connects to this channel.
            Doubles(file, "FullWeights", {100.0});
        });
    }

    // Fixes the ids that the other helpers use: morph 30 goes to mesh 20, channel 31 to morph 30
    // and shape 40 to channel 31. A shape with another id stays without a base.
    static void Tie(ZevStreamFieldFile& file)
    {
        Block(file, "Connections", [&] {
            Connection(file, "OO", {30, 20});
            Connection(file, "OO", {31, 30});
            Connection(file, "OO", {40, 31});
        });
    }

    // The grid mesh and its morph with the shape records that shapes writes.
    std::string CraftShapes(const char* name, const std::function<void(ZevStreamFieldFile&)>& shapes)
    {
        // Uses Craft and not CraftObjects because the connections need a block after Objects.
        return Craft(name, [&](ZevStreamFieldFile& file) {
            Documents(file);
            Definitions(file, {"Geometry", "Deformer"});
            Block(file, "Objects", [&] {
                // The mesh and the deformers come before the shapes, and Tie joins them by id once
                // the Objects block is closed.
                GridMesh(file, nullptr);
                Morph(file);
                shapes(file);
            });
            Tie(file);
        });
    }
};

TEST_F(Zev7ShapeRecordsTest, ShapeOffsetsMoveExactlyTheirPoints)
{
    const std::string path = CraftShapes("lift.zev", [](ZevStreamFieldFile& file) {
        RecordWith(file, "Geometry", 40, "Geometry::liftShape", "Shape", [&] {
            file.FieldWriteNamedInt("Version", 100);
            Ints(file, "Indexes", {5, 9});
            // Three components per index: point 5 moves by (0, 1, 5e-7) and point 9 by (0, 0, 2).
            // The 5e-7 is expected to vanish, since a shape record drops such a tiny component.
            Doubles(file, "Vertices", {0, 1, 5e-7, 0, 0, 2});
        });
    });
    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    auto* base = ZevMesh::Cast(FindIn(read, "base"));
    auto* shape = ZevShape::Cast(FindIn(read, "liftShape"));
    ASSERT_NE(base, nullptr);
    ASSERT_NE(shape, nullptr);
    ASSERT_EQ(shape->GetControlPointsCount(), 12);
    for (int i = 0; i < 12; ++i) {
        ZevVector4 expected = base->GetControlPointAt(i);
        if (i == 5)
            expected[1] += 1.0;
        if (i == 9)
            expected[2] += 2.0;
        const ZevVector4 actual = shape->GetControlPointAt(i);
        // Compared exactly, not within a tolerance: a 5e-7 left in the z of point 5 would fail
        // here.
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(actual[c], expected[c]) << "point " << i << " component " << c;
    }
    // The base has no normals: the shape's are made by control point.
    ASSERT_NE(shape->GetLayer(0), nullptr);
    ASSERT_NE(shape->GetLayer(0)->GetNormals(), nullptr);
    EXPECT_EQ(shape->GetLayer(0)->GetNormals()->GetMappingMode(), ZevLayerElement::ByControlPoint);
    // One normal for each of the 12 points, although the record itself brings none.
    EXPECT_EQ(shape->GetLayer(0)->GetNormals()->GetDirectArray().GetCount(), 12);
    read->Destroy();
}

TEST_F(Zev7ShapeRecordsTest, BadShapeIndicesAndVertexCountsAreRefused)
{
    const std::string path = CraftShapes("bad.zev", [](ZevStreamFieldFile& file) {
        // Index 40 lies outside the base; -1 too.
        RecordWith(file, "Geometry", 40, "Geometry::wild", "Shape", [&] {
            // The base has points 0 to 11, so 40 and -1 are dropped with their offsets and just
            // point 2 is kept, moved by 3 in z.
            Ints(file, "Indexes", {40, 2, -1});
            Doubles(file, "Vertices", {1, 1, 1, 0, 0, 3, 1, 1, 1});
        });
        // Three points for two indices.
        RecordWith(file, "Geometry", 41, "Geometry::long", "Shape", [&] {
            Ints(file, "Indexes", {1, 2});
            // Nine values make three points, one more than there are indices.
            Doubles(file, "Vertices", {1, 1, 1, 2, 2, 2, 3, 3, 3});
        });
    });
    ZevScene* read = ReadScene(path);
    // Bad shape data does not stop the read: the scene comes back and the status carries the
    // error.
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    EXPECT_EQ(lastStatus.GetCode(), ZevStatus::kInvalidParameter);
    EXPECT_NE(std::string(lastStatus.GetErrorText()).find("shape vertices"), std::string::npos);
    auto* base = ZevMesh::Cast(FindIn(read, "base"));
    auto* wild = ZevShape::Cast(FindIn(read, "wild"));
    ASSERT_NE(wild, nullptr);
    ASSERT_EQ(wild->GetControlPointsCount(), 12);
    EXPECT_EQ(wild->GetControlPointIndicesCount(), 1);
    // The base is flat at z = 0, so point 2 is expected at 3 and the others at 0. This also shows
    // that the dropped offsets moved no other point.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(wild->GetControlPointAt(i)[2], base->GetControlPointAt(i)[2] + (i == 2 ? 3.0 : 0.0)) << i;
    auto* tooLong = ZevShape::Cast(FindIn(read, "long"));
    ASSERT_NE(tooLong, nullptr);
    // Tie connects shape 40 only, so this one has no base. It keeps its two indices, and the
    // surplus third point adds none.
    EXPECT_EQ(tooLong->GetControlPointIndicesCount(), 2);
    read->Destroy();
}

// A shape found past its base once the read is over (its completion, after
// the fields) is refused naming its record's line, the point and the base.
TEST_F(Zev7ShapeRecordsTest, AShapePastItsBaseIsRefusedNamingItsRecord)
{
    const std::string path = CraftShapes("past.zev", [](ZevStreamFieldFile& file) {
        RecordWith(file, "Geometry", 40, "Geometry::wild", "Shape", [&] {
            Ints(file, "Indexes", {40, 2});
            Doubles(file, "Vertices", {1, 1, 1, 0, 0, 3});
        });
    });
    // Looks for the record's head in the file as text, which works because CraftShapes leaves the
    // form at its default, not binary. The line found here is the one that the error must name.
    const int line = test_support::LineOf(test_support::ReadFileBytes(path), "Geometry: 40,");
    ASSERT_GT(line, 0);
    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    // The whole message is compared, so the line, both prefixed names, the point 40 and the base's
    // 12 points all have to be right.
    EXPECT_EQ(std::string(lastStatus.GetErrorText()),
              "line " + std::to_string(line) +
                  ": Invalid parameter while reading shape vertices: \"Geometry::wild\" lists point 40, outside the 12 "
                  "points of \"Geometry::base\"");
    read->Destroy();
}

TEST_F(Zev7ShapeRecordsTest, InlineShapesBecomeABlendShapeOfTheirGeometry)
{
    const std::string path = CraftObjects("inline_read.zev", {"Geometry"}, [](ZevStreamFieldFile& file) {
        GridMesh(file, [&] {
            file.FieldWriteBegin("Shape");
            // The name is split after the prefix: "face" names the blend shape and "smile" the
            // channel, while the shape itself keeps "face.smile". The second shape shares "face",
            // so both end up in one blend shape.
            file.FieldWriteString("Shape::face.smile");
            file.FieldWriteBlockBegin();
            Ints(file, "Indexes", {5});
            Doubles(file, "Vertices", {5e-7, 0, 1});
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
            file.FieldWriteBegin("Shape");
            file.FieldWriteString("Shape::face.frown");
            file.FieldWriteBlockBegin();
            // More points than indices: refused like the record form.
            Ints(file, "Indexes", {6});
            Doubles(file, "Vertices", {0, 0, 1, 0, 0, 1});
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
        });
    });
    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    EXPECT_EQ(lastStatus.GetCode(), ZevStatus::kInvalidParameter);
    auto* base = ZevMesh::Cast(FindIn(read, "base"));
    ASSERT_NE(base, nullptr);
    ASSERT_EQ(base->GetDeformerCount(ZevDeformer::eBlendShape), 1);
    auto* morph = static_cast<ZevBlendShape*>(base->GetDeformer(0, ZevDeformer::eBlendShape));
    EXPECT_STREQ(morph->GetName(), "face");
    // The refused shape still has its channel, which is why two are expected although the status
    // holds an error.
    ASSERT_EQ(morph->GetBlendShapeChannelCount(), 2);
    EXPECT_STREQ(morph->GetBlendShapeChannel(0)->GetName(), "smile");
    ZevShape* smile = morph->GetBlendShapeChannel(0)->GetTargetShape(0);
    ASSERT_NE(smile, nullptr);
    EXPECT_STREQ(smile->GetName(), "face.smile");
    // An inline shape brings no full weight, and its single target gets 100.
    EXPECT_DOUBLE_EQ(morph->GetBlendShapeChannel(0)->GetTargetShapeFullWeights()[0], 100.0);
    // Inline values are kept as they are.
    EXPECT_EQ(smile->GetControlPointAt(5)[0], base->GetControlPointAt(5)[0] + 5e-7);
    // The base point has z = 0, so the offset of 1 is the whole value.
    EXPECT_EQ(smile->GetControlPointAt(5)[2], 1.0);
    read->Destroy();
}

TEST_F(Zev7ShapeRecordsTest, InlineLinksBecomeClustersOfOneSkin)
{
    const ZevAffineMatrix link = Matrix(1.0, 30.0, 2.0);
    const ZevAffineMatrix transform = Matrix(-2.0, 10.0, 1.0);
    // Lays a matrix out row by row, in the order that the "Transform" field uses.
    const auto matrixValues = [](const ZevAffineMatrix& matrix) {
        std::vector<double> values;
        for (int i = 0; i < 16; ++i)
            values.push_back(matrix[i / 4][i % 4]);
        return values;
    };
    const std::string path = CraftObjects("links.zev", {"Geometry"}, [&](ZevStreamFieldFile& file) {
        GridMesh(file, [&] {
            file.FieldWriteBegin("Link");
            // The file has no node of this name, so the cluster is checked by its stored link
            // name, "hip" without the prefix.
            file.FieldWriteString("Model::hip");
            file.FieldWriteBlockBegin();
            file.FieldWriteNamedString("Mode", "additive");
            // Indices and weights are written here as single values, not through the array
            // helpers, so the read covers that form of the field as well.
            file.FieldWriteBegin("Indexes");
            for (int index : {1, 4, 6})
                file.FieldWriteInt(index);
            file.FieldWriteEnd();
            // One weight short: the last reads 0.
            file.FieldWriteBegin("Weights");
            file.FieldWriteDouble(0.5);
            file.FieldWriteDouble(0.25);
            file.FieldWriteEnd();
            Doubles(file, "Transform", matrixValues(transform));
            Doubles(file, "TransformLink", matrixValues(link));
            file.FieldWriteBlockEnd();
            file.FieldWriteEnd();
            // A link with a name and no block at all still has to give a cluster.
            file.FieldWriteBegin("Link");
            file.FieldWriteString("Model::knee");
            file.FieldWriteEnd();
        });
    });
    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    auto* base = ZevMesh::Cast(FindIn(read, "base"));
    ASSERT_NE(base, nullptr);
    // Both links are gathered in one skin, in file order: "hip" is cluster 0 and "knee" is cluster
    // 1.
    ASSERT_EQ(base->GetDeformerCount(ZevDeformer::eSkin), 1);
    auto* skin = static_cast<ZevSkin*>(base->GetDeformer(0, ZevDeformer::eSkin));
    ASSERT_EQ(skin->GetClusterCount(), 2);
    ZevCluster* hip = skin->GetCluster(0);
    EXPECT_STREQ(hip->GetLinkName().Buffer(), "hip");
    EXPECT_STREQ(skin->GetCluster(1)->GetLinkName().Buffer(), "knee");
    EXPECT_EQ(hip->GetLinkMode(), ZevCluster::eAdditive);
    ASSERT_EQ(hip->GetControlPointIndicesCount(), 3);
    EXPECT_EQ(std::vector<int>(hip->GetControlPointIndices(), hip->GetControlPointIndices() + 3),
              (std::vector<int>{1, 4, 6}));
    EXPECT_EQ(std::vector<double>(hip->GetControlPointWeights(), hip->GetControlPointWeights() + 3),
              (std::vector<double>{0.5, 0.25, 0.0}));
    ZevAffineMatrix stored;
    std::vector<std::string> differences;
    // The file's transform is relative to the link, so the cluster must hold link * transform.
    // This is the reverse of the product that ClusterFileHoldsTransformRelativeToItsLink expects
    // from the writer.
    Zev7CompareMatrices(link * transform, hip->GetTransformMatrix(stored), "transform", differences);
    EXPECT_EQ(Zev7JoinDifferences(differences), "");
    read->Destroy();
}

TEST_F(Zev7DeformersTest, OldWeightPropertyMovesWithItsCurvesToTheChannel)
{
    // As an older file leaves it: a sparse shape, and its weight on the
    // base in an animated property named like the shape.
    ZevMesh* mesh = BuildGrid("bodyMesh");
    ZevBlendShape* morph = ZevBlendShape::Create(scene, "morph");
    mesh->AddDeformer(morph);
    ZevBlendShapeChannel* channel = ZevBlendShapeChannel::Create(scene, "smile");
    morph->AddBlendShapeChannel(channel);
    ZevShape* shape = ZevShape::Create(scene, "smileShape");
    shape->AddControlPointIndex(5);
    // Entry 0 belongs to the index added just before it and holds an offset: point 5 moves by 1 in
    // y.
    shape->SetControlPointAt(ZevVector4(0, 1, 0, 0), 0);
    channel->AddTargetShape(shape);
    // The property bears the name of the shape, "smileShape", and not that of the channel,
    // "smile"; the reader finds the weight by it.
    ZevProperty old = UserProperty(mesh, ZevBuiltInDataType::Number, "smileShape", true);
    old.Set(40.0);
    ZevAnimStack* stack = ZevAnimStack::Create(scene, "take");
    ZevAnimLayer* layer = ZevAnimLayer::Create(scene, "takeLayer");
    stack->ConnectMember(layer);
    // Passing true creates the curve node, and the property is animated through it on this layer.
    ZevAnimCurveNode* oldNode = old.GetCurveNode(layer, true);
    ASSERT_NE(oldNode, nullptr);
    ZevAnimCurve* curve = ZevAnimCurve::Create(scene, "weightCurve");
    ASSERT_NE(curve, nullptr);
    ASSERT_TRUE(oldNode->ConnectToChannel(curve, 0u));

    ZevStatus status;
    // The reader gets no file name, because CompleteShapes works on the objects already in the
    // scene.
    Zev7FileReader reader(*manager, nullptr, 0, status);
    reader.CompleteShapes(scene);
    EXPECT_FALSE(status.IsError()) << status.GetErrorText();
    // The weight has moved, not been copied: the property is gone from the base, and its value is
    // on the channel.
    EXPECT_FALSE(mesh->FindProperty("smileShape").IsValid());
    EXPECT_DOUBLE_EQ(channel->DeformPercent.Get(), 40.0);
    // Passing false only looks the node up, so finding one shows that CompleteShapes made or moved
    // it.
    ZevAnimCurveNode* node = channel->DeformPercent.GetCurveNode(layer, false);
    ASSERT_NE(node, nullptr);
    ASSERT_GE(node->GetChannelsCount(), 1u);
    ASSERT_EQ(node->GetCurveCount(0), 1);
    // The very same curve object must be connected, so its keys need no comparison.
    EXPECT_EQ(node->GetCurve(0), curve);
    // The shape is whole now.
    ASSERT_EQ(shape->GetControlPointsCount(), 12);
    // Point 5 lies at y = 1 in the base and is now at 2. Its neighbour, point 6, keeps the base
    // position, which shows that the other points were filled in from the base.
    EXPECT_EQ(shape->GetControlPointAt(5)[1], mesh->GetControlPointAt(5)[1] + 1.0);
    EXPECT_EQ(shape->GetControlPointAt(6)[1], mesh->GetControlPointAt(6)[1]);
    status.Clear();
}

TEST_F(Zev7DeformersTest, WeightedMapRecordsSkipWhatLiesOutside)
{
    const std::string path = CraftObjects("maps.zev", {"GeometryWeightedMap"}, [](ZevStreamFieldFile& file) {
        RecordWith(file, "GeometryWeightedMap", 10, "GeometryWeightedMap::small", "", [&] {
            file.FieldWriteNamedInt("SourceCount", 2);
            file.FieldWriteNamedInt("DestinationCount", 2);
            // The values are a source index, its number of pairs and then an index and a weight
            // for each pair. Here source 0 announces three pairs and the field ends after two.
            file.FieldWriteBegin("IndexMapping");
            for (int value : {0, 3})
                file.FieldWriteInt(value);
            file.FieldWriteInt(1);
            file.FieldWriteDouble(0.5);
            // Outside the destinations, then more pairs than present.
            file.FieldWriteInt(7);
            file.FieldWriteDouble(0.25);
            file.FieldWriteEnd();
        });
        RecordWith(file, "GeometryWeightedMap", 11, "GeometryWeightedMap::huge", "", [&] {
            // Two huge counts with no pairs: the map object is still read but gets no mapping.
            file.FieldWriteNamedInt("SourceCount", 2000000000);
            file.FieldWriteNamedInt("DestinationCount", 2000000000);
        });
        RecordWith(file, "GeometryWeightedMap", 12, "GeometryWeightedMap::empty", "", [&] {
            // A count of zero on one side is enough for the map to have no mapping, although the
            // other side has 4.
            file.FieldWriteNamedInt("SourceCount", 0);
            file.FieldWriteNamedInt("DestinationCount", 4);
        });
    });
    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    auto* small = ZevGeometryWeightedMap::Cast(FindIn(read, "small"));
    ASSERT_NE(small, nullptr);
    ASSERT_NE(small->GetValues(), nullptr);
    // Of the three pairs announced, one remains: destination 7 lies outside 0 to 1 and the third
    // is not in the file.
    EXPECT_EQ(small->GetValues()->GetRelationCount(ZevWeightedMapping::eSource, 0), 1);
    EXPECT_EQ(small->GetValues()->GetRelation(ZevWeightedMapping::eSource, 0, 0).mIndex, 1);
    for (const char* name : {"huge", "empty"}) {
        auto* map = ZevGeometryWeightedMap::Cast(FindIn(read, name));
        ASSERT_NE(map, nullptr) << name;
        // The record becomes an object all the same; only its values are absent, so users of a map
        // have to test for null.
        EXPECT_EQ(map->GetValues(), nullptr) << name;
    }
    read->Destroy();
}

TEST_F(Zev7DeformersTest, CachePathIsRepairedBesideTheFile)
{
    std::filesystem::create_directories(scratch / "cache");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the scene is read.
    std::ofstream(scratch / "cache" / "points.mcx") << "data";
    const std::string path = CraftObjects("cache.zev", {"Cache"}, [](ZevStreamFieldFile& file) {
        RecordWith(file, "Cache", 10, "Cache::pointCache", "Cache", [&] {
            file.FieldWriteNamedInt("Version", 100);
            Block(file, "Properties70", [&] {
                for (const auto& entry : {std::pair<const char*, const char*>{"CacheFileName", "cache/points.mcx"},
                                          {"CacheAbsoluteFileName", "/moved/away/cache/points.mcx"}}) {
                    file.FieldWriteBegin("P");
                    // A property entry has four texts, the name first, and then its value. The
                    // loop writes the four texts and the next line the value.
                    for (const char* text : {entry.first, "KString", "XRefUrl", ""})
                        file.FieldWriteString(text);
                    file.FieldWriteString(entry.second);
                    file.FieldWriteEnd();
                }
            });
        });
    });
    ZevScene* read = ReadScene(path);
    ASSERT_NE(read, nullptr) << lastStatus.GetErrorText();
    auto* cache = ZevCache::Cast(FindIn(read, "pointCache"));
    ASSERT_NE(cache, nullptr);
    ZevString relative, absolute;
    cache->GetCacheFileName(relative, absolute);
    // The relative name is kept as written. It leads from the scene file's directory to the cache
    // file, while the stored absolute path points to a place where there is none.
    EXPECT_STREQ(relative.Buffer(), "cache/points.mcx");
    // The absolute name must now be that of the file beside the scene. canonical needs an existing
    // file and resolves links, so the path read back has to be in that resolved form too.
    EXPECT_EQ(std::filesystem::path(absolute.Buffer()), std::filesystem::canonical(scratch / "cache" / "points.mcx"));
    read->Destroy();
}

} // namespace
