// Layered to connected: per polygon, the material and textures its layers
// show become one combination; each distinct combination gets a copy of
// its material with the textures on the channel properties, and the
// texture elements go.

#include "scene/core/zev_manager.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_container.h"
#include "scene/geometry/zev_layer_element_removal.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_scene.h"
#include "scene/processing/zev_material_converter.h"
#include "scene/processing/zev_material_converter_elements.h"

#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

using LE = ZevLayerElement;

// A slot no material went into.
constexpr int kNoSlot = -2;

// Asks only for destinations that are nodes. A material still used by a single node anywhere
// counts as connected.
bool IsConnectedToANode(const ZevObject* object)
{
    return object->GetRootProperty().GetDstObjectCount(ZevCriteria::ObjectType(ZevNode::ClassId)) > 0;
}

void SetAllIndices(ZevLayerElementArrayTemplate<int>& indices, int count, int value)
{
    indices.Resize(count);
    for (int i = 0; i < count; ++i)
        indices.SetAt(i, value);
}

// Repeats the one index for each polygon, so index 3 on four polygons becomes 3, 3, 3, 3. A
// missing element or one with another mapping is left alone, so callers can pass what a layer
// returns without checking it.
template <typename Element>
void ExpandAllSame(Element* element, int polygonCount)
{
    if (!element || element->GetMappingMode() != LE::AllSame)
        return;
    // Read before SetAllIndices, which overwrites the array.
    const int first = ZevConverterIndexAt(element->GetIndexArray(), 0);
    SetAllIndices(element->GetIndexArray(), polygonCount, first);
    element->SetMappingMode(LE::ByPolygon);
}

// Replaces, slot by slot in increasing order, every index equal to a slot
// by that slot's new index, as many passes would, in one pass: indices
// moved together stay together, so each old value has one final value.
// A value moved to a later slot is moved again when that slot comes.
void RenumberSlots(ZevLayerElementArrayTemplate<int>& indices, const ZevArray<int>& newIndexOfSlot)
{
    const int slotCount = newIndexOfSlot.GetCount();
    const auto filled = [&](int slot) { return slot >= 0 && slot < slotCount && newIndexOfSlot[slot] != kNoSlot; };
    ZevArray<int> finalOf;
    if (!finalOf.SetCountForOverwrite(slotCount))
        return;
    // With new indices 2, none, 0 for slots 0 to 2, value 0 moves to 2, and slot 2 moves it on to
    // 0, so it ends as 0. Value 1 has no filled slot and stays 1, and value 2 ends as 0. The walk
    // ends because it goes on only to a higher slot.
    for (int value = 0; value < slotCount; ++value) {
        int at = value;
        while (filled(at)) {
            const int next = newIndexOfSlot[at];
            // A target at or below the current slot was already passed in the increasing order,
            // and an unfilled one moves nothing, so the value rests there.
            if (next <= at || !filled(next)) {
                at = next;
                break;
            }
            at = next;
        }
        finalOf[value] = at;
    }
    ZevConverterIndexes values;
    // Opened for rewriting, so no other reader or writer of this array may still have it open.
    // ConvertGeometry closes its layer reads first.
    values.Open(indices, true);
    for (int i = 0; i < values.count; ++i) {
        const int value = values.At(i);
        // Negative indices stay as they are, so -1 remains -1.
        if (value >= 0 && value < slotCount && finalOf[value] != value)
            values.Set(i, finalOf[value]);
    }
    values.Close();
}

} // namespace

