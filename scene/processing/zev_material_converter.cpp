/*
 * Checks whether a geometry's material and texture elements can be converted, renumbers material
 * indices to match the node, and supplies the comparison and hash for the table of combinations.
 * HasValidLayerElements walks the layers and hands each element to a checker, which reads the
 * indices between an Open and a Close. ZevConverterNumberAsNode replaces the direct array first
 * and the indices second, relying on a lookup built before either changes. The default material is
 * kept between calls, while the channel and blend mode helpers work from their arguments alone.
 */
#include "scene/processing/zev_material_converter.h"

#include "scene/core/zev_manager.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_container.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_polygon_materials.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/zev_material_converter_elements.h"

#include <cstring>
#include <functional>

namespace {

// Only the starting size: the table doubles its buckets when an Add finds twice as many entries as
// buckets, so first at the 61st entry, going from 30 to 60.
constexpr int kMaterialTableBuckets = 30;
constexpr int kHighestBlendMode = 30;

// Index-to-direct, mapped by polygon (over a mesh) or all same.
bool HasConvertibleModes(const ZevLayerElement& element, const ZevMesh* mesh)
{
    // The callers take the polygon count from the mesh without a null test, so by-polygon mapping
    // must be refused here when there is no mesh.
    if (element.GetReferenceMode() != ZevLayerElement::IndexToDirect)
        return false;
    return element.GetMappingMode() == ZevLayerElement::AllSame ||
           (element.GetMappingMode() == ZevLayerElement::ByPolygon && mesh);
}

// Every index names one of the node's materials through the element's own
// array, or is -1.
bool IsValidMaterialElement(ZevLayerElementMaterial& element, const ZevMesh* mesh, ZevNode& node)
{
    if (!HasConvertibleModes(element, mesh))
        return false;
    const int needed = element.GetMappingMode() == ZevLayerElement::ByPolygon ? mesh->GetPolygonCount() : 1;
    const ZevPolygonMaterials materials(&element, node);
    ZevConverterIndexes indices;
    indices.Open(element.GetIndexArray(), false);
    // A material index array that is too short is refused, not padded as texture arrays are.
    // Entries beyond the needed count are checked as well. The loop stops through valid instead of
    // returning, so that Close is still reached.
    bool valid = indices.count >= needed;
    for (int i = 0; valid && i < indices.count; ++i) {
        const int index = indices.At(i);
        valid = index == -1 || materials.OfIndexValue(index) >= 0;
    }
    indices.Close();
    return valid;
}

// Pads a short by-polygon index array with -1 before checking it.
bool IsValidTextureElement(ZevLayerElementTexture& element, const ZevMesh* mesh)
{
    if (!HasConvertibleModes(element, mesh))
        return false;
    ZevLayerElementArrayTemplate<int>& indexArray = element.GetIndexArray();
    if (element.GetMappingMode() == ZevLayerElement::ByPolygon) {
        // Over a mesh of 10 polygons, an array of 7 indices gets three entries of -1, meaning no
        // texture. A longer array is left alone.
        for (int count = indexArray.GetCount(); count >= 0 && count < mesh->GetPolygonCount(); ++count) {
            if (indexArray.Add(-1) < 0)
                return false;
        }
    }
    // Each position of the direct array is looked at once, not once per
    // polygon naming it.
    const int directCount = element.GetDirectArray().GetCount();
    ZevArray<bool> isTexture;
    if (!isTexture.SetCountForOverwrite(directCount > 0 ? directCount : 0))
        return false;
    for (int position = 0; position < directCount; ++position)
        isTexture[position] = ZevConverterTextureAt(element, position) != nullptr;
    ZevConverterIndexes indices;
    indices.Open(indexArray, false);
    bool valid = true;
    for (int i = 0; valid && i < indices.count; ++i) {
        const int index = indices.At(i);
        // The range test must come before the lookup, as isTexture has only directCount entries.
        valid = index == -1 || (index >= 0 && index < directCount && isTexture[index]);
    }
    indices.Close();
    return valid;
}

// The running hash is shifted into each step, so the order of the calls matters: the same texture
// in another channel generally gives another hash.
void HashIn(size_t& hash, size_t value) { hash ^= value + 0x9e3779b97f4a7c15ull + (hash << 6) + (hash >> 2); }

} // namespace

