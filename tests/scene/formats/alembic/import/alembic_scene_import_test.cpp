// Archives imported into scenes: the node tree, meshes, the animation stack,
// cache deformers and transform curves.
#include "alembic_import_test_support.h"

#include "scene/animation/zev_anim_curve.h"
#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/formats/alembic/import/alembic_object_wrappers.h"
#include "scene/formats/alembic/import/alembic_scene_importer.h"
#include "scene/geometry/zev_cache.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_vertex_cache_deformer.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using namespace alembic_import_test;

// Runs whole archives through the importer and checks the node tree, the time span of the
// animation stack, the curves and the vertex caches. Each test builds an archive, opens it,
// imports it into a new scene and finds the stack under the file's name; curves are then asked for
// by the layer inside that stack. Open comes first because it registers the archive's objects as
// holders, and Import turns them into scene objects. Times are compared as whole ticks where they
// fall on frames: two frames at 24 per second are 3848846500 ticks.
constexpr int64_t kTicksPerFrameAt24 = ZevTime::kTicksPerSecond / 24 + 0; // 1924423250, exact

class AlembicSceneImportTest : public ManagerTest {};

ZevTime SecondsTime(double seconds)
{
    ZevTime time;
    time.SetSeconds(seconds);
    return time;
}

TEST_F(AlembicSceneImportTest, AnAnimatedTransformOverATriangleBecomesTheArchiveTree)
{
    // Declared before the importer and so destroyed after it, which keeps the file on disk for as
    // long as the importer lives.
    ScratchArchive file(AnimatedTransformOverTriangle(), "anim.abc");
    AlembicSceneImporter importer(true);
    ASSERT_TRUE(importer.Open(file.Path().c_str(), 1));
    EXPECT_EQ(importer.GetCoreType(), 1);
    ZevScene* scene = NewScene();
    ASSERT_TRUE(importer.Import(scene));

    ZevNode* root = scene->GetRootNode();
    ASSERT_EQ(root->GetChildCount(), 1);
    ZevNode* xf = root->GetChild(0);
    EXPECT_STREQ(xf->GetName(), "xf");
    ASSERT_EQ(xf->GetChildCount(), 1);
    ZevNode* meshNode = xf->GetChild(0);
    EXPECT_STREQ(meshNode->GetName(), "mesh");
    ZevMesh* mesh = ZevMesh::Cast(meshNode->GetNodeAttribute());
    ASSERT_NE(mesh, nullptr);
    ASSERT_EQ(mesh->GetPolygonCount(), 1);
    // The archive's corners (0, 1, 2) come out reversed.
    EXPECT_EQ(mesh->GetPolygonVertex(0, 0), 2);
    EXPECT_EQ(mesh->GetPolygonVertex(0, 1), 1);
    EXPECT_EQ(mesh->GetPolygonVertex(0, 2), 0);

    ZevAnimStack* stack = FindSceneObject<ZevAnimStack>(*scene, "anim.abc");
    ASSERT_NE(stack, nullptr);
    ASSERT_EQ(stack->GetSrcObjectCount<ZevAnimLayer>(), 1);
    ZevAnimLayer* layer = stack->GetSrcObject<ZevAnimLayer>(0);
    EXPECT_STREQ(layer->GetName(), "BaseLayer");
    EXPECT_EQ(stack->LocalStart.Get().Get(), 0);
    // Three samples starting at 0 lie at frames 0, 1 and 2, so the span ends at two frames and not
    // three.
    EXPECT_EQ(stack->LocalStop.Get().Get(), 2 * kTicksPerFrameAt24);
    EXPECT_EQ(stack->ReferenceStop.Get().Get(), 2 * kTicksPerFrameAt24);

    // The static mesh is animated by its transform and has its range.
    AlembicObjectHolder* meshHolder = importer.GetHolder(1);
    ASSERT_NE(meshHolder, nullptr);
    EXPECT_EQ(meshHolder->GetNode(), meshNode);
    EXPECT_TRUE(meshHolder->IsAnimated());
    EXPECT_EQ(meshHolder->GetSampleCount(), 3);
    EXPECT_EQ(meshHolder->GetEndTime().Get(), 2 * kTicksPerFrameAt24);

    // Translation X is keyed per frame; the constant rotation and scaling
    // lose their curve nodes.
    ZevAnimCurve* x = xf->LclTranslation.GetCurve(layer, "Lcl Translation", "X", false);
    ASSERT_NE(x, nullptr);
    // Sample 1 was written with x = 1 and sample 2 with x = 2, so the values at frames 1 and 2
    // show that keys sit on their own frames.
    EXPECT_FLOAT_EQ(x->Evaluate(ZevTime(kTicksPerFrameAt24)), 1.0f);
    EXPECT_FLOAT_EQ(x->Evaluate(ZevTime(2 * kTicksPerFrameAt24)), 2.0f);
    EXPECT_EQ(xf->LclRotation.GetCurveNode(layer, false), nullptr);
    EXPECT_EQ(xf->LclScaling.GetCurveNode(layer, false), nullptr);

    // A mesh animated only by its transform keeps the cache object, without
    // deformers (no property of its own changes).
    EXPECT_NE(FindSceneObject<ZevCache>(*scene, "anim.abcCache"), nullptr);
    EXPECT_EQ(mesh->GetDeformerCount(), 0);
}