// Converts each geometry through the first node that has it, then destroys the materials that no
// node uses any more. Both tables hold pointers from a single run and are emptied first, since the
// keys of the previous run may name materials that its end destroyed.
bool ZevMaterialConverter::ConnectTexturesToMaterials(ZevScene* scene)
{
    mMaterials.Clear();
    mLayeredTextures.Clear();
    if (!scene)
        return false;
    scene->ConnectMaterials();

    // In order of first use, with a set beside it: a search of the array
    // per material would be quadratic in the scene.
    ZevArray<ZevSurfaceMaterial*> oldMaterials;
    std::unordered_set<ZevSurfaceMaterial*> oldMaterialSet;
    // A geometry shared by several nodes loses its texture elements to the
    // first node's conversion: the later nodes take that node's materials.
    std::unordered_map<ZevGeometry*, ZevNode*> convertingNodes;
    ZevArray<ZevSurfaceMaterial*> nodeMaterials;
    bool result = true;
    const int nodeCount = scene->GetSrcObjectCount<ZevNode>();
    for (int i = 0; i < nodeCount; ++i) {
        ZevNode* node = scene->GetSrcObject<ZevNode>(i);
        ZevGeometry* geometry = node ? node->GetGeometry() : nullptr;
        if (!geometry)
            continue;
        // Collected before the conversion, which takes the old materials off the node and would
        // leave nothing to find them by.
        ZevConverterNodeMaterials(node, nodeMaterials);
        for (ZevSurfaceMaterial* material : nodeMaterials) {
            if (material && oldMaterialSet.insert(material).second)
                oldMaterials.Add(material);
        }
        const auto converted = convertingNodes.find(geometry);
        if (converted != convertingNodes.end()) {
            TakeMaterialsOf(converted->second, node);
            continue;
        }
        // Asked before and after the conversion: only a geometry that had texture elements and
        // lost them was really converted. One that failed is not recorded, so the next node with
        // it tries again on its own.
        const bool textured = HasTextureElements(*geometry);
        // The call stands first in the condition. With result in front, one failure would skip the
        // conversion of the nodes that follow.
        result = ConnectTexturesToMaterialsOfNode(node) && result;
        if (textured && !HasTextureElements(*geometry))
            convertingNodes.emplace(geometry, node);
    }
    // The default material is the caller's or kept for this converter's
    // life, used or not.
    for (ZevSurfaceMaterial* material : oldMaterials) {
        // This waits until the last node is done, because a material dropped by one node may still
        // be the source of copies for a later one. The ones a node still holds, such as those of a
        // node that failed, are kept.
        if (material != mDefaultMaterial && !IsConnectedToANode(material))
            material->Destroy();
    }
    return result;
}

void ZevMaterialConverter::TakeMaterialsOf(ZevNode* converted, ZevNode* node)
{
    // The list is copied out first and added back in the same order, so that number n means the
    // same material on both nodes.
    ZevArray<ZevSurfaceMaterial*> materials;
    ZevConverterNodeMaterials(converted, materials);
    node->RemoveAllMaterials();
    for (ZevSurfaceMaterial* material : materials)
        node->AddMaterial(material);
    // Textures connected straight to the node go too, as RemoveTextureElements does for the node
    // converted first.
    node->GetRootProperty().DisconnectAllSrcObject(ZevCriteria::ObjectType(ZevTexture::ClassId));
}

// Called for nodes with a geometry only. The attribute list is read once:
// the conversion adds materials, never attributes.
bool ZevMaterialConverter::ConnectTexturesToMaterialsOfNode(ZevNode* node)
{
    const ZevCriteria attributes = ZevCriteria::ObjectType(ZevNodeAttribute::ClassId);
    const ZevProperty& root = node->GetRootProperty();
    const int attributeCount = root.GetSrcObjectCount(attributes);
    for (int a = 0; a < attributeCount; ++a) {
        ZevNodeAttribute* attribute = static_cast<ZevNodeAttribute*>(root.GetSrcObject(attributes, a));
        if (!attribute || attribute->GetAttributeType() == ZevNodeAttribute::eSubDiv)
            continue;
        // An attribute that is no layer container has no layers to convert.
        ZevLayerContainer* geometry = ZevLayerContainer::Cast(attribute);
        if (!geometry)
            continue;
        ZevSurfaceMaterial* given = nullptr;
        // Neither the material given nor the check adds or removes texture
        // elements: asked once.
        const bool textured = HasTextureElements(*geometry);
        if (textured) {
            const bool hasMaterials = geometry->GetLayerCount(LE::Material, false) > 0 && node->GetMaterialCount() > 0;
            // Either half missing is enough: a material element without node materials, or node
            // materials without an element. It comes before the validation so that the validation
            // sees the element just made.
            if (!hasMaterials)
                given = GiveMaterialToTexturedGeometry(node, *geometry);
        }
        if (!HasValidLayerElements(node, geometry))
            return false;
        if (!textured)
            return true;
        if (!ConvertGeometry(node, *geometry))
            return false;
        // Its copy took its place: it stays with the manager, unconnected.
        if (given && !IsConnectedToANode(given))
            given->GetRootProperty().DisconnectAllDstObject();
    }
    return true;
}

