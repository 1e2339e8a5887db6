// The scene build of the 3DS reader: scene-wide values, node attributes
// from the object records, one node per keyframer node, the hierarchy by
// parent names, the animation stack and the take.

#include "scene/formats/3ds/plugins/tds_file_reader.h"

#include "scene/animation/zev_anim_layer.h"
#include "scene/animation/zev_anim_stack.h"
#include "scene/core/zev_connection_criteria.h"
#include "scene/core/zev_manager.h"
#include "scene/core/zev_property_types.h"
#include "scene/core/zev_time.h"
#include "scene/formats/3ds/plugins/tds_reader_names.h"
#include "scene/formats/3ds/tds_camera_records.h"
#include "scene/formats/3ds/tds_light_records.h"
#include "scene/formats/3ds/tds_motion_records.h"
#include "scene/formats/3ds/tds_records.h"
#include "scene/formats/3ds/tds_scene_settings.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_light.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_global_camera_settings.h"
#include "scene/model/zev_global_settings.h"
#include "scene/model/zev_marker.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_take_info.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr char kThreeDsTakeName[] = "Take 001";

// Node names hold at most 29 characters.
ZevString ThreeDsNodeName(const char* name, const char* instance)
{
    // Room for 29 characters and the terminator; snprintf cuts what does not fit. A name of 28
    // characters keeps the dot but loses its instance.
    char buffer[30];
    // An empty instance counts as none, so no stray dot is added: "Box" with "01" gives "Box.01",
    // with "" just "Box".
    if (instance && *instance)
        std::snprintf(buffer, sizeof(buffer), "%s.%s", name, instance);
    else
        std::snprintf(buffer, sizeof(buffer), "%s", name);
    return ZevString(buffer);
}

ZevString ThreeDsTargetName(const char* name)
{
    char buffer[30];
    // The suffix takes 7 of the 29 characters, so it stays whole for names of up to 22; a longer
    // name cuts into it.
    std::snprintf(buffer, sizeof(buffer), "%s.Target", name);
    return ZevString(buffer);
}

// The criteria let through nodes alone, which is what makes the cast valid. Each call searches the
// scene; for linking many nodes, ThreeDsSceneNodeNames below keeps an index instead.
ZevNode* ThreeDsSceneNode(ZevScene* scene, const char* name)
{
    return static_cast<ZevNode*>(
        scene->GetRootProperty().FindSrcObject(ZevCriteria::ObjectType(ZevNode::ClassId), name));
}

// A kind of light or camera node: its chunk id, what its object is, what a
// node without one is read as, and whether its records came from the
// keyframer (only then is a mismatch said).
struct ThreeDsNodeKind {
    uint32_t tag;
    const char* object;
    const char* fate;
    bool fromKeyframer;
};