TEST_F(AlembicSceneImportTest, ChangingPositionsAndNormalsGetOneDeformerEachButNotTheBounds)
{
    ScratchArchive file(DeformingMeshUnderStaticTransform(), "deform.abc");
    AlembicSceneImporter importer(true);
    ASSERT_TRUE(importer.Open(file.Path().c_str(), 1));
    ZevScene* scene = NewScene();
    ASSERT_TRUE(importer.Import(scene));

    ZevCache* cache = FindSceneObject<ZevCache>(*scene, "deform.abcCache");
    ASSERT_NE(cache, nullptr);
    EXPECT_EQ(cache->GetCacheFileFormat(), ZevCache::FormatAlembic);
    ZevString relative, absolute;
    // The relative name is just the file's name, while the absolute one is the path that was given
    // to Open.
    cache->GetCacheFileName(relative, absolute);
    EXPECT_STREQ(relative.Buffer(), "deform.abc");
    EXPECT_STREQ(absolute.Buffer(), file.Path().c_str());

    // Root, then "xf", then the mesh: the transform is static here, so what changes over time is
    // the mesh's own data.
    ZevNode* meshNode = scene->GetRootNode()->GetChild(0)->GetChild(0);
    ZevGeometry* geometry = meshNode->GetGeometry();
    ASSERT_NE(geometry, nullptr);
    ASSERT_EQ(geometry->GetDeformerCount(), 2);
    std::vector<std::pair<std::string, int>> channels;
    for (int i = 0; i < 2; ++i) {
        auto* deformer = static_cast<ZevVertexCacheDeformer*>(geometry->GetDeformer(i));
        EXPECT_STREQ(deformer->GetName(), "mesh");
        EXPECT_TRUE(deformer->Active.Get());
        EXPECT_EQ(deformer->GetCache(), cache);
        channels.emplace_back(deformer->ChannelName.Get().Buffer(), deformer->ChannelType.Get());
    }
    // A channel is named by the object's archive path with the property in brackets, and the type
    // is 0 for positions and 1 for normals. Comparing the whole list also fixes the order,
    // positions first.
    EXPECT_EQ(channels, (std::vector<std::pair<std::string, int>>{{"/xf/mesh[P]", 0}, {"/xf/mesh[N]", 1}}));
}

TEST_F(AlembicSceneImportTest, AStaticArchiveLeavesNoCacheAndAConstantTransformNoCurves)
{
    writer::ArchiveWriter archive;
    writer::XformSpec xform;
    xform.ops = {0x10};
    // Two samples with equal values: the transform is sampled more than once but never moves, so a
    // sample count above one must not be enough to give it curves.
    xform.values = {{1, 2, 3}, {1, 2, 3}};
    writer::ObjectSpec& xf = writer::AddXform(archive.top(), "xf", xform);
    writer::MeshSpec mesh;
    mesh.positions = {{0, 0, 0, 1, 0, 0, 0, 1, 0}};
    mesh.faceIndices = {{0, 1, 2}};
    mesh.faceCounts = {{3}};
    writer::AddPolyMesh(xf, "tri", mesh);
    ScratchArchive file(archive.finish(), "static.abc");

    AlembicSceneImporter importer(true);
    ASSERT_TRUE(importer.Open(file.Path().c_str(), 1));
    ZevScene* scene = NewScene();
    ASSERT_TRUE(importer.Import(scene));
    EXPECT_EQ(CountSceneObjects<ZevCache>(*scene), 0);
    ZevNode* xfNode = scene->GetRootNode()->GetChild(0);
    // The constant translation is not lost with the curves; it is the node's own value.
    const ZevDouble3 translation = xfNode->LclTranslation.Get();
    EXPECT_DOUBLE_EQ(translation[0], 1.0);
    EXPECT_DOUBLE_EQ(translation[2], 3.0);
    ZevAnimStack* stack = FindSceneObject<ZevAnimStack>(*scene, "static.abc");
    ASSERT_NE(stack, nullptr);
    ZevAnimLayer* layer = stack->GetSrcObject<ZevAnimLayer>(0);
    EXPECT_EQ(xfNode->LclTranslation.GetCurveNode(layer, false), nullptr);
    EXPECT_EQ(xfNode->LclRotation.GetCurveNode(layer, false), nullptr);
    EXPECT_EQ(xfNode->LclScaling.GetCurveNode(layer, false), nullptr);
    // Static: the span is the first sample times, 0 to 1 s (two samples of
    // the default sampling).
    EXPECT_EQ(stack->LocalStart.Get().Get(), 0);
}