// Sets up layer 0 so that one material covers the whole geometry. When no element can be made, or
// there is no layer, the material is returned unattached; null means that the material itself
// could not be made.
ZevSurfaceMaterial* ZevMaterialConverter::GiveMaterialToTexturedGeometry(ZevNode* node, ZevLayerContainer& geometry)
{
    ZevSurfacePhong* material = ZevSurfacePhong::Create(mManager, (ZevString(node->GetName()) + "Mat").Buffer());
    ZevLayer* layer = geometry.GetLayer(0);
    if (!material || !layer)
        return material;
    ZevLayerElementMaterial* element = layer->GetMaterials();
    if (!element) {
        element = ZevLayerElementMaterial::Create(&geometry, "");
        if (!element)
            return material;
        layer->SetMaterials(element);
    }
    // An element already there is reset as well, whatever mapping and indices it had. On a node
    // without materials the one added below gets number 0, which is the single index written here.
    element->SetMappingMode(LE::AllSame);
    element->SetReferenceMode(LE::IndexToDirect);
    SetAllIndices(element->GetIndexArray(), 1, 0);
    if (!node->GetRootProperty().IsConnectedSrcObject(material))
        node->AddMaterial(material);
    return material;
}

struct ZevMaterialConverter::LayerReads {
    struct Channel {
        int channel = 0;
        int referenceMode = 0;
        int blendMode = 0;
        ZevConverterIndexes indexes;
        // The textures of the direct array by position; null for anything else.
        ZevArray<ZevTexture*> textures;
    };

    // The texture element arrays are read-locked and the material index
    // array locked for rewriting until Close.
    void Open(ZevLayer* from)
    {
        // A missing layer leaves the defaults in place: no materials and no channels. Its entry in
        // the list still keeps the layer numbers aligned.
        layer = from;
        if (!layer)
            return;
        materials = layer->GetMaterials();
        if (materials) {
            materialReference = materials->GetReferenceMode();
            materialIndexes.Open(materials->GetIndexArray(), true);
        }
        for (int c = 0; c < kChannelCount; ++c) {
            ZevLayerElementTexture* element = layer->GetTextures(LE::kFirstChannel + c);
            if (!element)
                continue;
            // The reference taken from the vector is good only until the next channel is added, so
            // it is not used beyond this pass.
            channels.emplace_back();
            Channel& read = channels.back();
            read.channel = c;
            read.referenceMode = element->GetReferenceMode();
            read.blendMode = element->GetBlendMode();
            read.indexes.Open(element->GetIndexArray(), false);
            const int count = element->GetDirectArray().GetCount();
            read.textures.Reserve(count);
            for (int i = 0; i < count; ++i) {
                ZevTexture* texture = ZevConverterTextureAt(*element, i);
                // Null entries are added too. Leaving them out would shift the later textures away
                // from the positions the index array refers to.
                read.textures.Add(texture);
                holdsLayered = holdsLayered || ZevLayeredTexture::Cast(texture);
            }
        }
    }
    void Close()
    {
        materialIndexes.Close();
        for (Channel& read : channels)
            read.indexes.Close();
    }

    ZevLayer* layer = nullptr;
    ZevLayerElementMaterial* materials = nullptr;
    int materialReference = -1;
    ZevConverterIndexes materialIndexes;
    std::vector<Channel> channels;
    bool holdsLayered = false;
};

