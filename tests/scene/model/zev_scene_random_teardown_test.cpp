// Random scenes torn apart step by step: two scenes linked by skins, poses,
// animation and collections, then random destroy, clone, reparent, connect
// and move steps, with evaluation, pose, bounds and cache queries between
// them. Every pointer the scene model hands back must still be alive; the
// sanitizer run turns any that is not into a failure. Seeds are fixed.

#include "scene_test_world.h"

#include "scene/animation/zev_anim_curve_node.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_layer_container.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_skin.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_camera_switcher.h"
#include "scene/model/zev_character_pose.h"
#include "scene/model/zev_collection.h"
#include "scene/model/zev_global_camera_settings.h"
#include "scene/model/zev_pose.h"

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using LE = ZevLayerElement;

// Each round runs in three parts: Populate builds linked scenes, Step changes them once, Query
// reads them back. Live and LiveScenes ask the manager afresh for what exists, so no pointer to a
// scene object is kept in a field or carried from one step to the next. The generator is the only
// state added to the fixture.
class RandomSceneTeardown : public NodeTest {
protected:
    // ---- picking from what lives now

    template <typename T>
    std::vector<T*> Live() const
    {
        // Walks the manager's whole object list and casts only after the class id check, which is
        // what makes the static_cast valid. Objects flagged as system objects are left out, so no
        // step picks one through this list. The result is a snapshot: its pointers hold only until
        // something is destroyed.
        std::vector<T*> found;
        for (int i = 0; i < manager->GetObjectCount(); ++i) {
            ZevObject* object = manager->GetObject(i);
            if (object->GetClassId().Is(T::ClassId) && !object->GetObjectFlags(ZevManager::kSystemObjectFlag))
                found.push_back(static_cast<T*>(object));
        }
        return found;
    }

    std::vector<ZevScene*> LiveScenes() const
    {
        // Goes through the manager's document list instead of its object list and applies no
        // system flag filter. The order is the manager's own, and the nesting step relies on it
        // when it takes entries 0 and 1.
        std::vector<ZevScene*> found;
        for (int i = 0; i < manager->GetDocumentCount(); ++i) {
            ZevObject* document = manager->GetDocumentObject(i);
            if (document->GetClassId().Is(ZevScene::ClassId))
                found.push_back(static_cast<ZevScene*>(document));
        }
        return found;
    }

    template <typename T>
    T* Pick(const std::vector<T*>& from)
    {
        // Gives null for an empty list, and then draws no number, so what is alive also decides
        // how far the random sequence has moved on.
        return from.empty() ? nullptr : from[random() % from.size()];
    }

    // The draw is 0 to 99, so Chance(40) holds for 0 through 39, Chance(0) never does and
    // Chance(100) always does.
    bool Chance(int percent) { return static_cast<int>(random() % 100) < percent; }

    // ---- building

    ZevAnimLayer* LayerOf(ZevScene* scene, int index)
    {
        // Looks only at the scene's first stack. A scene whose stack is gone gives null, so
        // callers have to test the result.
        ZevAnimStack* stack = scene->GetSrcObject<ZevAnimStack>(0);
        return stack ? stack->GetSrcObject<ZevAnimLayer>(index) : nullptr;
    }

    ZevMesh* AddMesh(ZevScene* scene, ZevNode* node)
    {
        ZevMesh* mesh = ZevMesh::Create(scene, "mesh");
        mesh->InitControlPoints(4);
        // The bits of i give the corners: 0 to 3 become (0,0), (1,0), (0,1) and (1,1), each with a
        // random height from 0 to 4.
        for (int i = 0; i < 4; ++i)
            mesh->SetControlPointAt(ZevVector4(i & 1, i >> 1, static_cast<double>(random() % 5), 1.0), i);
        mesh->BeginPolygon();
        // Corner order 0, 1, 3, 2 walks round the edge of the square; 0, 1, 2, 3 would make the
        // outline cross itself.
        for (int i : {0, 1, 3, 2})
            mesh->AddPolygon(i);
        mesh->EndPolygon();
        node->SetNodeAttribute(mesh);
        ZevSurfaceLambert* material = ZevSurfaceLambert::Create(scene, "material");
        node->AddMaterial(material);
        // The layer has to be made before the next line, which dereferences GetLayer(0). The
        // material element gives Query an array of material pointers to read.
        mesh->CreateLayer();
        mesh->GetLayer(0)->CreateLayerElementOfType(LE::Material);
        ZevTexture* texture = ZevTexture::Create(scene, "texture");
        // The texture ends up held from two sides, the mesh layer and the material's Diffuse
        // property, so destroying it has to be noticed by both. Query reads the mesh side back.
        mesh->AddTexture(texture, 0, LE::TextureDiffuse);
        material->Diffuse.ConnectSrcObject(texture);
        return mesh;
    }

