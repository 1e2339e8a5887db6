// Pose, selection node and selection set records on writing: bind and rest
// pose entries by object id with their matrices, selection nodes with
// their indices, selection sets with their member names.

#include "scene/formats/zev7/zev7_file_writer.h"
#include "scene/formats/zev7/zev7_record_writers.h"
#include "scene/formats/zev7/zev7_selection_fields.h"
#include "scene/formats/zev7/zev7_write_state.h"
#include "scene/io/zevfile/zev_stream_field_file.h"
#include "scene/model/zev_node.h"
#include "scene/model/zev_pose.h"
#include "scene/model/zev_scene.h"
#include "scene/model/zev_selection.h"

// Writes poses, selection nodes and selection sets, mostly by handing the object to a record
// function together with this writer and the field file. WritePose returns false for a null pose,
// while the selection methods dereference their argument at once and need a real object.
// WritePoseNodes does its work here: it writes the entry count and then one PoseNode record per
// entry, naming the node by the id its own record uses.
bool Zev7FileWriter::WritePose(ZevPose* pose)
{
    return pose && Zev7WritePoseRecord(*this, *mState->fieldFile, *pose);
}

void Zev7FileWriter::WritePoseNodes(ZevPose* pose)
{
    ZevStreamFieldFile& file = *mState->fieldFile;
    file.FieldWriteNamedInt("NbPoseNodes", pose->GetCount());
    for (int i = 0; i < pose->GetCount(); ++i) {
        file.FieldWriteBegin("PoseNode");
        file.FieldWriteBlockBegin();
        // GetObjectId gives -1 for an entry without a node and 0 for the scene's root node, so
        // such entries still get a record and the count above stays right.
        file.FieldWriteNamedInt64("Node", GetObjectId(pose->GetNode(i)));
        const ZevMatrix& matrix = pose->GetMatrix(i);
        double values[16];
        // Flattens the matrix with the second index running fastest: v = 6 reads Get(1, 2), and v
        // = 15 reads Get(3, 3).
        for (int v = 0; v < 16; ++v)
            values[v] = matrix.Get(v / 4, v % 4);
        file.FieldWriteBegin("Matrix");
        file.FieldWriteArrayDouble(16, values);
        file.FieldWriteEnd();
        // Only rest poses state whether a matrix is local; for other poses the field is absent,
        // not false.
        if (pose->IsRestPose())
            file.FieldWriteNamedBool("Local", pose->IsLocalMatrix(i));
        file.FieldWriteBlockEnd();
        file.FieldWriteEnd();
    }
}

void Zev7FileWriter::WriteSelectionNode(ZevSelectionNode* selectionNode)
{
    Zev7WriteSelectionNodeRecord(*this, *mState->fieldFile, *selectionNode);
}

void Zev7FileWriter::WriteSelectionNodeContent(ZevSelectionNode* selectionNode)
{
    Zev7WriteSelectionNodeFields(*mState->fieldFile, *selectionNode);
}

void Zev7FileWriter::WriteSelectionSet(ZevSelectionSet* selectionSet)
{
    Zev7WriteSelectionSetRecord(*this, *mState->fieldFile, *selectionSet);
}

void Zev7FileWriter::WriteSelectionSetMembers(ZevSelectionSet* selectionSet)
{
    Zev7WriteSelectionSetMemberFields(*mState->fieldFile, *selectionSet);
}
