// Typed queries over a scene's members: the sources of its root property
// of one class (or a class derived from it), in connection order.

#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_nurbs.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_character.h"
#include "scene/model/zev_control_set_plug.h"
#include "scene/model/zev_media_clip.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_pose.h"
#include "scene/model/zev_scene.h"

#include <cstring>

namespace {

// Count, Member and Named all select through this one criterion, so an index is good for Member of
// the same T when it lies from 0 up to, but not including, Count.
template <typename T>
ZevCriteria Of()
{
    return ZevCriteria::ObjectType(T::ClassId);
}

template <typename T>
int Count(const ZevScene& scene)
{
    return scene.GetRootProperty().GetSrcObjectCount(Of<T>());
}

// The index counts only the sources that match T, not all sources of the root: with a node, a
// texture and a node connected in that order, node index 1 is the third source. The static_cast
// checks nothing itself and relies on the criterion to let through only objects of T.
template <typename T>
T* Member(const ZevScene& scene, int index)
{
    return static_cast<T*>(scene.GetRootProperty().GetSrcObject(Of<T>(), index));
}

// A null name is looked up as the empty string, so the search is never handed a null pointer.
template <typename T>
T* Named(const ZevScene& scene, const char* name)
{
    return static_cast<T*>(scene.GetRootProperty().FindSrcObject(Of<T>(), name ? name : "", 0));
}

bool Connect(ZevScene& scene, ZevObject* object) { return scene.GetRootProperty().ConnectSrcObject(object); }

// Ends the membership only; nothing here destroys the object. Indices follow the connections, so
// taking out member 0 of three moves the other two from 1 and 2 down to 0 and 1.
bool Disconnect(ZevScene& scene, ZevObject* object) { return scene.GetRootProperty().DisconnectSrcObject(object); }

template <typename T>
void DestroyMember(ZevScene& scene, int index)
{
    // An index for which Member gives null is passed over without any report to the caller.
    if (T* member = Member<T>(scene, index))
        member->Destroy(false);
}

// A new member lands last: its index is the count minus one.
template <typename T>
int Adopt(ZevScene& scene, T* created)
{
    if (created)
        Connect(scene, created);
    // Counted after the connection, so the new member is included: with two characters already in
    // the scene, a third makes the count 3 and its index 2.
    return Count<T>(scene) - 1;
}

// Replaces whatever the caller's array held. Afterwards entry i is the pointer Member gives for i,
// and a scene without such members leaves the array empty.
template <typename T>
void Fill(const ZevScene& scene, ZevArray<T*>& array)
{
    const int count = Count<T>(scene);
    array.Clear();
    array.Resize(count);
    for (int i = 0; i < count; ++i)
        array[i] = Member<T>(scene, i);
}

} // namespace

int ZevScene::GetGenericNodeCount() const { return Count<ZevGenericNode>(*this); }
ZevGenericNode* ZevScene::GetGenericNode(int index) const { return Member<ZevGenericNode>(*this, index); }
ZevGenericNode* ZevScene::GetGenericNode(const char* name) const { return Named<ZevGenericNode>(*this, name); }
bool ZevScene::AddGenericNode(ZevGenericNode* node) { return Connect(*this, node); }
bool ZevScene::RemoveGenericNode(ZevGenericNode* node) { return Disconnect(*this, node); }

int ZevScene::GetCharacterCount() const { return Count<ZevCharacter>(*this); }
ZevCharacter* ZevScene::GetCharacter(int index) const { return Member<ZevCharacter>(*this, index); }
int ZevScene::CreateCharacter(const char* name)
{
    // Created through the manager interface, not the scene; Adopt then connects the character to
    // this scene's root.
    return Adopt(*this, ZevCharacter::Create(GetManagerInterface(), name));
}
void ZevScene::DestroyCharacter(int index) { DestroyMember<ZevCharacter>(*this, index); }

int ZevScene::GetControlSetPlugCount() const { return Count<ZevControlSetPlug>(*this); }
ZevControlSetPlug* ZevScene::GetControlSetPlug(int index) const { return Member<ZevControlSetPlug>(*this, index); }
int ZevScene::CreateControlSetPlug(const char* name)
{
    return Adopt(*this, ZevControlSetPlug::Create(GetManagerInterface(), name));
}
void ZevScene::DestroyControlSetPlug(int index) { DestroyMember<ZevControlSetPlug>(*this, index); }

int ZevScene::GetCharacterPoseCount() const { return Count<ZevCharacterPose>(*this); }
ZevCharacterPose* ZevScene::GetCharacterPose(int index) const { return Member<ZevCharacterPose>(*this, index); }
// Unlike characters and control set plugs, a character pose is created with the scene itself as
// its first argument.
int ZevScene::CreateCharacterPose(const char* name) { return Adopt(*this, ZevCharacterPose::Create(this, name)); }
void ZevScene::DestroyCharacterPose(int index) { DestroyMember<ZevCharacterPose>(*this, index); }