// First gives each polygon its combinations and writes their numbers into the material index
// arrays, then replaces the node's materials by textured copies and renumbers the indices to
// match, and finally removes the texture elements. The order matters: the textures have to be
// read, and put on the copies, before their elements go.
bool ZevMaterialConverter::ConvertGeometry(ZevNode* node, ZevLayerContainer& geometry)
{
    // The material indices are read, and rewritten, as the node's numbers.
    ZevLayer* first = geometry.GetLayer(0);
    ZevLayerElementMaterial* materials = first ? first->GetMaterials() : nullptr;
    if (materials && !ZevConverterNumberAsNode(*materials, *node))
        return false;
    // Asked before the expansion below, which changes the mapping modes.
    const bool byPolygon = HasPolygonMapping(geometry);
    // Runs while the texture elements still show which UV set belongs to which texture.
    NameUVSets(geometry);
    ZevMesh* mesh = ZevMesh::Cast(&geometry);
    if (byPolygon) {
        // Elements mapped by polygon need a polygon count, and only a mesh gives one here.
        if (!mesh)
            return false;
        ExpandAllSameToByPolygon(geometry, mesh->GetPolygonCount());
    }
    // Without polygon mapping a single pass with polygon 0 stands for the whole geometry.
    const int polygonCount = byPolygon ? mesh->GetPolygonCount() : 1;
    ZevMaterialCombinationTable<int> indices(polygonCount);
    int layeredCount = 0;
    ZevArray<ZevLayeredTexture*> madeLayered;
    ZevArray<PolygonCombination> combinations;

    // Nothing the polygons do changes the node's materials or the layers.
    ZevArray<ZevSurfaceMaterial*> nodeMaterials;
    ZevConverterNodeMaterials(node, nodeMaterials);
    const int layerCount = geometry.GetLayerCount();
    std::vector<LayerReads> layers(layerCount > 0 ? static_cast<size_t>(layerCount) : 0);
    // Layered textures come from the direct arrays or from later layers
    // stacking onto the first; without either there are none to share.
    bool mayHoldLayered = false;
    for (int k = 0; k < layerCount; ++k) {
        // The arrays stay open through the polygon loop. Rewriting the material indices in place
        // is fine because each polygon reads its own entry before it is overwritten.
        layers[k].Open(geometry.GetLayer(k));
        mayHoldLayered = mayHoldLayered || layers[k].holdsLayered || (k > 0 && !layers[k].channels.empty());
    }

    // Neighbouring polygons mostly show the same: the last combination
    // looked up answers them without the table.
    Combination lastKey;
    int lastIndex = 0;
    // Keeps the first polygon from being compared with the empty key that lastKey starts as.
    bool hasLast = false;
    for (int polygon = 0; polygon < polygonCount; ++polygon) {
        combinations.SetCount(0);
        for (int k = 0; k < layerCount; ++k) {
            if (!layers[k].layer)
                continue;
            PolygonCombination entry{Combination(), k};
            GetMaterialOfPolygon(nodeMaterials, layers[k], polygon, entry.combination);
            GetTexturesOfPolygon(layers[k], polygon, entry.combination);
            // A layer with a material starts a new combination; one without adds its textures to
            // the combination before it. With a material and A on layer 0, only B on layer 1 and
            // another material on layer 2, the polygon gets two combinations, the first showing A
            // and B. Textures on layers before the first material have nothing to join and are
            // left out.
            if (entry.combination.material)
                combinations.Add(entry);
            else if (!combinations.IsEmpty())
                MergeIntoLast(combinations[combinations.GetCount() - 1].combination, entry.combination, layeredCount,
                              madeLayered);
        }
        // Has to come before the lookup. Stacked layers make a new layered texture for each
        // polygon, and sharing brings polygons with equal stacks to the same object and so to the
        // same key.
        if (mayHoldLayered)
            ShareLayeredTextures(combinations, madeLayered);
        for (const PolygonCombination& entry : combinations) {
            if (!hasLast || !(entry.combination == lastKey)) {
                const int* index = indices.Find(entry.combination);
                if (!index)
                    index = indices.Add(entry.combination, entry.combination.materialIndex);
                if (!index)
                    continue;
                lastKey = entry.combination;
                lastIndex = *index;
                hasLast = true;
            }
            LayerReads& layer = layers[entry.layer];
            if (layer.materials)
                layer.materialIndexes.Set(polygon, lastIndex);
        }
    }
    // Closed before the indices are renumbered and the texture elements removed, since both work
    // on the arrays held open here.
    for (LayerReads& layer : layers)
        layer.Close();

    if (materials) {
        const int slotCount = nodeMaterials.GetCount();
        // The old materials leave the node but still exist, so MaterialFor can copy them below.
        // They are destroyed, if at all, at the end of ConnectTexturesToMaterials.
        node->RemoveAllMaterials();
        ZevArray<ZevSurfaceMaterial*> slots;
        slots.Resize(slotCount);
        // A combination without a slot (index -1) gets no copy: nothing
        // would hold it.
        for (int e = 0; e < indices.GetCount(); ++e) {
            const int slot = indices.ValueAt(e);
            if (slot < 0 || slot >= slots.GetCount())
                continue;
            if (ZevSurfaceMaterial* material = MaterialFor(indices.KeyAt(e)))
                slots[slot] = material;
        }
        // Slots in increasing order: a new index never exceeds its old one.
        ZevArray<int> newIndexOfSlot;
        newIndexOfSlot.Resize(slots.GetCount());
        // Adding only the filled slots closes the gaps. With slots 0 and 2 filled out of three,
        // slot 0 becomes material 0 and slot 2 becomes material 1, and the polygons that had 2 are
        // then renumbered to 1.
        for (int slot = 0; slot < slots.GetCount(); ++slot)
            newIndexOfSlot[slot] = slots[slot] ? node->AddMaterial(slots[slot]) : kNoSlot;
        RenumberSlots(materials->GetIndexArray(), newIndexOfSlot);
    }
    RemoveTextureElements(node, geometry);
    // Comes after NameUVSets has written the set names into the textures. From here on a texture
    // finds its set by name, so the channel the set sat on no longer matters.
    MoveUVSetsToDiffuse(geometry);
    for (int k = 0; k < geometry.GetLayerCount(); ++k) {
        if (ZevLayerElementMaterial* element = geometry.GetLayer(k)->GetMaterials()) {
            // The direct arrays may still hold the materials from before the copies, which can be
            // destroyed when the run ends. The indices now count in the node's own list.
            ZevConverterRebuildDetached(*element, [](ZevLayerElementArrayTemplate<void*>& direct) {
                direct.Clear();
                return true;
            });
        }
    }
    return true;
}

