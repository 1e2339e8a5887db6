// Cache channels by name: handles, descriptions and reads at a time, also
// through the scene's cache object.
#include "alembic_import_test_support.h"

#include "scene/formats/alembic/import/alembic_scene_importer.h"
#include "scene/geometry/zev_cache.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_vertex_cache_deformer.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

using namespace alembic_import_test;

class AlembicCacheChannelTest : public ManagerTest {
protected:
    void SetUp() override
    {
        // The base class has to set up first, as it does for the other fixtures built on
        // ManagerTest.
        ManagerTest::SetUp();
        file = std::make_unique<ScratchArchive>(DeformingMeshUnderStaticTransform(), "deform.abc");
        ASSERT_TRUE(importer.Open(file->Path().c_str(), 1));
    }

    // Members are destroyed in reverse order, so the importer goes before the scratch archive
    // whose file it has open. Swapping the two declarations would turn that round.
    std::unique_ptr<ScratchArchive> file;
    AlembicSceneImporter importer{true};
};

// Gives the time of a frame at 24 per second, the rate of the test archives' samples. Dividing by
// 24.0 keeps the fraction: frame 2 is about 0.0833 seconds, where integer division would give 0.
ZevTime FrameAt24(int frame)
{
    ZevTime time;
    time.SetSeconds(frame / 24.0);
    return time;
}

TEST_F(AlembicCacheChannelTest, NamesGiveStableHandlesAndDescribeTheirChannel)
{
    // Opening an archive makes no channel current; the count stays 0 until a name is looked up.
    EXPECT_EQ(importer.GetChannelCount(), 0);
    int p = -1, n = -1, again = -1;
    ASSERT_TRUE(importer.GetChannelIndex("/xf/mesh[P]", p));
    ASSERT_TRUE(importer.GetChannelIndex("/xf/mesh[N]", n));
    // Asking for a name a second time has to return the first handle, since callers may hold on to
    // it.
    ASSERT_TRUE(importer.GetChannelIndex("/xf/mesh[P]", again));
    EXPECT_NE(p, n);
    EXPECT_EQ(again, p);
    // P, N and the changing bounds.
    EXPECT_EQ(importer.GetChannelCount(), 3);

    ZevString name;
    ASSERT_TRUE(importer.GetChannelName(n, name));
    // The channel's name is the property alone, without the object path or the brackets.
    EXPECT_STREQ(name.Buffer(), "N");
    EXPECT_EQ(importer.GetChannelSampleCount(p), 3);
    // An element is one point: 3 floats of 4 bytes are 12 bytes. The extent counts the floats and
    // the point count the elements.
    EXPECT_EQ(importer.GetChannelElementSize(p), 12);
    EXPECT_EQ(importer.GetChannelExtent(p), 3);
    EXPECT_EQ(importer.GetChannelPointCount(p), 3);
    EXPECT_TRUE(importer.IsChannelFloat(p));
    // Start begins at -1 so that the 0 expected below has to come from the call.
    ZevTime start(-1), end(-1);
    importer.GetAnimationRange(p, start, end);
    EXPECT_EQ(start.Get(), 0);
    // Three samples from frame 0 on put the last one at frame 2.
    EXPECT_EQ(end.Get(), FrameAt24(2).Get());
}

TEST_F(AlembicCacheChannelTest, ReadsReturnTheSampleNearestToTheTime)
{
    int p = -1, n = -1;
    ASSERT_TRUE(importer.GetChannelIndex("/xf/mesh[P]", p));
    ASSERT_TRUE(importer.GetChannelIndex("/xf/mesh[N]", n));
    // Three points of x, y, z in a row, so [2] is the first point's z, [3] the second point's x
    // and [8] the third point's z. The -1 fill is a value the samples do not hold at these places.
    std::vector<float> buffer(9, -1.0f);
    ASSERT_TRUE(importer.ReadChannel(p, buffer.data(), 3, FrameAt24(0)));
    EXPECT_FLOAT_EQ(buffer[2], 0.0f);
    EXPECT_FLOAT_EQ(buffer[3], 1.0f);
    ASSERT_TRUE(importer.ReadChannel(p, buffer.data(), 3, FrameAt24(2)));
    EXPECT_FLOAT_EQ(buffer[8], 2.0f);
    ASSERT_TRUE(importer.ReadChannel(n, buffer.data(), 3, FrameAt24(1)));
    // The normals have values of their own: at frame 1 this z is 2, so a read that mixed up the
    // two handles would be noticed.
    EXPECT_FLOAT_EQ(buffer[2], 2.0f);
}

