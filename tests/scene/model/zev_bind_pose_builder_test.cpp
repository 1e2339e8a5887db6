/*
 * Drives ZevCreateMissingBindPoses and ZevGetBindPoseCount with a scene held in plain records
 * instead of real objects. A test adds nodes, geometries and poses to a SmallScene and refers to
 * them by index, while the builder gets them through the access methods as opaque handles. Its
 * result comes back through CreateBindPose and AddToPose, and the test then reads the poses list
 * directly. Node indices follow the order of adding, which the expected entries rely on.
 */
#include "scene/model/zev_bind_pose_builder.h"

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

ZevAffineMatrix Translate(double x, double y, double z)
{
    return ZevAffineMatrix(ZevVector4(x, y, z), ZevVector4(0, 0, 0), ZevVector4(1, 1, 1));
}

// For a mesh node without a parent, transform is what the pose must hold for the mesh and
// transformLink what it must hold for the linked bone.
struct Cluster {
    int link; // node index, -1 for none
    ZevAffineMatrix transform;
    ZevAffineMatrix transformLink;
};

struct Geometry {
    bool skinned = true;
    std::vector<Cluster> clusters;
};

// global is stored as given and not worked out from the parents, so a test that moves a mesh has
// to pass the full matrix itself.
struct Node {
    int parent = -1;
    int geometry = -1;
    ZevAffineMatrix global;
};

struct Entry {
    int node;
    ZevAffineMatrix matrix;
};

struct Pose {
    std::string name;
    bool bind;
    std::vector<Entry> entries;
};

// A hand-built scene. The builder only compares the handles it is given, so
// the addresses of these records serve as object handles; they are never
// used as objects.
class SmallScene : public ZevBindPoseSceneAccess {
public:
    int AddNode(int parent = -1, int geometry = -1, ZevAffineMatrix global = ZevAffineMatrix())
    {
        nodes.push_back({parent, geometry, global});
        return static_cast<int>(nodes.size()) - 1;
    }
    int AddGeometry(std::vector<Cluster> clusters, bool skinned = true)
    {
        geometries.push_back({skinned, std::move(clusters)});
        return static_cast<int>(geometries.size()) - 1;
    }
    void AddPose(const char* name, bool bind, std::vector<Entry> entries)
    {
        poses.push_back({name, bind, std::move(entries)});
    }
    // Finds the record by address and gives -1 for a handle that is not one of these nodes.
    // Methods that index with the result need a handle made from this scene's nodes.
    int NodeIndex(const ZevObject* handle) const
    {
        for (size_t i = 0; i < nodes.size(); ++i) {
            if (Handle(nodes[i]) == handle)
                return static_cast<int>(i);
        }
        return -1;
    }

    // ---- access
    int GetNodeCount() override { return static_cast<int>(nodes.size()); }
    ZevObject* GetNode(int index) override { return Handle(nodes[index]); }
    ZevObject* GetGeometry(ZevObject* node) override
    {
        const int g = nodes[NodeIndex(node)].geometry;
        return g < 0 ? nullptr : Handle(geometries[g]);
    }
    int GetGeometryNodeCount(ZevObject* geometry) override { return static_cast<int>(UsersOf(geometry).size()); }
    // index counts within UsersOf, which lists the nodes in the order they were added, so it runs
    // from 0 to GetGeometryNodeCount minus 1.
    ZevObject* GetGeometryNode(ZevObject* geometry, int index) override
    {
        return Handle(nodes[UsersOf(geometry)[index]]);
    }
    bool HasParent(ZevObject* node) override { return nodes[NodeIndex(node)].parent >= 0; }
    ZevAffineMatrix EvaluateGlobalTransform(ZevObject* node) override { return nodes[NodeIndex(node)].global; }
    // Appends to found without clearing it and returns whether this call added something. Rest
    // poses are passed over, and the break adds a pose once even if the node has several entries
    // in it.
    bool FindBindPosesWithNode(ZevObject* node, ZevArray<ZevObject*>& found) override
    {
        if (!node)
            return false;
        const int index = NodeIndex(node);
        bool any = false;
        for (Pose& pose : poses) {
            if (!pose.bind)
                continue;
            for (const Entry& entry : pose.entries) {
                if (entry.node == index) {
                    found.Add(Handle(pose));
                    any = true;
                    break;
                }
            }
        }
        return any;
    }
    bool HasSkin(ZevObject* geometry) override { return GeometryOf(geometry).skinned; }
    int GetClusterCount(ZevObject* geometry) override
    {
        return static_cast<int>(GeometryOf(geometry).clusters.size());
    }
    ZevObject* GetClusterLink(ZevObject* geometry, int cluster) override
    {
        const int link = GeometryOf(geometry).clusters[cluster].link;
        return link < 0 ? nullptr : Handle(nodes[link]);
    }
    ZevAffineMatrix GetClusterTransform(ZevObject* geometry, int cluster) override
    {
        return GeometryOf(geometry).clusters[cluster].transform;
    }
    ZevAffineMatrix GetClusterTransformLink(ZevObject* geometry, int cluster) override
    {
        return GeometryOf(geometry).clusters[cluster].transformLink;
    }
    ZevObject* CreateBindPose(const char* name) override
    {
        if (refuseNewPoses)
            return nullptr;
        poses.push_back({name, true, {}});
        return Handle(poses.back());
    }
    void AddToPose(ZevObject* pose, ZevObject* node, const ZevAffineMatrix& matrix) override
    {
        // The pose is matched by address and the node is stored as an index, so tests can compare
        // entries with the numbers AddNode returned.
        for (Pose& candidate : poses) {
            if (Handle(candidate) == pose)
                candidate.entries.push_back({NodeIndex(node), matrix});
        }
    }

