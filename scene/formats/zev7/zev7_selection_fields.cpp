// Selection-node and selection-set content both writers give the same form.

#include "scene/formats/zev7/zev7_selection_fields.h"

#include "scene/core/zev_field_file.h"
#include "scene/model/zev_selection.h"

#include <string>

namespace {

void Zev7WriteSelectionIndices(ZevFieldFile& file, const char* field, const ZevArray<int>& indices)
{
    // An empty array writes no field at all, and the reader treats a missing field as nothing to
    // add.
    if (indices.GetCount() == 0)
        return;
    file.FieldWriteBegin(field);
    for (int i = 0; i < indices.GetCount(); ++i)
        file.FieldWriteInt(indices[i]);
    file.FieldWriteEnd();
}

void Zev7ReadSelectionIndices(ZevFieldFile& file, const char* field, ZevArray<int>& indices)
{
    if (!file.FieldReadBegin(field))
        return;
    const int count = file.FieldReadGetValueCount();
    // Values are appended to what the array already holds. A negative result from Add ends the
    // loop early, but the field is still closed below, as an open one would upset the reads that
    // follow.
    for (int i = 0; i < count; ++i) {
        if (indices.Add(file.FieldReadInt()) < 0)
            break;
    }
    file.FieldReadEnd();
}

// "<kind>::" and the name without its namespace part.
std::string Zev7MemberName(const char* kind, const ZevObject* object)
{
    // The kind brings its own colons: "Model::" with an object named Hips gives "Model::Hips".
    return std::string(kind) + ZevObject::StripPrefix(object->GetName()).Buffer();
}

} // namespace

void Zev7WriteSelectionNodeFields(ZevFieldFile& file, ZevSelectionNode& selectionNode)
{
    // Without a selected object the selection node's own name is written, still under "Model::",
    // so the "Node" field is always present.
    const ZevObject* selected = selectionNode.HasSelected() ? selectionNode.GetSelected() : &selectionNode;
    file.FieldWriteNamedString("Node", Zev7MemberName("Model::", selected).c_str());
    file.FieldWriteNamedBool("IsTheNodeInSet", selectionNode.mIsTheNodeInSet);
    Zev7WriteSelectionIndices(file, "VertexIndexArray", selectionNode.GetIndices(ZevSelectionNode::eVertexIndices));
    Zev7WriteSelectionIndices(file, "EdgeIndexArray", selectionNode.GetIndices(ZevSelectionNode::eEdgeIndices));
    Zev7WriteSelectionIndices(file, "PolygonIndexArray", selectionNode.GetIndices(ZevSelectionNode::ePolygonIndices));
}

void Zev7WriteSelectionSetMemberFields(ZevFieldFile& file, ZevSelectionSet& selectionSet)
{
    ZevArray<ZevObject*> nodes;
    ZevArray<ZevObject*> objects;
    // The split sorts members by the prefix they need. Selection nodes are written before the
    // other objects, so the file does not keep a mixed order.
    selectionSet.SplitMembers(nodes, objects);
    file.FieldWriteNamedInt("NbMembers", selectionSet.GetMemberCount());
    for (int i = 0; i < nodes.GetCount(); ++i)
        file.FieldWriteNamedString("Member", Zev7MemberName("SelectionNode::", nodes[i]).c_str());
    for (int i = 0; i < objects.GetCount(); ++i)
        file.FieldWriteNamedString("Member", Zev7MemberName("Model::", objects[i]).c_str());
}

void Zev7ReadSelectionNodeFields(ZevFieldFile& file, ZevSelectionNode& selectionNode)
{
    file.FieldReadNamedString("Node", "");
    // A file without this field gives false. The flag and the three index arrays are what this
    // function stores; it does not set the selected object.
    selectionNode.mIsTheNodeInSet = file.FieldReadNamedBool("IsTheNodeInSet", false);
    Zev7ReadSelectionIndices(file, "VertexIndexArray", selectionNode.GetIndices(ZevSelectionNode::eVertexIndices));
    Zev7ReadSelectionIndices(file, "EdgeIndexArray", selectionNode.GetIndices(ZevSelectionNode::eEdgeIndices));
    Zev7ReadSelectionIndices(file, "PolygonIndexArray", selectionNode.GetIndices(ZevSelectionNode::ePolygonIndices));
}
