// Connected to layered: the textures on each material's channel properties
// become texture elements, one per texture and channel, in the first layer
// with room at the polygon; layered textures are flattened into one element
// per input. The diffuse UV sets follow the textures that name them.

#include "scene/core/zev_property_handle.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_container.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/zev_material_converter.h"
#include "scene/processing/zev_material_converter_elements.h"

#include <unordered_set>
#include <vector>

namespace {

using LE = ZevLayerElement;

// The one layer holding a material element; null when there is none or
// more than one.
ZevLayer* OnlyMaterialLayer(ZevLayerContainer& geometry, int& count)
{
    count = geometry.GetLayerCount(LE::Material, false);
    // The count goes back beside the pointer because a null layer alone would not tell the caller
    // whether there is no material element or more than one, and it answers the two differently.
    return count == 1 ? geometry.GetLayer(0, LE::Material, false) : nullptr;
}

// Searches from layer 0 and adds a layer when each existing one has a diffuse set. The result is
// null only when no layer could be added or the added one cannot be fetched.
ZevLayer* FirstLayerWithoutDiffuseUVs(ZevLayerContainer& geometry)
{
    for (int k = 0; k < geometry.GetLayerCount(); ++k) {
        ZevLayer* layer = geometry.GetLayer(k);
        if (layer && !layer->GetUVs(LE::TextureDiffuse))
            return layer;
    }
    const int added = geometry.CreateLayer();
    return added >= 0 ? geometry.GetLayer(added) : nullptr;
}

ZevLayerElementUV* CopyOfUVs(ZevLayerContainer& geometry, ZevLayerElementUV& original)
{
    // The copy keeps the original's name, since textures find their UV set by name and
    // FindLayerForTexture compares that name when it looks for room.
    ZevLayerElementUV* copy = ZevLayerElementUV::Create(&geometry, original.GetName().Buffer());
    if (copy)
        copy->CopyContentFrom(original);
    return copy;
}

} // namespace

// Works in two passes. The nodes first read the textures from their materials, and only then are
// the materials stripped. A material shared by two nodes would have nothing left for the second
// one if it were stripped straight after the first.
bool ZevMaterialConverter::AssignTexturesToLayerElements(ZevScene* scene)
{
    if (!scene)
        return false;
    bool result = true;
    // A node that could not take its textures into layer elements keeps
    // them on its materials.
    std::unordered_set<ZevSurfaceMaterial*> unassigned;
    const int nodeCount = scene->GetSrcObjectCount<ZevNode>();
    for (int i = 0; i < nodeCount; ++i) {
        ZevNode* node = scene->GetSrcObject<ZevNode>(i);
        if (!node || !node->GetGeometry() || AssignTexturesToLayerElementsOfNode(node))
            continue;
        result = false;
        // The material stays whole even when another node that shares it was converted, because
        // this node has no other place to read its textures from.
        for (int m = 0; m < node->GetMaterialCount(); ++m)
            unassigned.insert(node->GetMaterial(m));
    }
    const ZevCriteria textures = ZevCriteria::ObjectType(ZevTexture::ClassId);
    const ZevCriteria layeredTextures = ZevCriteria::ObjectType(ZevLayeredTexture::ClassId);
    const int materialCount = scene->GetSrcObjectCount<ZevSurfaceMaterial>();
    for (int i = 0; i < materialCount; ++i) {
        ZevSurfaceMaterial* material = scene->GetSrcObject<ZevSurfaceMaterial>(i);
        if (unassigned.count(material) > 0)
            continue;
        for (int c = 0; material && c < kChannelCount; ++c) {
            ZevProperty property = material->FindProperty(ChannelPropertyName(c));
            if (!property.IsValid())
                continue;
            // Only textures and layered textures are disconnected; the property itself and its
            // other sources stay.
            property.DisconnectAllSrcObject(textures);
            property.DisconnectAllSrcObject(layeredTextures);
        }
    }
    scene->BuildMaterialLayersDirectArray();
    return result;
}

