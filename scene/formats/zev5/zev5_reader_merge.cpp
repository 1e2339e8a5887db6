// Equal file textures and equal materials of a ZEV 5 scene collapse into
// the first of each kind; layer elements that held a removed one hold the
// kept one afterwards. Candidates are grouped by a hash of what equality
// compares, so a scene of many distinct objects merges in near-linear time.

#include "scene/formats/zev5/zev5_reader_content.h"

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

// The merged-away objects, last scene position first: the scene's lists
// then shift only the few entries behind each one as it leaves.
template <typename T>
std::vector<T*> Zev5MergeRemovalOrder(const std::vector<T*>& objects, const Zev5MergeMap& removed)
{
    std::vector<T*> order;
    for (auto object = objects.rbegin(); object != objects.rend(); ++object)
        if (removed.count(*object))
            order.push_back(*object);
    return order;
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
    std::vector<ZevFileTexture*> textures;
    const int textureCount = scene.GetTextureCount();
    for (int i = 0; i < textureCount; ++i) {
        ZevTexture* texture = scene.GetTexture(i);
        if (texture->GetClassId().Is(ZevFileTexture::ClassId))
            textures.push_back(static_cast<ZevFileTexture*>(texture));
    }
    const Zev5MergeMap removed = Zev5MergeFindDuplicates(
        textures, Zev5MergeTextureHash, [](const ZevFileTexture& a, const ZevFileTexture& b) {
            return a == b && std::strcmp(a.GetRelativeFileName(), b.GetRelativeFileName()) == 0;
        });
    if (removed.empty())
        return;
    // The counts scan the scene's members: taken once.
    const int geometryCount = scene.GetGeometryCount();
    for (int g = 0; g < geometryCount; ++g) {
        ZevGeometry* geometry = scene.GetGeometry(g);
        for (int l = 0; l < geometry->GetLayerCount(); ++l)
            if (ZevLayerElementTexture* element = geometry->GetLayer(l)->GetTextures(ZevLayerElement::TextureDiffuse))
                Zev5MergeRepoint(element->GetDirectArray(), removed);
    }
    ForgetMergedObjects(removed);
    for (ZevFileTexture* texture : Zev5MergeRemovalOrder(textures, removed)) {
        scene.RemoveTexture(texture);
        texture->Destroy();
    }
}

void Zev5ContentReader::MergeDuplicateMaterials(ZevScene& scene)
{
    std::vector<ZevSurfaceMaterial*> materials;
    const int materialCount = scene.GetMaterialCount();
    for (int i = 0; i < materialCount; ++i)
        materials.push_back(scene.GetMaterial(i));
    const Zev5MergeMap removed =
        Zev5MergeFindDuplicates(materials, Zev5MergeMaterialHash, [](const ZevSurfaceMaterial& a, const ZevSurfaceMaterial& b) {
            return a.PropertiesEqual(b);
        });
    if (removed.empty())
        return;
    // The counts scan the scene's members: taken once.
    const int geometryCount = scene.GetGeometryCount();
    for (int g = 0; g < geometryCount; ++g) {
        ZevGeometry* geometry = scene.GetGeometry(g);
        for (int l = 0; l < geometry->GetLayerCount(); ++l)
            if (ZevLayerElementMaterial* element = geometry->GetLayer(l)->GetMaterials())
                Zev5MergeRepoint(element->GetDirectArray(), removed);
    }
    ForgetMergedObjects(removed);
    for (ZevSurfaceMaterial* material : Zev5MergeRemovalOrder(materials, removed)) {
        scene.RemoveMaterial(material);
        material->Destroy();
    }
}