void ZevMaterialConverter::GetMaterialOfPolygon(const ZevArray<ZevSurfaceMaterial*>& nodeMaterials,
                                                LayerReads& layer, int polygon, Combination& combination)
{
    // Leaves the material null, which makes ConvertGeometry treat the layer as an addition to the
    // combination before it.
    if (!layer.materials)
        return;
    const auto materialAt = [&](int index) {
        return index >= 0 && index < nodeMaterials.GetCount() ? nodeMaterials[index] : nullptr;
    };
    if (layer.materialReference == LE::IndexToDirect) {
        const int index = layer.materialIndexes.At(polygon);
        combination.materialIndex = index;
        // Only -1 asks for the default material. Another index outside the node's list gives null,
        // so such a layer is handled like one without materials at this polygon.
        combination.material = index == -1 ? DefaultMaterial() : materialAt(index);
    } else if (layer.materialReference == LE::Direct) {
        combination.materialIndex = polygon;
        // In direct mode there is no index to follow: polygon n uses material n of the node.
        combination.material = materialAt(polygon);
    }
}

void ZevMaterialConverter::GetTexturesOfPolygon(LayerReads& layer, int polygon, Combination& combination)
{
    for (LayerReads::Channel& read : layer.channels) {
        int position = -1;
        if (read.referenceMode == LE::IndexToDirect)
            position = read.indexes.At(polygon);
        else if (read.referenceMode == LE::Direct)
            position = polygon;
        // A position of -1 or one past the direct array leaves the channel empty, without texture
        // or blend mode.
        if (position < 0 || position >= read.textures.GetCount())
            continue;
        if (ZevTexture* texture = read.textures[position]) {
            combination.textures[read.channel] = texture;
            combination.blendModes[read.channel] = read.blendMode;
        }
    }
}

