/*
 * Links a node attribute to the nodes that hold it and to the evaluators that cache its property
 * values. Holders are not stored: they are found by walking the destination connections of the
 * root property, so the answer follows each connect and disconnect. Property sets pass through the
 * notification override, which flushes cached evaluations. A static table turns attribute-type
 * codes back into class ids.
 */
#include "scene/model/zev_node_attribute.h"
#include "scene/core/zev_connection_by_class.h"
#include "scene/model/zev_property_evaluation.h"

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
#include "scene/model/zev_class_property.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_marker.h"
#include "scene/model/zev_null.h"
#include "scene/model/zev_skeleton.h"

void ZevNodeAttribute::ConstructProperties(bool forceSet)
{
    ZevObject::ConstructProperties(forceSet);
    Color = ZevInitClassProperty(*this, ZevBuiltInDataType::Color, "Color", forceSet, ZevDouble3(0.8, 0.8, 0.8));
}

bool ZevNodeAttribute::PropertyNotify(int type, ZevProperty& property)
{
    // The flush comes before the base class handles the notification, so whatever the base does
    // next no longer meets the old cached value. Other notification types leave the caches alone.
    if (type == eZevPropertySet)
        ZevFlushPropertyEvaluation(property);
    return ZevObject::PropertyNotify(type, property);
}

int ZevNodeAttribute::GetNodeCount() const
{
    return ZevCountDstObjectsOfClass(GetRootProperty(), ZevNode::ClassId);
}

ZevNode* ZevNodeAttribute::GetNode(int index) const
{
    // One walk: an index out of range finds nothing.
    return static_cast<ZevNode*>(ZevDstObjectOfClass(GetRootProperty(), ZevNode::ClassId, index));
}

ZevClassId ZevNodeAttribute::GetClassIdOfType(int type)
{
    // The position in this table is the attribute-type code, so the entries must keep the order of
    // AttributeType. Code 12 repeats the marker class of code 2.
    const ZevClassId* const kClasses[] = {
        &ZevNodeAttribute::ClassId,  &ZevNull::ClassId,         &ZevMarker::ClassId,
        &ZevSkeleton::ClassId,       &ZevMesh::ClassId,         &ZevNurbs::ClassId,
        &ZevPatch::ClassId,          &ZevCamera::ClassId,       &ZevCameraStereo::ClassId,
        &ZevCameraSwitcher::ClassId, &ZevLight::ClassId,        &ZevOpticalReference::ClassId,
        &ZevMarker::ClassId,         &ZevNurbsCurve::ClassId,   &ZevTrimNurbsSurface::ClassId,
        &ZevBoundary::ClassId,       &ZevNurbsSurface::ClassId, &ZevShape::ClassId,
        &ZevLODGroup::ClassId,       &ZevSubDiv::ClassId,       &ZevCachedEffect::ClassId,
        &ZevLine::ClassId,
    };
    // The limit comes from the table itself: its 22 entries accept 0 to 21, while -1 or 22 gives
    // the base class. A code added to the enum without an entry here would also end up as the base
    // class.
    if (type < 0 || type >= static_cast<int>(sizeof(kClasses) / sizeof(kClasses[0])))
        return ZevNodeAttribute::ClassId;
    return *kClasses[type];
}

ZevStringList ZevOpticalReference::GetTypeFlags() const
{
    ZevStringList flags;
    flags.Add("Marker");
    return flags;
}