// One node per record, named after it, with a target node when targets are
// given; each takes the attribute (and its target the marker) of the first
// object of its name when reading objects of the kind is on (usable), or,
// for records made one per object, of its own object. Says the nodes whose
// object the 3D editor lacks and the objects no node took. Per node, the
// object it took (-1: none).
template <typename NodeRecord, typename ObjectRecord, typename Attribute>
std::vector<int> ThreeDsMeetNodes(ZevScene* scene, const ZevArray<NodeRecord*>& records, ZevArray<ZevNode*>& nodes,
                                  ZevArray<ZevNode*>* targets, const ZevArray<ObjectRecord*>& objects,
                                  const ZevArray<Attribute*>& attributes, const ZevArray<ZevMarker*>* markers,
                                  bool usable, const ThreeDsNodeKind& kind)
{
    // The bound matters when records are made one per object: the node's own index is then tried
    // as an object index.
    auto usableObject = [&](int o) { return usable && o < objects.GetCount() && attributes[o]; };
    // Left empty for records made one per object, since those are paired by index and never looked
    // up by name.
    const auto objectOfName =
        kind.fromKeyframer ? ThreeDsFirstOfName(objects, usableObject) : std::unordered_map<std::string, int>();
    std::vector<bool> taken(size_t(objects.GetCount()), false);
    std::vector<int> objectOfNode(size_t(records.GetCount()), -1);
    for (int i = 0; i < records.GetCount(); ++i) {
        const NodeRecord* record = records[i];
        if (!record)
            continue;
        // The node's name may be cut to 29 characters; the lookup below uses the record's full
        // name, so long names still meet their objects.
        const ZevString name = ThreeDsNodeName(record->name, nullptr);
        ZevNode* node = ZevNode::Create(scene, name.Buffer());
        ZevNode* target = targets ? ZevNode::Create(scene, ThreeDsTargetName(record->name).Buffer()) : nullptr;
        nodes[i] = node;
        if (targets)
            (*targets)[i] = target;
        // Whatever was created stays in the arrays, but without both halves of the pair no
        // attribute is given and the object is not marked as taken.
        if (!node || (targets && !target))
            continue;
        int object = -1;
        if (!kind.fromKeyframer) {
            // Made for object i: two objects of one name each keep their own.
            object = usableObject(i) ? i : -1;
        } else if (const auto found = objectOfName.find(record->name); found != objectOfName.end()) {
            object = found->second;
        } else {
            ThreeDsSayNodeWithoutObject(kind.tag, name, record->name, kind.object, kind.fate);
        }
        // A node without an object stays in the scene bare, so that it can still be linked,
        // animated and named as a parent.
        if (object < 0)
            continue;
        // Nodes of the same name find the same object, so they share one attribute rather than
        // each getting a copy.
        node->SetNodeAttribute(attributes[object]);
        if (target && markers)
            target->SetNodeAttribute((*markers)[object]);
        objectOfNode[size_t(i)] = object;
        taken[size_t(object)] = true;
    }
    if (kind.fromKeyframer)
        ThreeDsSayObjectsNoNodeTook(objects, taken, records, kind.object);
    return objectOfNode;
}

} // namespace

// Right for the current build only once BuildScene has reset mReferenceNodeObject and made the new
// one; the linking steps that use it come after that.
ZevNode* ThreeDsFileReader::TopNode() const
{
    return mReferenceNodeObject ? mReferenceNodeObject : mScene->GetRootNode();
}