    void Populate(ZevScene* scene, int nodeCount)
    {
        // The stack and its layers come first because LayerOf needs them further down. The links
        // come last, so that they can choose among all nodes alive, including the ones made here.
        ZevAnimStack* stack = ZevAnimStack::Create(scene, "take");
        for (const char* name : {"base", "top"})
            stack->ConnectMember(ZevAnimLayer::Create(scene, name));
        // Starting with the root means Pick always has a parent to give. Each node is hung under
        // one made earlier, so the first tree has no cycles.
        std::vector<ZevNode*> nodes{scene->GetRootNode()};
        for (int i = 0; i < nodeCount; ++i) {
            ZevNode* node = ZevNode::Create(scene, ("node" + std::to_string(i)).c_str());
            Pick(nodes)->AddChild(node);
            node->LclTranslation.Set(ZevDouble3(random() % 7, random() % 7, random() % 7));
            nodes.push_back(node);
            // Every third node carries a mesh: 12 nodes give four, at 0, 3, 6 and 9, and 8 nodes
            // give three.
            if (i % 3 == 0)
                AddMesh(scene, node);
        }
        ZevPose* pose = ZevPose::Create(scene, "bind");
        pose->SetIsBindPose(true);
        // Its pose scene is a scene of its own the steps may pick.
        ZevCharacterPose::Create(scene, "character pose");
        ZevCollection* collection = ZevCollection::Create(scene, "collection");
        ZevNode* switcherNode = ZevNode::Create(scene, "switcher");
        ZevCameraSwitcher* switcher = ZevCameraSwitcher::Create(scene, "");
        switcherNode->SetNodeAttribute(switcher);
        // The switcher is now known both to its node and to the camera settings. Query fetches it
        // through the settings, so these must not hand it out once it is destroyed.
        scene->GlobalCameraSettings().SetCameraSwitcher(switcher);
        // Links into whatever other scene lives: skins, poses, animation
        // and collections span the scenes.
        for (int i = 0; i < nodeCount / 2; ++i) {
            // Lists nodes of all scenes, this one included. The nodes just made keep the list from
            // being empty, so the picks below go without a null check.
            std::vector<ZevNode*> anywhere = Live<ZevNode>();
            pose->Add(Pick(anywhere), ZevMatrix(), false, true);
            collection->ConnectMember(Pick(anywhere));
            // i % 2 alternates between the two layers, so both get curve nodes. The animated node
            // may belong to another scene than the layer.
            if (ZevAnimLayer* layer = LayerOf(scene, i % 2)) {
                ZevNode* animated = Pick(anywhere);
                if (ZevAnimCurveNode* curveNode = animated->LclTranslation.GetCurveNode(layer, true))
                    curveNode->SetChannelValue(0, static_cast<double>(random() % 9));
            }
        }
        // The list spans all scenes, so meshes of others are skipped; about half of this scene's
        // own meshes get a skin.
        for (ZevMesh* mesh : Live<ZevMesh>()) {
            if (mesh->GetScene() != scene || !Chance(50))
                continue;
            ZevSkin* skin = ZevSkin::Create(scene, "skin");
            mesh->AddDeformer(skin);
            for (int c = 0; c < 2; ++c) {
                ZevCluster* cluster = ZevCluster::Create(scene, "cluster");
                // The two links are picked independently and from any scene, so both clusters may
                // follow the same node, or a node that dies with another scene.
                cluster->SetLink(Pick(Live<ZevNode>()));
                skin->AddCluster(cluster);
            }
        }
    }

    // ---- steps

