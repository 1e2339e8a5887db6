// ZEV 5 target shapes on legacy meshes, including offsets whose indices
// fall outside the points or have no index at all.

#include "zev5_reader_test_support.h"

#include "scene/geometry/zev_blend_shape.h"
#include "scene/geometry/zev_blend_shape_channel.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_shape.h"
#include "scene/model/zev_node.h"

#include <functional>

namespace {

using Zev5ShapesTest = Zev5ReaderTest;

// The callback runs inside the open "Model" block, after the points and the polygon, so the shapes
// it writes become fields of this mesh. The expected values in the tests rest on the points
// written here: (0,0,0), (1,0,0) and (1,1,0).
void WriteZev5TestShapedMesh(ZevStreamFieldFile& file, const std::function<void(ZevStreamFieldFile&)>& shapes)
{
    file.FieldWriteBegin("Model");
    file.FieldWriteString("Model::Face");
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", 232);
    WriteZev5TestDoubles(file, "Vertices", {0, 0, 0, 1, 0, 0, 1, 1, 0});
    // The last index is stored as its bitwise complement to close the polygon: -3 is ~2, so the
    // triangle uses points 0, 1 and 2.
    WriteZev5TestInts(file, "PolygonVertexIndex", {0, 1, -3});
    shapes(file);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

// Entry n of the indexes belongs to the n-th triple of the offsets. The two lists are written as
// given, with no check that their lengths agree, which lets a test write mismatched ones.
void WriteZev5TestShape(ZevStreamFieldFile& file, const char* name, std::initializer_list<int> indexes,
                        std::initializer_list<double> offsets)
{
    file.FieldWriteBegin("Shape");
    file.FieldWriteString(name);
    file.FieldWriteBlockBegin();
    WriteZev5TestInts(file, "Indexes", indexes);
    WriteZev5TestDoubles(file, "Vertices", offsets);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

// Gives null when the node or its mesh is missing and also when the mesh has no blend shape or
// more than one, so a non-null result also proves the count is exactly one.
ZevBlendShape* Zev5TestBlendShapeOf(ZevScene* scene)
{
    ZevNode* node = scene->GetRootNode()->FindChild("Face");
    ZevMesh* mesh = node ? node->GetMesh() : nullptr;
    if (!mesh || mesh->GetDeformerCount(ZevDeformer::eBlendShape) != 1)
        return nullptr;
    return static_cast<ZevBlendShape*>(mesh->GetDeformer(0, ZevDeformer::eBlendShape));
}

TEST_P(Zev5ShapesTest, AMeshWithoutShapesStillCarriesOneEmptyBlendShape)
{
    ASSERT_TRUE(Read([](ZevStreamFieldFile& file) { WriteZev5TestShapedMesh(file, [](ZevStreamFieldFile&) {}); }));
    ZevBlendShape* blendShape = Zev5TestBlendShapeOf(scene);
    ASSERT_NE(blendShape, nullptr);
    EXPECT_EQ(blendShape->GetBlendShapeChannelCount(), 0);
}

TEST_P(Zev5ShapesTest, OffsetsMoveTheListedPointsOfANamedTarget)
{
    ASSERT_TRUE(Read([](ZevStreamFieldFile& file) {
        // Adds (0,0,5) to point 2 only, which takes it from (1,1,0) to (1,1,5).
        WriteZev5TestShapedMesh(file, [](ZevStreamFieldFile& f) { WriteZev5TestShape(f, "Shape::Smile", {2}, {0, 0, 5}); });
    }));
    ZevBlendShape* blendShape = Zev5TestBlendShapeOf(scene);
    ASSERT_NE(blendShape, nullptr);
    ASSERT_EQ(blendShape->GetBlendShapeChannelCount(), 1);
    ZevBlendShapeChannel* channel = blendShape->GetBlendShapeChannel(0);
    // The name from the file goes to the target shape, without its "Shape::" prefix, while the
    // channel stays unnamed.
    EXPECT_STREQ(channel->GetName(), "");
    ZevShape* shape = channel->GetTargetShape(0);
    ASSERT_NE(shape, nullptr);
    EXPECT_STREQ(shape->GetName(), "Smile");
    // The target holds a full copy of the mesh's points with the offsets added, not just the one
    // listed point.
    ASSERT_EQ(shape->GetControlPointsCount(), 3);
    EXPECT_EQ(shape->GetControlPointAt(0)[0], 0.0);
    EXPECT_EQ(shape->GetControlPointAt(1)[0], 1.0);
    EXPECT_EQ(shape->GetControlPointAt(2)[2], 5.0);
}

TEST_P(Zev5ShapesTest, IndexesOutsideThePointsOrWithoutTriplesAreSkipped)
{
    // Index 3 and -1 lie outside the three points; the last triple has no
    // index; index 1's triple is the only one applied.
    ASSERT_TRUE(Read([](ZevStreamFieldFile& file) {
        WriteZev5TestShapedMesh(file, [](ZevStreamFieldFile& f) {
            WriteZev5TestShape(f, "Shape::Odd", {3, -1, 1, 0}, {9, 9, 9, 9, 9, 9, 0, 2, 0});
            // The opposite mismatch: one index with two triples. Point 0 moves to (1,0,0) and
            // (7,7,7) belongs to no index, so points 1 and 2 must keep their mesh positions.
            WriteZev5TestShape(f, "Shape::Short", {0}, {1, 0, 0, 7, 7, 7});
        });
    }));
    ZevBlendShape* blendShape = Zev5TestBlendShapeOf(scene);
    ASSERT_NE(blendShape, nullptr);
    ASSERT_EQ(blendShape->GetBlendShapeChannelCount(), 2);
    ZevShape* odd = blendShape->GetBlendShapeChannel(0)->GetTargetShape(0);
    ASSERT_EQ(odd->GetControlPointsCount(), 3);
    EXPECT_EQ(odd->GetControlPointAt(0)[0], 0.0) << "index 0 had no triple";
    EXPECT_EQ(odd->GetControlPointAt(1)[1], 2.0);
    EXPECT_EQ(odd->GetControlPointAt(2)[0], 1.0);
    ZevShape* shortShape = blendShape->GetBlendShapeChannel(1)->GetTargetShape(0);
    EXPECT_EQ(shortShape->GetControlPointAt(0)[0], 1.0);
    EXPECT_EQ(shortShape->GetControlPointAt(1)[0], 1.0);
    EXPECT_EQ(shortShape->GetControlPointAt(2)[2], 0.0);
}

} // namespace

// Bool() runs each test with false and true, which Read takes as the ASCII and the binary form.
INSTANTIATE_TEST_SUITE_P(BinaryAndAscii, Zev5ShapesTest, ::testing::Bool());
