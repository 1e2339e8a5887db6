#include "scene/io/zev_read_unplaced_content.h"

#include "scene/core/zev_object.h"
#include "scene/core/zev_property.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_deformer.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element_material.h"
#include "scene/geometry/zev_layer_element.h"
#include "scene/geometry/zev_shape.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_texture.h"
#include "scene/io/zev_read_connections.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_node_attribute.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

bool StandsAs(const ZevObject& object, const ZevClassId& classId) { return object.GetClassId().Is(classId); }

ZevString NamedInNote(const ZevObject& object) { return ZevQuotedInNote(object.GetNameWithPrefix().Buffer()); }

ZevString Counted(int count, const char* one, const char* many)
{
    return ZevString(std::to_string(count).c_str()) + " " + (count == 1 ? one : many);
}

// The first object of the class the object stands in; null when none.
const ZevObject* FirstHolderOf(const ZevObject& object, const ZevClassId& classId)
{
    const ZevProperty& property = object.GetRootProperty();
    for (int i = 0; i < property.GetDstObjectCount(); ++i) {
        const ZevObject* holder = property.GetDstObject(i);
        if (holder && StandsAs(*holder, classId))
            return holder;
    }
    return nullptr;
}

// The largest index of the element and one: the number of the node's
// objects it names.
int NamedByIndices(ZevLayerElementArrayTemplate<int>& indices)
{
    int named = 0;
    const int count = indices.GetCount();
    for (int i = 0; i < count; ++i)
        named = std::max(named, indices.GetAt(i) + 1);
    return named;
}

// The number of the node's materials its mesh names (an element's direct
// array is the node's materials).
int NodeMaterialsNamedByMesh(ZevGeometry* geometry)
{
    int named = 0;
    for (int layer = 0; geometry && layer < geometry->GetLayerCount(); ++layer) {
        ZevLayerElementMaterial* element = geometry->GetLayer(layer)->GetMaterials();
        if (element && element->GetReferenceMode() != ZevLayerElement::Direct)
            named = std::max(named, NamedByIndices(element->GetIndexArray()));
    }
    return named;
}

// The textures the node holds and the number its geometry's texture
// elements name.
ZevNodeTextureCounts TextureCountsOf(ZevNode& node, ZevGeometry* geometry)
{
    ZevNodeTextureCounts counts;
    counts.held = node.GetSrcObjectCount<ZevTexture>();
    for (int layer = 0; geometry && layer < geometry->GetLayerCount(); ++layer) {
        for (int channel = ZevLayerElement::kFirstChannel; channel <= ZevLayerElement::kLastChannel; ++channel) {
            ZevLayerElementTexture* element = geometry->GetLayer(layer)->GetTextures(channel);
            if (!element || element->GetReferenceMode() == ZevLayerElement::Direct ||
                element->GetDirectArray().GetCount() > 0)
                continue;
            counts.named = std::max(counts.named, NamedByIndices(element->GetIndexArray()));
        }
    }
    return counts;
}

// What a node holds against its record: a record of a kind of attribute
// whose node holds none, or a "Null" or "Mesh" record whose node holds an
// attribute of another kind.
ZevString WhyNotAsRecorded(const ZevNode& node, const ZevString& kind)
{
    if (kind.IsEmpty())
        return ZevString();
    // A node of no attribute by its own settings (a default index of -1)
    // still holds what the connections gave it.
    const ZevNodeAttribute* attribute = node.GetNodeAttribute();
    if (!attribute && node.GetNodeAttributeCount() > 0)
        attribute = node.GetNodeAttributeByIndex(0);
    const auto record = [&node, &kind] {
        return NamedInNote(node) + " is a " + ZevQuotedInNote(kind.Buffer()) + " model by its record";
    };
    if (!attribute)
        return kind == "Null" ? ZevString() : record() + ", and the connections give it no node attribute";
    if (kind != "Null" && kind != "Mesh")
        return ZevString();
    const char* held = attribute->GetTypeName();
    if (held && std::strcmp(held, kind.Buffer()) == 0)
        return ZevString();
    return record() + ", and the connections give it " + NamedInNote(*attribute) +
           (held && *held ? ", a " + ZevQuotedInNote(held) : ZevString());
}