    int GetPoseCount() override { return static_cast<int>(poses.size()); }
    bool IsBindPose(int index) override { return poses[index].bind; }

    // These are deques because the handles are the addresses of the elements: push_back on a
    // vector could move them, and handles already given out would no longer match.
    std::deque<Node> nodes;
    std::deque<Geometry> geometries;
    std::deque<Pose> poses;
    bool refuseNewPoses = false;

private:
    template <typename T>
    static ZevObject* Handle(const T& record)
    {
        return reinterpret_cast<ZevObject*>(const_cast<T*>(&record));
    }
    // An unknown handle is reported as a test failure. The first geometry is then returned because
    // a reference is needed, so at least one geometry must exist.
    Geometry& GeometryOf(ZevObject* handle)
    {
        for (Geometry& geometry : geometries) {
            if (Handle(geometry) == handle)
                return geometry;
        }
        ADD_FAILURE() << "unknown geometry handle";
        return geometries.front();
    }
    std::vector<int> UsersOf(ZevObject* geometry)
    {
        std::vector<int> users;
        for (size_t i = 0; i < nodes.size(); ++i) {
            if (nodes[i].geometry >= 0 && Handle(geometries[nodes[i].geometry]) == geometry)
                users.push_back(static_cast<int>(i));
        }
        return users;
    }
};

void ExpectTranslation(const ZevAffineMatrix& matrix, double x, double y, double z)
{
    const ZevVector4 t = matrix.GetTranslation();
    EXPECT_NEAR(t[0], x, 1e-9);
    EXPECT_NEAR(t[1], y, 1e-9);
    EXPECT_NEAR(t[2], z, 1e-9);
}

// A mesh node with two bones; returns the mesh node's index.
int AddSkinnedMesh(SmallScene& scene, int parent = -1, ZevAffineMatrix global = ZevAffineMatrix())
{
    // In an empty scene the bones become nodes 0 and 1 and the mesh node 2, numbers that some
    // tests below rely on. Both clusters share one transform, while the link matrices put the
    // bones at heights 3 and 6.
    const int boneA = scene.AddNode();
    const int boneB = scene.AddNode(boneA);
    const int geometry = scene.AddGeometry({
        {boneA, Translate(0, 1, 0), Translate(0, 3, 0)},
        {boneB, Translate(0, 1, 0), Translate(0, 6, 0)},
    });
    return scene.AddNode(parent, geometry, global);
}

const Pose* FindPose(const SmallScene& scene, const char* name)
{
    for (const Pose& pose : scene.poses) {
        if (pose.name == name)
            return &pose;
    }
    return nullptr;
}

TEST(MissingBindPoses, AnUnboundRootMeshGetsOnePoseWithItsBones)
{
    SmallScene scene;
    // A root node: its own global matrix does not matter.
    const int mesh = AddSkinnedMesh(scene, -1, Translate(40, 0, 0));
    scene.AddNode(); // a node without geometry is passed over

    ASSERT_NE(ZevCreateMissingBindPoses(scene), nullptr);
    ASSERT_EQ(scene.poses.size(), 1u);
    const Pose& pose = scene.poses[0];
    EXPECT_EQ(pose.name, "ZidADEBindPose");
    EXPECT_TRUE(pose.bind);
    ASSERT_EQ(pose.entries.size(), 3u);
    // The mesh comes first with its cluster transform, (0, 1, 0), then the bones in cluster order
    // with their link matrices. The mesh's own 40 along X must not appear.
    EXPECT_EQ(pose.entries[0].node, mesh);
    ExpectTranslation(pose.entries[0].matrix, 0, 1, 0);
    EXPECT_EQ(pose.entries[1].node, 0);
    ExpectTranslation(pose.entries[1].matrix, 0, 3, 0);
    EXPECT_EQ(pose.entries[2].node, 1);
    ExpectTranslation(pose.entries[2].matrix, 0, 6, 0);
}