bool ZevMaterialConverter::AssignTexturesToLayerElementsOfNode(ZevNode* node)
{
    ZevGeometry* geometry = node ? node->GetGeometry() : nullptr;
    if (!geometry)
        return false;
    ZevNodeAttribute* attribute = node->GetNodeAttribute();
    // The layers are read from here on, so the content has to be loaded before the validation
    // looks at them.
    if (attribute && !attribute->IsContentLoaded())
        attribute->LoadContent();
    if (!HasValidLayerElements(node, geometry))
        return false;
    int materialLayers = 0;
    ZevLayer* materialLayer = OnlyMaterialLayer(*geometry, materialLayers);
    // Without a material element no polygon names a material, so there is nothing to place and the
    // node counts as done. With two or more the layer is null, and the check below makes that a
    // failure.
    if (materialLayers == 0)
        return true;
    if (!materialLayer || !materialLayer->GetMaterials())
        return false;
    // This also covers a geometry shared by several nodes: the first node fills in the texture
    // elements and the later ones leave here, so nothing is placed twice.
    if (HasTextureElements(*geometry))
        return true;
    ZevLayerElementMaterial& materials = *materialLayer->GetMaterials();
    // The indices are read as the node's numbers from here on.
    if (!ZevConverterNumberAsNode(materials, *node))
        return false;

    // The diffuse UV sets wait, in layer order, for the textures that name
    // them.
    ZevArray<DetachedUVs> uvSets;
    // Walking down and inserting at the front gives layer order: sets on layers 2 and 0 are met as
    // 2, then 0, and end up as 0, 2. Once detached, the sets are known only to this array until
    // they are placed again, so an early return added between here and the last loop would drop
    // them from their layers.
    for (int k = geometry->GetLayerCount() - 1; k >= 0; --k) {
        ZevLayer* layer = geometry->GetLayer(k);
        if (ZevLayerElementUV* uvs = layer ? layer->GetUVs(LE::TextureDiffuse) : nullptr) {
            const DetachedUVs detached{uvs, false};
            uvSets.InsertAt(0, &detached);
            layer->SetUVs(nullptr, LE::TextureDiffuse);
        }
    }

    ZevMesh* mesh = ZevMesh::Cast(geometry);
    // When the materials are not mapped by polygon, or the geometry is no mesh, one pass with
    // polygon 0 stands for the whole geometry.
    const int polygonCount = mesh && materials.GetMappingMode() == LE::ByPolygon ? mesh->GetPolygonCount() : 1;
    ZevArray<ZevSurfaceMaterial*> nodeMaterials;
    ZevConverterNodeMaterials(node, nodeMaterials);
    // What each material puts in each channel, in channel order, gathered
    // at its first polygon: placing textures in layers leaves the
    // materials' connections as they are.
    std::vector<std::vector<ChannelUse>> usesOf(static_cast<size_t>(nodeMaterials.GetCount()));
    std::vector<bool> gathered(usesOf.size(), false);
    ZevArray<TextureUse> uses;
    ZevArray<ZevLayeredTexture*> expanded;
    const ZevCriteria textures = ZevCriteria::ObjectType(ZevTexture::ClassId);
    const ZevCriteria layeredTextures = ZevCriteria::ObjectType(ZevLayeredTexture::ClassId);
    ZevConverterIndexes indices;
    // The material index array stays open for reading during the loop. AssignTexture writes to the
    // index arrays of texture elements, not to this one.
    indices.Open(materials.GetIndexArray(), false);
    for (int polygon = 0; polygon < polygonCount; ++polygon) {
        const int index = indices.At(polygon);
        // A polygon with index -1, an index past the node's materials or an empty slot gets no
        // texture, and its entry in the texture elements stays -1.
        if (index < 0 || index >= nodeMaterials.GetCount() || !nodeMaterials[index])
            continue;
        std::vector<ChannelUse>& channelUses = usesOf[static_cast<size_t>(index)];
        // The flag is kept apart from the list because a material without textures has an empty
        // list and would otherwise be gathered again at each of its polygons.
        if (!gathered[static_cast<size_t>(index)]) {
            gathered[static_cast<size_t>(index)] = true;
            ZevSurfaceMaterial* material = nodeMaterials[index];
            // The channel lookups by name share one name index.
            const ZevPropertyHandle& root = material->GetRootProperty().GetHandle();
            // Needs the matching EndNameIndex after the channel loop. The continue below leaves
            // only one channel, so the end is still reached.
            root.BeginNameIndex();
            for (int c = 0; c < kChannelCount; ++c) {
                const ZevProperty property = material->FindProperty(ChannelPropertyName(c));
                if (!property.IsValid())
                    continue;
                // Both are emptied for each channel: a layered texture already flattened for one
                // channel has to be flattened again when another channel uses it.
                uses.SetCount(0);
                expanded.SetCount(0);
                // A layered texture is asked for first and wins over a plain one. Only the first
                // source of either kind is read.
                if (ZevLayeredTexture* layered = ZevLayeredTexture::Cast(property.GetSrcObject(layeredTextures, 0)))
                    CollectTextures(layered, uses, expanded);
                else if (ZevTexture* texture = ZevTexture::Cast(property.GetSrcObject(textures, 0)))
                    uses.Add(TextureUse{texture, Combination::kNoBlendMode});
                for (const TextureUse& use : uses)
                    channelUses.push_back(ChannelUse{LE::kFirstChannel + c, use});
            }
            root.EndNameIndex();
        }
        // The order of the uses decides the layers. Two inputs of one layered texture on polygon 5
        // go to different layers, since the first fills entry 5 and the second then finds no room
        // there.
        for (const ChannelUse& channelUse : channelUses)
            AssignTexture(*geometry, channelUse.channelType, channelUse.use, polygon, polygonCount, uvSets);
    }
    indices.Close();

    // Sets that no placed texture asked for go back as diffuse sets. This waits for the end of the
    // polygon loop, when it is settled which sets are used and which layers still lack a diffuse
    // set.
    for (const DetachedUVs& uvSet : uvSets) {
        if (uvSet.used)
            continue;
        if (ZevLayer* layer = FirstLayerWithoutDiffuseUVs(*geometry))
            layer->SetUVs(uvSet.element, LE::TextureDiffuse);
    }
    return true;
}