TEST_F(AlembicSceneImportTest, WithoutTheHierarchyMeshesHangUnderTheRootBakedIntoWorldSpace)
{
    ScratchArchive file(DeformingMeshUnderStaticTransform(), "deform.abc");
    // False leaves the transforms out of the node tree, so their effect has to go into the points
    // instead.
    AlembicSceneImporter importer(false);
    ASSERT_TRUE(importer.Open(file.Path().c_str(), 1));
    // The transform is not registered without the hierarchy.
    EXPECT_EQ(importer.GetHolderCount(), 1);
    ZevScene* scene = NewScene();
    ASSERT_TRUE(importer.Import(scene));
    ZevNode* root = scene->GetRootNode();
    ASSERT_EQ(root->GetChildCount(), 1);
    EXPECT_STREQ(root->GetChild(0)->GetName(), "mesh");
    ZevMesh* mesh = ZevMesh::Cast(root->GetChild(0)->GetNodeAttribute());
    ASSERT_NE(mesh, nullptr);
    // Point 1 was written at x = 1 and the transform moves it by 10. Points keep their numbers, as
    // only the corner order of faces is reversed.
    EXPECT_DOUBLE_EQ(mesh->GetControlPointAt(1)[0], 11.0);
}

TEST_F(AlembicSceneImportTest, AcyclicSamplingKeysTheTransformsOwnSampleTimes)
{
    writer::ArchiveWriter archive;
    // This value marks a sampling that has no step at all: its times are the list passed with it.
    const double sentinel = zev_alembic::AbcCoreAbstract::TimeSamplingType::AcyclicTimePerCycle();
    const uint32_t acyclic = archive.addTimeSampling(sentinel, {0.0, 0.5, 2.0}, 3);
    writer::XformSpec xform;
    xform.timeSampling = acyclic;
    xform.ops = {0x10};
    // The gaps between the sample times are 0.5 and 1.5 seconds. Stepping evenly by 0.5 would also
    // reach 2 seconds, but with five keys, so the count of three below shows that the listed times
    // were used.
    xform.values = {{0, 0, 0}, {1, 0, 0}, {4, 0, 0}};
    writer::AddXform(archive.top(), "xf", xform);
    ScratchArchive file(archive.finish(), "acyclic.abc");

    AlembicSceneImporter importer(true);
    ASSERT_TRUE(importer.Open(file.Path().c_str(), 1));
    ZevScene* scene = NewScene();
    ASSERT_TRUE(importer.Import(scene));
    ZevAnimStack* stack = FindSceneObject<ZevAnimStack>(*scene, "acyclic.abc");
    ASSERT_NE(stack, nullptr);
    ZevAnimLayer* layer = stack->GetSrcObject<ZevAnimLayer>(0);
    ZevNode* xf = scene->GetRootNode()->GetChild(0);
    ZevAnimCurve* x = xf->LclTranslation.GetCurve(layer, "Lcl Translation", "X", false);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x->KeyGetCount(), 3);
    EXPECT_FLOAT_EQ(x->Evaluate(SecondsTime(0.5)), 1.0f);
    EXPECT_FLOAT_EQ(x->Evaluate(SecondsTime(2.0)), 4.0f);
}