// ---- combinations

ZevMaterialCombination::ZevMaterialCombination()
{
    // blendModes has no initializer in the struct, and both comparison and hash read it whole, so
    // it has to be filled here.
    for (int& mode : blendModes)
        mode = kNoBlendMode;
}

bool ZevMaterialCombination::operator==(const ZevMaterialCombination& other) const
{
    // The arrays are compared as raw bytes, which works because they hold plain pointers and ints.
    // The struct as a whole could not be, since padding between members may differ.
    return material == other.material && materialIndex == other.materialIndex &&
           std::memcmp(textures, other.textures, sizeof(textures)) == 0 &&
           std::memcmp(blendModes, other.blendModes, sizeof(blendModes)) == 0;
}

// Hashes the same members that operator== compares, so equal keys fall into the same bucket. A
// member added to one must be added to the other.
size_t ZevMaterialCombination::Hash() const
{
    size_t hash = std::hash<const void*>()(material);
    HashIn(hash, static_cast<size_t>(materialIndex));
    for (int c = 0; c < kChannelCount; ++c) {
        HashIn(hash, std::hash<const void*>()(textures[c]));
        HashIn(hash, static_cast<size_t>(blendModes[c]));
    }
    return hash;
}

// ---- the converter

ZevMaterialConverter::ZevMaterialConverter(ZevManager* manager, ZevSurfaceMaterial* defaultMaterial)
    : mManager(manager), mDefaultMaterial(defaultMaterial), mMaterials(kMaterialTableBuckets)
{
}

ZevMaterialConverter::~ZevMaterialConverter() = default;

int ZevMaterialConverter::ToLayeredTextureBlendMode(int mode)
{
    // Modes 0 to 30 pass unchanged; -1 or 31 becomes 5, the mode of an empty channel.
    return mode >= 0 && mode <= kHighestBlendMode ? mode : Combination::kNoBlendMode;
}

// Elements and layered textures number their blend modes alike.
int ZevMaterialConverter::ToTextureElementBlendMode(int mode) { return ToLayeredTextureBlendMode(mode); }

const char* ZevMaterialConverter::ChannelPropertyName(int channel)
{
    if (channel < 0 || channel >= kChannelCount)
        return nullptr;
    return ZevLayerElement::TextureChannelPropertyNames[channel];
}

// Made on first need and then reused; a material given to the constructor is kept. If creation
// yields null, the next call tries again.
ZevSurfaceMaterial* ZevMaterialConverter::DefaultMaterial()
{
    if (!mDefaultMaterial)
        mDefaultMaterial = ZevSurfaceMaterial::Create(mManager, "DefaultMaterial");
    return mDefaultMaterial;
}

// Not a pure query: short by-polygon texture index arrays grow even when the answer is false. A
// geometry that is not a mesh can pass only with all-same elements.
bool ZevMaterialConverter::HasValidLayerElements(ZevNode* node, ZevLayerContainer* geometry)
{
    if (!node || !geometry)
        return false;
    const ZevMesh* mesh = ZevMesh::Cast(geometry);
    // Every element is looked at, so that every short texture index array
    // is padded.
    bool valid = true;
    for (int i = 0; i < geometry->GetLayerCount(); ++i) {
        ZevLayer* layer = geometry->GetLayer(i);
        if (!layer)
            continue;
        // Layer 0 holds the one material element.
        ZevLayerElementMaterial* materials = layer->GetMaterials();
        // The first test fails when layer 0 lacks a material element or a later layer has one. The
        // element is dereferenced only after the null test.
        if ((i == 0) != (materials != nullptr) || (materials && !IsValidMaterialElement(*materials, mesh, *node)))
            valid = false;
        for (int channel = ZevLayerElement::kFirstChannel; channel <= ZevLayerElement::kLastChannel; ++channel) {
            ZevLayerElementTexture* textures = layer->GetTextures(channel);
            if (textures && !IsValidTextureElement(*textures, mesh))
                valid = false;
        }
    }
    return valid;
}

