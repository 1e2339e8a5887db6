// Pose, selection node and selection set records on writing: bind and rest
// pose entries by object id with their matrices, selection nodes with
// their indices, selection sets with their member names.

#include "scene/formats/zev7/zev7_file_writer.h"
#include "scene/formats/zev7/zev7_write_state.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_pose.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_selection.h"

#include <string>

namespace {

void Zev7WriteSelectionIndices(ZevStreamFieldFile& file, const char* field, const ZevArray<int>& indices)
{
    if (indices.GetCount() == 0)
        return;
    file.FieldWriteBegin(field);
    for (int i = 0; i < indices.GetCount(); ++i)
        file.FieldWriteInt(indices[i]);
    file.FieldWriteEnd();
}

// "<kind>::" and the name without its namespace part.
std::string Zev7MemberName(const char* kind, const ZevObject* object)
{
    return std::string(kind) + ZevObject::StripPrefix(object->GetName()).Buffer();
}

} // namespace

bool Zev7FileWriter::WritePose(ZevPose* pose)
{
    if (!WriteObjectHeader(pose, "Pose", pose->GetTypeName()))
        return false;
    ZevStreamFieldFile& file = *mState->fieldFile;
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedString("Type", pose->GetTypeName());
    file.FieldWriteNamedInt("Version", 100);
    WriteObjectPropertiesReportingProgress(pose);
    WritePoseNodes(pose);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
    return true;
}

void Zev7FileWriter::WritePoseNodes(ZevPose* pose)
{
    ZevStreamFieldFile& file = *mState->fieldFile;
    file.FieldWriteNamedInt("NbPoseNodes", pose->GetCount());
    for (int i = 0; i < pose->GetCount(); ++i) {
        file.FieldWriteBegin("PoseNode");
        file.FieldWriteBlockBegin();
        file.FieldWriteNamedInt64("Node", GetObjectId(pose->GetNode(i)));
        const ZevMatrix& matrix = pose->GetMatrix(i);
        double values[16];
        for (int v = 0; v < 16; ++v)
            values[v] = matrix.Get(v / 4, v % 4);
        file.FieldWriteBegin("Matrix");
        file.FieldWriteArrayDouble(16, values);
        file.FieldWriteEnd();
        if (pose->IsRestPose())
            file.FieldWriteNamedBool("Local", pose->IsLocalMatrix(i));
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
}

void Zev7FileWriter::WriteSelectionNode(ZevSelectionNode* selectionNode)
{
    if (!WriteObjectHeader(selectionNode, "SelectionNode"))
        return;
    ZevStreamFieldFile& file = *mState->fieldFile;
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("SelectionNode", 100);
    WriteObjectPropertiesReportingProgress(selectionNode);
    WriteSelectionNodeContent(selectionNode);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

void Zev7FileWriter::WriteSelectionNodeContent(ZevSelectionNode* selectionNode)
{
    ZevStreamFieldFile& file = *mState->fieldFile;
    const ZevObject* selected = selectionNode->HasSelected() ? selectionNode->GetSelected() : selectionNode;
    file.FieldWriteNamedString("Node", Zev7MemberName("Model::", selected).c_str());
    file.FieldWriteNamedBool("IsTheNodeInSet", selectionNode->mIsTheNodeInSet);
    Zev7WriteSelectionIndices(file, "VertexIndexArray", selectionNode->GetIndices(ZevSelectionNode::eVertexIndices));
    Zev7WriteSelectionIndices(file, "EdgeIndexArray", selectionNode->GetIndices(ZevSelectionNode::eEdgeIndices));
    Zev7WriteSelectionIndices(file, "PolygonIndexArray",
                              selectionNode->GetIndices(ZevSelectionNode::ePolygonIndices));
}

void Zev7FileWriter::WriteSelectionSet(ZevSelectionSet* selectionSet)
{
    if (!WriteObjectHeader(selectionSet, "Collection"))
        return;
    ZevStreamFieldFile& file = *mState->fieldFile;
    file.FieldWriteBlockBegin();
    file.FieldWriteNamedInt("Version", 100);
    WriteObjectPropertiesReportingProgress(selectionSet);
    WriteSelectionSetMembers(selectionSet);
    file.FieldWriteBlockEnd();
    file.FieldWriteEnd();
}

void Zev7FileWriter::WriteSelectionSetMembers(ZevSelectionSet* selectionSet)
{
    ZevStreamFieldFile& file = *mState->fieldFile;
    ZevArray<ZevObject*> nodes;
    ZevArray<ZevObject*> objects;
    selectionSet->SplitMembers(nodes, objects);
    file.FieldWriteNamedInt("NbMembers", selectionSet->GetMemberCount());
    for (int i = 0; i < nodes.GetCount(); ++i)
        file.FieldWriteNamedString("Member", Zev7MemberName("SelectionNode::", nodes[i]).c_str());
    for (int i = 0; i < objects.GetCount(); ++i)
        file.FieldWriteNamedString("Member", Zev7MemberName("Model::", objects[i]).c_str());
}