// Samplings without a usable step key the transform's own sample times:
// a zero, negative or NaN time per cycle, or one so small beside the
// import's span (set by a second, slow transform) that stepping would not
// end in any useful time.
TEST_F(AlembicSceneImportTest, DegenerateSamplingsKeyTheTransformsOwnSampleTimes)
{
    // With the start at 0, the three samples fall at 0, one step and two steps. A step of zero
    // puts them all at one time, a negative one runs backwards, and NaN gives no time that can be
    // ordered.
    const double perCycles[] = {0.0, -1.0, std::nan(""), 1e-9};
    for (const double perCycle : perCycles) {
        writer::ArchiveWriter archive;
        const uint32_t odd = archive.addTimeSampling(perCycle, {0.0}, 3);
        // The second transform reaches 2000 seconds. Walking that span in steps of 1e-9 would take
        // about two million million of them, which is why such a step cannot be followed.
        const uint32_t slow = archive.addTimeSampling(1000.0, {0.0}, 3);
        writer::XformSpec xform;
        xform.timeSampling = odd;
        xform.ops = {0x10};
        xform.values = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
        writer::AddXform(archive.top(), "odd", xform);
        xform.timeSampling = slow;
        writer::AddXform(archive.top(), "slow", xform);
        ScratchArchive file(archive.finish(), "odd.abc");

        AlembicSceneImporter importer(true);
        // The archive layer may refuse a sampling it cannot use; a tiny
        // positive step is valid.
        const bool opened = importer.Open(file.Path().c_str(), 1);
        // The comparison is false for zero, for the negative step and also for NaN, so only 1e-9
        // is required to open; the others may be refused and are then left out.
        if (perCycle > 0.0) {
            ASSERT_TRUE(opened);
        }
        if (!opened)
            continue;
        ZevScene* scene = NewScene();
        ASSERT_TRUE(importer.Import(scene)) << perCycle;
        ZevAnimStack* stack = FindSceneObject<ZevAnimStack>(*scene, "odd.abc");
        ASSERT_NE(stack, nullptr);
        ZevAnimLayer* layer = stack->GetSrcObject<ZevAnimLayer>(0);
        // "odd" was added to the archive before "slow" and is therefore the first child.
        ZevNode* oddNode = scene->GetRootNode()->GetChild(0);
        ZevAnimCurve* x = oddNode->LclTranslation.GetCurve(layer, "Lcl Translation", "X", false);
        // All samples at one time leave one constant key, which the reducer
        // removes; distinct times keep their three keys.
        if (perCycle > 0.0) {
            ASSERT_NE(x, nullptr);
            // Steps of 1e-9 seconds are about 46 ticks, so the three times stay distinct and each
            // keeps its key.
            EXPECT_EQ(x->KeyGetCount(), 3);
        } else if (x) {
            // For the unusable steps the test sets only an upper limit: no curve, or at most one
            // key for each sample.
            EXPECT_LE(x->KeyGetCount(), 3) << perCycle;
        }
    }
}

TEST_F(AlembicSceneImportTest, AMaterialNeverParentsAndEntersTheSpanAtZero)
{
    writer::ArchiveWriter archive;
    // Two samples from 1 second on lie at 1 and 2 seconds. The transform alone would start the
    // span at 1, so the start of 0 checked below has to come from the other objects.
    const uint32_t late = archive.addTimeSampling(1.0, {1.0}, 2);
    writer::XformSpec xform;
    xform.timeSampling = late;
    xform.ops = {0x10};
    xform.values = {{0, 0, 0}, {1, 0, 0}};
    writer::AddXform(archive.top(), "xf", xform);
    writer::MaterialNodeSpec surface;
    surface.name = "surface";
    surface.type = "lambert";
    // The returned material serves as the archive parent of "under", which makes it a parent in
    // the archive though not in the scene.
    writer::ObjectSpec& material = writer::AddMaterial(archive.top(), "mat", {surface});
    writer::AddXform(material, "under", writer::XformSpec{});
    ScratchArchive file(archive.finish(), "span.abc");

    AlembicSceneImporter importer(true);
    ASSERT_TRUE(importer.Open(file.Path().c_str(), 1));
    ZevScene* scene = NewScene();
    ASSERT_TRUE(importer.Import(scene));
    ZevAnimStack* stack = FindSceneObject<ZevAnimStack>(*scene, "span.abc");
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->LocalStart.Get().Get(), 0);
    EXPECT_EQ(stack->LocalStop.Get().Get(), 2 * ZevTime::kTicksPerSecond);
    // "under" hangs from the root, beside "xf".
    ZevNode* root = scene->GetRootNode();
    // The material adds no node of its own, and the transform below it is not dropped with it but
    // moves up to the root.
    ASSERT_EQ(root->GetChildCount(), 2);
    EXPECT_STREQ(root->GetChild(1)->GetName(), "under");
}

TEST_F(AlembicSceneImportTest, AnArchiveWithoutObjectsGivesAnEmptyBackwardSpan)
{
    writer::ArchiveWriter archive;
    ScratchArchive file(archive.finish(), "empty.abc");
    AlembicSceneImporter importer(true);
    ASSERT_TRUE(importer.Open(file.Path().c_str(), 1));
    // An archive without objects still opens and imports with success, leaving only the stack to
    // look at.
    EXPECT_EQ(importer.GetHolderCount(), 0);
    ZevScene* scene = NewScene();
    ASSERT_TRUE(importer.Import(scene));
    ZevAnimStack* stack = FindSceneObject<ZevAnimStack>(*scene, "empty.abc");
    ASSERT_NE(stack, nullptr);
    // The start lies after the stop: with no object to give a time, the span stays inside out.
    // Code that reads it must be ready for a stop before the start.
    EXPECT_EQ(stack->LocalStart.Get().Get(), ZevTime::kInfinite);
    EXPECT_EQ(stack->LocalStop.Get().Get(), ZevTime::kMinusInfinite);
    // A null scene is refused with false, even though the same importer has just imported
    // successfully.
    EXPECT_FALSE(importer.Import(nullptr));
}

} // namespace