// Afterwards the direct array lists the node's materials in node order and each index is a
// position in that list. With direct {B, A} and node {A, B}, index 0 meant B and becomes 1.
// Elements in other reference modes are left alone and count as success.
bool ZevConverterNumberAsNode(ZevLayerElementMaterial& element, ZevNode& node)
{
    if (element.GetReferenceMode() != ZevLayerElement::IndexToDirect)
        return true;
    // Read before the array changes.
    const ZevPolygonMaterials materials(&element, node);
    const bool reset = ZevConverterRebuildDetached(element, [&node](ZevLayerElementArrayTemplate<void*>& direct) {
        direct.Clear();
        if (direct.GetStatus() != ZevLayerElementArray::Success)
            return false;
        for (int m = 0; m < node.GetMaterialCount(); ++m)
            direct.Add(static_cast<void*>(node.GetMaterial(m)));
        return true;
    });
    // The indices are rewritten only after the direct array was rebuilt; otherwise they would
    // number a list that is not there.
    if (!reset)
        return false;
    ZevConverterIndexes indices;
    indices.Open(element.GetIndexArray(), true);
    for (int i = 0; i < indices.count; ++i) {
        const int index = indices.At(i);
        const int number = materials.OfIndexValue(index);
        if (number != index)
            indices.Set(i, number);
    }
    indices.Close();
    return true;
}

bool ZevMaterialConverter::HasTextureElements(ZevLayerContainer& geometry)
{
    for (int i = 0; i < geometry.GetLayerCount(); ++i) {
        ZevLayer* layer = geometry.GetLayer(i);
        // The null test for the layer sits in the loop condition, so a missing layer is passed
        // over.
        for (int channel = ZevLayerElement::kFirstChannel; layer && channel <= ZevLayerElement::kLastChannel; ++channel) {
            if (layer->GetTextures(channel))
                return true;
        }
    }
    return false;
}

bool ZevMaterialConverter::HasPolygonMapping(ZevLayerContainer& geometry)
{
    for (int i = 0; i < geometry.GetLayerCount(); ++i) {
        ZevLayer* layer = geometry.GetLayer(i);
        if (!layer)
            continue;
        const ZevLayerElementMaterial* materials = layer->GetMaterials();
        // One element mapped by polygon, material or texture, settles the answer.
        if (materials && materials->GetMappingMode() == ZevLayerElement::ByPolygon)
            return true;
        for (int channel = ZevLayerElement::kFirstChannel; channel <= ZevLayerElement::kLastChannel; ++channel) {
            const ZevLayerElementTexture* textures = layer->GetTextures(channel);
            if (textures && textures->GetMappingMode() == ZevLayerElement::ByPolygon)
                return true;
        }
    }
    return false;
}

bool ZevMaterialConverter::ConnectTextureToMaterial(ZevTexture* texture, ZevSurfaceMaterial* material, int channel)
{
    const char* name = ChannelPropertyName(channel);
    if (!texture || !material || !name)
        return false;
    // A material without a property of the channel's name gives false, with nothing connected.
    ZevProperty property = material->FindProperty(name);
    if (!property.IsValid() || !property.ConnectSrcObject(texture))
        return false;
    ZevScene* scene = ZevScene::Cast(material->GetScene());
    // A texture already connected to a scene is not added again, and a material outside a scene
    // adds none. The result tells of the material connection only.
    if (scene && !texture->GetDstObject<ZevScene>())
        scene->GetRootProperty().ConnectSrcObject(texture);
    return true;
}