    void Step()
    {
        // This snapshot is good only until something is destroyed, so no branch uses it after a
        // destroying call. The refill loop at the end lists the scenes again.
        std::vector<ZevScene*> scenes = LiveScenes();
        const int kind = static_cast<int>(random() % 100);
        if (kind < 20) {
            if (ZevObject* doomed = Pick(Live<ZevObject>()))
                doomed->Destroy(Chance(40));
        } else if (kind < 30) {
            ZevObject* original = Pick(Live<ZevObject>());
            // The clone is not kept; later steps and queries find it through Live. The target may
            // be the scene the original already belongs to.
            if (original && !scenes.empty())
                original->Clone(0, Pick(scenes));
        } else if (kind < 45) {
            std::vector<ZevNode*> nodes = Live<ZevNode>();
            ZevNode* parent = Pick(nodes);
            // Both picks come from the same list, so the child exists whenever the parent does,
            // but it may be the parent itself or one of its ancestors. AddChild is meant to face
            // such requests here.
            if (parent)
                parent->AddChild(Pick(nodes));
        } else if (kind < 55) {
            ZevNode* node = Pick(Live<ZevNode>());
            ZevSurfaceMaterial* material = Pick(Live<ZevSurfaceMaterial>());
            if (node && material)
                node->AddMaterial(material);
            ZevCollection* collection = Pick(Live<ZevCollection>());
            if (collection)
                collection->ConnectMember(Pick(Live<ZevObject>()));
        } else if (kind < 65) {
            // A curve node moves to another layer, or a pose takes a node.
            ZevAnimCurveNode* curveNode = Pick(Live<ZevAnimCurveNode>());
            ZevAnimLayer* layer = Pick(Live<ZevAnimLayer>());
            if (curveNode && layer) {
                // Leaving the old layer first makes this a move and not a second membership. When
                // both picks are the same layer, the curve node is taken out and put back.
                if (ZevAnimLayer* from = curveNode->GetDstObject<ZevAnimLayer>(0))
                    from->DisconnectMember(curveNode);
                layer->ConnectMember(curveNode);
            }
            ZevPose* pose = Pick(Live<ZevPose>());
            ZevNode* node = Pick(Live<ZevNode>());
            // Nothing checks whether the pose already holds the node, so repeated additions are
            // exercised as well.
            if (pose && node)
                pose->Add(node, ZevMatrix(), false, true);
        } else if (kind < 75) {
            ZevObject* mover = Pick(Live<ZevObject>());
            if (mover) {
                if (ZevObject* document = mover->GetDocument())
                    document->GetRootProperty().DisconnectSrcObject(mover);
                // In about 30 of 100 cases the object gets no new scene and stays detached until a
                // later step picks it up.
                if (!scenes.empty() && Chance(70))
                    Pick(scenes)->ConnectMember(mover);
            }
        } else if (kind < 85) {
            ZevCluster* cluster = Pick(Live<ZevCluster>());
            // With no node alive the pick is null, so SetLink is also called to clear a link.
            if (cluster)
                cluster->SetLink(Pick(Live<ZevNode>()));
            ZevMesh* mesh = Pick(Live<ZevMesh>());
            ZevTexture* texture = Pick(Live<ZevTexture>());
            if (mesh && texture)
                mesh->AddTexture(texture, 0, LE::TextureDiffuse);
        } else if (kind < 90) {
            // Nesting lets one teardown take several scenes: destroying the outer one with its
            // content takes the inner one too.
            if (scenes.size() >= 2)
                scenes[0]->ConnectMember(scenes[1]);
            // A character pose's own scene joins a scene.
            ZevCharacterPose* characterPose = Pick(Live<ZevCharacterPose>());
            ZevScene* poseScene = characterPose ? characterPose->GetPoseScene() : nullptr;
            // The target can be the scene that owns the character pose, or even the pose scene
            // itself.
            if (poseScene && !scenes.empty() && Chance(50))
                Pick(scenes)->ConnectMember(poseScene);
            ZevObject* stack = Pick(Live<ZevAnimStack>());
            if (stack && Chance(50)) {
                // Without its document the stack cannot reach the scene through that link while it
                // is being destroyed. A scene that had it as current must still forget it, which
                // Query tests by asking for the current stack's name.
                stack->SetDocument(nullptr);
                stack->Destroy();
            }
        } else if (!scenes.empty()) {
            ZevScene* scene = Pick(scenes);
            // Clear keeps the scene object, the next two cases remove it, and the clone adds
            // another scene, so the number of scenes can move either way.
            switch (random() % 4) {
            case 0:
                scene->Clear();
                break;
            case 1:
                scene->DestroyWithContent();
                break;
            case 2:
                scene->Destroy(true);
                break;
            default:
                scene->Clone(0);
                break;
            }
        }
        // A loop, because one step can remove more than one scene. Pose scenes count too, so a
        // single fresh scene with its character pose can lift the count from 0 to 2.
        while (LiveScenes().size() < 2) {
            ZevScene* fresh = ZevScene::Create(manager, "fresh");
            Populate(fresh, 8);
        }
    }