// The order of the steps matters: attributes exist before the nodes that take them, all nodes
// before any is linked by its parent's name, and the stack and layer before the tracks are read. A
// step that fails ends the build and leaves what was already made in the scene.
bool ThreeDsFileReader::BuildScene(ZevScene* scene)
{
    // Set before anything else, as CreateNodes, TopNode and AttachToNamedParent work on mScene
    // instead of taking a scene.
    mScene = scene;
    // Without an ambient light in the file the scene gets opaque black, which replaces whatever
    // the settings held.
    const ZevColor ambient = mAmbientLight ? ZevColor(mAmbientColor[0], mAmbientColor[1], mAmbientColor[2], 1.0)
                                           : ZevColor(0.0, 0.0, 0.0, 1.0);
    if (ZevGlobalSettings* settings = scene->GetGlobalSettings())
        settings->SetAmbientColor(ambient);

    const ZevDouble3 background = mBackground;
    ZevGlobalCameraSettings& cameras = scene->GlobalCameraSettings();
    ZevCamera* const producers[] = {cameras.GetCameraProducerBack(),   cameras.GetCameraProducerBottom(),
                                    cameras.GetCameraProducerFront(),  cameras.GetCameraProducerLeft(),
                                    cameras.GetCameraProducerPerspective(), cameras.GetCameraProducerRight(),
                                    cameras.GetCameraProducerTop()};
    for (ZevCamera* producer : producers) {
        if (producer)
            producer->BackgroundColor.Set(background);
    }

    if (mMaterial && !ImportMaterials())
        return false;
    if (!CreateNodeAttributes())
        return false;
    if (!CreateNodes())
        return false;

    mReferenceNodeObject = nullptr;
    // With a reference node the scale factor sits on that node, and CreateNodes and PlaceMeshNode
    // therefore use a scale of 1. Scaling there as well would apply the factor twice: with a
    // factor of 2, a pivot at 10 would end up at 40 and not 20.
    if (mReferenceNode) {
        mReferenceNodeObject = ZevNode::Create(scene, "Zev_Root");
        if (mReferenceNodeObject) {
            scene->GetRootNode()->AddChild(mReferenceNodeObject);
            mReferenceNodeObject->LclScaling.Set(ZevDouble3(mScaleFactor, mScaleFactor, mScaleFactor));
        }
    }
    // Object nodes go first, then lights and cameras. Parents are found by name among all the
    // scene's nodes, so the order settles the order of children, not which parents can be found.
    if (!LinkObjectNodes(scene))
        return false;
    LinkOmniLightNodes(scene);
    LinkSpotLightNodes(scene);
    LinkCameraNodes(scene);

    // Cleared so that nothing of an earlier build is taken for this one's when animation is off.
    mAnimStack = nullptr;
    mAnimLayer = nullptr;
    mTrackCurveNodes.Clear();
    if (mAnimation) {
        mAnimStack = ZevAnimStack::Create(scene, kThreeDsTakeName);
        if (mAnimStack)
            mAnimLayer = ZevAnimLayer::Create(scene, "Base Layer");
        // A missing stack leaves the layer null too, so either failure lands in the else branch:
        // animation is turned off and the read goes on.
        if (mAnimLayer)
            mAnimStack->ConnectMember(mAnimLayer);
        else
            mAnimation = false;
    }

    // Evaluated left to right, stopping at the first that fails. These run with animation off as
    // well.
    if (!AnimateObjectNodes() || !AnimateOmniLightNodes() || !AnimateSpotLightNodes() || !AnimateCameraNodes())
        return false;

    if (mAnimStack) {
        // Starts inside out, with the start at plus infinity and the stop at minus infinity, so
        // that the first key time met becomes both ends. If nothing widens it, the test below
        // still sees the infinities.
        ZevTimeSpan span{ZevTime(ZevTime::kInfinite), ZevTime(ZevTime::kMinusInfinite)};
        // The tracks' own curve nodes answer as the walk over every
        // property of the scene would.
        if (!WidenByTrackCurves(scene, span))
            scene->GetRootNode()->GetAnimationInterval(span, mAnimStack, 0);
        // No animation was found, so the take gets a fixed finite span instead of an infinite one.
        // Start and stop differ in the fourth argument alone, 0 against 150.
        if (span.GetStop().Get() == ZevTime::kMinusInfinite || span.GetStart().Get() == ZevTime::kInfinite) {
            ZevTime start;
            ZevTime stop;
            start.SetTime(0, 0, 0, 0, 0, 6);
            stop.SetTime(0, 0, 0, 150, 0, 6);
            span.Set(start, stop);
        }
        ZevTakeInfo take;
        // The name is read back from the stack, so the take, the active stack's name and the stack
        // itself agree. Both time spans of the take are the same.
        take.mName = mAnimStack->GetName();
        scene->ActiveAnimStackName.Set(take.mName);
        take.mLocalTimeSpan = span;
        take.mReferenceTimeSpan = span;
        scene->SetTakeInfo(take);
    }
    return true;
}

// Fills the attribute arrays side by side with the record arrays: entry i belongs to record i,
// which CreateNodes relies on when it matches by index. The attributes belong to no node yet.
// Whether lights and cameras are wanted is not asked here; CreateNodes decides that through mLight
// and mCamera.
bool ThreeDsFileReader::CreateNodeAttributes()
{
    for (int i = 0; i < mMeshRecords.GetCount(); ++i) {
        mMeshes[i] = ZevMesh::Create(mManager, "");
        // A record without faces keeps an empty mesh.
        if (mMeshes[i] && mMeshRecords[i] && mMeshRecords[i]->faceCount > 0) {
            // Holds the index while BuildMesh runs and goes back to -1 afterwards, so that no mesh
            // seems to be in the making outside that call.
            mMeshBeingBuilt = i;
            BuildMesh(mMeshRecords[i], mMeshes[i]);
            mMeshBeingBuilt = -1;
        }
        // Only the record's name and matrix are asked for from here on.
        if (mMeshRecords[i])
            ThreeDsFreeMeshArrays(mMeshRecords[i], 0x7F);
    }
    for (int i = 0; i < mOmniLightRecords.GetCount(); ++i) {
        mOmniLights[i] = ZevLight::Create(mManager, "");
        if (mOmniLights[i])
            SetPointLightType(mOmniLights[i]);
    }
    for (int i = 0; i < mSpotLightRecords.GetCount(); ++i) {
        mSpotLights[i] = ZevLight::Create(mManager, "");
        // The marker becomes the attribute of the light's target node, just as the camera markers
        // do below.
        mSpotLightTargets[i] = ZevMarker::Create(mManager, "");
        if (mSpotLights[i])
            SetSpotLightType(mSpotLightRecords[i], mSpotLights[i]);
    }
    for (int i = 0; i < mCameraRecords.GetCount(); ++i) {
        mCameras[i] = ZevCamera::Create(mManager, "");
        mCameraTargets[i] = ZevMarker::Create(mManager, "");
        if (mCameras[i])
            SetupCamera(mCameraRecords[i], mCameras[i]);
    }
    return true;
}