TEST_F(AlembicCacheChannelTest, WrongCountsOtherPropertiesAndUnknownNamesFail)
{
    int p = -1, bounds = -1, whole = -1, missing = -1;
    ASSERT_TRUE(importer.GetChannelIndex("/xf/mesh[P]", p));
    std::vector<float> buffer(12, -1.0f);
    // The caller has to ask for exactly the channel's point count. Both 2 and 4 are refused for a
    // channel of 3 points, and a refused read leaves the buffer as it was.
    EXPECT_FALSE(importer.ReadChannel(p, buffer.data(), 2, FrameAt24(0)));
    EXPECT_FALSE(importer.ReadChannel(p, buffer.data(), 4, FrameAt24(0)));
    EXPECT_FLOAT_EQ(buffer[0], -1.0f);

    // The bounds are a channel (kind 5), never read.
    ASSERT_TRUE(importer.GetChannelIndex("/xf/mesh[.selfBnds]", bounds));
    EXPECT_FALSE(importer.ReadChannel(bounds, buffer.data(), 3, FrameAt24(0)));
    // A name without brackets finds the object but no channel.
    ASSERT_TRUE(importer.GetChannelIndex("/xf/mesh", whole));
    EXPECT_FALSE(importer.ReadChannel(whole, buffer.data(), 3, FrameAt24(0)));
    // The handle is usable but has no property behind it, so it reports zero samples and its reads
    // fail.
    EXPECT_EQ(importer.GetChannelSampleCount(whole), 0);

    // A failed lookup must not move the importer to another object, so the current one is compared
    // before and after.
    const int current = importer.GetCurrentObject();
    EXPECT_FALSE(importer.GetChannelIndex("/nothing[P]", missing));
    EXPECT_FALSE(importer.GetChannelIndex("", missing));
    EXPECT_FALSE(importer.GetChannelIndex(nullptr, missing));
    EXPECT_EQ(importer.GetCurrentObject(), current);
    // Indices outside the handles never read.
    EXPECT_FALSE(importer.ReadChannel(-1, buffer.data(), 3, FrameAt24(0)));
    EXPECT_FALSE(importer.ReadChannel(1000, buffer.data(), 3, FrameAt24(0)));
    // Queries answer an unknown handle with 0, where reads answer it with false.
    EXPECT_EQ(importer.GetChannelElementSize(1000), 0);
}

TEST(AlembicChannelNames, SplitAtTheLastBrackets)
{
    struct Case {
        const char* name;
        const char* object;
        const char* property;
    };
    // Brackets earlier in the path stay with the object, as [x] does in the second case. Empty
    // brackets and no brackets both give an empty property.
    const Case cases[] = {
        {"/a/b[P]", "/a/b", "P"}, {"/a[x]/b[N]", "/a[x]/b", "N"}, {"/a/b", "/a/b", ""}, {"/a/b[]", "/a/b", ""},
    };
    for (const Case& c : cases) {
        ZevString object, property;
        // Works on the text alone, without an archive. A name whose property holds brackets itself
        // can be divided in more than one way, and a test further down checks such names against
        // the objects of a real archive.
        AlembicSceneImporter::SplitChannelName(c.name, object, property);
        EXPECT_STREQ(object.Buffer(), c.object) << c.name;
        EXPECT_STREQ(property.Buffer(), c.property) << c.name;
    }
}

