#include "scene/io/zev_read_unplaced_content.h"

#include "scene/core/zev_object.h"
#include "scene/core/zev_property.h"
#include "scene/geometry/zev_cluster.h"
#include "scene/geometry/zev_deformer.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_shape.h"
#include "scene/geometry/zev_surface_material.h"
#include "scene/geometry/zev_layer.h"
#include "scene/geometry/zev_layer_element_material.h"
#include "scene/io/zev_read_connections.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_node_attribute.h"

#include <algorithm>
#include <string>

namespace {

bool StandsAs(const ZevObject& object, const ZevClassId& classId) { return object.GetClassId().Is(classId); }

ZevString NamedInNote(const ZevObject& object) { return ZevQuotedInNote(object.GetNameWithPrefix().Buffer()); }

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

// The number of the node's materials its mesh names: its largest index
// into them and one (an element's direct array is the node's materials).
int NodeMaterialsNamedByMesh(ZevNode& node)
{
    ZevGeometry* geometry = node.GetGeometry();
    int named = 0;
    for (int layer = 0; geometry && layer < geometry->GetLayerCount(); ++layer) {
        ZevLayerElementMaterial* element = geometry->GetLayer(layer)->GetMaterials();
        if (!element || element->GetReferenceMode() == ZevLayerElement::Direct)
            continue;
        auto& indices = element->GetIndexArray();
        const int count = indices.GetCount();
        for (int i = 0; i < count; ++i)
            named = std::max(named, indices.GetAt(i) + 1);
    }
    return named;
}

// Why the object stands nowhere the scene reaches, or lacks what the file
// gave it; empty when it stands whole. spareMaterials: the read made a
// material that stands on no node.
ZevString WhyStandingNowhere(ZevObject& object, bool spareMaterials)
{
    if (StandsAs(object, ZevNode::ClassId)) {
        ZevNode& node = static_cast<ZevNode&>(object);
        const int held = node.GetMaterialCount();
        const int named = NodeMaterialsNamedByMesh(node);
        // Files give a mesh of no material the index 0 of one all the same:
        // that names a lost material only when the file has one to spare.
        if (named <= held || (held == 0 && named == 1 && !spareMaterials))
            return ZevString();
        return NamedInNote(node) + " holds " + std::to_string(held).c_str() + (held == 1 ? " material" : " materials") +
               " and its mesh names " + std::to_string(named).c_str() +
               ": the polygons of a material the connections do not give it take none";
    }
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

int ZevSayUnplacedContent(ZevObject* const* objects, size_t count, ZevManager& manager)
{
    bool spareMaterials = false;
    for (size_t i = 0; i < count && !spareMaterials; ++i)
        spareMaterials = objects[i] && StandsAs(*objects[i], ZevSurfaceMaterial::ClassId) &&
                         !FirstHolderOf(*objects[i], ZevNode::ClassId);
    int said = 0;
    for (size_t i = 0; i < count; ++i) {
        if (!objects[i])
            continue;
        const ZevString note = WhyStandingNowhere(*objects[i], spareMaterials);
        if (note.IsEmpty())
            continue;
        ZevSayRead(manager, note);
        ++said;
    }
    return said;
}