bool ThreeDsFileReader::SetPointLightType(ZevLight* light)
{
    light->LightType.Set(0);
    return true;
}

bool ThreeDsFileReader::SetSpotLightType(ThreeDsLight* record, ZevLight* light)
{
    light->LightType.Set(2);
    // A bitmap name is taken over only when the record has a spot part and its projector is
    // switched on; a name alone is not enough.
    if (record && record->spot && record->spot->projector && record->spot->projectorBitmap)
        light->FileName.Set(ZevString(record->spot->projectorBitmap));
    return true;
}

bool ThreeDsFileReader::SetupCamera(ThreeDsCamera* record, ZevCamera* camera)
{
    // A camera without a record keeps its default settings, and this does not count as a failure.
    if (!record || !camera)
        return true;
    camera->SetNearPlane(record->nearRange * mScaleFactor);
    // The far range gets a further factor of ten, the near range does not: with a scale factor of
    // 2, ranges of 5 and 100 give planes at 10 and 2000.
    camera->SetFarPlane(record->farRange * mScaleFactor * 10.0);
    // Focal length and field of view are inversely related: 48 gives 50, and 24 gives 100. A field
    // of view of zero would divide by zero, so the camera then keeps the focal length it has.
    if (record->fieldOfView != 0.0f)
        camera->FocalLength.Set(2400.0 / record->fieldOfView);
    camera->SetApertureMode(1);
    camera->BackgroundColor.Set(mBackground);
    return true;
}

// The node must already hold the mesh: the search for a node to share materials with goes through
// the mesh's own list of nodes.
void ThreeDsFileReader::ConnectMeshMaterials(int meshIndex, ZevNode* node, ZevMesh* mesh)
{
    // The table may be shorter than the list of meshes or hold null for a mesh; both mean that it
    // names no materials.
    if (meshIndex < mMeshMaterials.GetCount() && mMeshMaterials[meshIndex]) {
        for (ZevSurfaceMaterial* material : *mMeshMaterials[meshIndex])
            node->AddMaterial(material);
    }
    // A mesh that names no material still shows one: the node's own
    // "<node>Mat", shared by every node of the same mesh.
    if (node->GetMaterialCount() == 0) {
        // If this node is the mesh's first, it gets a new material, "BoxMat" for a node "Box". A
        // later node finds the first one and takes over all its materials.
        ZevNode* first = mesh->GetNode(0);
        if (first && first != node && first->GetMaterialCount() > 0) {
            for (int m = 0; m < first->GetMaterialCount(); ++m)
                node->AddMaterial(first->GetMaterial(m));
        } else if (ZevSurfacePhong* material =
                       ZevSurfacePhong::Create(mManager, (ZevString(node->GetName()) + "Mat").Buffer())) {
            node->AddMaterial(material);
        }
    }
    if (mesh->GetTextureCount(0, ZevLayerElement::TextureDiffuse) > 0)
        node->SetShadingMode(4);
}