int ZevScene::GetPoseCount() const { return Count<ZevPose>(*this); }
ZevPose* ZevScene::GetPose(int index) const { return Member<ZevPose>(*this, index); }
bool ZevScene::AddPose(ZevPose* pose) { return Connect(*this, pose); }
bool ZevScene::RemovePose(ZevPose* pose) { return Disconnect(*this, pose); }
bool ZevScene::RemovePose(int index)
{
    // Disconnecting goes by pointer, so the index is resolved first. An index that yields no pose
    // gives false, and the pose that leaves the scene is not destroyed, in contrast to
    // DestroyCharacterPose.
    ZevPose* pose = GetPose(index);
    return pose ? Disconnect(*this, pose) : false;
}
void ZevScene::FillPoseArray(ZevArray<ZevPose*>& poses) const { Fill(*this, poses); }

int ZevScene::GetMaterialCount() const { return Count<ZevSurfaceMaterial>(*this); }
ZevSurfaceMaterial* ZevScene::GetMaterial(int index) const { return Member<ZevSurfaceMaterial>(*this, index); }
ZevSurfaceMaterial* ZevScene::GetMaterial(const char* name) const { return Named<ZevSurfaceMaterial>(*this, name); }
bool ZevScene::AddMaterial(ZevSurfaceMaterial* material) { return Connect(*this, material); }
bool ZevScene::RemoveMaterial(ZevSurfaceMaterial* material) { return Disconnect(*this, material); }
void ZevScene::FillMaterialArray(ZevArray<ZevSurfaceMaterial*>& materials) const { Fill(*this, materials); }

int ZevScene::GetTextureCount() const { return Count<ZevTexture>(*this); }
ZevTexture* ZevScene::GetTexture(int index) const { return Member<ZevTexture>(*this, index); }
ZevTexture* ZevScene::GetTexture(const char* name) const { return Named<ZevTexture>(*this, name); }
bool ZevScene::AddTexture(ZevTexture* texture) { return Connect(*this, texture); }
bool ZevScene::RemoveTexture(ZevTexture* texture) { return Disconnect(*this, texture); }
void ZevScene::FillTextureArray(ZevArray<ZevTexture*>& textures) const { Fill(*this, textures); }

int ZevScene::GetNodeCount() const { return Count<ZevNode>(*this); }
ZevNode* ZevScene::GetNode(int index) const { return Member<ZevNode>(*this, index); }
bool ZevScene::AddNode(ZevNode* node) { return Connect(*this, node); }
bool ZevScene::RemoveNode(ZevNode* node) { return Disconnect(*this, node); }

// Compares exact, case-sensitive names in connection order, so of several nodes with the same name
// the first connected is returned. Only sources of the scene's root are looked at.
ZevNode* ZevScene::FindNodeByName(const char* name) const
{
    // strcmp must not be given a null pointer, so a null name is compared as the empty string.
    const char* wanted = name ? name : "";
    const int count = GetNodeCount();
    for (int i = 0; i < count; ++i) {
        ZevNode* node = GetNode(i);
        if (std::strcmp(node->GetName(), wanted) == 0)
            return node;
    }
    return nullptr;
}

// The material and texture passes run from 0 to this count and hand each index to GetGeometry, so
// the two must keep selecting by the same class.
int ZevScene::GetGeometryCount() const { return Count<ZevGeometry>(*this); }
ZevGeometry* ZevScene::GetGeometry(int index) const { return Member<ZevGeometry>(*this, index); }
bool ZevScene::AddGeometry(ZevGeometry* geometry) { return Connect(*this, geometry); }
bool ZevScene::RemoveGeometry(ZevGeometry* geometry) { return Disconnect(*this, geometry); }

int ZevScene::GetVideoCount() const { return Count<ZevVideo>(*this); }
ZevVideo* ZevScene::GetVideo(int index) const { return Member<ZevVideo>(*this, index); }
bool ZevScene::AddVideo(ZevVideo* video) { return Connect(*this, video); }
bool ZevScene::RemoveVideo(ZevVideo* video) { return Disconnect(*this, video); }

// Adds up, over the scene's NURBS surfaces, the nodes connected as sources to each surface's own
// root: surfaces with 2, 0 and 3 such nodes give 5. A node connected to two surfaces is counted
// twice.
int ZevScene::GetCurveOnSurfaceCount() const
{
    int total = 0;
    const int count = Count<ZevNurbsSurface>(*this);
    for (int i = 0; i < count; ++i)
        total += Member<ZevNurbsSurface>(*this, i)->GetRootProperty().GetSrcObjectCount(Of<ZevNode>());
    return total;
}