// What a vertex-cache deformer's evaluation does: its cache opens the
// archive through an importer of its own and reads the deformer's channel.
TEST_F(AlembicCacheChannelTest, ADeformersCacheReadsItsPositionsThroughTheImporter)
{
    ZevScene* scene = NewScene();
    ASSERT_TRUE(importer.Import(scene));
    // The importer keeps the hierarchy, so the mesh sits below the transform's node and not
    // directly under the root.
    ZevGeometry* geometry = scene->GetRootNode()->GetChild(0)->GetChild(0)->GetGeometry();
    ASSERT_NE(geometry, nullptr);
    // The cast is unchecked: it relies on the importer attaching vertex cache deformers to the
    // geometry, with the one for the positions first.
    auto* deformer = static_cast<ZevVertexCacheDeformer*>(geometry->GetDeformer(0));
    ASSERT_NE(deformer, nullptr);
    // Channel type 0 stands for positions; the normals' deformer further down is found with type
    // 1.
    ASSERT_EQ(deformer->ChannelType.Get(), 0);
    ZevCache* cache = deformer->GetCache();
    ASSERT_NE(cache, nullptr);
    ZevStatus status;
    // The cache has to be open before a channel can be looked up by name.
    ASSERT_TRUE(cache->OpenFileForRead(&status)) << status.GetErrorText();
    const int channel = cache->GetChannelIndex(deformer->ChannelName.Get().Buffer());
    // Handles are counted per importer. The cache's importer is new and this is its first lookup,
    // so the handle is 0 whatever the fixture's importer has given out.
    ASSERT_EQ(channel, 0);
    std::vector<float> points(9, -1.0f);
    const ZevTime time = FrameAt24(1);
    ASSERT_TRUE(cache->Read(channel, &time, points.data(), 3, &status)) << status.GetErrorText();
    // At frame 1 the first point has risen to z = 1, while the second point's x, checked next,
    // stays 1.
    EXPECT_FLOAT_EQ(points[2], 1.0f);
    EXPECT_FLOAT_EQ(points[3], 1.0f);
    ZevTime start, end;
    ASSERT_TRUE(cache->GetAnimationRange(channel, start, end));
    EXPECT_EQ(end.Get(), FrameAt24(2).Get());
    // The cache never writes archives.
    EXPECT_FALSE(cache->GetChannelIndex("/nothing[P]") >= 0);
}

// Scenes imported from an archive, read back through their deformers' cache.
class AlembicCacheSceneTest : public ManagerTest {};

// The cache channel of a deformer of the scene's first mesh node, opened
// for reading; -1 when there is none.
struct DeformerChannel {
    // Stays null when no deformer of the wanted type has a cache.
    ZevCache* cache = nullptr;
    // Stays -1 as well when the cache is found but cannot be opened; a test has to check both
    // fields to tell the two cases apart.
    int channel = -1;
    std::string name;
};

// Looks at the direct children of the root, takes the first deformer with the given channel type
// and opens its cache for reading. Meshes deeper in the scene are not found. The cache is left
// open, so the caller has to close it.
DeformerChannel OpenDeformerChannel(ZevScene& scene, int channelType)
{
    DeformerChannel found;
    ZevNode* root = scene.GetRootNode();
    // The break below leaves just the inner loop; the test of found.cache is what ends the outer
    // one.
    for (int c = 0; c < root->GetChildCount() && !found.cache; ++c) {
        ZevGeometry* geometry = root->GetChild(c)->GetGeometry();
        // A child without geometry gives null, and the loop condition then skips it.
        for (int d = 0; geometry && d < geometry->GetDeformerCount(); ++d) {
            auto* deformer = static_cast<ZevVertexCacheDeformer*>(geometry->GetDeformer(d));
            if (deformer->ChannelType.Get() != channelType || !deformer->GetCache())
                continue;
            found.cache = deformer->GetCache();
            found.name = deformer->ChannelName.Get().Buffer();
            break;
        }
    }
    if (found.cache && found.cache->OpenFileForRead())
        found.channel = found.cache->GetChannelIndex(found.name.c_str());
    return found;
}

// A one-corner face (skipped), a quad and a triangle over five points that
// rise over three samples at 24 per second; every archive corner has its
// own face-varying normal, (frame, 0, 100 * frame + corner).
writer::Bytes AnimatedCornerNormals()
{
    writer::ArchiveWriter archive;
    writer::MeshSpec mesh;
    mesh.timeSampling = archive.addTimeSampling(1.0 / 24.0, {0.0}, 3);
    mesh.hasNormals = true;
    // The normals belong to face corners, not to points, so their number is the sum of the face
    // counts: 1 + 4 + 3 = 8.
    mesh.normals.name = "N";
    mesh.normals.scope = "fvr";
    for (int s = 0; s < 3; ++s) {
        const float z = 0.5f * float(s);
        // Points 0 to 3 form a square and point 4 lies to the right of it; z rises by 0.5 per
        // sample, so the mesh deforms while its topology stays the same.
        mesh.positions.push_back({0, 0, z, 1, 0, z, 1, 1, z, 0, 1, z, 2, 0, z});
        // Corner 0 is the one-corner face, corners 1 to 4 are the quad and corners 5 to 7 the
        // triangle.
        mesh.faceIndices.push_back({4, 0, 1, 2, 3, 1, 4, 2});
        mesh.faceCounts.push_back({1, 4, 3});
        std::vector<float> normals;
        // The value names its own origin: corner 5 at frame 1 gets (1, 0, 105). A normal that
        // lands on the wrong corner or comes from the wrong frame can be told from its numbers.
        for (int corner = 0; corner < 8; ++corner)
            normals.insert(normals.end(), {float(s), 0.0f, 100.0f * float(s) + float(corner)});
        mesh.normals.values.push_back(normals);
    }
    writer::AddPolyMesh(archive.top(), "mesh", mesh);
    return archive.finish();
}

