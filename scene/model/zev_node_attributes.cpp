// A node's attributes: the default-attribute index, adding, replacing and
// removing them, and the typed getters.

#include "scene/model/zev_node.h"
#include "scene/core/zev_connection_by_class.h"

#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_light.h"
#include "scene/geometry/zev_line.h"
#include "scene/geometry/zev_lod_group.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_nurbs.h"
#include "scene/geometry/zev_patch.h"
#include "scene/geometry/zev_subdiv.h"
#include "scene/model/zev_camera.h"
#include "scene/model/zev_camera_stereo.h"
#include "scene/model/zev_camera_switcher.h"
#include "scene/model/zev_node_attribute.h"
#include "scene/model/zev_marker.h"
#include "scene/model/zev_null.h"
#include "scene/model/zev_skeleton.h"

namespace {

// Guards the static_casts of the typed getters: a matching type code is not enough, the class id
// must agree too. A null object answers false.
bool IsOfClass(const ZevObject* object, const ZevClassId& classId)
{
    return object && object->GetClassId().Is(classId);
}

// The AttributeType codes that GetGeometry accepts: mesh, NURBS, patch, NURBS curve, trimmed
// surface, boundary, NURBS surface, subdivision and line. GetGeometry passes the length 9 by hand,
// so a change to this list must change that number as well.
const int kGeometryTypes[] = {4, 5, 6, 13, 14, 15, 16, 19, 21};

} // namespace

int ZevNode::GetNodeAttributeCount() const
{
    return ZevCountSrcObjectsOfClass(GetRootProperty(), ZevNodeAttribute::ClassId);
}

int ZevNode::GetDefaultNodeAttributeIndex() const { return DefaultAttributeIndex.Get(); }

ZevNodeAttribute* ZevNode::GetNodeAttributeByIndex(int index)
{
    // One walk: an index out of range finds nothing.
    return static_cast<ZevNodeAttribute*>(ZevSrcObjectOfClass(GetRootProperty(), ZevNodeAttribute::ClassId, index));
}

const ZevNodeAttribute* ZevNode::GetNodeAttributeByIndex(int index) const
{
    return const_cast<ZevNode*>(this)->GetNodeAttributeByIndex(index);
}

// With no default set the index is -1, which lies outside the range and so gives null.
ZevNodeAttribute* ZevNode::GetNodeAttribute() { return GetNodeAttributeByIndex(GetDefaultNodeAttributeIndex()); }

const ZevNodeAttribute* ZevNode::GetNodeAttribute() const
{
    return GetNodeAttributeByIndex(GetDefaultNodeAttributeIndex());
}

bool ZevNode::SetDefaultNodeAttributeIndex(int index, ZevStatus* status)
{
    if (status)
        status->Clear();
    // A negative index is refused here, so this method cannot clear the default; SetNodeAttribute
    // writes -1 to the property directly for that.
    if (index < 0 || index >= GetNodeAttributeCount()) {
        if (status)
            status->SetCode(ZevStatus::kIndexOutOfRange, "Index out of range");
        return false;
    }
    DefaultAttributeIndex.Set(index);
    return true;
}

int ZevNode::GetNodeAttributeIndex(ZevNodeAttribute* attribute, ZevStatus* status) const
{
    if (status)
        status->Clear();
    if (!attribute) {
        if (status)
            status->SetCode(ZevStatus::kInvalidParameter);
        return -1;
    }
    // Searches from the last connection to the first. Each lookup by index is a walk of its own,
    // so the cost grows faster than the number of attributes.
    for (int i = GetNodeAttributeCount() - 1; i >= 0; --i) {
        if (GetNodeAttributeByIndex(i) == attribute)
            return i;
    }
    if (status)
        status->SetCode(ZevStatus::kUnknownError, "Cannot find node attribute");
    return -1;
}

bool ZevNode::AddNodeAttribute(ZevNodeAttribute* attribute, ZevStatus* status)
{
    // A null or already held attribute is refused without touching status, since the inner lookup
    // is called without it.
    if (!attribute || GetNodeAttributeIndex(attribute) >= 0)
        return false;
    const bool connected = GetRootProperty().ConnectSrcObject(attribute);
    // An existing default stays as it is. Only a negative one is moved to 0, which is the new
    // attribute when the node held none before.
    if (connected && GetDefaultNodeAttributeIndex() < 0)
        SetDefaultNodeAttributeIndex(0, status);
    return connected;
}