// Why the node lacks what the file gave it; each reason a note.
void WhyNodeLacks(ZevNode& node, bool materialsRead, const ZevModelKinds* kinds,
                  std::vector<ZevNodeShortOfMaterials>* shortOfMaterials, std::vector<ZevString>& notes)
{
    if (kinds) {
        const auto kind = kinds->find(&node);
        const ZevString note = kind != kinds->end() ? WhyNotAsRecorded(node, kind->second) : ZevString();
        if (!note.IsEmpty())
            notes.push_back(note);
    }
    // The node's geometry is asked for once: a connection query.
    ZevGeometry* geometry = node.GetGeometry();
    const ZevNodeShortOfMaterials materials{&node, node.GetMaterialCount(), NodeMaterialsNamedByMesh(geometry)};
    // Files give a mesh of no material the index 0 of one all the same:
    // that names a lost material only when the file has materials.
    const bool shortOfOne = materials.held == 0 && materials.named == 1;
    if (materials.named > materials.held && (!shortOfOne || materialsRead)) {
        if (shortOfMaterials)
            shortOfMaterials->push_back(materials);
        else
            notes.push_back(ZevShortOfMaterialsNote(materials));
    }
    const ZevNodeTextureCounts textures = TextureCountsOf(node, geometry);
    const int texturesHeld = textures.held;
    const int texturesNamed = textures.named;
    if (texturesNamed > texturesHeld)
        notes.push_back(NamedInNote(node) + " holds " + Counted(texturesHeld, "texture", "textures") +
                        " and its mesh names " + std::to_string(texturesNamed).c_str() +
                        ": the polygons of a texture the connections do not give it take none");
    // A texture the mesh names none of came with another node's link.
    if (texturesNamed > 0 && texturesHeld > texturesNamed)
        notes.push_back(NamedInNote(node) + " holds " + Counted(texturesHeld, "texture", "textures") +
                        " and its mesh names " + std::to_string(texturesNamed).c_str() + ": the textures past the first " +
                        std::to_string(texturesNamed).c_str() + " stand on no polygon");
}

// Why the object stands nowhere the scene reaches; empty when it stands.
ZevString WhyStandingNowhere(ZevObject& object)
{
    // Trim boundaries and the like stand on other attributes.
    if (StandsAs(object, ZevNodeAttribute::ClassId) && !StandsAs(object, ZevShape::ClassId)) {
        if (FirstHolderOf(object, ZevNode::ClassId) || FirstHolderOf(object, ZevNodeAttribute::ClassId))
            return ZevString();
        return NamedInNote(object) + " stands on no node the connections name; left out";
    }
    if (StandsAs(object, ZevSubDeformer::ClassId)) {
        const ZevObject* deformer = FirstHolderOf(object, ZevDeformer::ClassId);
        const ZevNode* link =
            StandsAs(object, ZevCluster::ClassId) ? static_cast<const ZevCluster&>(object).GetLink() : nullptr;
        if (!deformer) {
            const ZevString note = NamedInNote(object) + " stands in no deformer the connections name";
            return link ? note + ": its joint " + NamedInNote(*link) + " is left out" : note + "; left out";
        }
        if (StandsAs(object, ZevCluster::ClassId) && !link)
            return NamedInNote(object) + " of " + NamedInNote(*deformer) +
                   " links no node the connections name: the skin loses that joint";
        return ZevString();
    }
    if (StandsAs(object, ZevDeformer::ClassId) && !FirstHolderOf(object, ZevGeometry::ClassId))
        return NamedInNote(object) + " stands on no geometry the connections name; left out";
    return ZevString();
}

} // namespace

ZevNodeTextureCounts ZevTextureCountsOf(ZevNode& node) { return TextureCountsOf(node, node.GetGeometry()); }

ZevString ZevShortOfMaterialsNote(const ZevNodeShortOfMaterials& node)
{
    return NamedInNote(*node.node) + " holds " + Counted(node.held, "material", "materials") +
           " and its mesh names " + std::to_string(node.named).c_str() +
           ": the polygons of a material the connections do not give it take none";
}

int ZevSayUnplacedContent(ZevObject* const* objects, size_t count, ZevManager& manager, const ZevModelKinds* kinds,
                          std::vector<ZevNodeShortOfMaterials>* shortOfMaterials)
{
    bool materialsRead = false;
    for (size_t i = 0; i < count && !materialsRead; ++i)
        materialsRead = objects[i] && StandsAs(*objects[i], ZevSurfaceMaterial::ClassId);
    std::vector<ZevString> notes;
    for (size_t i = 0; i < count; ++i) {
        if (!objects[i])
            continue;
        if (StandsAs(*objects[i], ZevNode::ClassId)) {
            WhyNodeLacks(static_cast<ZevNode&>(*objects[i]), materialsRead, kinds, shortOfMaterials, notes);
            continue;
        }
        const ZevString note = WhyStandingNowhere(*objects[i]);
        if (!note.IsEmpty())
            notes.push_back(note);
    }
    for (const ZevString& note : notes)
        ZevSayRead(manager, note);
    return static_cast<int>(notes.size());
}