// Faces reverse their corners on import and the one-corner face is left
// out; the cache's normals must land on the same corners as the mesh's own
// normals, at the first frame and after it.
TEST_F(AlembicCacheSceneTest, AnimatedCornerNormalsFollowTheMeshsCornersAtEveryFrame)
{
    ScratchArchive file(AnimatedCornerNormals(), "corners.abc");
    // The same face indices as in the archive, repeated here to map each mesh corner back to its
    // archive corner.
    const std::vector<int32_t> archiveIndices = {4, 0, 1, 2, 3, 1, 4, 2};
    // First archive corner and corner count of the two polygons that are kept. The quad starts at
    // 1 because the skipped face takes corner 0.
    const int archiveFirst[] = {1, 5};
    const int archiveSize[] = {4, 3};
    for (const bool keepHierarchy : {true, false}) {
        AlembicSceneImporter importer(keepHierarchy);
        ASSERT_TRUE(importer.Open(file.Path().c_str(), 1));
        ZevScene* scene = NewScene();
        ASSERT_TRUE(importer.Import(scene));
        // The archive has no transform, so the mesh is directly under the root whether or not the
        // hierarchy is kept.
        ASSERT_EQ(scene->GetRootNode()->GetChildCount(), 1);
        ZevMesh* mesh = ZevMesh::Cast(scene->GetRootNode()->GetChild(0)->GetNodeAttribute());
        ASSERT_NE(mesh, nullptr);
        ASSERT_EQ(mesh->GetPolygonCount(), 2);
        ZevLayerElementNormal* normals = mesh->GetElementNormal(0);
        ASSERT_NE(normals, nullptr);
        // With one direct normal per polygon corner, entry i of the array belongs to corner i. The
        // indexing below depends on both modes.
        ASSERT_EQ(normals->GetMappingMode(), ZevLayerElement::ByPolygonVertex);
        ASSERT_EQ(normals->GetReferenceMode(), ZevLayerElement::Direct);
        // The quad's 4 corners and the triangle's 3; the skipped face's corner is missing from the
        // mesh.
        ASSERT_EQ(mesh->GetPolygonVertexCount(), 7);

        // Read through the scene's own deformer and cache, and through the
        // importer that made the scene (which bakes when it does).
        const DeformerChannel deformer = OpenDeformerChannel(*scene, 1);
        ASSERT_NE(deformer.cache, nullptr);
        ASSERT_GE(deformer.channel, 0) << deformer.name;
        int own = -1;
        ASSERT_TRUE(importer.GetChannelIndex(deformer.name.c_str(), own));
        // The channel still counts all 8 archive corners, one more than the mesh has. Reads have
        // to ask for 8, because another count is refused.
        ASSERT_EQ(importer.GetChannelPointCount(own), 8);
        for (int frame = 0; frame < 3; ++frame) {
            // Two buffers, so that the cache's importer and the one that made the scene are
            // checked apart from each other.
            std::vector<float> cached(8 * 3, -1.0f);
            std::vector<float> direct(8 * 3, -1.0f);
            const ZevTime time = FrameAt24(frame);
            ZevStatus status;
            ASSERT_TRUE(deformer.cache->Read(deformer.channel, &time, cached.data(), 8, &status))
                << status.GetErrorText();
            ASSERT_TRUE(importer.ReadChannel(own, direct.data(), 8, time));
            // Runs on across both polygons: it is the corner's place in the whole mesh, and the
            // same place is used in the cached data and in the mesh's own normals.
            int at = 0;
            for (int p = 0; p < 2; ++p) {
                for (int k = 0; k < mesh->GetPolygonSize(p); ++k, ++at) {
                    const int point = mesh->GetPolygonVertex(p, k);
                    int archiveCorner = -1;
                    // Finds the archive corner by its point, which works because no point occurs
                    // twice in a face. The triangle's corners 5, 6 and 7 hold points 1, 4 and 2,
                    // so a mesh corner at point 4 belongs to archive corner 6.
                    for (int c = archiveFirst[p]; c < archiveFirst[p] + archiveSize[p]; ++c) {
                        if (archiveIndices[size_t(c)] == point)
                            archiveCorner = c;
                    }
                    // Fails if the polygon uses a point that is not in its archive face, that is,
                    // if the polygons have been mixed up.
                    ASSERT_GE(archiveCorner, 0);
                    // The mesh's own normals come from the first frame, where z is 100 * 0 +
                    // corner. The z is therefore the archive corner itself.
                    const double staticZ = normals->GetDirectArray().GetAt(at)[2];
                    EXPECT_DOUBLE_EQ(staticZ, double(archiveCorner));
                    // For archive corner 6 this gives 6, 106 and 206 over the three frames.
                    const float expected = 100.0f * float(frame) + float(staticZ);
                    EXPECT_FLOAT_EQ(cached[size_t(at) * 3 + 2], expected)
                        << "frame " << frame << " polygon " << p << " corner " << k;
                    // The x part holds just the frame, so a wrong sample shows here apart from a
                    // wrong corner.
                    EXPECT_FLOAT_EQ(cached[size_t(at) * 3], float(frame));
                    EXPECT_FLOAT_EQ(direct[size_t(at) * 3 + 2], expected)
                        << "hierarchy " << keepHierarchy << " frame " << frame << " polygon " << p;
                }
            }
            // The skipped face's normal comes after the mesh's corners.
            EXPECT_FLOAT_EQ(cached[7 * 3 + 2], 100.0f * float(frame));
            EXPECT_FLOAT_EQ(direct[7 * 3 + 2], 100.0f * float(frame));
        }
        // Closed before the next round imports the same file with the other hierarchy setting.
        deformer.cache->CloseFile();
    }
}