ZevNodeAttribute* ZevNode::SetNodeAttribute(ZevNodeAttribute* attribute)
{
    // A node being built holds none yet: nothing to find or let go.
    const int heldCount = GetNodeAttributeCount();
    // An attribute the node already holds just becomes the default: the others stay connected,
    // nothing is destroyed, and null is returned because none was displaced.
    if (attribute && heldCount > 0) {
        const int held = GetNodeAttributeIndex(attribute);
        if (held >= 0) {
            DefaultAttributeIndex.Set(held);
            return nullptr;
        }
    }
    // Read before the loop, because the positions it refers to vanish as attributes are
    // disconnected.
    const int defaultIndex = heldCount > 0 ? GetDefaultNodeAttributeIndex() : -1;
    ZevNodeAttribute* former = nullptr;
    // Going backwards keeps the lower indices valid after each disconnect. With three attributes
    // and default 1, number 2 is let go first, number 1 is kept as the return value, then number 0
    // is let go.
    for (int i = heldCount - 1; i >= 0; --i) {
        ZevNodeAttribute* old = GetNodeAttributeByIndex(i);
        GetRootProperty().DisconnectSrcObject(old);
        // The former default is only disconnected, even if no node holds it any more, and is
        // handed to the caller. The others are destroyed once their node count is 0, which is why
        // the disconnect must come before this test.
        if (i == defaultIndex)
            former = old;
        else if (old && old->GetNodeCount() == 0)
            old->Destroy(false); // another node may still hold it
    }
    if (attribute) {
        GetRootProperty().ConnectSrcObject(attribute);
        // The loop has emptied the node, so the new attribute sits at index 0.
        DefaultAttributeIndex.Set(0);
    } else {
        DefaultAttributeIndex.Set(-1);
    }
    return former;
}

ZevNodeAttribute* ZevNode::RemoveNodeAttribute(ZevNodeAttribute* attribute)
{
    // A null or unknown attribute gives -1 here and so a null result.
    const int index = GetNodeAttributeIndex(attribute);
    return index >= 0 ? RemoveNodeAttributeByIndex(index) : nullptr;
}

ZevNodeAttribute* ZevNode::RemoveNodeAttributeByIndex(int index)
{
    ZevNodeAttribute* attribute = GetNodeAttributeByIndex(index);
    if (!attribute)
        return nullptr;
    // The attribute is disconnected but not destroyed; the caller receives it. The count read
    // below is already one lower.
    GetRootProperty().DisconnectSrcObject(attribute);
    const int defaultIndex = GetDefaultNodeAttributeIndex();
    // Removing at or before the default shifts it down by one. With three attributes and default
    // 2, removing number 0 makes the default 1, still the same attribute; removing number 2 itself
    // makes its predecessor the default. From default 0 the result would be -1, so the index stays
    // 0 and the next attribute, if there is one, moves into that place.
    if (index <= defaultIndex) {
        const int decremented = defaultIndex - 1;
        if (decremented >= 0 && decremented < GetNodeAttributeCount())
            DefaultAttributeIndex.Set(decremented);
    }
    return attribute;
}

// ---- typed getters

ZevNodeAttribute* ZevNode::DefaultAttributeOfType(const int* types, int typeCount, const ZevClassId& classId) const
{
    // Only the default attribute is considered: an attribute of the wanted type at another index
    // is not found here. The cast reaches the non-const getter, as the result is handed out
    // non-const.
    ZevNodeAttribute* attribute = const_cast<ZevNode*>(this)->GetNodeAttribute();
    if (!attribute)
        return nullptr;
    const int type = attribute->GetAttributeType();
    for (int i = 0; i < typeCount; ++i) {
        // The first matching code settles the answer, so a class that disagrees gives null.
        if (types[i] == type)
            return IsOfClass(attribute, classId) ? attribute : nullptr;
    }
    return nullptr;
}

ZevNodeAttribute* ZevNode::SearchAttributeOfType(int type, const ZevClassId& classId)
{
    // A default geometry of the wanted type wins over earlier connections. With meshes at 0 and 1
    // and default 1, GetMesh returns number 1; if the default were a light at index 2, the scan
    // below would return number 0.
    ZevNodeAttribute* geometry = GetGeometry();
    if (geometry && geometry->GetAttributeType() == type)
        return IsOfClass(geometry, classId) ? geometry : nullptr;
    const int count = GetNodeAttributeCount();
    for (int i = 0; i < count; ++i) {
        ZevNodeAttribute* attribute = GetNodeAttributeByIndex(i);
        // The first attribute with the code decides. If its class does not match, the result is
        // null and later attributes are not tried.
        if (attribute && attribute->GetAttributeType() == type)
            return IsOfClass(attribute, classId) ? attribute : nullptr;
    }
    return nullptr;
}