TEST(MissingBindPoses, ParentedMeshesUseTheirGlobalMatrixUnlessNearIdentity)
{
    struct Case {
        const char* what;
        ZevAffineMatrix global;
        double meshX, meshY; // expected mesh entry translation
        double boneX, boneY; // expected first bone entry translation
    };
    // When a parented mesh is away from the identity, its entry is its global matrix. The first
    // bone lies (0, 2, 0) from the mesh, height 3 less 1. Moving by 10 gives (10, 2, 0); a quarter
    // turn makes it (-2, 0, 0), and the shift of 5 then gives (3, 0, 0).
    ZevAffineMatrix rotated(ZevVector4(5, 0, 0), ZevVector4(0, 0, 90), ZevVector4(1, 1, 1));
    const Case cases[] = {
        // Within the 0.5 tolerance counts as identity: matrices kept.
        {"near identity", Translate(0.4, 0, 0), 0, 1, 0, 3},
        // M x T^-1 x L: the bone's offset from the mesh, carried to where
        // the mesh is (rotated a quarter turn, then moved).
        {"moved and turned", rotated, 5, 0, 3, 0},
        {"moved", Translate(10, 0, 0), 10, 0, 10, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmallScene scene;
        const int parent = scene.AddNode();
        const int mesh = AddSkinnedMesh(scene, parent, c.global);
        ASSERT_NE(ZevCreateMissingBindPoses(scene), nullptr);
        ASSERT_EQ(scene.poses.size(), 1u);
        const Pose& pose = scene.poses[0];
        ASSERT_EQ(pose.entries.size(), 3u);
        EXPECT_EQ(pose.entries[0].node, mesh);
        ExpectTranslation(pose.entries[0].matrix, c.meshX, c.meshY, 0);
        ExpectTranslation(pose.entries[1].matrix, c.boneX, c.boneY, 0);
    }
}

// Two nodes share one geometry, and a bind pose holding either of them is enough to leave both
// alone. A rest pose does not count, so in the last case a new pose is made although the first
// node has an entry.
TEST(MissingBindPoses, CoveredMeshesAreLeftAlone)
{
    struct Case {
        const char* what;
        bool boundFirst;  // the first of two nodes sharing the geometry is bound
        bool boundSecond; // the second is
        bool restPose;    // the binding pose is a rest pose instead
        bool expectPose;
    };
    const Case cases[] = {
        {"first sharer bound", true, false, false, false},
        {"second sharer bound", false, true, false, false},
        {"both bound", true, true, false, false},
        {"only a rest pose", true, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SmallScene scene;
        const int bone = scene.AddNode();
        const int geometry = scene.AddGeometry({{bone, Translate(0, 1, 0), Translate(0, 2, 0)}});
        const int first = scene.AddNode(-1, geometry);
        const int second = scene.AddNode(-1, geometry);
        std::vector<Entry> entries;
        if (c.boundFirst)
            entries.push_back({first, ZevAffineMatrix()});
        if (c.boundSecond)
            entries.push_back({second, ZevAffineMatrix()});
        scene.AddPose("existing", !c.restPose, entries);

        ZevObject* created = ZevCreateMissingBindPoses(scene);
        EXPECT_EQ(created != nullptr, c.expectPose);
        EXPECT_EQ(FindPose(scene, "ZidADEBindPose") != nullptr, c.expectPose);
    }
}

TEST(MissingBindPoses, IdentityLinksWithDifferingTransformsStopTheWalk)
{
    SmallScene scene;
    const int good = AddSkinnedMesh(scene);
    const int bone = scene.AddNode();
    // Both links are identity but the transforms stand at heights 1 and 5, so they do not describe
    // one bind. The walk ends there: entries already made for the first mesh stay in the pose, and
    // the later mesh, a proper one, is not reached.
    const int bad = scene.AddGeometry({
        {bone, Translate(0, 1, 0), ZevAffineMatrix()},
        {bone, Translate(0, 5, 0), ZevAffineMatrix()},
    });
    scene.AddNode(-1, bad);
    const int later = AddSkinnedMesh(scene);

    ZevCreateMissingBindPoses(scene);
    const Pose* pose = FindPose(scene, "ZidADEBindPose");
    ASSERT_NE(pose, nullptr);
    std::vector<int> posed;
    for (const Entry& entry : pose->entries)
        posed.push_back(entry.node);
    // good is node 2, and its bones 0 and 1 follow it.
    EXPECT_EQ(posed, (std::vector<int>{good, 0, 1}));
    for (int node : posed)
        EXPECT_NE(node, later);
}

TEST(MissingBindPoses, EqualTransformsOrRealLinksDoNotStopIt)
{
    SmallScene scene;
    const int bone = scene.AddNode();
    // Identity links but one shared transform: a consistent bind.
    const int geometry = scene.AddGeometry({
        {bone, Translate(0, 1, 0), ZevAffineMatrix()},
        {bone, Translate(0, 1.3, 0), ZevAffineMatrix()},
    });
    const int mesh = scene.AddNode(-1, geometry);
    // Heights 1 and 1.3 are not equal but near enough to count as the same, unlike the 1 and 5 in
    // the test before.
    ASSERT_NE(ZevCreateMissingBindPoses(scene), nullptr);
    ASSERT_EQ(scene.poses.size(), 1u);
    EXPECT_EQ(scene.poses[0].entries.front().node, mesh);
}

TEST(MissingBindPoses, MeshNodeIsLeftOutWhenTheFirstClusterHasNoLink)
{
    SmallScene scene;
    const int bone = scene.AddNode();
    // The mesh node's entry depends on the first cluster having a link. Without one that entry is
    // missing, yet the second cluster still gives its bone an entry, at height 4.
    const int geometry = scene.AddGeometry({
        {-1, Translate(0, 1, 0), Translate(0, 3, 0)},
        {bone, Translate(0, 1, 0), Translate(0, 4, 0)},
    });
    scene.AddNode(-1, geometry);
    ASSERT_NE(ZevCreateMissingBindPoses(scene), nullptr);
    ASSERT_EQ(scene.poses[0].entries.size(), 1u);
    EXPECT_EQ(scene.poses[0].entries[0].node, bone);
    ExpectTranslation(scene.poses[0].entries[0].matrix, 0, 4, 0);
}

TEST(MissingBindPoses, UnskinnedGeometryNeedsNoPose)
{
    SmallScene scene;
    const int bone = scene.AddNode();
    // The geometry does have a cluster with a link, so it is the false given by HasSkin that keeps
    // it out. The pose list must stay empty, so no pose may be made ahead of finding a mesh that
    // needs it.
    const int geometry = scene.AddGeometry({{bone, Translate(0, 1, 0), Translate(0, 3, 0)}}, false);
    scene.AddNode(-1, geometry);
    EXPECT_EQ(ZevCreateMissingBindPoses(scene), nullptr);
    EXPECT_TRUE(scene.poses.empty());
}

TEST(MissingBindPoses, OnePosePerCallForEveryMeshItFinds)
{
    SmallScene scene;
    AddSkinnedMesh(scene);
    AddSkinnedMesh(scene);
    ASSERT_NE(ZevCreateMissingBindPoses(scene), nullptr);
    ASSERT_EQ(scene.poses.size(), 1u);
    // Two meshes give one mesh entry and two bone entries each.
    EXPECT_EQ(scene.poses[0].entries.size(), 6u);

    // Bound now: a second call finds nothing to do.
    EXPECT_EQ(ZevCreateMissingBindPoses(scene), nullptr);
    EXPECT_EQ(scene.poses.size(), 1u);

    // A mesh added later gets a pose of its own.
    const int added = AddSkinnedMesh(scene);
    ASSERT_NE(ZevCreateMissingBindPoses(scene), nullptr);
    // The existing pose is not extended: the later mesh goes into a second pose with the same
    // name, so the name does not identify a pose.
    ASSERT_EQ(scene.poses.size(), 2u);
    EXPECT_EQ(scene.poses[1].name, "ZidADEBindPose");
    EXPECT_EQ(scene.poses[1].entries.front().node, added);
}

TEST(MissingBindPoses, CountsBindPosesButNotRestPoses)
{
    SmallScene scene;
    EXPECT_EQ(ZevGetBindPoseCount(scene), 0);
    scene.AddPose("rest", false, {});
    scene.AddPose("bind", true, {});
    scene.AddPose("rest 2", false, {});
    EXPECT_EQ(ZevGetBindPoseCount(scene), 1);
    AddSkinnedMesh(scene);
    ZevCreateMissingBindPoses(scene);
    // The builder's new pose raises the count from 1 to 2. The two rest poses do not count, while
    // the bind pose without entries does.
    EXPECT_EQ(ZevGetBindPoseCount(scene), 2);
}

TEST(MissingBindPoses, APoseThatCannotBeMadeChangesNothing)
{
    SmallScene scene;
    AddSkinnedMesh(scene);
    scene.refuseNewPoses = true;
    // Null is also the answer when there was nothing to do, so a caller cannot tell the two cases
    // apart from the result.
    EXPECT_EQ(ZevCreateMissingBindPoses(scene), nullptr);
    EXPECT_TRUE(scene.poses.empty());
}

} // namespace
