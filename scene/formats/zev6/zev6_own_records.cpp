// Which objects the ZEV 6 writer gives records of their own: node
// attributes travel inside their models' records unless they are
// geometries other than meshes, patches and NURBS.

#include "scene/formats/zev6/zev6_file_writer.h"
#include "scene/geometry/zev_geometry.h"
#include "scene/geometry/zev_mesh.h"
#include "scene/geometry/zev_nurbs.h"
#include "scene/geometry/zev_patch.h"
#include "scene/model/zev_node_attribute.h"

bool Zev6FileWriter::IsNodeAttribute(const ZevObject* object) { return ZevIsOf(object, ZevNodeAttribute::ClassId); }

bool Zev6FileWriter::IsSeparateGeometry(const ZevObject* object)
{
    return IsNodeAttribute(object) && ZevIsOf(object, ZevGeometry::ClassId) && !ZevIsOf(object, ZevMesh::ClassId) &&
           !ZevIsOf(object, ZevPatch::ClassId) && !ZevIsOf(object, ZevNurbs::ClassId);
}

bool Zev6FileWriter::HasOwnRecord(const ZevObject* object)
{
    const ZevNodeAttribute* attribute = ZevNodeAttribute::Cast(object);
    return !attribute || !attribute->GetNode(0) || IsSeparateGeometry(object);
}

int Zev6FileWriter::CompareTemplateDepth(const void* a, const void* b)
{
    const int first = static_cast<const Zev7CollectedObject*>(a)->depth;
    const int second = static_cast<const Zev7CollectedObject*>(b)->depth;
    return first < second ? -1 : (first > second ? 1 : 0);
}