void ZevMaterialConverter::AssignTexture(ZevLayerContainer& geometry, int channelType, const TextureUse& use,
                                         int polygon, int polygonCount, ZevArray<DetachedUVs>& uvSets)
{
    // The texture names its UV set. The first detached set with that name is taken, and without a
    // match the texture is placed with no set of its own.
    const ZevString uvSet = use.texture->UVSet.Get();
    DetachedUVs* named = nullptr;
    for (DetachedUVs& candidate : uvSets) {
        if (candidate.element->GetName() == uvSet) {
            named = &candidate;
            break;
        }
    }
    const int target = FindLayerForTexture(geometry, channelType, uvSet.Buffer(), polygon, use.blendMode);
    ZevLayer* layer = target >= 0 ? geometry.GetLayer(target) : nullptr;
    if (!layer)
        return;
    // A set already on this channel has the right name, because FindLayerForTexture turns down
    // layers whose set is named differently, so it is left alone.
    if (named && !layer->GetUVs(channelType)) {
        // The first texture takes the set itself, later ones a copy.
        ZevLayerElementUV* uvs = named->used ? CopyOfUVs(geometry, *named->element) : named->element;
        named->used = true;
        layer->SetUVs(uvs, channelType);
    }
    ZevLayerElementTexture* element = layer->GetTextures(channelType);
    if (!element)
        element = InitTextureElement(geometry, *layer, channelType, polygonCount, use.blendMode);
    if (!element)
        return;
    ZevLayerElementArrayTemplate<void*>& direct = element->GetDirectArray();
    // Each texture stands once in the direct array and polygons share its position. With A at 0, a
    // polygon that shows B adds B at 1 and stores 1; the next polygon with B finds position 1
    // again.
    int position = direct.Find(static_cast<void*>(use.texture));
    if (position < 0)
        position = direct.Add(static_cast<void*>(use.texture));
    element->GetIndexArray().SetAt(polygon, position);
}