// Gives mesh meshIndex with the pivot, already in the scene's axes and scale, subtracted from its
// points. Nodes with equal pivots get the same mesh. The points are changed in place, so nodes
// should take meshes from here and not straight from mMeshes. Null for an index out of range or a
// failed copy.
ZevMesh* ThreeDsFileReader::MeshForPivot(int meshIndex, const double pivot[3])
{
    ZevMesh* original = nullptr;
    const double* originalPivot = nullptr;
    if (meshIndex < 0 || meshIndex >= mMeshes.GetCount())
        return nullptr;
    if (mPivotCopiesOfMesh.size() < size_t(mMeshes.GetCount()))
        mPivotCopiesOfMesh.resize(size_t(mMeshes.GetCount()));
    // Pivots are compared exactly, so two that differ by the last bit get separate meshes. Entries
    // are in the order they were made, so the first one seen is the mesh itself and not a copy.
    for (int at : mPivotCopiesOfMesh[size_t(meshIndex)]) {
        const ThreeDsPivotCopy& copy = mPivotCopies[at];
        if (copy.pivot[0] == pivot[0] && copy.pivot[1] == pivot[1] && copy.pivot[2] == pivot[2])
            return copy.mesh;
        if (!original) {
            original = copy.mesh;
            // Points into mPivotCopies, so it has to be read before the Add further down, which
            // may move the entries.
            originalPivot = copy.pivot;
        }
    }
    // The first node takes the mesh itself; a node with another pivot takes
    // a copy, so each node's pivot is subtracted from its own mesh once.
    ZevMesh* mesh = mMeshes[meshIndex];
    // A copy starts from points that already lack the first pivot, so that is added back. With a
    // first pivot of 1 and a new one of 4 along an axis, the copy moves by -4 + 1 = -3, which
    // makes -4 in all from the unshifted points.
    double shift[3] = {-pivot[0], -pivot[1], -pivot[2]};
    if (original) {
        ZevObject* clone = original->Clone(0, nullptr);
        // Something other than a mesh is destroyed before giving up. CreateNodes then makes the
        // node without a mesh.
        if (!clone || !clone->GetClassId().Is(ZevMesh::ClassId)) {
            if (clone)
                clone->Destroy();
            return nullptr;
        }
        mesh = static_cast<ZevMesh*>(clone);
        for (int k = 0; k < 3; ++k)
            shift[k] += originalPivot[k];
    }
    ZevVector4* points = mesh->GetControlPoints();
    for (int p = 0; points && p < mesh->GetControlPointsCount(); ++p) {
        for (int k = 0; k < 3; ++k)
            points[p][k] += shift[k];
    }
    ThreeDsPivotCopy entry{meshIndex, {pivot[0], pivot[1], pivot[2]}, mesh};
    const int at = mPivotCopies.Add(entry);
    // Without an entry the mesh is still good for this node, but later calls cannot find it again.
    if (at >= 0)
        mPivotCopiesOfMesh[size_t(meshIndex)].push_back(at);
    return mesh;
}

