/*
 * Looks up the vertex, edge or polygon indices that a selection node keeps for an object, and
 * maintains the node's link to that object. The object is connected as the node's source and the
 * selection set as its destination, so a lookup starting at the object follows its destinations to
 * reach the node. The public copy calls differ only in the list they hand to one shared routine.
 */
#include "scene/model/zev_selection.h"

#include "scene/core/zev_connect_event.h"
#include "scene/model/zev_class_property.h"

#include <cstring>

namespace {

// Matches the exact class name; null gives false.
bool IsSelectionNode(const ZevObject* object)
{
    return object && std::strcmp(object->GetClassId().GetName(), "ZevSelectionNode") == 0;
}

} // namespace

// ---- selection set

void ZevSelectionSet::ConstructProperties(bool force)
{
    ZevCollection::ConstructProperties(force);
    SelectionSetAnnotation =
        ZevInitClassProperty(*this, ZevBuiltInDataType::KString, "SelectionSetAnnotation", force, ZevString());
}

void ZevSelectionSet::CopyIndices(ZevObject* object, int list, ZevArray<int>& indices) const
{
    if (!object)
        return;
    ZevObject* node = object;
    if (!IsSelectionNode(object)) {
        // Index 0 takes the first node that selects the object; further nodes selecting it are not
        // consulted.
        node = object->GetRootProperty().GetDstObject(ZevCriteria::ObjectType(ZevSelectionNode::ClassId), 0);
        if (!node)
            return;
    }
    const ZevArray<int>& source =
        static_cast<ZevSelectionNode*>(node)->GetIndices(static_cast<ZevSelectionNode::IndexList>(list));
    if (&source == &indices)
        return;
    if (!indices.Resize(source.GetCount()))
        return;
    for (int i = 0; i < source.GetCount(); ++i)
        indices[i] = source[i];
}

void ZevSelectionSet::CopyVertexIndices(ZevObject* object, ZevArray<int>& indices) const
{
    CopyIndices(object, ZevSelectionNode::eVertexIndices, indices);
}

void ZevSelectionSet::CopyEdgeIndices(ZevObject* object, ZevArray<int>& indices) const
{
    CopyIndices(object, ZevSelectionNode::eEdgeIndices, indices);
}

void ZevSelectionSet::CopyPolygonIndices(ZevObject* object, ZevArray<int>& indices) const
{
    CopyIndices(object, ZevSelectionNode::ePolygonIndices, indices);
}

// Appends to both arrays without clearing them, so earlier contents stay in front.
void ZevSelectionSet::SplitMembers(ZevArray<ZevObject*>& nodes, ZevArray<ZevObject*>& objects) const
{
    const int count = GetMemberCount();
    for (int i = 0; i < count; ++i) {
        ZevObject* member = GetMember(i);
        if (IsSelectionNode(member))
            nodes.Add(member);
        else
            objects.Add(member);
    }
}

// ---- selection node

void ZevSelectionNode::Construct(const ZevObject* cloneSource)
{
    ZevObject::Construct(cloneSource);
    mIsTheNodeInSet = false;
}

bool ZevSelectionNode::ConnectNotify(const ZevConnectEvent& event)
{
    // Reacts only when this node is the destination and the lost source is a root property,
    // meaning a whole object was disconnected and not a single property.
    if (event.direction == eZevConnectEventDst && event.type == eZevDisconnected && event.source &&
        event.source->IsRoot()) {
        if (ZevObject* set = GetDstObject<ZevSelectionSet>(0))
            GetRootProperty().DisconnectDstObject(set);
    }
    return ZevObject::ConnectNotify(event);
}

bool ZevSelectionNode::ConnectSelected(ZevObject* object)
{
    // Old sources go first because GetSelected reads source 0. If the new connection fails, the
    // old one is not restored.
    if (HasSelected())
        GetRootProperty().DisconnectAllSrcObject();
    return GetRootProperty().ConnectSrcObject(object);
}