void ZevMaterialConverter::CollectTextures(ZevLayeredTexture* layered, ZevArray<TextureUse>& uses,
                                           ZevArray<ZevLayeredTexture*>& expanded)
{
    // Each layered texture is flattened once: inputs that lead back to it,
    // or to one met before, add nothing more.
    if (!layered || expanded.Find(layered) >= 0)
        return;
    expanded.Add(layered);
    const int inputCount = layered->GetSrcObjectCount<ZevTexture>();
    for (int i = 0; i < inputCount; ++i) {
        ZevTexture* input = layered->GetSrcObject<ZevTexture>(i);
        // The inputs of a nested layered texture take its place in the order: A, a nested one
        // holding B and C, then D gives A, B, C, D.
        if (ZevLayeredTexture* nested = ZevLayeredTexture::Cast(input)) {
            CollectTextures(nested, uses, expanded);
            continue;
        }
        if (!input)
            continue;
        int mode = 0;
        // An input without a stored blend mode gets kNoBlendMode. The mode matters later, since a
        // layer's texture element takes only textures of its own blend mode.
        const int blendMode =
            layered->GetTextureBlendMode(i, mode) ? ToTextureElementBlendMode(mode) : Combination::kNoBlendMode;
        uses.Add(TextureUse{input, blendMode});
    }
}

// A layer has room when its UV set on this channel is missing or has the wanted name, and its
// texture element is missing or has this blend mode and -1 at the polygon. The lowest such layer
// wins, which keeps the inputs of a layered texture in order.
int ZevMaterialConverter::FindLayerForTexture(ZevLayerContainer& geometry, int channelType, const char* uvSet,
                                              int polygon, int blendMode)
{
    for (int k = 0; k < geometry.GetLayerCount(); ++k) {
        ZevLayer* layer = geometry.GetLayer(k);
        if (!layer)
            continue;
        const ZevLayerElementUV* uvs = layer->GetUVs(channelType);
        ZevLayerElementTexture* textures = layer->GetTextures(channelType);
        const bool uvsFit = !uvs || uvs->GetName() == uvSet;
        const bool textureFits = !textures || (ZevConverterIndexAt(textures->GetIndexArray(), polygon) == -1 &&
                                               textures->GetBlendMode() == blendMode);
        if (uvsFit && textureFits)
            return k;
    }
    // The new layer's index is returned as it comes; AssignTexture gives up on a negative one.
    return geometry.CreateLayer();
}

ZevLayerElementTexture* ZevMaterialConverter::InitTextureElement(ZevLayerContainer& geometry, ZevLayer& layer,
                                                                 int channelType, int polygonCount, int blendMode)
{
    ZevLayerElementTexture* element = ZevLayerElementTexture::Create(&geometry, "");
    if (!element)
        return nullptr;
    element->SetReferenceMode(LE::IndexToDirect);
    // With fewer than two polygons a single index speaks for the whole geometry.
    element->SetMappingMode(polygonCount < 2 ? LE::AllSame : LE::ByPolygon);
    element->SetBlendMode(blendMode);
    ZevLayerElementArrayTemplate<int>& indices = element->GetIndexArray();
    indices.Resize(polygonCount);
    // The entries start at -1 because FindLayerForTexture reads that as room. Any other value
    // would make the element look occupied at polygons that have no texture yet.
    for (int i = 0; i < polygonCount; ++i)
        indices.SetAt(i, -1);
    layer.SetTextures(channelType, element);
    return element;
}