// An animated extra property of /mesh; the property and the object names
// may hold brackets.
writer::Bytes MeshWithAnimatedProperty(const std::string& parent, const std::string& object,
                                       const std::string& property)
{
    writer::ArchiveWriter archive;
    writer::MeshSpec mesh;
    mesh.timeSampling = archive.addTimeSampling(1.0 / 24.0, {0.0}, 3);
    // One entry per sample. Each holds a single element of three floats equal to the frame number,
    // so the property changes over time and becomes a cache channel.
    std::vector<writer::ArraySampleSpec> values;
    for (int s = 0; s < 3; ++s) {
        const float z = float(s);
        mesh.positions.push_back({0, 0, z, 1, 0, z, 0, 1, z});
        mesh.faceIndices.push_back({0, 1, 2});
        mesh.faceCounts.push_back({3});
        values.push_back({writer::ValueBytes(std::vector<float>{z, z, z}), {}});
    }
    // Points at the object that the mesh is put under: the top object, or the transform when a
    // parent name is given.
    writer::ObjectSpec* under = &archive.top();
    if (!parent.empty()) {
        writer::XformSpec xform;
        // A translation by zero: the transform adds a level to the path without moving the mesh.
        xform.ops = {0x10};
        xform.values = {{0, 0, 0}};
        under = &writer::AddXform(archive.top(), parent, xform);
    }
    writer::ObjectSpec& made = writer::AddPolyMesh(*under, object, mesh);
    // The extra property goes into an .arbGeomParams compound within the mesh's first property,
    // the schema compound. This relies on AddPolyMesh putting that compound first.
    made.properties.properties.front()->compound.addCompound(".arbGeomParams")
        .addArray(property, writer::kFloat32, 3, values, mesh.timeSampling, "geoScope=con");
    return archive.finish();
}