    // ---- queries: every pointer handed back is used

    void Query(const ZevTime& time)
    {
        // Null is an acceptable answer throughout, since steps may have removed the object asked
        // for. What is not null gets read, and the name checks serve mainly to touch that memory.
        for (ZevScene* scene : LiveScenes()) {
            if (ZevNode* root = scene->GetRootNode()) {
                EXPECT_STREQ(root->GetName(), "RootNode");
            }
            if (ZevAnimStack* stack = scene->GetCurrentAnimationStack()) {
                EXPECT_NE(stack->GetName(), nullptr);
            }
            if (ZevCameraSwitcher* switcher = scene->GlobalCameraSettings().GetCameraSwitcher()) {
                EXPECT_NE(switcher->GetTypeName(), nullptr);
            }
            ZevVector4 min, max, center;
            // The results are not looked at; the call is made for the walk through the scene's
            // content.
            scene->ComputeBoundingBoxMinMaxCenter(min, max, center, false, time);
            for (int p = 0; p < scene->GetPoseCount(); ++p) {
                ZevPose* pose = scene->GetPose(p);
                for (int i = 0; i < pose->GetCount(); ++i) {
                    // The name is asked for even when the entry's node is gone, so it has to
                    // outlive the node.
                    EXPECT_NE(pose->GetNodeName(i).GetCurrentName(), nullptr);
                    if (ZevNode* node = pose->GetNode(i)) {
                        EXPECT_NE(node->GetName(), nullptr);
                    }
                }
            }
        }
        std::vector<ZevNode*> nodes = Live<ZevNode>();
        // Up to six picks, repeats allowed. One list is enough for the loop because nothing in a
        // query destroys objects.
        for (int i = 0; i < 6 && !nodes.empty(); ++i) {
            ZevNode* node = Pick(nodes);
            const ZevAffineMatrix global = node->EvaluateGlobalTransform(time);
            EXPECT_FALSE(std::isnan(global.GetTranslation()[0]));
            if (ZevAnimCurveNode* curveNode = node->LclTranslation.GetCurveNode()) {
                EXPECT_NE(curveNode->GetName(), nullptr);
            }
            node->LclTranslation.IsAnimated();
        }
        for (ZevMesh* mesh : Live<ZevMesh>()) {
            for (int layer = 0; layer < mesh->GetLayerCount(); ++layer) {
                for (int i = 0; i < mesh->GetTextureCount(layer, LE::TextureDiffuse); ++i) {
                    if (ZevTexture* texture = mesh->GetTexture(i, layer, LE::TextureDiffuse)) {
                        EXPECT_NE(texture->GetName(), nullptr);
                    }
                }
                // Null when the layer has no material element, as on a layer that never got one.
                ZevLayerElementMaterial* materials = mesh->GetLayer(layer)->GetMaterials();
                if (!materials)
                    continue;
                ZevLayerElementArrayTemplate<void*>& values = materials->GetDirectArray();
                for (int i = 0; i < values.GetCount(); ++i) {
                    // The array stores plain void pointers, so this cast is right only while it
                    // holds nothing but materials. The slot of a destroyed material must read as
                    // null or be gone.
                    if (auto* material = static_cast<ZevSurfaceMaterial*>(values.GetAt(i))) {
                        EXPECT_NE(material->GetName(), nullptr);
                    }
                }
            }
        }
    }

    // One stream feeds building, steps and queries alike, so an extra draw anywhere changes
    // everything that follows for the same seed.
    std::mt19937 random;
};

} // namespace

TEST_F(RandomSceneTeardown, LinkedScenesSurviveRandomDestroyCloneReparentAndConnect)
{
    for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}) {
        // Puts the seed into failure messages, so a failing round can be run again alone.
        SCOPED_TRACE(seed);
        random.seed(seed);
        // While the first scene is filled the second does not exist yet, so the links between the
        // two start out from the second.
        for (const char* name : {"first", "second"})
            Populate(ZevScene::Create(manager, name), 12);
        for (int step = 0; step < 60; ++step) {
            Step();
            Query(ZevTime(static_cast<int64_t>(random() % 5) * 1000));
        }
        // The rest goes with the manager, which the next round replaces.
        TearDown();
        // Calling the pair by hand gives each seed a new manager. The set-up after the last seed
        // leaves one for the TearDown that the test framework calls itself.
        SetUp();
    }
}