// Stacks three layers showing A, B and C on one channel like this: B meets A, so a layered texture
// is made with A as input 0 and B as input 1, and C is then connected to it as input 2. Channels
// the later layer leaves empty keep what they had.
void ZevMaterialConverter::MergeIntoLast(Combination& last, const Combination& later, int& layeredCount,
                                         ZevArray<ZevLayeredTexture*>& made)
{
    for (int c = 0; c < kChannelCount; ++c) {
        ZevTexture* texture = later.textures[c];
        if (!texture)
            continue;
        const int blendMode = ToLayeredTextureBlendMode(later.blendModes[c]);
        ZevTexture* held = last.textures[c];
        if (!held) {
            last.textures[c] = texture;
            // The mode is kept in its texture element form. It is converted only if a further
            // layer turns the channel into a layered texture.
            last.blendModes[c] = later.blendModes[c];
        } else if (ZevLayeredTexture* layered = ZevLayeredTexture::Cast(held)) {
            layered->GetRootProperty().ConnectSrcObject(texture);
            // The texture just connected is the last input, so its index is one less than the
            // count.
            layered->SetTextureBlendMode(layered->GetInputCount() - 1, blendMode);
        } else {
            const ZevString name = ZevString("NewLayeredTexture") + layeredCount++;
            layered = ZevLayeredTexture::Create(mManager, name.Buffer());
            if (!layered)
                continue;
            made.Add(layered);
            layered->GetRootProperty().ConnectSrcObject(held);
            layered->GetRootProperty().ConnectSrcObject(texture);
            // The mode of the lower texture is read here, before it is replaced below. From then
            // on the modes live on the inputs, and the channel itself has none.
            layered->SetTextureBlendMode(0, ToLayeredTextureBlendMode(last.blendModes[c]));
            layered->SetTextureBlendMode(1, blendMode);
            last.textures[c] = layered;
            last.blendModes[c] = Combination::kNoBlendMode;
        }
    }
}

// Replaces each layered texture by the first equal one met in this run, so that equal stacks give
// equal combinations. One without an equal is recorded and becomes the one that later polygons
// share.
void ZevMaterialConverter::ShareLayeredTextures(ZevArray<PolygonCombination>& combinations,
                                                ZevArray<ZevLayeredTexture*>& made)
{
    // Destroying waits until the loop is over, because the same layered texture may sit in another
    // channel or combination that is still to be compared.
    ZevArray<ZevLayeredTexture*> replaced;
    for (PolygonCombination& entry : combinations) {
        for (int c = 0; c < kChannelCount; ++c) {
            ZevLayeredTexture* layered = ZevLayeredTexture::Cast(entry.combination.textures[c]);
            if (!layered)
                continue;
            ZevLayeredTexture* equivalent = nullptr;
            for (ZevLayeredTexture* known : mLayeredTextures) {
                if (known == layered || *known == *layered) {
                    equivalent = known;
                    break;
                }
            }
            if (!equivalent) {
                mLayeredTextures.Add(layered);
                continue;
            }
            if (equivalent == layered)
                continue;
            entry.combination.textures[c] = equivalent;
            entry.combination.blendModes[c] = Combination::kNoBlendMode;
            // Only what this run made goes: a layered texture of the scene
            // may still sit in an element's array for later polygons.
            if (made.Find(layered) >= 0 && replaced.Find(layered) < 0)
                replaced.Add(layered);
        }
    }
    for (ZevLayeredTexture* layered : replaced) {
        // Taken off the list first, so that it does not keep a pointer to a destroyed texture.
        made.RemoveAt(made.Find(layered));
        layered->Destroy();
    }
}

// Looks in the run's table first, so nodes that show the same combination get the same copy. The
// original is left unchanged, as it may be used with other textures elsewhere.
ZevSurfaceMaterial* ZevMaterialConverter::MaterialFor(const Combination& combination)
{
    if (ZevSurfaceMaterial** known = mMaterials.Find(combination))
        return *known;
    ZevObject* clone = combination.material ? combination.material->Clone(0) : nullptr;
    ZevSurfaceMaterial* material = ZevSurfaceMaterial::Cast(clone);
    // A clone that is no surface material is destroyed at once, since nothing else would hold it.
    // Failures are not stored, so the next request tries again.
    if (!material) {
        if (clone)
            clone->Destroy();
        return nullptr;
    }
    for (int c = 0; c < kChannelCount; ++c)
        ConnectTextureToMaterial(combination.textures[c], material, c);
    mMaterials.Add(combination, material);
    return material;
}