bool ThreeDsFileReader::CreateNodes()
{
    // Keyframer nodes meet their meshes by name, the first mesh of each
    // name; a record made for mesh i holds mesh i.
    auto usableMesh = [this](int m) { return mMesh && m < mMeshes.GetCount() && mMeshes[m]; };
    const auto meshOfName = mObjectNodesFromKeyframer ? ThreeDsFirstOfName(mMeshRecords, usableMesh)
                                                      : std::unordered_map<std::string, int>();
    std::vector<bool> meshTaken(size_t(mMeshRecords.GetCount()), false);
    for (int i = 0; i < mObjectNodeRecords.GetCount(); ++i) {
        // Cleared first, since a null here after the matching is what calls for the plain node at
        // the end of the loop.
        mObjectNodes[i] = nullptr;
        ThreeDsObjectMotion* record = mObjectNodeRecords[i];
        if (!record)
            continue;
        // The instance goes into the node's name but not into the match: "Box" with instance "01"
        // becomes node "Box.01" and still takes mesh "Box".
        const ZevString name = ThreeDsNodeName(record->name, record->instance);
        int match = -1;
        if (!mObjectNodesFromKeyframer) {
            match = usableMesh(i) ? i : -1;
        } else if (const auto found = meshOfName.find(record->name); found != meshOfName.end()) {
            match = found->second;
        }
        if (match >= 0) {
            // Marked before the node is made, so a failure below does not bring the mesh back as a
            // kept one.
            meshTaken[size_t(match)] = true;
            const double scale = mReferenceNode ? 1.0 : mScaleFactor;
            // From the file's Z-up axes to the scene's Y-up ones, (x, y, z) becoming (x, z, -y): a
            // pivot of (1, 2, 3) at scale 2 is (2, 6, -4).
            const double pivot[3] = {record->pivot.x * scale, record->pivot.z * scale, -record->pivot.y * scale};
            ZevMesh* mesh = MeshForPivot(match, pivot);
            ZevNode* node = mesh ? ZevNode::Create(mScene, name.Buffer()) : nullptr;
            if (node) {
                node->SetNodeAttribute(mesh);
                ConnectMeshMaterials(match, node, mesh);
                mObjectNodes[i] = node;
            }
        } else if (mMesh && mObjectNodesFromKeyframer && !ThreeDsIsDummyNode(record->name)) {
            ThreeDsSayNodeWithoutObject(OBJECT_NODE_TAG, name, record->name, "mesh", "the node is read without a mesh");
        }
        // A record whose mesh is missing or failed still gets a node, so that children naming it
        // as their parent find it.
        if (!mObjectNodes[i])
            mObjectNodes[i] = ZevNode::Create(mScene, name.Buffer());
    }
    if (mMesh && mObjectNodesFromKeyframer)
        KeepMeshesNoNodeNames(meshTaken);

    const ThreeDsNodeKind omni{LIGHT_NODE_TAG, "omni light", "the node is read without a light",
                               mOmniLightNodesFromKeyframer};
    // Omni lights have no targets, hence the two nulls.
    mOmniLightOfNode = ThreeDsMeetNodes(mScene, mOmniLightNodeRecords, mOmniLightNodes, nullptr, mOmniLightRecords,
                                        mOmniLights, nullptr, mLight, omni);
    const ThreeDsNodeKind spot{SPOTLIGHT_NODE_TAG, "spotlight", "the node and its target are read without a light",
                               mSpotLightNodesFromKeyframer};
    mSpotLightOfNode = ThreeDsMeetNodes(mScene, mSpotLightNodeRecords, mSpotLightNodes, &mSpotLightTargetNodes,
                                        mSpotLightRecords, mSpotLights, &mSpotLightTargets, mLight, spot);
    const ThreeDsNodeKind camera{CAMERA_NODE_TAG, "camera", "the node and its target are read without a camera",
                                 mCameraNodesFromKeyframer};
    // The object taken per node is not kept for cameras, as it is for both kinds of light.
    ThreeDsMeetNodes(mScene, mCameraNodeRecords, mCameraNodes, &mCameraTargetNodes, mCameraRecords, mCameras,
                     &mCameraTargets, mCamera, camera);
    return true;
}

// Unlike ThreeDsLinkNode, this has no fallback: if the parent is missing or refuses the node, the
// node is left where it was and the answer is false.
bool ThreeDsFileReader::AttachToNamedParent(ZevNode* node, const char* parentName)
{
    ZevNode* parent = parentName ? ThreeDsSceneNode(mScene, parentName) : nullptr;
    return parent && node && parent->AddChild(node);
}

namespace {

// The scene's nodes by name, the first of each name in the scene's order as
// a search from the start finds it. Made at the first lookup, so linking
// many nodes to named parents does not scan the scene once per name.
class ThreeDsSceneNodeNames {
public:
    explicit ThreeDsSceneNodeNames(ZevScene* scene) : mScene(scene) {}

