// Equal file textures and equal materials of a ZEV 5 scene collapse into
// the first of each kind; layer elements that held a removed one hold the
// kept one afterwards. Candidates are grouped by a hash of what equality
// compares, so a scene of many distinct objects merges in near-linear time.

#include "scene/formats/zev5/zev5_reader_content.h"

#include "scene/core/zev_manager.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element_material.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_scene.h"

#include <cstring>
#include <functional>
#include <iterator>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using Zev5MergeMap = std::unordered_map<void*, void*>;

size_t Zev5MergeHashText(size_t seed, const char* text)
{
    return seed * 1000003u ^ std::hash<std::string>()(text ? text : "");
}

size_t Zev5MergeHashDouble(size_t seed, double value)
{
    // Equal values hash alike; 0.0 and -0.0 compare equal.
    return seed * 1000003u ^ std::hash<double>()(value == 0.0 ? 0.0 : value);
}

size_t Zev5MergeHashDouble3(size_t seed, const ZevDouble3& value)
{
    for (int i = 0; i < 3; ++i)
        seed = Zev5MergeHashDouble(seed, value[i]);
    return seed;
}

size_t Zev5MergeTextureHash(const ZevFileTexture& texture)
{
    size_t hash = Zev5MergeHashText(0, texture.GetFileName());
    hash = Zev5MergeHashText(hash, texture.GetRelativeFileName());
    return Zev5MergeHashText(hash, texture.GetMediaName());
}

size_t Zev5MergeMaterialHash(const ZevSurfaceMaterial& material)
{
    size_t hash = Zev5MergeHashText(std::hash<std::string>()(material.GetTypeName()),
                                    material.ShadingModel.Get().Buffer());
    if (material.GetClassId().Is(ZevSurfaceLambert::ClassId)) {
        const auto& lambert = static_cast<const ZevSurfaceLambert&>(material);
        hash = Zev5MergeHashDouble3(hash, lambert.Diffuse.Get());
        hash = Zev5MergeHashDouble3(hash, lambert.Ambient.Get());
        hash = Zev5MergeHashDouble3(hash, lambert.Emissive.Get());
        hash = Zev5MergeHashDouble(hash, lambert.TransparencyFactor.Get());
    }
    if (material.GetClassId().Is(ZevSurfacePhong::ClassId)) {
        const auto& phong = static_cast<const ZevSurfacePhong&>(material);
        hash = Zev5MergeHashDouble3(hash, phong.Specular.Get());
        hash = Zev5MergeHashDouble(hash, phong.Shininess.Get());
    }
    return hash;
}

// For each object in order: the first earlier kept object of its bucket
// that equals it; the removed ones map to their kept ones.
template <typename T, typename Hash, typename Equal>
Zev5MergeMap Zev5MergeFindDuplicates(const std::vector<T*>& objects, Hash hash, Equal equal)
{
    Zev5MergeMap removed;
    std::unordered_map<size_t, std::vector<T*>> kept;
    for (T* object : objects) {
        std::vector<T*>& bucket = kept[hash(*object)];
        T* match = nullptr;
        for (T* candidate : bucket)
            if (equal(*candidate, *object)) {
                match = candidate;
                break;
            }
        if (match)
            removed[object] = match;
        else
            bucket.push_back(object);
    }
    return removed;
}

template <typename Array>
void Zev5MergeRepoint(Array& direct, const Zev5MergeMap& removed)
{
    for (int i = 0; i < direct.GetCount(); ++i) {
        const auto found = removed.find(direct.GetAt(i));
        if (found != removed.end())
            direct.SetAt(i, found->second);
    }
}

// The scene's members of one class, in member order, from one walk over
// the members (a typed index walk costs more per step as the scene grows).
template <typename T>
std::vector<T*> Zev5MergeMembersOf(const ZevScene& scene)
{
    std::vector<T*> members;
    const ZevProperty& root = scene.GetRootProperty();
    const int count = root.GetSrcObjectCount();
    for (int i = 0; i < count; ++i) {
        ZevObject* object = root.GetSrcObject(i);
        if (object && object->GetClassId().Is(T::ClassId))
            members.push_back(static_cast<T*>(object));
    }
    return members;
}

// The merged-away objects destroyed, last scene position first, with the
// manager's list closed up once at the end: each destruction then shifts
// only the few scene entries behind it.
template <typename T>
void Zev5MergeDestroyRemoved(ZevScene& scene, const std::vector<T*>& objects, const Zev5MergeMap& removed)
{
    ZevManager* manager = scene.GetZevManager();
    if (manager)
        manager->BeginBatchRemove();
    for (auto object = objects.rbegin(); object != objects.rend(); ++object)
        if (removed.count(*object))
            (*object)->Destroy();
    if (manager)
        manager->EndBatchRemove();
}

} // namespace

void Zev5ContentReader::ForgetMergedObjects(const std::unordered_map<void*, void*>& removed)
{
    // By value: a name the file wrote in another form must not leave a
    // destroyed object behind for the connections.
    for (auto entry = mObjectMap.begin(); entry != mObjectMap.end();)
        entry = removed.count(entry->second) ? mObjectMap.erase(entry) : std::next(entry);
}

void Zev5ContentReader::MergeDuplicateTextures(ZevScene& scene)
{
    const std::vector<ZevFileTexture*> textures = Zev5MergeMembersOf<ZevFileTexture>(scene);
    const Zev5MergeMap removed = Zev5MergeFindDuplicates(
        textures, Zev5MergeTextureHash, [](const ZevFileTexture& a, const ZevFileTexture& b) {
            return a == b && std::strcmp(a.GetRelativeFileName(), b.GetRelativeFileName()) == 0;
        });
    if (removed.empty())
        return;
    for (ZevGeometry* geometry : Zev5MergeMembersOf<ZevGeometry>(scene)) {
        for (int l = 0; l < geometry->GetLayerCount(); ++l)
            if (ZevLayerElementTexture* element = geometry->GetLayer(l)->GetTextures(ZevLayerElement::TextureDiffuse))
                Zev5MergeRepoint(element->GetDirectArray(), removed);
    }
    ForgetMergedObjects(removed);
    Zev5MergeDestroyRemoved(scene, textures, removed);
}

void Zev5ContentReader::MergeDuplicateMaterials(ZevScene& scene)
{
    const std::vector<ZevSurfaceMaterial*> materials = Zev5MergeMembersOf<ZevSurfaceMaterial>(scene);
    const Zev5MergeMap removed =
        Zev5MergeFindDuplicates(materials, Zev5MergeMaterialHash, [](const ZevSurfaceMaterial& a, const ZevSurfaceMaterial& b) {
            return a.PropertiesEqual(b);
        });
    if (removed.empty())
        return;
    for (ZevGeometry* geometry : Zev5MergeMembersOf<ZevGeometry>(scene)) {
        for (int l = 0; l < geometry->GetLayerCount(); ++l)
            if (ZevLayerElementMaterial* element = geometry->GetLayer(l)->GetMaterials())
                Zev5MergeRepoint(element->GetDirectArray(), removed);
    }
    ForgetMergedObjects(removed);
    Zev5MergeDestroyRemoved(scene, materials, removed);
}