TEST_F(AlembicCacheSceneTest, EveryDeformersChannelResolvesWhateverBracketsItsNamesHold)
{
    struct Case {
        const char* parent;
        const char* object;
        const char* property;
        const char* channel;
    };
    // The first and third cases spell the same channel, "/mesh[N[1]]", for different objects:
    // property "N[1]" of "mesh", and property "1]" of "mesh[N". The text cannot settle which is
    // meant, so the lookup has to agree with the objects that the archive really holds.
    const Case cases[] = {
        {"", "mesh", "N[1]", "/mesh[N[1]]"},
        {"", "mesh", "a[b][c]", "/mesh[a[b][c]]"},
        {"", "mesh[N", "1]", "/mesh[N[1]]"},
        {"x[0]", "mesh", "N[1]", "/x[0]/mesh[N[1]]"},
        {"x[0]", "mesh[1]", "w", "/x[0]/mesh[1][w]"},
        {"", "mesh", "w", "/mesh[w]"},
    };
    for (const Case& c : cases) {
        ScratchArchive file(MeshWithAnimatedProperty(c.parent, c.object, c.property), "named.abc");
        AlembicSceneImporter importer(true);
        ASSERT_TRUE(importer.Open(file.Path().c_str(), 1)) << c.channel;
        ZevScene* scene = NewScene();
        ASSERT_TRUE(importer.Import(scene)) << c.channel;

        // The scene's deformer of the property (a user-defined channel).
        ZevNode* node = scene->GetRootNode()->GetChild(0);
        // A parent transform adds one node, so the mesh is then a level deeper. An empty parent
        // name means there is none.
        if (*c.parent)
            node = node->GetChild(0);
        ZevGeometry* geometry = node->GetGeometry();
        ASSERT_NE(geometry, nullptr) << c.channel;
        // The names are taken from the scene, not put together here, so the test checks what the
        // importer itself wrote into the deformers.
        std::vector<std::string> names;
        for (int d = 0; d < geometry->GetDeformerCount(); ++d)
            names.push_back(static_cast<ZevVertexCacheDeformer*>(geometry->GetDeformer(d))->ChannelName.Get().Buffer());
        ASSERT_NE(std::find(names.begin(), names.end(), std::string(c.channel)), names.end()) << c.channel;

        // Every deformer's channel names its own property through the cache.
        ZevCache* cache = static_cast<ZevVertexCacheDeformer*>(geometry->GetDeformer(0))->GetCache();
        ASSERT_NE(cache, nullptr);
        ZevStatus status;
        ASSERT_TRUE(cache->OpenFileForRead(&status)) << status.GetErrorText();
        // The first deformer's cache answers for the names of the other deformers too, as they
        // come from the same archive.
        for (const std::string& name : names) {
            const int channel = cache->GetChannelIndex(name.c_str());
            ASSERT_GE(channel, 0) << name;
            ZevString property;
            ASSERT_TRUE(cache->GetChannelName(channel, property)) << name;
            // The property read back has to be the bracketed end of the channel name. For
            // "/mesh[N[1]]" both "[N[1]]" and "[1]]" would pass as an ending, which is why the
            // exact property is compared further down.
            const std::string suffix = std::string("[") + property.Buffer() + "]";
            // Without this, the subtraction in the next check would wrap around for a name shorter
            // than the ending.
            ASSERT_GE(name.size(), suffix.size()) << name;
            EXPECT_EQ(name.substr(name.size() - suffix.size()), suffix) << name;
            unsigned samples = 0;
            ASSERT_TRUE(cache->GetChannelSampleCount(channel, samples)) << name;
            // Holds for the positions as well as for the extra property, since both have a sample
            // at each of the three frames.
            EXPECT_EQ(samples, 3u) << name;
            ZevTime start, end;
            ASSERT_TRUE(cache->GetAnimationRange(channel, start, end)) << name;
            EXPECT_EQ(end.Get(), FrameAt24(2).Get()) << name;
        }
        // The bracketed property's own channel, and the positions beside it,
        // which read.
        const int channel = cache->GetChannelIndex(c.channel);
        ZevString property;
        ASSERT_TRUE(cache->GetChannelName(channel, property)) << c.channel;
        // Tells apart the two readings of an ambiguous name, which the check on the ending cannot
        // do.
        EXPECT_STREQ(property.Buffer(), c.property);
        // Cuts off the property and its two brackets to get the object's path: "/mesh[N[1]]" has
        // 11 characters, and 11 - 4 - 2 leaves the 5 of "/mesh". Adding "[P]" then names the
        // positions of the same object.
        const std::string positions = std::string(c.channel).substr(0, std::string(c.channel).size() -
                                                                             std::strlen(c.property) - 2) +
                                      "[P]";
        const int p = cache->GetChannelIndex(positions.c_str());
        ASSERT_GE(p, 0) << positions;
        std::vector<float> points(9, -1.0f);
        const ZevTime time = FrameAt24(2);
        ASSERT_TRUE(cache->Read(p, &time, points.data(), 3, &status)) << positions;
        // The third point's z equals the frame number, so frame 2 has to read 2.
        EXPECT_FLOAT_EQ(points[8], 2.0f) << positions;
        // Closes the archive before the next case writes and opens one under the same file name.
        cache->CloseFile();
    }
}

} // namespace