    // The index is a snapshot from the first lookup that has a name. Nodes created or renamed
    // later are not seen, so all nodes must exist before linking starts. Null for a null or
    // unknown name.
    ZevNode* Find(const char* name)
    {
        if (!name)
            return nullptr;
        if (!mBuilt) {
            mBuilt = true;
            const ZevCriteria nodes = ZevCriteria::ObjectType(ZevNode::ClassId);
            const ZevProperty root = mScene->GetRootProperty();
            const int count = root.GetSrcObjectCount(nodes);
            for (int i = 0; i < count; ++i) {
                ZevObject* object = root.GetSrcObject(nodes, i);
                if (object && object->GetName())
                    mNodes.try_emplace(object->GetName(), static_cast<ZevNode*>(object));
            }
        }
        const auto found = mNodes.find(name);
        return found == mNodes.end() ? nullptr : found->second;
    }

private:
    ZevScene* mScene;
    bool mBuilt = false;
    std::unordered_map<std::string, ZevNode*> mNodes;
};

// Adopted by the named parent, else by the top node; true when the named
// parent took it.
bool ThreeDsLinkNode(ThreeDsSceneNodeNames& names, ZevNode* top, ZevNode* node, const char* parentName)
{
    if (!node)
        return false;
    if (parentName && *parentName) {
        ZevNode* parent = names.Find(parentName);
        // A node whose parent name leads back to itself, or whose parent refuses it, goes under
        // the top node instead of being left out of the hierarchy.
        if (parent && parent != node && parent->AddChild(node))
            return true;
    }
    top->AddChild(node);
    // False does not mean failure: the node is linked, but under the top node. ThreeDsLinkTarget
    // needs the difference.
    return false;
}

// A target goes under its own named parent; without one, under the named
// parent that took its light or camera, else under the top node.
void ThreeDsLinkTarget(ThreeDsSceneNodeNames& names, ZevNode* top, ZevNode* node, ZevNode* target, const char* parentName,
                       bool parentAdopted, const char* targetParent)
{
    if (!target)
        return;
    ZevNode* parent = top;
    // A target parent that is named but not found gives null, and so the top node, not the parent
    // of the light or camera. With none named, the target of a camera under "Rig" goes under "Rig"
    // too.
    if (targetParent && *targetParent)
        parent = names.Find(targetParent);
    else if (parentAdopted)
        parent = names.Find(parentName);
    if (!parent || parent == target || !parent->AddChild(target))
        top->AddChild(target);
    // Aiming does not depend on where the target was hung, so it is set in all cases.
    if (node)
        node->SetTarget(target);
}

} // namespace

bool ThreeDsFileReader::LinkObjectNodes(ZevScene* scene)
{
    // Covers light and camera nodes as well, so an object may hang under any of them, and a parent
    // may come later in the records than its child.
    ThreeDsSceneNodeNames names(scene);
    for (int i = 0; i < mObjectNodes.GetCount(); ++i) {
        if (mObjectNodeRecords[i])
            ThreeDsLinkNode(names, TopNode(), mObjectNodes[i], mObjectNodeRecords[i]->parent);
    }
    for (ZevNode* node : mKeptMeshNodes)
        TopNode()->AddChild(node);
    return true;
}

bool ThreeDsFileReader::LinkOmniLightNodes(ZevScene* scene)
{
    ThreeDsSceneNodeNames names(scene);
    for (int i = 0; i < mOmniLightNodes.GetCount(); ++i) {
        if (mOmniLightNodeRecords[i])
            ThreeDsLinkNode(names, TopNode(), mOmniLightNodes[i], mOmniLightNodeRecords[i]->parent);
    }
    return true;
}

namespace {

// Lights and cameras with their targets, linked in record order.
template <typename Record>
void ThreeDsLinkTargetedNodes(ZevScene* scene, ZevNode* top, ZevArray<ZevNode*>& nodes, ZevArray<ZevNode*>& targets,
                              ZevArray<Record*>& records, bool spotLight)
{
    // One index serves the nodes and their targets, so the scene is walked at most once per kind.
    ThreeDsSceneNodeNames names(scene);
    for (int i = 0; i < nodes.GetCount(); ++i) {
        Record* record = records[i];
        if (!record)
            continue;
        const bool adopted = ThreeDsLinkNode(names, top, nodes[i], record->parent);
        ThreeDsLinkTarget(names, top, nodes[i], targets[i], record->parent, adopted, record->targetParent);
        // Spotlights get this extra turn on top of aiming at their target; cameras, linked by the
        // same code, do not.
        if (spotLight && nodes[i])
            nodes[i]->SetPostTargetRotation(ZevVector4(0.0, 0.0, 90.0));
    }
}

} // namespace

bool ThreeDsFileReader::LinkSpotLightNodes(ZevScene* scene)
{
    ThreeDsLinkTargetedNodes(scene, TopNode(), mSpotLightNodes, mSpotLightTargetNodes, mSpotLightNodeRecords, true);
    return true;
}

bool ThreeDsFileReader::LinkCameraNodes(ZevScene* scene)
{
    ThreeDsLinkTargetedNodes(scene, TopNode(), mCameraNodes, mCameraTargetNodes, mCameraNodeRecords, false);
    return true;
}