// Goes over the layers twice: the first round gives unnamed UV sets a name, the second writes the
// names into the textures. The naming has to be finished first, because a texture can only refer
// to its set by name.
void ZevMaterialConverter::NameUVSets(ZevLayerContainer& geometry)
{
    // Counts through the whole geometry and not per layer, so two unnamed sets on different layers
    // become UVSet0 and UVSet1.
    int counter = 0;
    for (int k = 0; k < geometry.GetLayerCount(); ++k) {
        ZevLayer* layer = geometry.GetLayer(k);
        for (int channel = LE::kFirstChannel; layer && channel <= LE::kLastChannel; ++channel) {
            ZevLayerElementUV* uvs = layer->GetUVs(channel);
            if (uvs && uvs->GetName().IsEmpty())
                uvs->SetName((ZevString("UVSet") + counter++).Buffer());
        }
    }
    for (int k = 0; k < geometry.GetLayerCount(); ++k) {
        ZevLayer* layer = geometry.GetLayer(k);
        for (int channel = LE::kFirstChannel; layer && channel <= LE::kLastChannel; ++channel) {
            ZevLayerElementTexture* textures = layer->GetTextures(channel);
            // A channel without its own UV set uses the diffuse set of the same layer. With
            // neither, the textures keep the set name they have.
            ZevLayerElementUV* uvs = layer->GetUVs(channel) ? layer->GetUVs(channel) : layer->GetUVs(LE::TextureDiffuse);
            if (!textures || !uvs)
                continue;
            const int count = textures->GetDirectArray().GetCount();
            for (int i = 0; i < count; ++i) {
                if (ZevTexture* texture = ZevConverterTextureAt(*textures, i))
                    texture->UVSet.Set(uvs->GetName());
            }
        }
    }
}

// Brings the material and texture elements to one index per polygon, so that the polygon loop can
// read each layer with the same number. UV elements are left as they are.
void ZevMaterialConverter::ExpandAllSameToByPolygon(ZevLayerContainer& geometry, int polygonCount)
{
    for (int k = 0; k < geometry.GetLayerCount(); ++k) {
        ZevLayer* layer = geometry.GetLayer(k);
        if (!layer)
            continue;
        ExpandAllSame(layer->GetMaterials(), polygonCount);
        for (int channel = LE::kFirstChannel; channel <= LE::kLastChannel; ++channel)
            ExpandAllSame(layer->GetTextures(channel), polygonCount);
    }
}

void ZevMaterialConverter::RemoveTextureElements(ZevNode* node, ZevLayerContainer& geometry)
{
    for (int k = 0; k < geometry.GetLayerCount(); ++k) {
        ZevLayer* layer = geometry.GetLayer(k);
        for (int channel = LE::kFirstChannel; layer && channel <= LE::kLastChannel; ++channel)
            ZevRemoveLayerElement(geometry, layer->GetTextures(channel));
    }
    // The copies carry the textures by now, so those connected straight to the node are dropped as
    // well.
    node->GetRootProperty().DisconnectAllSrcObject(ZevCriteria::ObjectType(ZevTexture::ClassId));
}

// Connected textures find their UV sets by name, so sets on other channels can move to the diffuse
// place. A layer without a diffuse set takes its first one there itself. With two such sets, the
// second then finds the place taken and goes to a new layer.
void ZevMaterialConverter::MoveUVSetsToDiffuse(ZevLayerContainer& geometry)
{
    // The count is fixed before the loop: layers added on the way receive just a diffuse set and
    // need no visit.
    const int layerCount = geometry.GetLayerCount();
    for (int k = 0; k < layerCount; ++k) {
        for (int channel = LE::kFirstChannel + 1; channel <= LE::kLastChannel; ++channel) {
            ZevLayer* layer = geometry.GetLayer(k);
            ZevLayerElementUV* uvs = layer ? layer->GetUVs(channel) : nullptr;
            if (!uvs)
                continue;
            ZevLayer* target = layer;
            if (layer->GetUVs(LE::TextureDiffuse)) {
                const int added = geometry.CreateLayer();
                target = added >= 0 ? geometry.GetLayer(added) : nullptr;
                // When no layer can be added, the set stays on its channel instead of being lost.
                if (!target)
                    continue;
            }
            // The element is moved, not copied: it leaves its old channel and keeps its name,
            // which the textures refer to.
            layer->SetUVs(nullptr, channel);
            target->SetUVs(uvs, LE::TextureDiffuse);
        }
    }
}