ZevNull* ZevNode::GetNull()
{
    // DefaultAttributeOfType takes an array of codes, so this getter and its siblings pass the
    // address of one local with a length of 1. The code must pair with the class in the cast.
    const int type = 1;
    return static_cast<ZevNull*>(DefaultAttributeOfType(&type, 1, ZevNull::ClassId));
}

ZevMarker* ZevNode::GetMarker()
{
    const int type = 2;
    return static_cast<ZevMarker*>(DefaultAttributeOfType(&type, 1, ZevMarker::ClassId));
}

ZevSkeleton* ZevNode::GetSkeleton()
{
    const int type = 3;
    return static_cast<ZevSkeleton*>(DefaultAttributeOfType(&type, 1, ZevSkeleton::ClassId));
}

ZevCamera* ZevNode::GetCamera()
{
    const int type = 7;
    return static_cast<ZevCamera*>(DefaultAttributeOfType(&type, 1, ZevCamera::ClassId));
}

ZevCameraStereo* ZevNode::GetCameraStereo()
{
    const int type = 8;
    return static_cast<ZevCameraStereo*>(DefaultAttributeOfType(&type, 1, ZevCameraStereo::ClassId));
}

ZevCameraSwitcher* ZevNode::GetCameraSwitcher()
{
    const int type = 9;
    return static_cast<ZevCameraSwitcher*>(DefaultAttributeOfType(&type, 1, ZevCameraSwitcher::ClassId));
}

ZevLight* ZevNode::GetLight()
{
    const int type = 10;
    return static_cast<ZevLight*>(DefaultAttributeOfType(&type, 1, ZevLight::ClassId));
}

ZevOpticalReference* ZevNode::GetOpticalReference()
{
    const int type = 11;
    return static_cast<ZevOpticalReference*>(DefaultAttributeOfType(&type, 1, ZevOpticalReference::ClassId));
}

ZevLODGroup* ZevNode::GetLodGroup()
{
    const int type = 18;
    return static_cast<ZevLODGroup*>(DefaultAttributeOfType(&type, 1, ZevLODGroup::ClassId));
}

ZevCachedEffect* ZevNode::GetCachedEffect()
{
    const int type = 20;
    return static_cast<ZevCachedEffect*>(DefaultAttributeOfType(&type, 1, ZevCachedEffect::ClassId));
}

ZevGeometry* ZevNode::GetGeometry()
{
    // Accepts a default attribute with one of the nine listed codes, which makes it the common
    // first step of the searching getters below.
    return static_cast<ZevGeometry*>(DefaultAttributeOfType(kGeometryTypes, 9, ZevGeometry::ClassId));
}

const ZevCamera* ZevNode::GetCamera() const { return const_cast<ZevNode*>(this)->GetCamera(); }

const ZevLight* ZevNode::GetLight() const { return const_cast<ZevNode*>(this)->GetLight(); }

// Unlike GetNull or GetCamera, this getter and those after it go on to search the other attributes
// when the default one does not fit.
ZevMesh* ZevNode::GetMesh() { return static_cast<ZevMesh*>(SearchAttributeOfType(4, ZevMesh::ClassId)); }

ZevNurbs* ZevNode::GetNurbs() { return static_cast<ZevNurbs*>(SearchAttributeOfType(5, ZevNurbs::ClassId)); }

ZevPatch* ZevNode::GetPatch() { return static_cast<ZevPatch*>(SearchAttributeOfType(6, ZevPatch::ClassId)); }

ZevNurbsCurve* ZevNode::GetNurbsCurve()
{
    return static_cast<ZevNurbsCurve*>(SearchAttributeOfType(13, ZevNurbsCurve::ClassId));
}

ZevTrimNurbsSurface* ZevNode::GetTrimNurbsSurface()
{
    return static_cast<ZevTrimNurbsSurface*>(SearchAttributeOfType(14, ZevTrimNurbsSurface::ClassId));
}

ZevNurbsSurface* ZevNode::GetNurbsSurface()
{
    return static_cast<ZevNurbsSurface*>(SearchAttributeOfType(16, ZevNurbsSurface::ClassId));
}

ZevSubDiv* ZevNode::GetSubdiv() { return static_cast<ZevSubDiv*>(SearchAttributeOfType(19, ZevSubDiv::ClassId)); }

ZevLine* ZevNode::GetLine() { return static_cast<ZevLine*>(SearchAttributeOfType(21, ZevLine::ClassId)); }
